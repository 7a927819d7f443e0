// Makes the picture of the window for the README: the real program on a
// virtual X server opens a synthetic scan, switches to white objects, runs a
// level analysis, retunes the dimmest cell by hand, and the window is grown
// so that the whole layout shows before it is grabbed.
// Usage: make_screenshot <file.png>
#include <QCoreApplication>
#include <QImage>
#include <cstdio>
#include <stdexcept>

#include "tests/e2e/desktop.h"
#include "tests/e2e/test_pictures.h"

namespace {

using namespace e2e;

using namespace e2e::layout;

constexpr int contentWidth = 681, contentHeight = 545;


void makeScreenshot(const QString& output) {
  Desktop desktop{QStringLiteral(GRAB_WINDOW_PATH)};
  const QString scan = desktop.scratchPath(QStringLiteral("scan.bmp"));
  if (!scanPicture().convertToFormat(QImage::Format_RGB888).save(scan, "BMP"))
    throw std::runtime_error("could not write the scan");

  desktop.start();
  desktop.startProgram(QStringLiteral(MORVASK55_PATH));
  const WindowPlaces places = findWindowPlaces(desktop);

  QImage before = desktop.grab(places.window);
  chooseFileMenuItem(desktop, places, 1);  // "открыть"
  answerFileDialog(desktop, QStringLiteral("Open"), scan);
  waitForChange(desktop, places, before, places.inWindow(edit1), QStringLiteral("the width in Edit1"));

  // White paper and black ink: the bright pixels are the objects.
  desktop.click(places.middle(button5));
  retypeField(desktop, places, edit3, QStringLiteral("150"));
  before = desktop.grab(places.window);
  desktop.click(places.middle(button3));
  waitForChange(desktop, places, before, places.inWindow(image2InView), QStringLiteral("the analysis"));

  // The dimmest corner needs a lower level than level 2.
  before = desktop.grab(places.window);
  retypeField(desktop, places, edit88, QStringLiteral("60"));
  waitForChange(desktop, places, before, places.inWindow(edit88), QStringLiteral("the new text of Edit88"));

  // Tall enough for the whole layout, so nothing needs scrolling.
  const QSize whole(contentWidth, places.menuBarHeight + contentHeight);
  desktop.xdotool({QStringLiteral("windowsize"), places.window, QString::number(whole.width()),
                   QString::number(whole.height())});
  QImage shot;
  waitUntil(
      [&] {
        const QImage previous = shot;
        shot = desktop.grab(places.window);
        return shot.size() == whole && shot == previous;
      },
      90s, QStringLiteral("the grown window to settle"));
  if (!shot.save(output, "PNG")) throw std::runtime_error("could not write " + output.toStdString());
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_screenshot <file.png>\n");
    return 2;
  }
  try {
    makeScreenshot(QString::fromLocal8Bit(argv[1]));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make_screenshot: %s\n", error.what());
    return 1;
  }
  return 0;
}
