#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  // Unit tests never need a display.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Panes show a folder read within this time at once, as one change: the
  // tests of local folders see their rows right after showing them, however
  // slow the machine (the tests of slow disks set their own).
  if (!qEnvironmentVariableIsSet("ZEL32_LISTING_GRACE_MS")) qputenv("ZEL32_LISTING_GRACE_MS", "20000");
  // As in the program: web views made inside an add-on module need it.
  QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
