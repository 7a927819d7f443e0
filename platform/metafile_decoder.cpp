#include "platform/metafile_decoder.h"

#include <algorithm>
#include <span>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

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

bool renderInWorker(const QByteArray& bytes, QImage& image) {
  if (static_cast<std::size_t>(bytes.size()) > maxInputBytes) return false;
  const qint64 expected = qint64{image.width()} * image.height() * bytesPerPixel;
  if (image.format() != QImage::Format_RGB32 || image.bytesPerLine() != image.width() * bytesPerPixel ||
      expected > maxPixelBytes)
    return false;
  const int wallMilliseconds = chosenWorker().wallMilliseconds + extraWallMillisecondsFor(expected);
  QProcess worker;
  worker.setStandardErrorFile(QProcess::nullDevice());
  worker.start(workerProgram(),
               QStringList(chosenWorker().arguments) << QString::number(image.width()) << QString::number(image.height()));
  if (!worker.waitForStarted(wallMilliseconds)) return false;
  worker.write(bytes);
  worker.closeWriteChannel();

  // Read as the output comes, straight into the picture, so that a worker
  // gone wrong can neither fill the program's memory nor keep it waiting.
  QElapsedTimer clock;
  clock.start();
  char* const pixels = reinterpret_cast<char*>(image.bits());
  qint64 received = 0;
  bool tooMuch = false;
  const auto takeOutput = [&] {
    received += std::max<qint64>(0, worker.read(pixels + received, expected - received));
    tooMuch = worker.bytesAvailable() > 0;
  };
  const auto giveUp = [&worker] {
    worker.kill();
    worker.waitForFinished(-1);
    return false;
  };
  while (worker.state() != QProcess::NotRunning) {
    const qint64 left = wallMilliseconds - clock.elapsed();
    if (left <= 0) return giveUp();
    worker.waitForReadyRead(static_cast<int>(left));
    takeOutput();
    if (tooMuch) return giveUp();
  }
  takeOutput();
  if (tooMuch || received != expected) return false;
  return worker.exitStatus() == QProcess::NormalExit && worker.exitCode() == 0;
}

RenderedMetafile decodeMetafileWith(const QByteArray& bytes, const MetafileRenderer& render) {
  const std::span<const std::uint8_t> content(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                              static_cast<std::size_t>(bytes.size()));
  const auto checked = readLayout(content);
  if (const LayoutFault* fault = std::get_if<LayoutFault>(&checked)) {
    if (*fault == LayoutFault::truncated) throw EReadError(messages::streamReadError);
    failNotValid();
  }
  const Layout& layout = std::get<Layout>(checked);
  ensureHoldable(layout.width, layout.height);
  QImage image(static_cast<int>(layout.width), static_cast<int>(layout.height), QImage::Format_RGB32);
  if (image.isNull()) refuseTooLarge(layout.width, layout.height);
  if (!render(bytes.first(static_cast<qsizetype>(layout.length)), image)) failNotValid();
  return RenderedMetafile{image, layout.kind == Kind::enhanced};
}

}  // namespace metafile

RenderedMetafile decodeMetafile(const QByteArray& bytes) {
  return metafile::decodeMetafileWith(bytes, metafile::renderInWorker);
}

}  // namespace platform
