// morvask55-batch: the window's settings applied to many pictures, without a
// display.
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "batch/batch_options.h"
#include "batch/job_plan.h"
#include "batch/job_runner.h"
#include "foundation/row_bands.h"
#include "platform/exceptions.h"
#include "platform/messages.h"
#include "platform/picture.h"

namespace {

constexpr char programName[] = "morvask55-batch";
constexpr char version[] = "5";

constexpr int exitSomeFailed = 1;
constexpr int exitUsage = 2;
constexpr int exitInterrupted = 130;

std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void onInterrupt(int) { interrupted = true; }

int usageError(const QString& message) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", programName, message.toLocal8Bit().constData(), programName);
  return exitUsage;
}

settings::Settings readSettingsFile(const QString& fileName) {
  if (fileName.isEmpty()) return {};
  try {
    return settings::readSettingsFile(fileName);
  } catch (const settings::SettingsError& error) {
    throw batch::UsageError((fileName + ": " + QString::fromUtf8(error.what())).toStdString());
  } catch (const std::exception& error) {
    throw batch::UsageError((fileName + ": " + platform::errorBoxText(QString::fromUtf8(error.what()))).toStdString());
  }
}

void makeOutFolder(const QString& folder) {
  if (!QDir().mkpath(folder)) throw batch::UsageError(QStringLiteral("cannot make folder %1").arg(folder).toStdString());
}

}  // namespace

int main(int argc, char** argv) {
  // For the application's folder, where the metafile worker lives; no display.
  QCoreApplication application(argc, argv);
  const auto start = std::chrono::steady_clock::now();

  batch::Options options;
  batch::Plan plan;
  batch::RunOptions run;
  try {
    options = batch::parseOptions(QCoreApplication::arguments().mid(1));
    if (options.help) {
      std::fputs(batch::usageText().toLocal8Bit().constData(), stdout);
      return 0;
    }
    if (options.version) {
      std::printf("%s %s\n", programName, version);
      return 0;
    }
    run.settings = batch::effectiveSettings(readSettingsFile(options.settingsFile), options);
    plan = batch::planJobs(options.inputs, options.outFolder);
    makeOutFolder(options.outFolder);
  } catch (const batch::UsageError& error) {
    return usageError(QString::fromUtf8(error.what()));
  }
  run.analysis = {options.grid, options.cells, options.smooth};
  run.overwrite = options.overwrite;
  run.jobs = options.jobs > 0 ? options.jobs : foundation::availableCores();
  run.memoryBudget = options.memory.value_or(batch::defaultMemoryBudget());

  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);

  batch::Tally tally = batch::runJobs(plan, run, interrupted, stderr, isatty(STDERR_FILENO) == 1);
  const auto printSummary = [&] {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "%s\n", batch::summaryLine(tally, seconds).toLocal8Bit().constData());
  };
  // The results were saved without waiting for the disk one by one: they are
  // synced all at once, before the summary says they are written. Ctrl-C does
  // not wait for that: the results are whole files, which the system writes
  // back in its own time.
  if (tally.written > 0 && !interrupted) {
    std::atomic<int> synced{-1};  // -1 while syncing, then 0 or 1
    std::thread([&synced, folder = options.outFolder] { synced = platform::syncFileSystemOf(folder) ? 1 : 0; })
        .detach();
    while (synced < 0 && !interrupted) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (synced < 0) {
      printSummary();
      std::fflush(stderr);
      std::_Exit(exitInterrupted);  // the sync goes on in the system
    }
    if (synced == 0) {
      std::fprintf(stderr, "%s: %s\n", options.outFolder.toLocal8Bit().constData(),
                   platform::messages::streamWriteError);
      ++tally.failed;
    }
  }
  printSummary();
  if (interrupted) return exitInterrupted;
  return tally.failed > 0 ? exitSomeFailed : 0;
}
