#include "platform/metafile_decoder.h"

#include <limits>
#include <span>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QSvgRenderer>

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

[[noreturn]] void failTooLarge(qint64 width, qint64 height) {
  throw EOutOfResources(QString(messages::pictureTooLarge).arg(width).arg(height).toStdString());
}

void ensureHoldable(qint64 width, qint64 height) {
  constexpr qint64 largestSide = std::numeric_limits<int>::max();
  if (width > largestSide || height > largestSide || width > maxPicturePixels() / height)
    failTooLarge(width, height);
}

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

QImage renderSvg(const QByteArray& svg, QSize size) {
  QSvgRenderer renderer(svg);
  if (!renderer.isValid()) failNotValid();
  QImage image(size, QImage::Format_RGB32);
  if (image.isNull()) failTooLarge(size.width(), size.height());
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
