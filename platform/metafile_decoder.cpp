#include "platform/metafile_decoder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QSvgRenderer>
#include <QXmlStreamReader>

#include "platform/exceptions.h"
#include "platform/messages.h"
#include "platform/metafile/metafile_layout.h"
#include "platform/metafile/metafile_pipeline.h"
#include "platform/metafile/worker_limits.h"
#include "platform/raster_decoder.h"

namespace platform {
namespace metafile {
namespace {

constexpr char workerName[] = "morvask55-metafile";

struct WorkerCommand {
  QString program;
  QStringList arguments;
  int wallMilliseconds = maxWallMilliseconds;
};

WorkerCommand& chosenWorker() {
  static WorkerCommand command;
  return command;
}

QString workerProgram() {
  if (!chosenWorker().program.isEmpty()) return chosenWorker().program;
  if (QCoreApplication::instance() != nullptr) {
    const QString beside = QCoreApplication::applicationDirPath() + '/' + workerName;
    if (QFileInfo(beside).isExecutable()) return beside;
  }
  return QStringLiteral(MORVASK_METAFILE_WORKER_FALLBACK);
}

[[noreturn]] void failNotValid() { throw EInvalidGraphic(messages::metafileNotValid); }

}  // namespace

void setWorkerCommand(const QString& program, const QStringList& arguments, int wallMilliseconds) {
  chosenWorker() = WorkerCommand{program, arguments, wallMilliseconds};
}

std::optional<QByteArray> convertInWorker(const QByteArray& bytes) {
  if (static_cast<std::size_t>(bytes.size()) > maxInputBytes) return std::nullopt;
  const int wallMilliseconds = chosenWorker().wallMilliseconds;
  QProcess worker;
  worker.setStandardErrorFile(QProcess::nullDevice());
  worker.start(workerProgram(), chosenWorker().arguments);
  if (!worker.waitForStarted(wallMilliseconds)) return std::nullopt;
  worker.write(bytes);
  worker.closeWriteChannel();

  // Read as the output comes, so that a worker gone wrong can neither fill the
  // program's memory nor keep it waiting.
  QElapsedTimer clock;
  clock.start();
  QByteArray svg;
  const auto giveUp = [&worker] {
    worker.kill();
    worker.waitForFinished(-1);
    return std::nullopt;
  };
  while (worker.state() != QProcess::NotRunning) {
    const qint64 left = wallMilliseconds - clock.elapsed();
    if (left <= 0) return giveUp();
    worker.waitForReadyRead(static_cast<int>(left));
    svg += worker.readAllStandardOutput();
    if (static_cast<std::size_t>(svg.size()) > maxSvgBytes) return giveUp();
  }
  svg += worker.readAllStandardOutput();
  if (static_cast<std::size_t>(svg.size()) > maxSvgBytes) return std::nullopt;
  if (worker.exitStatus() != QProcess::NormalExit || worker.exitCode() != 0) return std::nullopt;
  return svg;
}

namespace {

// Qt's rasterizer does not come back from a path with a NaN in it, and
// flattens curves in time that grows with their size on the picture: a
// converter given a degenerate file writes "nan", a width of 0 (an infinite
// scale) or ellipses millions of pixels across. So every number in the SVG's
// attributes must be finite and, drawn, lie within a margin around the
// picture. Colours, ids and the inline image data are left alone.
constexpr double pictureMargins = 4;

bool isNumberStart(QChar c) { return c.isDigit() || c == '.' || c == '-' || c == '+'; }

bool valueIsDrawable(QStringView value, double largestNumber) {
  for (qsizetype i = 0; i < value.size();) {
    const QChar c = value[i];
    if (c == '#') {  // a colour, or a reference to an id
      ++i;
      while (i < value.size() && (value[i].isLetterOrNumber() || value[i] == '-' || value[i] == '_')) ++i;
    } else if (c.isLetter()) {
      qsizetype end = i;
      while (end < value.size() && value[end].isLetter()) ++end;
      const QStringView word = value.sliced(i, end - i);
      if (word.compare(u"nan", Qt::CaseInsensitive) == 0 || word.compare(u"inf", Qt::CaseInsensitive) == 0 ||
          word.compare(u"infinity", Qt::CaseInsensitive) == 0)
        return false;
      i = end;
    } else if (isNumberStart(c)) {
      qsizetype end = i + 1;
      while (end < value.size() && (value[end].isDigit() || value[end] == '.')) ++end;
      if (end < value.size() && (value[end] == 'e' || value[end] == 'E')) {
        qsizetype exponent = end + 1;
        if (exponent < value.size() && (value[exponent] == '-' || value[exponent] == '+')) ++exponent;
        if (exponent < value.size() && value[exponent].isDigit()) {
          end = exponent;
          while (end < value.size() && value[end].isDigit()) ++end;
        }
      }
      const QStringView token = value.sliced(i, end - i);
      const bool hasDigit = std::any_of(token.begin(), token.end(), [](QChar d) { return d.isDigit(); });
      bool ok = false;
      const double number = token.toDouble(&ok);
      // A lone sign or point is punctuation; digits that do not parse overflow.
      if (hasDigit && !(ok && std::isfinite(number) && std::fabs(number) <= largestNumber)) return false;
      i = end;
    } else {
      ++i;
    }
  }
  return true;
}

// A size the root gives must be positive: the drawing is scaled by it.
bool rootSizeIsDrawable(const QXmlStreamAttributes& attributes) {
  for (const QString& name : {QStringLiteral("width"), QStringLiteral("height")}) {
    if (!attributes.hasAttribute(name)) continue;
    const QStringView text = attributes.value(name);
    qsizetype digits = 0;
    while (digits < text.size() && (text[digits].isDigit() || text[digits] == '.')) ++digits;
    bool ok = false;
    if (!(text.first(digits).toDouble(&ok) > 0 && ok)) return false;
  }
  return true;
}

bool svgIsDrawable(const QByteArray& svg, double largestNumber) {
  QXmlStreamReader reader(svg);
  bool root = true;
  while (!reader.atEnd()) {
    if (reader.readNext() != QXmlStreamReader::StartElement) continue;
    const QXmlStreamAttributes attributes = reader.attributes();
    if (root && !rootSizeIsDrawable(attributes)) return false;
    root = false;
    for (const QXmlStreamAttribute& attribute : attributes) {
      if (attribute.name() == u"href" || attribute.name() == u"id") continue;
      if (!valueIsDrawable(attribute.value(), largestNumber)) return false;
    }
  }
  return !reader.hasError();
}

}  // namespace

QImage renderSvg(const QByteArray& svg, QSize size) {
  // The root's size is checked before the renderer scales by it.
  if (!svgIsDrawable(svg, std::numeric_limits<double>::max())) failNotValid();
  QSvgRenderer renderer(svg);
  if (!renderer.isValid()) failNotValid();
  const QRectF viewBox = renderer.viewBoxF();
  if (!(viewBox.width() > 0 && viewBox.height() > 0)) failNotValid();
  const double scale = std::max(size.width() / viewBox.width(), size.height() / viewBox.height());
  const double largestNumber = pictureMargins * std::max(size.width(), size.height()) / scale;
  if (!svgIsDrawable(svg, largestNumber)) failNotValid();
  QImage image(size, QImage::Format_RGB32);
  if (image.isNull()) refuseTooLarge(size.width(), size.height());
  image.fill(Qt::white);
  QPainter painter(&image);
  renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
  painter.end();
  return image;
}

RenderedMetafile decodeMetafileWith(const QByteArray& bytes, const SvgConverter& toSvg) {
  const std::span<const std::uint8_t> content(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                              static_cast<std::size_t>(bytes.size()));
  const auto checked = readLayout(content);
  if (const LayoutFault* fault = std::get_if<LayoutFault>(&checked)) {
    if (*fault == LayoutFault::truncated) throw EReadError(messages::streamReadError);
    failNotValid();
  }
  const Layout& layout = std::get<Layout>(checked);
  ensureHoldable(layout.width, layout.height);
  const auto svg = toSvg(bytes.first(static_cast<qsizetype>(layout.length)));
  if (!svg) failNotValid();
  const QSize size(static_cast<int>(layout.width), static_cast<int>(layout.height));
  return RenderedMetafile{renderSvg(*svg, size), layout.kind == Kind::enhanced};
}

}  // namespace metafile

RenderedMetafile decodeMetafile(const QByteArray& bytes) {
  return metafile::decodeMetafileWith(bytes, metafile::convertInWorker);
}

}  // namespace platform
