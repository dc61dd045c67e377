#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>

int main(int argc, char** argv) {
  // CTest sets the offscreen platform; a test binary run by hand, or for test discovery at build time, needs it
  // too when there is no display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Settings and other per-user files go to a test location, never to the developer's own.
  QStandardPaths::setTestModeEnabled(true);
  // CTest sets the offscreen platform; the build's test discovery runs the binaries without it, and with no
  // display a QApplication would abort there.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
