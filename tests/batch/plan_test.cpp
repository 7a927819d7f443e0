// Which names are the same path, by their text alone.
#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>

#include "batch/job_plan.h"

namespace {

// Checks the text helpers of the job plan: cleaning a path, joining two parts, and listing names
// on one line. Relative paths are cleaned against the current folder, so here supplies it at run
// time for the expected values.
std::string here() {
  const std::unique_ptr<char, void (*)(void*)> cwd(getcwd(nullptr, 0), std::free);
  return std::string(cwd.get());
}

TEST(CleanAbsolutePath, DropsDotsAndRepeatedSlashesAndKeepsEveryOtherByte) {
  // A ".." at the root has nothing to remove and is dropped. The root keeps its slash, though
  // other trailing slashes go.
  const std::pair<std::string, std::string> cases[] = {
      {"/scans/page.bmp", "/scans/page.bmp"},
      {"/scans//./page.bmp", "/scans/page.bmp"},
      {"/scans/sub/../page.bmp", "/scans/page.bmp"},
      {"/../page.bmp", "/page.bmp"},
      {"/scans/", "/scans"},
      {"/", "/"},
      {"/caf\xe9/\xf1\xea.bmp", "/caf\xe9/\xf1\xea.bmp"},
      {"/scans/...bmp", "/scans/...bmp"},  // three dots are a name
      {"page.bmp", here() + "/page.bmp"},
      {"./scans//page.bmp", here() + "/scans/page.bmp"},
  };
  for (const auto& [path, clean] : cases) EXPECT_EQ(batch::cleanAbsolutePath(path), clean) << path;
}

TEST(JoinedPath, PutsOneSlashBetween) {
  EXPECT_EQ(batch::joinedPath("done", "a.bmp"), "done/a.bmp");
  EXPECT_EQ(batch::joinedPath("done/", "a.bmp"), "done/a.bmp");
}

}  // namespace

namespace {

TEST(NamesLine, ListsAFewAndSaysHowManyInAll) {
  EXPECT_EQ(batch::namesLine("left out", {"a.gif"}), "left out: a.gif");
  EXPECT_EQ(batch::namesLine("left out", {"a", "b", "c"}, 3), "left out: a, b, c");
  // The limit is 2 of 4 names, so 2 are left over; a list just as long as its limit, as above,
  // gets no such ending.
  EXPECT_EQ(batch::namesLine("left out", {"a", "b", "c", "d\ne"}, 2), "left out: a, b and 2 more (4 in all)");
  EXPECT_EQ(batch::namesLine("left out", {"new\nline"}), "left out: new\\nline");
}

}  // namespace
