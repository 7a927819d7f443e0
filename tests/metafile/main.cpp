#include <gtest/gtest.h>

#include <QGuiApplication>

#include "platform/metafile/metafile_pipeline.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);  // fonts for SVG text
  // The worker of this build, which is not beside the test program.
  platform::metafile::setWorkerCommand(METAFILE_WORKER);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
