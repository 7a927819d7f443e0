// The program: creates the main window, sets a few control sizes and runs the
// event loop until the window is closed. Reads nothing, saves nothing.
#include "platform/application.h"
#include "window/morvask551.h"

int main(int argc, char** argv) {
  platform::TApplication application(argc, argv);
  application.Initialize();
  TForm1* Form1 = application.CreateForm<TForm1>();
  applyStartupSizes(*Form1);
  return application.Run();
}
