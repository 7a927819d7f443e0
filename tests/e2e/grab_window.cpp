// Saves what an X window shows as a PNG file, as the X server has it now.
// Usage: grab_window <window id, 0 for the whole screen> <file.png>
// (DISPLAY names the server; run with QT_QPA_PLATFORM=xcb)
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

int main(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: grab_window <window id> <file.png>\n");
    return 2;
  }
  bool isNumber = false;
  const WId window = QString::fromLocal8Bit(argv[1]).toULongLong(&isNumber, 0);
  if (!isNumber) {
    std::fprintf(stderr, "grab_window: not a window id: %s\n", argv[1]);
    return 2;
  }
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) {
    std::fprintf(stderr, "grab_window: no screen\n");
    return 1;
  }
  const QPixmap shot = screen->grabWindow(window);
  if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
    std::fprintf(stderr, "grab_window: could not grab window %s into %s\n", argv[1], argv[2]);
    return 1;
  }
  return 0;
}
