/*
 * Runs a program on a private virtual X server and works it from outside, through short-lived
 * child processes for input, window queries and screen grabs. The display number read in start
 * goes into the environment of the program and of every tool, so start must come before them.
 * Conditions on the screen are polled with waitUntil, and a step that fails throws, so callers
 * have no result codes to check. The free functions build on this: findWindowPlaces measures once
 * where the layout stands on the screen, and the helpers for menus and fields turn layout places
 * into clicks from that.
 */
#include "tests/e2e/desktop.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <cstdlib>
#include <stdexcept>

namespace e2e {

namespace {

// Since it never returns, callers can use it in the middle of a function that must give a value.
// The message is stored as UTF-8.
[[noreturn]] void fail(const QString& message) { throw std::runtime_error(message.toStdString()); }

// The labels' own background colour, RGB 166, 202, 240.
constexpr QRgb skyBlue = qRgb(166, 202, 240);
// Where the leftmost of the top sky-blue labels, " уровень1", stands in the layout.
constexpr QPoint firstSkyBlueLabel(16, 191);

// Asks the process to end first and kills it only after five seconds. The second wait lets the
// killed process be collected before its QProcess is destroyed.
void endProcess(QProcess& process) {
  if (process.state() == QProcess::NotRunning) return;
  process.terminate();
  if (!process.waitForFinished(5000)) {
    process.kill();
    process.waitForFinished(5000);
  }
}

}  // namespace

// The condition is tested before the clock, so one that already holds returns without sleeping.
// The limit is looked at between polls only: a poll that runs a tool can last as long as that
// tool's own timeout on top.
void waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout, const QString& what) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeout.count()) fail(QStringLiteral("timed out waiting for %1").arg(what));
    QThread::msleep(100);
  }
}

Desktop::Desktop(QString grabber) : grabber_(std::move(grabber)) {
  static int sessions = 0;
  // The process id keeps parallel test processes apart, and the counter keeps sessions within one
  // process apart: the second session of process 4321 gets a name ending in 4321-2.
  scratch_ = QStringLiteral("%1/morvask-e2e-%2-%3")
                 .arg(QDir::tempPath())
                 .arg(QCoreApplication::applicationPid())
                 .arg(++sessions);
  // Process ids are used again, so a folder of this name may be left from an earlier run. Its logs
  // and settings must not leak into this one.
  QDir(scratch_).removeRecursively();
  if (!QDir().mkpath(scratch_)) fail(QStringLiteral("no scratch folder %1").arg(scratch_));
}

Desktop::~Desktop() {
  // The program goes before the server, or it would lose its display while still running. The
  // folder goes last because both processes write their logs into it.
  if (program_) endProcess(*program_);
  if (xvfb_) endProcess(*xvfb_);
  QDir(scratch_).removeRecursively();
}

void Desktop::start() {
  xvfb_ = std::make_unique<QProcess>();
  xvfb_->setStandardErrorFile(scratchPath(QStringLiteral("xvfb.log")));
  // With -displayfd the server picks a free display number and writes it to
  // that descriptor, here its standard output, once it accepts clients.
  xvfb_->start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                        QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                                        QStringLiteral("-nolisten"), QStringLiteral("tcp")});
  if (!xvfb_->waitForStarted(30000)) fail(QStringLiteral("Xvfb did not start: %1").arg(xvfb_->errorString()));
  QByteArray number;
  QElapsedTimer clock;
  clock.start();
  while (!number.contains('\n')) {
    // A server that has already exited will never write a number, so its end is checked as well as
    // the clock.
    if (clock.elapsed() > 20000 || xvfb_->state() == QProcess::NotRunning)
      fail(QStringLiteral("Xvfb gave no display number"));
    xvfb_->waitForReadyRead(500);
    // The number can arrive in pieces, and only the newline shows that it is complete. Without
    // that test the "1" of "12" could be taken for display 1. With it, "12" and a newline become
    // ":12".
    number += xvfb_->readAllStandardOutput();
  }
  display_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
}

QProcessEnvironment Desktop::displayEnvironment() const {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("DISPLAY"), display_);
  // Keeps Qt on X11 even when the tests are started from a Wayland session, whose variables are
  // copied in above.
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  // Qt's file dialog remembers its last folder in the user's settings: keep
  // that in the session's scratch folder.
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), scratchPath(QStringLiteral("config")));
  const QString runtime = scratchPath(QStringLiteral("runtime"));
  QDir().mkpath(runtime);
  // A runtime directory is expected to be open to its owner alone, and Qt warns about other
  // permissions. This runs for every tool started, which does no harm, as mkpath accepts a folder
  // that exists.
  QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
  return environment;
}

void Desktop::startProgram(const QString& program) {
  program_ = std::make_unique<QProcess>();
  program_->setProcessEnvironment(displayEnvironment());
  // Both output streams go to one file, so their messages stay together, and programLog can read
  // them while the program runs or after it has ended.
  program_->setProcessChannelMode(QProcess::MergedChannels);
  program_->setStandardOutputFile(scratchPath(QStringLiteral("program.log")));
  program_->start(program, {});
  if (!program_->waitForStarted(30000)) fail(QStringLiteral("%1 did not start: %2").arg(program, program_->errorString()));
}

QString Desktop::programLog() const {
  QFile log(scratchPath(QStringLiteral("program.log")));
  // Before startProgram there is no log file, and the result is empty rather than a failure, so
  // this can be called while reporting another error.
  if (!log.open(QIODevice::ReadOnly)) return {};
  return QString::fromLocal8Bit(log.readAll());
}

// Also false before startProgram, when there is no process object yet.
bool Desktop::programRuns() const { return program_ && program_->state() == QProcess::Running; }

QString Desktop::scratchPath(const QString& name) const { return QDir(scratch_).filePath(name); }

QString Desktop::run(const QString& tool, const QStringList& arguments, std::chrono::milliseconds timeout) {
  QProcess process;
  process.setProcessEnvironment(displayEnvironment());
  process.start(tool, arguments);
  const QString command = tool + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
  if (!process.waitForStarted(30000)) fail(QStringLiteral("%1 did not start").arg(command));
  if (!process.waitForFinished(static_cast<int>(timeout.count()))) {
    process.kill();
    process.waitForFinished(5000);
    fail(QStringLiteral("%1 did not end within %2 ms").arg(command).arg(timeout.count()));
  }
  // The exit code means something only after a normal exit, so a crash is tested for separately.
  // In both cases the tool's error output goes into the message.
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    fail(QStringLiteral("%1 failed: %2").arg(command, QString::fromLocal8Bit(process.readAllStandardError())));
  }
  return QString::fromLocal8Bit(process.readAllStandardOutput());
}

QString Desktop::xdotool(const QStringList& arguments, std::chrono::milliseconds timeout) {
  return run(QStringLiteral("xdotool"), arguments, timeout);
}

QStringList Desktop::search(const QString& property, const QString& pattern) {
  // xdotool search ends with status 1 when nothing matches.
  QProcess process;
  process.setProcessEnvironment(displayEnvironment());
  process.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"), property, pattern});
  if (!process.waitForFinished(30000)) {
    process.kill();
    process.waitForFinished(5000);
    fail(QStringLiteral("xdotool search %1 %2 hung").arg(property, pattern));
  }
  // The output has one window id per line. Dropping empty parts removes the piece after the last
  // newline, so no match gives an empty list, which the waits test for.
  return QString::fromLocal8Bit(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList Desktop::visibleWindows(const QString& pattern) { return search(QStringLiteral("--name"), pattern); }

// Qt gives every window of the program its file name as class; a drop-down
// menu has no WM_NAME, which --name looks at, so it is found by class.
QStringList Desktop::visibleProgramWindows() { return search(QStringLiteral("--class"), QStringLiteral("^morvask55$")); }

QString Desktop::waitForWindow(const QString& pattern, std::chrono::milliseconds timeout) {
  QString found;
  waitUntil(
      [&] {
        const QStringList windows = visibleWindows(pattern);
        // With several matches the first one listed is taken, so callers anchor the pattern, as in
        // ^Form1$, to get one certain window.
        if (!windows.isEmpty()) found = windows.constFirst();
        return !found.isEmpty();
      },
      timeout, QStringLiteral("a window named %1").arg(pattern));
  return found;
}

QRect Desktop::geometry(const QString& window) {
  const QString shell = xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
  // Picks one number out of lines such as X=100. The multiline option lets ^ and $ match at each
  // line, and the sign is allowed because a window can start left of or above the screen.
  auto value = [&](const char* name) {
    const QRegularExpression line(QStringLiteral("^%1=(-?\\d+)$").arg(QLatin1String(name)),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(shell);
    if (!match.hasMatch()) fail(QStringLiteral("no %1 in the geometry of window %2").arg(QLatin1String(name), window));
    return match.captured(1).toInt();
  };
  return QRect(value("X"), value("Y"), value("WIDTH"), value("HEIGHT"));
}

QImage Desktop::grab(const QString& window) {
  const QString file = scratchPath(QStringLiteral("grab%1.png").arg(++grabs_));
  run(grabber_, {window, file}, 60s);
  QImage shot(file);
  QFile::remove(file);
  if (shot.isNull()) fail(QStringLiteral("the grab of window %1 gave no picture").arg(window));
  // One fixed format lets findWindowPlaces read the rows as QRgb values, and lets waitForChange
  // compare two grabs by their pixels alone.
  return shot.convertToFormat(QImage::Format_RGB32);
}

void Desktop::waitForFocus(const QString& window, const QString& what) {
  // Kept outside the polling so that the message after a timeout can name the window that had the
  // focus last.
  QString focus;
  try {
    waitUntil(
        [&] {
          // With -f xdotool reports the very window that has the focus, instead of climbing to a
          // parent that has a class. The ids are compared as text, so the newline must be trimmed.
          focus = xdotool({QStringLiteral("getwindowfocus"), QStringLiteral("-f")}).trimmed();
          return focus == window;
        },
        60s, QStringLiteral("the keyboard focus on %1").arg(what));
  } catch (const std::runtime_error&) {
    fail(QStringLiteral("the keyboard focus stayed on window %1, not on %2 (%3)").arg(focus, window, what));
  }
}

void Desktop::click(QPoint screen) {
  // Move and click are one command, and --sync holds the click back until the pointer has moved.
  xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(screen.x()),
           QString::number(screen.y()), QStringLiteral("click"), QStringLiteral("1")});
}

void Desktop::key(const QString& keys) { xdotool({QStringLiteral("key"), keys}); }

void Desktop::type(const QString& text) {
  // At 40 ms a character the usual 30 seconds would be used up by 750 characters; 120 seconds
  // leave room for about 3000.
  xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text}, 120s);
}

WindowPlaces findWindowPlaces(Desktop& desktop) {
  WindowPlaces places;
  places.window = desktop.waitForWindow(QStringLiteral("^Form1$"), 120s);
  places.frame = desktop.geometry(places.window);
  // The labels are painted a moment after the window is mapped.
  QImage shot;
  QRect labels;
  waitUntil(
      [&] {
        shot = desktop.grab(places.window);
        // Starts afresh for each grab, so the rectangle describes one picture only. It grows to
        // enclose every sky-blue pixel, so its top left corner combines the leftmost and the
        // topmost of them.
        labels = QRect();
        for (int y = 0; y < shot.height(); ++y) {
          const auto* row = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
          for (int x = 0; x < shot.width(); ++x) {
            if ((row[x] & 0xFFFFFF) == (skyBlue & 0xFFFFFF)) labels |= QRect(x, y, 1, 1);
          }
        }
        return !labels.isEmpty();
      },
      90s, QStringLiteral("the sky-blue labels of Form1"));
  // For a window at (100, 50) whose blue starts at (16, 215) in the grab, the origin is (100 + 16
  // - 16, 50 + 215 - 191) = (100, 74), and the menu bar is 24 high.
  places.layoutOrigin = places.frame.topLeft() + labels.topLeft() - firstSkyBlueLabel;
  places.menuBarHeight = places.layoutOrigin.y() - places.frame.y();
  // A layout scrolled sideways, or a grab in which the leftmost label is not painted yet, moves
  // the origin off the window's left edge. Stopping here is clearer than clicks that land beside
  // their controls later.
  if (places.layoutOrigin.x() != places.frame.x() || places.menuBarHeight <= 0 ||
      places.menuBarHeight >= places.frame.height())
    fail(QStringLiteral("the layout's origin (%1, %2) does not fit the window at (%3, %4), %5 x %6")
             .arg(places.layoutOrigin.x())
             .arg(places.layoutOrigin.y())
             .arg(places.frame.x())
             .arg(places.frame.y())
             .arg(places.frame.width())
             .arg(places.frame.height()));
  return places;
}

void chooseFileMenuItem(Desktop& desktop, const WindowPlaces& places, int item) {
  // The title "file" is the first one of the menu bar, at its left end.
  desktop.click(places.frame.topLeft() + QPoint(12, places.menuBarHeight / 2));
  // The drop-down is a window of its own, below the title.
  QString dropDown;
  waitUntil(
      [&] {
        for (const QString& window : desktop.visibleProgramWindows()) {
          // Any window of the program other than the main one is taken for the drop-down, so no
          // dialog or message box may be open when this is called.
          if (window != places.window) dropDown = window;
        }
        return !dropDown.isEmpty();
      },
      60s, QStringLiteral("the drop-down of the menu \"file\""));
  const QRect menu = desktop.geometry(dropDown);
  // It opens at the menu bar's lower edge, which is where the labels put the
  // client area's top edge when the window shows the layout at its stored
  // scroll position.
  const int menuBarBottom = places.frame.y() + places.menuBarHeight;
  // Compares two independent measurements of the same edge, the drop-down's top and the labels'
  // place, with one pixel of slack.
  if (std::abs(menu.top() - menuBarBottom) > 1)
    fail(QStringLiteral("the drop-down opens at y = %1, but the labels put the client area's top at y = %2: "
                        "the window does not show the layout at its stored scroll position")
             .arg(menu.top())
             .arg(menuBarBottom));
  // Four entries of equal height: the picture commands, then the settings ones.
  constexpr int entries = 4;
  // Clicks the middle of the entry. In a menu 96 high, item 2 gives 96 * 3 / 8 = 36, the centre of
  // the second 24 pixel entry. Multiplying before dividing keeps the rounding below one pixel.
  desktop.click(QPoint(menu.center().x(), menu.top() + menu.height() * (2 * item - 1) / (2 * entries)));
  // The next step must not start while the menu is open, since its click would go to the menu.
  waitUntil([&] { return !desktop.visibleProgramWindows().contains(dropDown); }, 60s,
            QStringLiteral("the drop-down of the menu \"file\" to close"));
}

void answerFileDialog(Desktop& desktop, const QString& title, const QString& path) {
  // The title becomes part of a regular expression as it is, so characters such as brackets or a
  // question mark in it would act as pattern signs.
  const QString pattern = QStringLiteral("^%1$").arg(title);
  const QString dialog = desktop.waitForWindow(pattern, 90s);
  // The name field has the focus within the dialog when it opens.
  desktop.waitForFocus(dialog, QStringLiteral("the dialog \"%1\"").arg(title));
  desktop.type(path);
  desktop.key(QStringLiteral("Return"));
  // A dialog that stays open, for example because it does not accept the path, shows up as a
  // timeout here.
  waitUntil([&] { return desktop.visibleWindows(pattern).isEmpty(); }, 90s,
            QStringLiteral("the dialog \"%1\" to close").arg(title));
}

void retypeField(Desktop& desktop, const WindowPlaces& places, QRect field, const QString& text) {
  desktop.click(places.middle(field));
  // This checks the focus of the whole window; which field gets the keys depends on the click
  // before it.
  desktop.waitForFocus(places.window, QStringLiteral("Form1"));
  // The selected old text is replaced by the first typed character. Without this the new text
  // would be added to the old.
  desktop.key(QStringLiteral("ctrl+a"));
  desktop.type(text);
}

void waitForChange(Desktop& desktop, const WindowPlaces& places, const QImage& before, QRect inWindow,
                   const QString& what) {
  // Both sides are cut to the same part, so changes elsewhere in the window do not end the wait.
  // `before` has to be a grab of this window taken before the action, or the change may already be
  // in it.
  const QImage was = before.copy(inWindow);
  waitUntil([&] { return desktop.grab(places.window).copy(inWindow) != was; }, 90s, what);
}

}  // namespace e2e
