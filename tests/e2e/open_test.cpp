// Opening a file from a list on a desktop that registers no application for
// its type: pictures open in the program's own viewer, anything else says so.
#include <gtest/gtest.h>

#include "harness.h"

TEST(Open, APhotoOpensInTheViewerWhenNoApplicationIsRegistered) {
  TE2eWorld w;
  ASSERT_TRUE(w.X().Ok());
  const QString pics = w.Home() + QStringLiteral("/pics");
  MakePhoto(pics + QStringLiteral("/a.jpg"), Qt::red);
  MakePhoto(pics + QStringLiteral("/b.jpg"), Qt::green);
  w.WriteFile(QStringLiteral("home/pics/data.zzq"), QByteArray("\x01\x02\x03\x00\xff", 5));
  // This desktop has no application for JPEG pictures.
  w.WriteFile(QStringLiteral("home/.config/mimeapps.list"),
              "[Removed Associations]\nimage/jpeg=display-im6.q16.desktop;\n");
  const QByteArray projects = "DEFAULT=\"listview,C00001,8,8,500,400,,1100,-,-,," + pics.toUtf8() + ",report\"\r\n";
  QProcess* zel = nullptr;
  const QString window = w.StartPlaced(1000, 700, "LoadDefaultAtStart=True\r\n", &zel, projects);
  ASSERT_FALSE(window.isEmpty());
  ASSERT_TRUE(WaitFor([&] { return w.Objects().size() == 1; }, 20000));

  // Enter on a photo: the viewer, in front and drawn.
  w.ClickAt(w.Place(QStringLiteral("C00001"), QStringLiteral("a.jpg")).center());
  w.Press({QStringLiteral("Return")});
  QString viewer = w.WaitForFront(QStringLiteral("^a\\.jpg$"));
  ASSERT_FALSE(viewer.isEmpty()) << "Enter on a photo opened nothing";
  EXPECT_EQ(w.CheckInFront(viewer, QStringLiteral("open-enter")), QString());
  w.Press({QStringLiteral("Escape")});
  ASSERT_TRUE(WaitFor([&] { return w.Windows(QStringLiteral("^a\\.jpg$")).isEmpty(); }));

  // "Open With..." offers the viewer.
  w.ClickAt(w.Place(QStringLiteral("C00001"), QStringLiteral("b.jpg")).center(), 1, 3);
  QRect item;
  ASSERT_TRUE(WaitFor([&] { return (item = w.Geometry(QStringLiteral("ShellVerb2"))).isValid(); }));
  w.ClickAt(item.center());
  ASSERT_TRUE(WaitFor([&] { return (item = w.Geometry(QStringLiteral("OwnViewer"))).isValid(); }))
      << "\"Open With...\" offers no viewer";
  w.ClickAt(item.center());
  viewer = w.WaitForFront(QStringLiteral("^b\\.jpg$"));
  ASSERT_FALSE(viewer.isEmpty());
  EXPECT_EQ(w.CheckInFront(viewer, QStringLiteral("open-with")), QString());
  w.Press({QStringLiteral("Escape")});
  ASSERT_TRUE(WaitFor([&] { return w.Windows(QStringLiteral("^b\\.jpg$")).isEmpty(); }));

  // A file nothing can open: said so, in front.
  w.ClickAt(w.Place(QStringLiteral("C00001"), QStringLiteral("data.zzq")).center());
  w.Press({QStringLiteral("Return")});
  const QString box = w.WaitForFront(QStringLiteral("^Information$"));
  ASSERT_FALSE(box.isEmpty()) << "Enter on a file nothing opens said nothing";
  EXPECT_EQ(w.CheckInFront(box, QStringLiteral("open-nothing")), QString());
  w.Press({QStringLiteral("Return")});
  EXPECT_TRUE(WaitFor([&] { return w.Windows(QStringLiteral("^Information$")).isEmpty(); }));
  w.Press({QStringLiteral("ctrl+q")});
  EXPECT_TRUE(TE2eWorld::WaitExit(zel));
}
