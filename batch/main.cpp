// morvask55-batch: the window's settings applied to many pictures, without a
// display.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "batch/batch_options.h"
#include "batch/job_plan.h"
#include "batch/job_runner.h"
#include "batch/name_list.h"
#include "batch/page_report.h"
#include "codecs/file_io.h"
#include "codecs/messages.h"
#include "foundation/message_text.h"
#include "foundation/row_bands.h"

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

void printLine(const std::string& line) {
  const std::string oneLine = foundation::escapeControls(line) + '\n';
  std::fwrite(oneLine.data(), 1, oneLine.size(), stderr);
}

int usageError(const std::string& message) {
  printLine(std::string(programName) + ": " + message);
  std::fprintf(stderr, "Try '%s --help'.\n", programName);
  return exitUsage;
}

settings::Settings readSettingsFile(const std::string& fileName) {
  if (fileName.empty()) return {};
  try {
    return settings::readSettingsFile(fileName);
  } catch (const settings::SettingsError& error) {
    throw batch::UsageError(fileName + ": " + error.what());
  } catch (const std::exception& error) {
    throw batch::UsageError(fileName + ": " + codecs::messages::errorBoxText(error.what()));
  }
}

// Makes the folder and those above it, as mkdir -p does.
void makeOutFolder(const std::string& folder) {
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (!codecs::makeFolderDurably(part.c_str()) && errno != EEXIST) {
      throw batch::UsageError("cannot make folder " + part + ": " + std::strerror(errno));
    }
    if (slash == std::string::npos) break;
  }
  struct stat status {};
  if (stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
    throw batch::UsageError("--out " + folder + " is not a folder");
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
  // The system's reasons in the user's language; numbers always with a point.
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "C");
  // Names as the system gave them: bytes, whatever their encoding.
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const auto start = std::chrono::steady_clock::now();

  batch::Options options;
  batch::Plan plan;
  batch::RunOptions run;
  try {
    options = batch::parseOptions(arguments);
    if (options.help) {
      std::fputs(batch::usageText().c_str(), stdout);
      return 0;
    }
    if (options.version) {
      std::printf("%s %s\n", programName, version);
      return 0;
    }
    run.settings = batch::effectiveSettings(readSettingsFile(options.settingsFile), options);
    if (options.filesFrom) {
      for (std::string& name : batch::readNameList(*options.filesFrom, options.nulSeparated ? '\0' : '\n'))
        options.inputs.push_back(std::move(name));
    }
    plan = batch::planJobs(options.inputs, options.outFolder, options.format, options.recursive, options.shard);
    if (options.sample > 0) batch::keepSample(plan, options.sample);
    if (!options.dryRun) {
      makeOutFolder(options.outFolder);
      for (const std::string& folder : plan.outSubfolders) makeOutFolder(folder);
    }
  } catch (const batch::UsageError& error) {
    return usageError(error.what());
  }
  run.analysis = {options.grid, options.cells, options.smooth};
  run.format = options.format;
  run.overwrite = options.overwrite;
  run.dryRun = options.dryRun;
  run.jobs = options.jobs > 0 ? options.jobs : foundation::availableCores();
  run.memoryBudget = options.memory.value_or(batch::defaultMemoryBudget());
  if (run.settings.pictureWidth && run.settings.pictureHeight && !options.wholePicture && !options.region)
    run.settingsPictureSize = batch::PictureSize{*run.settings.pictureWidth, *run.settings.pictureHeight};
  if (!options.reportFolder.empty()) {
    try {
      makeOutFolder(options.reportFolder);
      std::string title = programName;
      for (int i = 1; i < argc; ++i) title = title + " " + argv[i];
      std::optional<std::pair<std::int32_t, std::int32_t>> savedSize;
      if (run.settingsPictureSize) savedSize = std::pair(run.settingsPictureSize->width, run.settingsPictureSize->height);
      run.report = batch::openReport(options.reportFolder, plan, title, savedSize, options.shard);
    } catch (const batch::UsageError& error) {
      return usageError(error.what());
    }
  }
  for (const std::string& line : batch::notNumbers(run.settings, run.analysis.grid))
    printLine(std::string(programName) + ": " + line);
  if (!plan.leftOut.empty()) printLine(batch::namesLine("left out, not pictures", plan.leftOut));
  if (!plan.subfolders.empty()) {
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
    printLine(batch::summaryLine(tally, seconds, end));
    std::fflush(stderr);
  };
  // A stop drops the pictures in work at once: what they wrote has no name
  // yet (or a temporary one, removed here), and ending the program ends them.
  const auto endInterrupted = [&] {
    codecs::removeTemporaryFilesBeforeExit();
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
    // On a thread of its own, so that a stop is seen while the disk is slow;
    // shared with it, as a stop ends the program without waiting for it.
    struct Syncing {
      std::mutex lock;
      std::condition_variable ended;
      int synced = -1;  // -1 while syncing, then 0 or 1
    };
    const auto syncing = std::make_shared<Syncing>();
    std::thread([syncing, folder = options.outFolder] {
      const int synced = codecs::syncFolderEntries(folder) ? 1 : 0;
      {
        const std::lock_guard lock(syncing->lock);
        syncing->synced = synced;
      }
      syncing->ended.notify_all();
    }).detach();
    int synced;
    {
      // Woken as the sync ends; a stop is looked for every 20 ms.
      std::unique_lock lock(syncing->lock);
      while (syncing->synced < 0 && !interrupted) syncing->ended.wait_for(lock, std::chrono::milliseconds(20));
      synced = syncing->synced;
    }
    if (synced < 0) endInterrupted();
    if (synced == 0) {
      printLine(options.outFolder + ": " + codecs::messages::streamWriteError);
      ++tally.failed;
    }
  }
  bool reportFailed = false;
  if (run.report) {
    if (const std::optional<std::string> error = run.report->finish(report::RunState::Finished)) {
      printLine(std::string(programName) + ": the report in " + options.reportFolder + " is not whole: " + *error);
      reportFailed = true;
    }
  }
  printSummary();
  return tally.failed > 0 || reportFailed ? exitSomeFailed : 0;
}
