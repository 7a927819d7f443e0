#include "platform/metafile_decoder.h"

#include <algorithm>
#include <filesystem>
#include <span>
#include <system_error>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QtGlobal>

#include "codecs/picture_limits.h"
#include "platform/exceptions.h"
#include "platform/messages.h"
#include "platform/metafile/metafile_layout.h"
#include "platform/metafile/metafile_pipeline.h"
#include "platform/metafile/worker_limits.h"

namespace platform {
namespace metafile {
namespace {

constexpr char workerName[] = "morvask55-metafile";
constexpr qsizetype errorTailBytes = 4096;

struct WorkerCommand {
  QString program;
  QStringList arguments;
  int wallMilliseconds = maxWallMilliseconds;
};

WorkerCommand& chosenWorker() {
  static WorkerCommand command;
  return command;
}

thread_local WorkerDiagnosis lastDiagnosis;

// The folder of the running executable: the application's when there is one,
// else where the kernel says the process was started from.
QString programFolder() {
  if (QCoreApplication::instance() != nullptr) return QCoreApplication::applicationDirPath();
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? QString() : QString::fromStdString(executable.parent_path().string());
}

// Beside the program, as in a build folder, or where an install puts it
// (bin/ and libexec/morvask55/ under one prefix): both relative to the
// program, so that an installed tree still works when moved elsewhere.
QString workerProgram() {
  if (!chosenWorker().program.isEmpty()) return chosenWorker().program;
  const QString folder = programFolder();
  if (folder.isEmpty()) return QString();
  const QString beside = folder + '/' + workerName;
  const QString installed = folder + "/../libexec/morvask55/" + workerName;
  return !QFileInfo(beside).isExecutable() && QFileInfo(installed).isExecutable() ? installed : beside;
}

// Keeps the last errorTailBytes of the worker's stderr, from a line's start
// where the cut allows.
void keepTail(QByteArray& tail, const QByteArray& more) {
  tail += more;
  if (tail.size() <= errorTailBytes) return;
  tail.remove(0, tail.size() - errorTailBytes);
  const qsizetype lineEnd = tail.indexOf('\n');
  if (lineEnd >= 0 && lineEnd + 1 < tail.size()) tail.remove(0, lineEnd + 1);
}

// Records why the worker failed, for the failure's diagnosis; the user sees
// only the metafile message.
bool fail(const QString& program, const QString& failure) {
  lastDiagnosis.failure = failure;
  qWarning().noquote() << "metafile worker" << program << failure
                       << (lastDiagnosis.errorTail.isEmpty() ? QByteArray() : "\n" + lastDiagnosis.errorTail);
  return false;
}

[[noreturn]] void failNotValid() { throw EInvalidGraphic(messages::metafileNotValid); }

}  // namespace

void setWorkerCommand(const QString& program, const QStringList& arguments, int wallMilliseconds) {
  chosenWorker() = WorkerCommand{program, arguments, wallMilliseconds};
}

WorkerDiagnosis lastWorkerDiagnosis() { return lastDiagnosis; }

bool renderInWorker(const QByteArray& bytes, QImage& image) {
  lastDiagnosis = {};
  const QString program = workerProgram();
  if (static_cast<std::size_t>(bytes.size()) > maxInputBytes) return fail(program, "input too large");
  const qint64 expected = qint64{image.width()} * image.height() * bytesPerPixel;
  if (image.format() != QImage::Format_RGB32 || image.bytesPerLine() != image.width() * bytesPerPixel ||
      expected > maxPixelBytes)
    return fail(program, "picture not drawable by the worker");
  const int wallMilliseconds = chosenWorker().wallMilliseconds + extraWallMillisecondsFor(expected);
  QProcess worker;
  // Called inside QProcess's waits as the output comes, so the tail stays
  // bounded however much the worker writes.
  QObject::connect(&worker, &QProcess::readyReadStandardError,
                   [&worker] { keepTail(lastDiagnosis.errorTail, worker.readAllStandardError()); });
  worker.start(program,
               QStringList(chosenWorker().arguments) << QString::number(image.width()) << QString::number(image.height()));
  if (!worker.waitForStarted(wallMilliseconds)) return fail(program, "did not start: " + worker.errorString());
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
  const auto giveUp = [&](const QString& failure) {
    worker.kill();
    worker.waitForFinished(-1);
    return fail(program, failure);
  };
  const QString tooMuchOutput = QStringLiteral("wrote more than the picture's %1 bytes").arg(expected);
  while (worker.state() != QProcess::NotRunning) {
    const qint64 left = wallMilliseconds - clock.elapsed();
    if (left <= 0) return giveUp(QStringLiteral("took longer than %1 ms").arg(wallMilliseconds));
    worker.waitForReadyRead(static_cast<int>(left));
    takeOutput();
    if (tooMuch) return giveUp(tooMuchOutput);
  }
  takeOutput();
  keepTail(lastDiagnosis.errorTail, worker.readAllStandardError());
  if (worker.exitStatus() != QProcess::NormalExit) return fail(program, "crashed");
  if (worker.exitCode() != 0) return fail(program, QStringLiteral("exited with status %1").arg(worker.exitCode()));
  if (tooMuch) return fail(program, tooMuchOutput);
  if (received != expected) return fail(program, QStringLiteral("wrote %1 of the picture's %2 bytes").arg(received).arg(expected));
  return true;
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
  codecs::ensureHoldable(layout.width, layout.height);
  QImage image(static_cast<int>(layout.width), static_cast<int>(layout.height), QImage::Format_RGB32);
  if (image.isNull()) codecs::refuseTooLarge(layout.width, layout.height);
  if (!render(bytes.first(static_cast<qsizetype>(layout.length)), image)) failNotValid();
  return RenderedMetafile{image, layout.kind == Kind::enhanced};
}

}  // namespace metafile

RenderedMetafile decodeMetafile(const QByteArray& bytes) {
  return metafile::decodeMetafileWith(bytes, metafile::renderInWorker);
}

}  // namespace platform
