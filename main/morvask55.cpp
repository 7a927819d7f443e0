// The program: creates the main window, sets a few control sizes and runs the
// event loop until the window is closed; a scan named on the command line is
// opened once the window has started. --help and --version print and end
// before any window system is reached.
#include <QCoreApplication>
#include <QFile>
#include <cstdio>

#include "main/start_up.h"
#include "platform/application.h"
#include "window/morvask551.h"

namespace {

QStringList argumentsOf(int argc, char** argv) {
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QFile::decodeName(argv[i]);
  return arguments;
}

}  // namespace

int main(int argc, char** argv) {
  using Kind = start_up::Request::Kind;
  const start_up::Request early = start_up::parseArguments(argumentsOf(argc, argv));
  if (early.kind == Kind::Help) {
    std::fputs(start_up::usageText().toLocal8Bit().constData(), stdout);
    return 0;
  }
  if (early.kind == Kind::Version) {
    std::puts("morvask55 " MORVASK_VERSION);
    return 0;
  }
  platform::TApplication application(argc, argv);
  // What is left once Qt has taken its own options.
  const start_up::Request request = start_up::parseArguments(QCoreApplication::arguments().mid(1));
  if (request.kind == Kind::Refused) {
    std::fprintf(stderr, "morvask55: %s\nTry 'morvask55 --help'.\n", request.message.toLocal8Bit().constData());
    return 2;
  }
  application.Initialize();
  TForm1* Form1 = application.CreateForm<TForm1>();
  applyStartupSizes(*Form1);
  if (!request.file.isEmpty()) start_up::openScanAfterStart(*Form1, request.file);
  return application.Run();
}
