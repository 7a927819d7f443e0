// morvask55-batch: the window's settings applied to many pictures, without a
// display.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "batch/batch_options.h"
#include "batch/job_plan.h"
#include "batch/job_runner.h"
#include "batch/page_report.h"
#include "codecs/file_io.h"
#include "foundation/message_text.h"
#include "foundation/row_bands.h"
#include "platform/exceptions.h"
#include "platform/messages.h"
#include "platform/file_io.h"

namespace {

constexpr char programName[] = "morvask55-batch";
constexpr char version[] = MORVASK_VERSION;  // the project's

constexpr int exitSomeFailed = 1;
constexpr int exitUsage = 2;

// Ctrl-C, and the signals with which timeout, systemd and GNU parallel stop a
// program or a closed terminal ends it, all stop the run the same way.
constexpr int stopSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<bool> interrupted{false};
std::atomic<int> stopSignal{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "set from a signal handler");

extern "C" void onStopSignal(int signal) {
  stopSignal = signal;
  interrupted = true;
}

// The shell's status for a program ended by a signal.
int exitStatusFor(int signal) { return 128 + signal; }

void printLine(const QByteArray& line) {
  const QByteArray oneLine = QByteArray::fromStdString(foundation::escapeControls(line.toStdString())) + '\n';
  std::fwrite(oneLine.constData(), 1, static_cast<std::size_t>(oneLine.size()), stderr);
}

int usageError(const QString& message) {
  printLine(QByteArray(programName) + ": " + message.toUtf8());
  std::fprintf(stderr, "Try '%s --help'.\n", programName);
  return exitUsage;
}

settings::Settings readSettingsFile(const QString& fileName) {
  if (fileName.isEmpty()) return {};
  try {
    return settings::readSettingsFile(QFile::encodeName(fileName).toStdString());
  } catch (const settings::SettingsError& error) {
    throw batch::UsageError((fileName + ": " + QString::fromUtf8(error.what())).toStdString());
  } catch (const std::exception& error) {
    throw batch::UsageError((fileName + ": " + platform::errorBoxText(QString::fromUtf8(error.what()))).toStdString());
  }
}

// Makes the folder and those above it, as mkdir -p does.
void makeOutFolder(const QByteArray& folder) {
  for (qsizetype slash = folder.indexOf('/', 1); ; slash = folder.indexOf('/', slash + 1)) {
    const QByteArray part = slash < 0 ? folder : folder.left(slash);
    if (!codecs::makeFolderDurably(part.constData()) && errno != EEXIST) {
      throw batch::UsageError(
          QStringLiteral("cannot make folder %1: %2").arg(QFile::decodeName(part), QString::fromLocal8Bit(std::strerror(errno))).toStdString());
    }
    if (slash < 0) break;
  }
  struct stat status {};
  if (stat(folder.constData(), &status) != 0 || !S_ISDIR(status.st_mode))
    throw batch::UsageError(QStringLiteral("--out %1 is not a folder").arg(QFile::decodeName(folder)).toStdString());
}

// A program started with stdin, stdout or stderr closed would get them back
// as the first files it opens, and its messages would go into a result.
void keepStandardDescriptorsTaken() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
}

void handleSignals() {
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : stopSignals) sigaction(signal, &action, nullptr);
  // A closed pipe on stderr (2>&1 | head -1) stops no work: writes to it fail
  // in silence.
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace

int main(int argc, char** argv) {
  keepStandardDescriptorsTaken();
  handleSignals();
  // Names as the system gave them, before Qt decodes them as text.
  QList<QByteArray> arguments;
  for (int i = 1; i < argc; ++i) arguments << QByteArray(argv[i]);
  // For the application's folder, where the metafile worker lives; no display.
  QCoreApplication application(argc, argv);
  const auto start = std::chrono::steady_clock::now();

  batch::Options options;
  batch::Plan plan;
  batch::RunOptions run;
  try {
    options = batch::parseOptions(arguments);
    if (options.help) {
      std::fputs(batch::usageText().toLocal8Bit().constData(), stdout);
      return 0;
    }
    if (options.version) {
      std::printf("%s %s\n", programName, version);
      return 0;
    }
    run.settings = batch::effectiveSettings(readSettingsFile(options.settingsFile), options);
    plan = batch::planJobs(options.inputs, options.outFolder, options.format, options.recursive);
    if (options.sample > 0) batch::keepSample(plan, options.sample);
    if (!options.dryRun) {
      makeOutFolder(options.outFolder);
      for (const QByteArray& folder : plan.outSubfolders) makeOutFolder(folder);
    }
  } catch (const batch::UsageError& error) {
    return usageError(QString::fromUtf8(error.what()));
  }
  run.analysis = {options.grid, options.cells, options.smooth};
  run.format = options.format;
  run.overwrite = options.overwrite;
  run.dryRun = options.dryRun;
  run.jobs = options.jobs > 0 ? options.jobs : foundation::availableCores();
  run.memoryBudget = options.memory.value_or(batch::defaultMemoryBudget());
  if (run.settings.pictureWidth && run.settings.pictureHeight && !options.wholePicture && !options.region)
    run.settingsPictureSize = QSize(*run.settings.pictureWidth, *run.settings.pictureHeight);
  if (!options.reportFolder.empty()) {
    try {
      makeOutFolder(QByteArray::fromStdString(options.reportFolder));
      std::string title = programName;
      for (int i = 1; i < argc; ++i) title = title + " " + argv[i];
      std::optional<std::pair<std::int32_t, std::int32_t>> savedSize;
      if (run.settingsPictureSize) savedSize = std::pair(run.settingsPictureSize->width(), run.settingsPictureSize->height());
      run.report = batch::openReport(options.reportFolder, plan, title, savedSize);
    } catch (const batch::UsageError& error) {
      return usageError(QString::fromUtf8(error.what()));
    }
  }
  for (const QString& line : batch::notNumbers(run.settings, run.analysis.grid))
    printLine(QByteArray(programName) + ": " + line.toUtf8());
  if (!plan.leftOut.isEmpty()) printLine(batch::namesLine("left out, not pictures", plan.leftOut));
  if (!plan.subfolders.isEmpty()) {
    printLine(batch::namesLine(options.recursive ? "folders not read (links or the results' folder)"
                                                 : "subfolders not read (--recursive reads them)",
                               plan.subfolders));
  }

  batch::Tally tally = batch::runJobs(plan, run, interrupted, stderr, isatty(STDERR_FILENO) == 1);
  tally.leftOut = static_cast<int>(plan.leftOut.size());
  const auto printSummary = [&] {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const batch::RunEnd end = interrupted      ? batch::RunEnd::Interrupted
                              : options.dryRun ? batch::RunEnd::DryRun
                                               : batch::RunEnd::Finished;
    printLine(batch::summaryLine(tally, seconds, end).toUtf8());
    std::fflush(stderr);
  };
  // A stop drops the pictures in work at once: what they wrote has no name
  // yet (or a temporary one, removed here), and ending the program ends them.
  const auto endInterrupted = [&] {
    platform::removeTemporaryFilesBeforeExit();
    if (run.report) run.report->finish(report::RunState::Interrupted);
    printSummary();
    // Ended by the signal itself, as GNU tools end, so that a shell loop or
    // xargs around the batch sees the stop and stops too (its $? is 128 + n).
    std::signal(stopSignal, SIG_DFL);
    std::raise(stopSignal);
    std::_Exit(exitStatusFor(stopSignal));
  };
  if (interrupted) endInterrupted();
  // Each result was on the disk before it got its name; the names are synced
  // all at once, before the summary says they are written. A stop does not
  // wait for that: the system writes them back in its own time.
  if (tally.written > 0 && !options.dryRun) {
    std::atomic<int> synced{-1};  // -1 while syncing, then 0 or 1
    std::thread([&synced, folder = options.outFolder] { synced = platform::syncFolderEntries(folder) ? 1 : 0; }).detach();
    while (synced < 0 && !interrupted) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (synced < 0) endInterrupted();
    if (synced == 0) {
      printLine(options.outFolder + ": " + platform::messages::streamWriteError);
      ++tally.failed;
    }
  }
  bool reportFailed = false;
  if (run.report) {
    if (const std::optional<std::string> error = run.report->finish(report::RunState::Finished)) {
      printLine(QByteArray(programName) + ": the report in " + QByteArray::fromStdString(options.reportFolder) +
                " is not whole: " + QByteArray::fromStdString(*error));
      reportFailed = true;
    }
  }
  printSummary();
  return tally.failed > 0 || reportFailed ? exitSomeFailed : 0;
}
