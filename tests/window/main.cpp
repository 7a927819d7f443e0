// The window tests run against the real application object, headless.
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
