// The installed window, wherever its tree was moved ($MORVASK55_INSTALLED),
// on a virtual X server: "открыть" with a metafile shows the picture, drawn
// by the installed worker, and no error box.
#include <gtest/gtest.h>

#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "tests/e2e/desktop.h"
#include "tests/metafile/metafile_writer.h"

namespace {

using namespace e2e;

TEST(InstalledWindow, OpensAMetafileThroughTheInstalledWorker) {
  // The null check on the next line must come before any use, because getenv returns null when the
  // variable is not set.
  const char* program = std::getenv("MORVASK55_INSTALLED");
  ASSERT_NE(program, nullptr) << "MORVASK55_INSTALLED names the installed morvask55";
  Desktop desktop{QStringLiteral(GRAB_WINDOW_PATH)};
  const QString metafile = desktop.scratchPath(QStringLiteral("drawing.emf"));
  {
    // The inner scope closes the file before the program starts, so the whole metafile is on disk
    // when the dialog opens it. write() returns -1 on failure, which the check for more than 0
    // catches.
    QFile file(metafile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_GT(file.write(metafile_test::EmfWriter().blackRectangle(10, 10, 30, 20).bytes()), 0);
  }
  try {
    desktop.start();
    desktop.startProgram(QString::fromLocal8Bit(program));
    const WindowPlaces places = findWindowPlaces(desktop);
    // Grabbed before the menu is touched, because both waits below compare the window with this
    // picture of it while empty.
    const QImage before = desktop.grab(places.window);
    chooseFileMenuItem(desktop, places, 1);  // "открыть"
    answerFileDialog(desktop, QStringLiteral("Open"), metafile);
    waitForChange(desktop, places, before, places.inWindow(layout::edit1), QStringLiteral("the width in Edit1"));
    waitForChange(desktop, places, before, places.inWindow(layout::image1InView),
                  QStringLiteral("the metafile in Image1"));
    EXPECT_TRUE(desktop.programRuns());
    // Comparing with a list of exactly one window makes any further visible window of the program
    // fail the test.
    EXPECT_EQ(desktop.visibleProgramWindows(), QStringList{places.window}) << "an error box or dialog is open";
  } catch (const std::runtime_error& error) {
    // The log is printed before FAIL(), which returns from the test at once.
    std::printf("program output:\n%s\n", qPrintable(desktop.programLog()));
    FAIL() << error.what();
  }
}

}  // namespace
