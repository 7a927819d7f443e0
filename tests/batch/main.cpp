// The batch tests run with an application object: the window's ones need
// the real one, headless; the command's need Qt's process handling.
#include <gtest/gtest.h>

#include <QByteArray>

#include "platform/application.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  platform::TApplication application(argc, argv);
  application.Initialize();
  return RUN_ALL_TESTS();
}
