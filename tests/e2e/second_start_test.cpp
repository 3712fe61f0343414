// Starting the program while it runs brings the running window forward and
// opens what the second start was given there.
#include <gtest/gtest.h>

#include "harness.h"

TEST(SecondStart, RaisesTheRunningWindowAndOpensWhatItWasGiven) {
  TE2eWorld w;
  ASSERT_TRUE(w.X().Ok());
  const QString pics = w.Home() + QStringLiteral("/pics");
  MakePhoto(pics + QStringLiteral("/sea.jpg"), Qt::blue);
  QProcess* zel = nullptr;
  const QString window = w.StartPlaced(900, 600, {}, &zel);
  ASSERT_FALSE(window.isEmpty());
  ASSERT_FALSE(w.WaitForFront(QStringLiteral("^Deskloom$")).isEmpty());
  // Minimised, as with the button on its frame.
  w.Xdotool({QStringLiteral("windowminimize"), QStringLiteral("--sync"), window});
  ASSERT_TRUE(WaitFor([&] { return w.ActiveWindow() != window; }));

  // A second start with a folder: it ends, and the running window is in
  // front with a list pane showing the folder.
  QProcess* second = w.Start({pics});
  ASSERT_TRUE(TE2eWorld::WaitExit(second));
  EXPECT_EQ(second->exitCode(), 0);
  EXPECT_EQ(w.WaitForFront(QStringLiteral("^Deskloom$")), window) << "the running window stayed where it was";
  EXPECT_EQ(w.CheckInFront(window, QStringLiteral("second-start-folder")), QString());
  ASSERT_TRUE(WaitFor([&] { return w.Objects().size() == 1; }));
  EXPECT_EQ(w.Objects().first().Kind, QStringLiteral("ListView"));
  EXPECT_TRUE(WaitFor([&] { return w.Ask(QStringLiteral("location ") + w.Objects().first().ID) == pics; }));

  // With a picture: the viewer shows it, in front.
  QProcess* third = w.Start({pics + QStringLiteral("/sea.jpg")});
  ASSERT_TRUE(TE2eWorld::WaitExit(third));
  const QString viewer = w.WaitForFront(QStringLiteral("^sea\\.jpg$"));
  ASSERT_FALSE(viewer.isEmpty()) << "no viewer for the picture given";
  EXPECT_EQ(w.CheckInFront(viewer, QStringLiteral("second-start-picture")), QString());
  EXPECT_EQ(w.Objects().size(), 1);
  w.Press({QStringLiteral("Escape")});
  w.Keys(window, {QStringLiteral("ctrl+q")});
  EXPECT_TRUE(TE2eWorld::WaitExit(zel));
}
