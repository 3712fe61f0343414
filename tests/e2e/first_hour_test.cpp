// What a new user meets in the first hour: hidden files and new panes,
// driven by X input alone; results read from the screen and the window
// stack, the test channel only saying where things are.
#include <gtest/gtest.h>

#include <QDir>

#include "harness.h"

// Ctrl+H in a list shows its folder's dot-files and hides them again.
TEST(FirstHour, CtrlHShowsAndHidesADotFileRow) {
  TE2eWorld w;
  ASSERT_TRUE(w.X().Ok());
  const QString work = w.Home() + QStringLiteral("/work");
  w.WriteFile(QStringLiteral("home/work/plain.txt"), "text\n");
  w.WriteFile(QStringLiteral("home/work/.secret"), "text\n");
  // A list as the Objects menu makes it now: hidden items out of sight.
  const QByteArray projects =
      "DEFAULT=\"listview,C00001,8,8,480,400,,1100,-,-,," + work.toUtf8() + ",report,False\"\r\n";
  const QString window = w.StartPlaced(800, 600, "LoadDefaultAtStart=True\r\n", nullptr, projects);
  ASSERT_FALSE(window.isEmpty());
  ASSERT_TRUE(WaitFor([&] { return w.Objects().size() == 1; }, 20000));
  const auto place = [&](const QString& name) { return ParseRect(w.Ask(QStringLiteral("place C00001 ") + name)); };
  QRect plain;
  ASSERT_TRUE(WaitFor([&] { return (plain = place(QStringLiteral("plain.txt"))).isValid(); }));
  EXPECT_FALSE(place(QStringLiteral(".secret")).isValid());

  w.ClickAt(plain.center());
  w.Press({QStringLiteral("ctrl+h")});
  EXPECT_TRUE(WaitFor([&] { return place(QStringLiteral(".secret")).isValid(); }));
  w.ImportScreen(QStringLiteral("first-hour-hidden-shown"));
  w.Press({QStringLiteral("ctrl+h")});
  EXPECT_TRUE(WaitFor([&] { return !place(QStringLiteral(".secret")).isValid(); }));
  EXPECT_TRUE(place(QStringLiteral("plain.txt")).isValid());
}

// A pane made from the Objects menu is larger than 200 x 200 and lies in the
// window's visible area, beside the pane already there.
TEST(FirstHour, ANewPaneTakesAUsefulSizeInSight) {
  TE2eWorld w;
  ASSERT_TRUE(w.X().Ok());
  const QString window = w.StartPlaced(900, 640, "LoadDefaultAtStart=True\r\n", nullptr,
                                       "DEFAULT=\"label,C00001,8,8,200,120,,1100,-,-,Hello\"\r\n");
  ASSERT_FALSE(window.isEmpty());
  ASSERT_TRUE(WaitFor([&] { return w.Objects().size() == 1; }, 20000));
  w.ChooseMenu(QStringLiteral("Objects1"), QStringLiteral("MemoPad1"));
  ASSERT_TRUE(WaitFor([&] { return w.Objects().size() == 2; }));
  const QList<TE2eObject> objects = w.Objects();
  const QRect pane = objects[1].Rect;
  const QRect frame = w.WindowGeometry(window);
  EXPECT_GT(pane.width(), 200);
  EXPECT_GT(pane.height(), 200);
  const auto text = [](const QRect& r) { return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); };
  EXPECT_TRUE(frame.contains(pane)) << text(pane).toStdString() << " in " << text(frame).toStdString();
  EXPECT_FALSE(pane.intersects(objects[0].Rect));
  w.ImportScreen(QStringLiteral("first-hour-new-pane"));
}

// F1 opens the guide, drawn and in front, at its getting-started page; F1
// with the keys in a list pane opens the list's page.
TEST(FirstHour, F1OpensTheGuideAndItsPageOfThePane) {
  TE2eWorld w;
  ASSERT_TRUE(w.X().Ok());
  const QString work = w.Home() + QStringLiteral("/work");
  w.WriteFile(QStringLiteral("home/work/plain.txt"), "text\n");
  const QByteArray projects =
      "DEFAULT=\"listview,C00001,8,8,480,400,,1100,-,-,," + work.toUtf8() + ",report,False\"\r\n";
  const QString window = w.StartPlaced(800, 600, "LoadDefaultAtStart=True\r\n", nullptr, projects);
  ASSERT_FALSE(window.isEmpty());
  ASSERT_TRUE(WaitFor([&] { return w.Objects().size() == 1; }, 20000));

  w.Press({QStringLiteral("F1")});
  QString guide = w.WaitForFront(QStringLiteral("^Deskloom Guide - Getting started$"));
  ASSERT_FALSE(guide.isEmpty()) << w.Title(w.ActiveWindow()).toStdString();
  EXPECT_EQ(w.CheckInFront(guide, QStringLiteral("guide-getting-started")), QString());
  w.CloseWindow(guide);
  ASSERT_TRUE(WaitFor([&] { return w.Windows(QStringLiteral("^Deskloom Guide")).isEmpty(); }));

  QRect row;
  ASSERT_TRUE(WaitFor([&] { return (row = ParseRect(w.Ask(QStringLiteral("place C00001 plain.txt")))).isValid(); }));
  w.ClickAt(row.center());
  w.Press({QStringLiteral("F1")});
  guide = w.WaitForFront(QStringLiteral("^Deskloom Guide - List view$"));
  ASSERT_FALSE(guide.isEmpty()) << w.Title(w.ActiveWindow()).toStdString();
  EXPECT_EQ(w.CheckInFront(guide, QStringLiteral("guide-list-view")), QString());
}

// Full screen and back, by F11 and by Escape, puts the window where it was:
// it came back a title bar's height higher each time, and crept up the
// screen.
TEST(FirstHour, LeavingFullScreenPutsTheWindowBackWhereItWas) {
  TE2eWorld w;
  ASSERT_TRUE(w.X().Ok());
  const QByteArray projects =
      "DEFAULT=\"listview,C00001,8,8,480,400,,1100,-,-,," + w.Home().toUtf8() + ",report,False\"\r\n";
  const QString window = w.StartPlaced(800, 600, "LoadDefaultAtStart=True\r\n", nullptr, projects);
  ASSERT_FALSE(window.isEmpty());
  ASSERT_TRUE(WaitFor([&] { return w.Objects().size() == 1; }, 20000));
  w.Xdotool({QStringLiteral("windowmove"), window, QStringLiteral("200"), QStringLiteral("150")});
  QRect before;
  ASSERT_TRUE(WaitFor([&] { return (before = w.WindowGeometry(window)).x() >= 200; }));
  w.ClickAt(w.Objects()[0].Rect.center());
  for (const char* back : {"F11", "Escape", "F11"}) {
    SCOPED_TRACE(back);
    w.Press({QStringLiteral("F11")});
    ASSERT_TRUE(WaitFor([&] { return w.WindowGeometry(window).width() > before.width(); }));
    w.Press({QString::fromLatin1(back)});
    QRect now;
    EXPECT_TRUE(WaitFor([&] { return (now = w.WindowGeometry(window)) == before; }))
        << now.x() << "," << now.y() << " " << now.width() << "x" << now.height() << " against " << before.x() << ","
        << before.y();
  }
}
