// One application object for the whole suite, the program's own, so that its default error
// report is under test too.
#include "app/monitor_application.h"

#include <QByteArray>
#include <gtest/gtest.h>

int main(int argc, char **argv) {
  // The suite needs no display. ctest sets the platform; this also covers the test discovery
  // at build time and runs by hand.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  MonitorApplication application(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
