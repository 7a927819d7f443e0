#pragma once

#include <QString>
#include <QStringList>

class TForm1;

namespace start_up {

// What the program's command line asks for.
struct Request {
  enum class Kind { Window, Help, Version, Refused };
  Kind kind = Kind::Window;
  QString file;     // with Window: the scan to open once the window has started; empty for none
  QString message;  // with Refused: why
};

// The arguments after the program's name: "--help" or "--version" anywhere
// before a "--" asks for that alone; otherwise at most one FILE, after "--"
// when it begins with "-". Qt takes its own options (such as -platform) out
// of the arguments before the window starts, so the program reads them twice:
// before (for --help and --version, which need no window system) and after.
Request parseArguments(const QStringList& arguments);

QString usageText();

// Opens fileName as "file", "открыть скан" does once its dialog has given it,
// as soon as the event loop runs, so after the window has started and is
// shown; an error goes to the error box as a handler's does.
void openScanAfterStart(TForm1& form, const QString& fileName);

}  // namespace start_up
