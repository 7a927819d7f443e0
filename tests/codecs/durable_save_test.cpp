// Saving as the system answers its calls: a folder made is synced in its
// parent; an unnamed file that cannot be linked (no privilege, no /proc)
// is saved through a named temporary; a free name is taken by the unnamed
// file itself, replacing or not. The system's answers are changed by
// defining fsync and linkat here, ahead of the C library's.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "codecs/file_io.h"

namespace {

// What linking a file by its descriptor meets.
enum class Linking { AsTheSystemHasIt, NoPrivilege, NoPrivilegeNoProc };
std::atomic<Linking> linking{Linking::AsTheSystemHasIt};
std::atomic<int> linksRefused{0};

std::atomic<bool> folderSyncFails{false};
std::mutex syncedMutex;
std::set<std::pair<dev_t, ino_t>> syncedFolders;

std::pair<dev_t, ino_t> identityOf(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return {0, 0};
  return {status.st_dev, status.st_ino};
}

}  // namespace

extern "C" int fsync(int fd) {
  static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
  struct stat status {};
  if (fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
    if (folderSyncFails) {
      errno = EIO;
      return -1;
    }
    const std::lock_guard lock(syncedMutex);
    syncedFolders.insert({status.st_dev, status.st_ino});
  }
  return real(fd);
}

extern "C" int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
  static const auto real =
      reinterpret_cast<int (*)(int, const char*, int, const char*, int)>(dlsym(RTLD_NEXT, "linkat"));
  const Linking now = linking;
  // As the kernel answers an unprivileged AT_EMPTY_PATH, and as a name under
  // an absent /proc is missing.
  if ((now != Linking::AsTheSystemHasIt && (flags & AT_EMPTY_PATH) != 0) ||
      (now == Linking::NoPrivilegeNoProc && std::strncmp(from, "/proc/", 6) == 0)) {
    ++linksRefused;
    errno = ENOENT;
    return -1;
  }
  return real(fromFolder, from, toFolder, to, flags);
}

namespace {

namespace fs = std::filesystem;

const std::string content(200000, 'n');  // more than one block of a copy

bool writeContent(int fd) { return codecs::writeAll(fd, content.data(), content.size()); }

std::string bytesOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return in ? std::string(std::istreambuf_iterator<char>(in), {}) : "(none)";
}

std::vector<std::string> entriesOf(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return {names.begin(), names.end()};
}

class Scratch : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "durable-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
  }
  void TearDown() override {
    linking = Linking::AsTheSystemHasIt;
    folderSyncFails = false;
    fs::remove_all(root);
  }
  bool wasSynced(const fs::path& folder) {
    const std::lock_guard lock(syncedMutex);
    return syncedFolders.count(identityOf(folder)) == 1;
  }
  fs::path root;
};

using FolderMaking = Scratch;

TEST_F(FolderMaking, EachFolderMadeIsSyncedInItsParent) {
  ASSERT_TRUE(codecs::makeFolderDurably(root / "out"));
  EXPECT_TRUE(wasSynced(root));
  ASSERT_TRUE(codecs::makeFolderDurably((root / "out" / "sub/").string()));
  EXPECT_TRUE(wasSynced(root / "out"));
  EXPECT_TRUE(fs::is_directory(root / "out" / "sub"));
}

TEST_F(FolderMaking, OneThereAlreadyIsRefusedWithEEXIST) {
  fs::create_directory(root / "out");
  std::ofstream(root / "file") << "x";
  for (const char* name : {"out", "file"}) {
    errno = 0;
    EXPECT_FALSE(codecs::makeFolderDurably(root / name)) << name;
    EXPECT_EQ(errno, EEXIST) << name;
  }
}

// A folder whose name may not last is no folder made: the sync's reason is
// the failure's.
TEST_F(FolderMaking, ASyncRefusedIsAFailureWithItsReason) {
  folderSyncFails = true;
  errno = 0;
  EXPECT_FALSE(codecs::makeFolderDurably(root / "out"));
  EXPECT_EQ(errno, EIO);
}

struct LinkingCase {
  const char* name;
  Linking linking;
  codecs::Existing existing;
  bool earlier;          // a file stands under the name before
  const char* outcome;   // "written" or "kept"
};
void PrintTo(const LinkingCase& c, std::ostream* out) { *out << c.name; }

const LinkingCase linkingCases[] = {
    {"NoPrivilegeFreeName", Linking::NoPrivilege, codecs::Existing::Keep, false, "written"},
    {"NoPrivilegeReplacing", Linking::NoPrivilege, codecs::Existing::Replace, true, "written"},
    {"NoProcFreeName", Linking::NoPrivilegeNoProc, codecs::Existing::Keep, false, "written"},
    {"NoProcTakenNameKept", Linking::NoPrivilegeNoProc, codecs::Existing::Keep, true, "kept"},
    {"NoProcFreeNameReplacing", Linking::NoPrivilegeNoProc, codecs::Existing::Replace, false, "written"},
    {"NoProcReplacing", Linking::NoPrivilegeNoProc, codecs::Existing::Replace, true, "written"},
};

class UnnamedLinking : public Scratch, public testing::WithParamInterface<LinkingCase> {};

TEST_P(UnnamedLinking, FallsBackAndLeavesOnlyTheResult) {
  const LinkingCase& c = GetParam();
  const fs::path result = root / "r.bmp";
  if (c.earlier) std::ofstream(result) << "earlier";
  linking = c.linking;
  linksRefused = 0;
  std::string outcome;
  try {
    outcome = codecs::saveNewFile(result, c.existing, writeContent) ? "written" : "kept";
  } catch (const std::exception& error) {
    outcome = error.what();
  }
  linking = Linking::AsTheSystemHasIt;
  EXPECT_GT(linksRefused, 0) << "the save linked no unnamed file";
  EXPECT_EQ(outcome, c.outcome);
  EXPECT_TRUE(bytesOf(result) == (outcome == "kept" ? "earlier" : content));
  EXPECT_EQ(entriesOf(root), std::vector<std::string>{"r.bmp"});
}

INSTANTIATE_TEST_SUITE_P(Table, UnnamedLinking, testing::ValuesIn(linkingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The names that appear in `folder` (made or renamed into it) while `action` runs.
template <class Action>
std::vector<std::string> namesAppearingIn(const fs::path& folder, Action action) {
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch < 0 || inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
    ADD_FAILURE() << "no inotify: " << std::strerror(errno);
    return {};
  }
  action();
  std::vector<std::string> names;
  alignas(inotify_event) char events[1 << 16];
  for (ssize_t size; (size = read(watch, events, sizeof events)) > 0;) {
    for (char* at = events; at < events + size;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      names.emplace_back(event->len > 0 ? event->name : "");
      at += sizeof(inotify_event) + event->len;
    }
  }
  close(watch);
  return names;
}

bool hasUnnamedFiles(const fs::path& folder) {
  const int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (fd < 0) return false;
  close(fd);
  return true;
}

class FreeName : public Scratch, public testing::WithParamInterface<codecs::Existing> {};

// No other name ever stands in the folder, so that no kill can leave one.
TEST_P(FreeName, IsTakenByTheUnnamedFileWithNoNameBetween) {
  if (!hasUnnamedFiles(root)) GTEST_SKIP() << "the file system has no unnamed files";
  const fs::path result = root / "r.bmp";
  const std::vector<std::string> appeared =
      namesAppearingIn(root, [&] { EXPECT_TRUE(codecs::saveNewFile(result, GetParam(), writeContent)); });
  EXPECT_EQ(appeared, std::vector<std::string>{"r.bmp"});
  EXPECT_TRUE(bytesOf(result) == content);
}

INSTANTIATE_TEST_SUITE_P(Table, FreeName, testing::Values(codecs::Existing::Keep, codecs::Existing::Replace),
                         [](const auto& info) { return info.param == codecs::Existing::Keep ? "Keep" : "Replace"; });

}  // namespace
