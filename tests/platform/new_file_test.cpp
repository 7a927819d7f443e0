// A batch's results as new files: nothing but a whole file ever stands under
// a result's name, a name taken meanwhile is kept, links at the name are never
// followed, and nothing is left behind, with unnamed temporary files and with
// the named ones of file systems that have none.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <ostream>
#include <string>

#include "platform/exceptions.h"
#include "platform/file_io.h"

namespace platform {
void PrintTo(Temporary temporary, std::ostream* out) { *out << (temporary == Temporary::Unnamed ? "Unnamed" : "Named"); }
}  // namespace platform

namespace {

using platform::Existing;
using platform::Temporary;

const QByteArray content(200000, 'n');  // more than one write of a block

bool writeContent(int fd) { return platform::writeAll(fd, content.constData(), static_cast<std::size_t>(content.size())); }

QByteArray bytesOf(const QString& file) {
  QFile in(file);
  return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("(none)");
}

QStringList entriesOf(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
}

bool isLink(const QString& file) {
  struct stat status {};
  return lstat(QFile::encodeName(file).constData(), &status) == 0 && S_ISLNK(status.st_mode);
}

struct NewFileCase {
  const char* name;
  // Makes what stands in "out" (and in "elsewhere") before the save.
  std::function<void(const QString& out, const QString& elsewhere)> before;
  Existing existing;
  const char* outcome;  // "written", "kept", or the error's text up to its reason
  QByteArray atName;    // the bytes under out/r.bmp afterwards
  bool linkAtName;      // out/r.bmp is still a symbolic link
  QStringList out;      // everything in "out" afterwards
  QByteArray planted;   // the bytes of elsewhere/planted.bmp afterwards
};
void PrintTo(const NewFileCase& c, std::ostream* out) { *out << c.name; }

void writeBytes(const QString& file, const QByteArray& bytes) {
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

const auto nothing = [](const QString&, const QString&) {};
const auto earlierResult = [](const QString& out, const QString&) { writeBytes(out + "/r.bmp", "earlier"); };
const auto danglingLink = [](const QString& out, const QString& elsewhere) {
  ASSERT_TRUE(QFile::link(elsewhere + "/planted.bmp", out + "/r.bmp"));
};
const auto linkToAFile = [](const QString& out, const QString& elsewhere) {
  writeBytes(elsewhere + "/planted.bmp", "outside");
  ASSERT_TRUE(QFile::link(elsewhere + "/planted.bmp", out + "/r.bmp"));
};

const NewFileCase newFileCases[] = {
    {"FreeNameIsWritten", nothing, Existing::Keep, "written", content, false, {"r.bmp"}, "(none)"},
    {"FreeNameIsWrittenWhenReplacing", nothing, Existing::Replace, "written", content, false, {"r.bmp"}, "(none)"},
    {"TakenNameIsKept", earlierResult, Existing::Keep, "kept", "earlier", false, {"r.bmp"}, "(none)"},
    {"TakenNameIsReplaced", earlierResult, Existing::Replace, "written", content, false, {"r.bmp"}, "(none)"},
    {"DanglingLinkIsAResultNotFollowed", danglingLink, Existing::Keep, "kept", "(none)", true, {"r.bmp"}, "(none)"},
    {"DanglingLinkIsReplacedAsALink", danglingLink, Existing::Replace, "written", content, false, {"r.bmp"}, "(none)"},
    {"LinkToAFileIsReplacedAndTheFileKept", linkToAFile, Existing::Replace, "written", content, false, {"r.bmp"},
     "outside"},
    {"LinkToAFileIsKept", linkToAFile, Existing::Keep, "kept", "outside", true, {"r.bmp"}, "outside"},
};

class NewFile : public testing::TestWithParam<std::tuple<NewFileCase, Temporary>> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(QDir().mkpath(out()) && QDir().mkpath(elsewhere()));
  }
  QString out() const { return root.filePath("out"); }
  QString elsewhere() const { return root.filePath("elsewhere"); }

  QTemporaryDir root;
};

TEST_P(NewFile, NameHoldsAWholeFileOrWhatWasThere) {
  const auto& [c, temporary] = GetParam();
  c.before(out(), elsewhere());
  if (HasFatalFailure()) return;
  std::string outcome;
  try {
    outcome = platform::saveNewFile(QFile::encodeName(out() + "/r.bmp"), c.existing, writeContent, temporary) ? "written"
                                                                                                               : "kept";
  } catch (const std::exception& error) {
    outcome = error.what();
  }
  EXPECT_EQ(outcome, c.outcome);
  EXPECT_EQ(bytesOf(out() + "/r.bmp"), c.atName);
  EXPECT_EQ(isLink(out() + "/r.bmp"), c.linkAtName);
  EXPECT_EQ(entriesOf(out()), c.out);
  EXPECT_EQ(bytesOf(elsewhere() + "/planted.bmp"), c.planted);
  EXPECT_EQ(entriesOf(elsewhere()), c.planted == "(none)" ? QStringList{} : QStringList{"planted.bmp"});
}

INSTANTIATE_TEST_SUITE_P(Table, NewFile,
                         testing::Combine(testing::ValuesIn(newFileCases),
                                          testing::Values(Temporary::Unnamed, Temporary::Named)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == Temporary::Unnamed ? "_Unnamed" : "_Named");
                         });

class NewFileFailure : public testing::TestWithParam<Temporary> {
 protected:
  void SetUp() override { ASSERT_TRUE(out.isValid()); }
  QTemporaryDir out;
};

TEST_P(NewFileFailure, AFailedWriteLeavesNothing) {
  const auto halfThenRefused = [](int fd) { return platform::writeAll(fd, content.constData(), 1000) && false; };
  try {
    platform::saveNewFile(QFile::encodeName(out.filePath("r.bmp")), Existing::Keep, halfThenRefused, GetParam());
    ADD_FAILURE() << "no error";
  } catch (const platform::EWriteError& error) {
    EXPECT_STREQ(error.what(), "Stream write error");
  }
  EXPECT_EQ(entriesOf(out.path()), QStringList{});
}

// A name too long for the folder is refused with the system's reason; no
// temporary name beside it is needed, so none is made longer still.
TEST_P(NewFileFailure, ANameTooLongIsRefusedWithTheSystemsReason) {
  const QString path = out.filePath(QString(300, QLatin1Char('a')) + ".bmp");
  try {
    platform::saveNewFile(QFile::encodeName(path), Existing::Keep, writeContent, GetParam());
    ADD_FAILURE() << "no error";
  } catch (const platform::EFCreateError& error) {
    EXPECT_EQ(std::string(error.what()), "Cannot create file \"" + path.toStdString() + "\". File name too long");
  }
  EXPECT_EQ(entriesOf(out.path()), QStringList{});
}

// Runs a save in a child process whose write lambda does `midway` half-way
// through (ends the process, one way or another).
void saveInAChildThatEnds(const QByteArray& path, Temporary temporary, void (*midway)()) {
  const pid_t child = fork();
  if (child == 0) {
    const auto write = [midway](int fd) {
      platform::writeAll(fd, content.constData(), 1000);
      midway();
      return true;
    };
    platform::saveNewFile(path, Existing::Keep, write, temporary);
    _exit(3);  // not reached
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
}

bool hasUnnamedFiles(const QString& folder) {
  const int fd = open(QFile::encodeName(folder).constData(), O_TMPFILE | O_WRONLY, 0600);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// A program killed while it saves leaves nothing under the name: with an
// unnamed temporary nothing at all, with a named one only that name, which no
// rerun takes for a result.
TEST_P(NewFileFailure, AKillHalfWayLeavesNoResult) {
  const bool unnamed = GetParam() == Temporary::Unnamed && hasUnnamedFiles(out.path());
  saveInAChildThatEnds(QFile::encodeName(out.filePath("r.bmp")), GetParam(), [] { raise(SIGKILL); });
  const QStringList left = entriesOf(out.path());
  if (unnamed) {
    EXPECT_EQ(left, QStringList{});
  } else {
    ASSERT_EQ(left.size(), 1) << left.join(' ').toStdString();
    EXPECT_TRUE(left.first().startsWith(".morvask55-") && left.first().endsWith(".tmp")) << left.first().toStdString();
  }
}

// A program that ends on a stop removes the named temporaries it holds.
TEST_P(NewFileFailure, TemporariesAreRemovedBeforeAnExitHalfWay) {
  saveInAChildThatEnds(QFile::encodeName(out.filePath("r.bmp")), GetParam(), [] {
    platform::removeTemporaryFilesBeforeExit();
    _exit(0);
  });
  EXPECT_EQ(entriesOf(out.path()), QStringList{});
}

// Linking an unnamed file by its descriptor takes a privilege on some
// systems, which a user has not; such a user links it by its name under
// /proc. Either way the result is there, the user's own.
TEST(NewFileOfAUser, IsLinkedWithoutPrivileges) {
  if (geteuid() != 0) GTEST_SKIP() << "the other tests save as this user, without privileges, already";
  QTemporaryDir out;
  ASSERT_TRUE(out.isValid());
  ASSERT_EQ(chmod(QFile::encodeName(out.path()).constData(), 0777), 0);
  const QByteArray path = QFile::encodeName(out.filePath("r.bmp"));
  constexpr uid_t nobody = 65534;
  const pid_t child = fork();
  if (child == 0) {
    if (setgid(nobody) != 0 || setuid(nobody) != 0) _exit(3);
    try {
      _exit(platform::saveNewFile(path, Existing::Keep, writeContent) ? 0 : 1);
    } catch (...) {
      _exit(2);
    }
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(bytesOf(out.filePath("r.bmp")), content);
  struct stat status2 {};
  ASSERT_EQ(stat(path.constData(), &status2), 0);
  EXPECT_EQ(status2.st_uid, nobody);
  EXPECT_EQ(entriesOf(out.path()), QStringList{"r.bmp"});
}

INSTANTIATE_TEST_SUITE_P(Table, NewFileFailure, testing::Values(Temporary::Unnamed, Temporary::Named),
                         [](const auto& info) { return info.param == Temporary::Unnamed ? "Unnamed" : "Named"; });

}  // namespace
