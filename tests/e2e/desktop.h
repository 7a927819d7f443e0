// A virtual X server with the real program on it, driven by real input events
// through xdotool. Every wait is bounded; every process started here is ended
// by its own id when the session ends. Failures throw std::runtime_error with
// a message that says which step did not happen.
#pragma once

#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>

namespace e2e {

using namespace std::chrono_literals;

// Polls `done` until it holds or `timeout` has passed; then throws, naming `what`.
void waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout, const QString& what);

class Desktop {
 public:
  // `grabber` is the grab_window helper.
  explicit Desktop(QString grabber);
  ~Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  // Starts Xvfb on a display number it picks itself.
  void start();
  // Starts `program` on the display with the xcb platform plugin.
  void startProgram(const QString& program);
  // The program's own output so far, for a failure report.
  QString programLog() const;
  bool programRuns() const;

  // A scratch folder that lives as long as the session. Its path has no
  // capital letters, so typing it needs no shift key.
  QString scratchPath(const QString& name) const;

  // Runs xdotool and gives its output; throws when it fails or hangs.
  QString xdotool(const QStringList& arguments, std::chrono::milliseconds timeout = 30s);
  // The first visible window whose name matches `pattern` (xdotool's
  // case-insensitive regex), waiting up to `timeout`.
  QString waitForWindow(const QString& pattern, std::chrono::milliseconds timeout);
  // Visible windows whose name matches `pattern`, at this moment.
  QStringList visibleWindows(const QString& pattern);
  // Visible windows of the program (its class): the window, drop-downs,
  // dialogs, message boxes.
  QStringList visibleProgramWindows();
  QRect geometry(const QString& window);

  // What `window` shows now ("0": the whole screen).
  QImage grab(const QString& window);

  // Waits until `window` has the keyboard focus: a key sent earlier, while
  // a new window is still taking it, is lost.
  void waitForFocus(const QString& window, const QString& what);

  void click(QPoint screen);
  void key(const QString& keys);
  void type(const QString& text);

 private:
  QString run(const QString& tool, const QStringList& arguments, std::chrono::milliseconds timeout);
  QProcessEnvironment displayEnvironment() const;
  QStringList search(const QString& property, const QString& pattern);

  QString grabber_;
  QString scratch_;
  QString display_;
  std::unique_ptr<QProcess> xvfb_;
  std::unique_ptr<QProcess> program_;
  int grabs_ = 0;
};

// Where the window's client area shows the stored layout. The sky-blue labels
// are found on the screen: " уровень1" is the leftmost of the top ones, at
// Left 16, Top 191 of the layout, as the window shows it at start.
struct WindowPlaces {
  QString window;
  QRect frame;          // the window on the screen
  QPoint layoutOrigin;  // screen point of the layout's (0, 0)
  int menuBarHeight;    // from the window's top edge to the client area

  QPoint at(int left, int top) const { return layoutOrigin + QPoint(left, top); }
  // The middle of a control given by its layout place and size.
  QPoint middle(int left, int top, int width, int height) const {
    return at(left + width / 2, top + height / 2);
  }
  QPoint middle(QRect control) const { return middle(control.x(), control.y(), control.width(), control.height()); }
  // A screen rectangle given in layout coordinates, relative to `frame`.
  QRect inWindow(int left, int top, int width, int height) const {
    return QRect(layoutOrigin - frame.topLeft() + QPoint(left, top), QSize(width, height));
  }
  QRect inWindow(QRect control) const { return inWindow(control.x(), control.y(), control.width(), control.height()); }
};

// Places and sizes of the layout, as the window shows them at start.
namespace layout {
inline const QRect edit3(16, 167, 65, 24);     // level 1
inline const QRect edit15(104, 167, 65, 24);   // level 2
inline const QRect edit1(128, 215, 41, 24);    // x2
inline const QRect button3(16, 295, 73, 17);   // "уровень"
inline const QRect button2(96, 295, 73, 17);   // "просмотр"
inline const QRect button5(592, 233, 33, 17);  // "ч/б"
inline const QRect edit82(262, 360, 33, 24);   // grid row 9, column 3
inline const QRect edit88(454, 360, 33, 24);   // grid row 9, column 9
// The parts of the two picture panes (Top -145, 297 high) in view.
inline const QRect image1InView(8, 0, 329, 152);
inline const QRect image2InView(352, 0, 329, 152);
// The view pane's place from the stored texts of Edit91 and Edit92.
inline const QPoint viewPlace(352, -146);
}  // namespace layout

WindowPlaces findWindowPlaces(Desktop& desktop);

// Menu "file": opens it by its title and picks the item'th entry (1 to 4) of
// its drop-down by a click.
void chooseFileMenuItem(Desktop& desktop, const WindowPlaces& places, int item);

// Types `path` into the file dialog named `title` and confirms it with Return;
// waits for the dialog to close.
void answerFileDialog(Desktop& desktop, const QString& title, const QString& path);

// Replaces the text of the field at the layout place with `text`, as a person
// does: a click into it, select all, type.
void retypeField(Desktop& desktop, const WindowPlaces& places, QRect field, const QString& text);

// Waits until the part `inWindow` of the window looks different from `before`.
void waitForChange(Desktop& desktop, const WindowPlaces& places, const QImage& before, QRect inWindow,
                   const QString& what);

}  // namespace e2e
