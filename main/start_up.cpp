/*
 * Sorts the command line into one request and later hands its file to the window. Parsing reads
 * only the list it is given and reports a refusal in its result, so it can run before the
 * application object exists.
 */
#include "main/start_up.h"

#include <QTimer>

#include "platform/application.h"
#include "window/morvask551.h"

namespace start_up {

Request parseArguments(const QStringList& arguments) {
  const qsizetype end = arguments.indexOf(QStringLiteral("--"));
  const QStringList options = end < 0 ? arguments : arguments.mid(0, end);
  if (options.contains(QStringLiteral("--help"))) return {Request::Kind::Help, {}, {}};
  if (options.contains(QStringLiteral("--version"))) return {Request::Kind::Version, {}, {}};
  QStringList files;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    if (i == end) continue;
    // Only the first "--" is skipped: after it "-a.png" is a file, and so is a second "--". Before
    // it, even a lone "-" is refused.
    if ((end < 0 || i < end) && arguments[i].startsWith(QLatin1Char('-'))) {
      return {Request::Kind::Refused, {}, QStringLiteral("unknown option %1").arg(arguments[i])};
    }
    files << arguments[i];
  }
  if (files.size() > 1) return {Request::Kind::Refused, {}, QStringLiteral("one FILE at most, not %1").arg(files.size())};
  return {Request::Kind::Window, files.value(0), {}};
}

QString usageText() {
  return QStringLiteral(
      "Usage: morvask55 [FILE]\n"
      "Opens the window that turns a scan into black and white with a threshold per\n"
      "cell of a 9 x 9 grid. With FILE, a PNG, TIFF, JPEG or BMP scan, then opens it\n"
      "as \"file\", \"открыть скан\" does.\n"
      "\n"
      "  --help     this text\n"
      "  --version  the program's version\n"
      "\n"
      "Exit status: 0 when the window was closed, 2 for a usage error.\n");
}

void openScanAfterStart(TForm1& form, const QString& fileName) {
  // The timer fires after this function has returned, so the name is captured by value; with the
  // form as context, destroying the form first cancels the call.
  QTimer::singleShot(0, &form, [&form, fileName] {
    platform::Application().Dispatch([&form, &fileName] { form.OpenScan(fileName); });
  });
}

}  // namespace start_up
