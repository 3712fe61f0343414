#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include "harness.h"

namespace {

// Where a pane shows TEXT (a list's row, a tree's open node).
QRect Place(const TE2eWorld& w, const QString& id, const QString& text) {
  return ParseRect(w.Ask(QStringLiteral("place ") + id + u' ' + text));
}

QStringList Rows(const TE2eWorld& w, const QString& id) {
  return w.Ask(QStringLiteral("rows ") + id).split(u'\n', Qt::SkipEmptyParts);
}

QStringList Names(const TE2eWorld& w, const QString& id) {
  QStringList names;
  for (const QString& r : Rows(w, id)) names.append(QFileInfo(r).fileName());
  return names;
}

QPoint LeftEdge(const QRect& r) { return QPoint(r.x() + 2, r.center().y()); }

}  // namespace

TEST(ShellPanes, ATreeTwoListsAndAnImageBuiltByMouseWorkAsAFileManager) {
  TE2eWorld w;
  ASSERT_TRUE(w.X().Ok());
  const QString pics = w.Home() + QStringLiteral("/pics"), other = w.Home() + QStringLiteral("/other");
  MakePhoto(pics + QStringLiteral("/beach.jpg"), Qt::yellow);
  MakePhoto(pics + QStringLiteral("/sunset.jpg"), QColor(230, 90, 20));
  MakePhoto(other + QStringLiteral("/lake.jpg"), Qt::blue);
  MakePhoto(other + QStringLiteral("/hill.jpg"), Qt::green);
  QDir().mkpath(pics + QStringLiteral("/trip"));
  w.WriteFile(QStringLiteral("home/pics/notes.txt"), "notes\n");
  w.WriteFile(QStringLiteral("home/pics/zel32info.txt"), "beach.jpg=sandy\r\n");
  QProcess* zel = nullptr;
  const QString window = w.StartPlaced(1200, 800, "LoggingFileOperation=True\r\n", &zel);
  ASSERT_FALSE(window.isEmpty());

  // A tree, two lists and an image from the Objects menu.
  w.ChooseMenu(QStringLiteral("Objects1"), QStringLiteral("TreeView1"));
  w.ChooseMenu(QStringLiteral("Objects1"), QStringLiteral("mnuAddListView1"));
  w.ChooseMenu(QStringLiteral("Objects1"), QStringLiteral("mnuAddListView1"));
  w.ChooseMenu(QStringLiteral("Objects1"), QStringLiteral("Image1"));
  QList<TE2eObject> objects = w.Objects();
  ASSERT_EQ(objects.size(), 4);
  const QString tree = objects[0].ID, list1 = objects[1].ID, list2 = objects[2].ID, image = objects[3].ID;
  EXPECT_EQ(objects[0].Kind, QStringLiteral("TreeView"));
  EXPECT_EQ(objects[1].Kind, QStringLiteral("ListView"));

  // Laid out by dragging their frames and corners, the topmost first.
  const QRect client = w.Geometry(QStringLiteral("GridScrollBox"));
  ASSERT_TRUE(client.isValid());
  const QRect places[4] = {QRect(client.x() + 8, client.y() + 8, 260, 560), QRect(client.x() + 280, client.y() + 8, 520, 270),
                           QRect(client.x() + 280, client.y() + 290, 520, 270),
                           QRect(client.x() + 812, client.y() + 8, 360, 280)};
  // New panes come in a useful size; each is made small from its corner
  // first, so that no pane hides another's corner while they are laid out.
  for (int i = 3; i >= 0; --i) {
    const QRect now = w.Objects()[i].Rect;
    w.DragMouse(now.bottomRight() - QPoint(3, 3), now.topLeft() + QPoint(200, 200) - QPoint(3, 3));
  }
  for (int i = 3; i >= 0; --i) {
    const QRect now = w.Objects()[i].Rect;
    w.DragMouse(LeftEdge(now), LeftEdge(now) + (places[i].topLeft() - now.topLeft()));
    const QRect moved = w.Objects()[i].Rect;
    w.DragMouse(moved.bottomRight() - QPoint(3, 3), places[i].bottomRight() - QPoint(3, 3));
  }
  objects = w.Objects();
  for (int i = 0; i < 4; ++i) EXPECT_LE((objects[i].Rect.topLeft() - places[i].topLeft()).manhattanLength(), 8) << i;

  // Related in the Relation Manager: the tree drives the first list; the
  // first list drives the second and the image; the second the image too.
  w.ChooseMenu(QStringLiteral("Objects1"), QStringLiteral("Relation1"));
  ASSERT_TRUE(WaitFor([&] { return w.Geometry(QStringLiteral("RelationManager")).isValid(); }));
  w.DragMouse(objects[0].Rect.center(), objects[1].Rect.center());
  w.DragMouse(objects[1].Rect.center(), objects[2].Rect.center());
  w.DragMouse(objects[1].Rect.center(), objects[3].Rect.center());
  w.DragMouse(objects[2].Rect.center(), objects[3].Rect.center());
  w.ChooseMenu(QStringLiteral("Objects1"), QStringLiteral("Relation1"));
  ASSERT_TRUE(WaitFor([&] { return w.Geometry(QStringLiteral("GridScrollBox")).isValid(); }));
  EXPECT_EQ(w.RecordField(tree, 6), list1);
  EXPECT_TRUE(w.Ask(QStringLiteral("record ") + list1).contains(u'"' + list2 + u',' + image + u'"'));
  EXPECT_EQ(w.RecordField(list2, 6), image);

  // Choosing a folder in the tree shows it in both lists.
  const QRect home = Place(w, tree, QStringLiteral("Home"));
  ASSERT_TRUE(home.isValid());
  w.ClickAt(home.center(), 2);
  QRect picsNode;
  ASSERT_TRUE(WaitFor([&] { return (picsNode = Place(w, tree, QStringLiteral("pics"))).isValid(); }));
  w.ClickAt(picsNode.center());
  const QStringList shown{"trip", "beach.jpg", "notes.txt", "sunset.jpg", "zel32info.txt"};
  EXPECT_TRUE(WaitFor([&] { return Names(w, list1) == shown && Names(w, list2) == shown; }))
      << Names(w, list1).join(u',').toStdString() << " / " << Names(w, list2).join(u',').toStdString();
  EXPECT_EQ(w.Ask(QStringLiteral("location ") + tree), pics);
  EXPECT_EQ(w.Ask(QStringLiteral("text ") + list1), QStringLiteral("pics (*.*;)"));

  // Choosing a picture in a list shows it in the image object (and the
  // second list selects it too).
  w.ClickAt(Place(w, list1, QStringLiteral("sunset.jpg")).center());
  EXPECT_TRUE(WaitFor([&] { return w.RecordField(image, 10) == pics + QStringLiteral("/sunset.jpg"); }))
      << w.Ask(QStringLiteral("record ") + image).toStdString();
  EXPECT_EQ(w.Ask(QStringLiteral("selected ") + list1), pics + QStringLiteral("/sunset.jpg"));
  EXPECT_EQ(w.Ask(QStringLiteral("selected ") + list2), pics + QStringLiteral("/sunset.jpg"));

  // A mask typed into the second list's location line filters it and keeps folders.
  const QPoint edit2 = objects[2].Rect.topLeft() + QPoint(40, 14);
  auto type2 = [&](const QString& text) {
    w.ClickAt(edit2);
    w.Keys(window, {QStringLiteral("ctrl+a")});
    w.TypeText(text);
    w.Keys(window, {QStringLiteral("Return")});
  };
  type2(pics + QStringLiteral("/*.jpg"));
  EXPECT_TRUE(WaitFor([&] { return Names(w, list2) == QStringList{"trip", "beach.jpg", "sunset.jpg"}; }))
      << Names(w, list2).join(u',').toStdString();
  EXPECT_EQ(w.Ask(QStringLiteral("text ") + list2), QStringLiteral("pics (*.jpg;)"));

  // Copied in the second list (showing another folder) and pasted in the first: copied, and logged.
  type2(other + u'/');
  ASSERT_TRUE(WaitFor([&] { return Names(w, list2) == QStringList{"hill.jpg", "lake.jpg"}; }));
  w.ClickAt(Place(w, list2, QStringLiteral("lake.jpg")).center());
  EXPECT_TRUE(WaitFor([&] { return w.RecordField(image, 10) == other + QStringLiteral("/lake.jpg"); }));
  w.Keys(window, {QStringLiteral("ctrl+c")});
  const QPoint empty1 = objects[1].Rect.bottomRight() - QPoint(40, 40);
  w.ClickAt(empty1);
  w.Keys(window, {QStringLiteral("ctrl+v")});
  EXPECT_TRUE(WaitFor([&] { return QFileInfo::exists(pics + QStringLiteral("/lake.jpg")); }));
  EXPECT_TRUE(QFileInfo::exists(other + QStringLiteral("/lake.jpg")));
  // The list's watcher brings the file in (and the list tells the second list where it is).
  EXPECT_TRUE(WaitFor([&] { return Names(w, list1).contains(QStringLiteral("lake.jpg")); }));
  EXPECT_TRUE(WaitFor([&] { return w.Ask(QStringLiteral("location ") + list2) == pics; }));
  const QString log = QString::fromUtf8(w.ReadFile(QStringLiteral("program/FILEOP.LOG")));
  EXPECT_TRUE(log.contains(QStringLiteral("COPY          ") + other + QStringLiteral("/lake.jpg  - to -  ") + pics))
      << log.toStdString();

  // Dragged from the second list to the first: moved.
  type2(other + u'/');
  ASSERT_TRUE(WaitFor([&] { return w.Ask(QStringLiteral("location ") + list2) == other; }));
  const QRect hill = Place(w, list2, QStringLiteral("hill.jpg"));
  ASSERT_TRUE(hill.isValid());
  w.DragMouse(hill.center(), empty1);
  EXPECT_TRUE(WaitFor([&] { return QFileInfo::exists(pics + QStringLiteral("/hill.jpg")); }));
  EXPECT_FALSE(QFileInfo::exists(other + QStringLiteral("/hill.jpg")));
  EXPECT_TRUE(WaitFor([&] { return Names(w, list1).contains(QStringLiteral("hill.jpg")); }, 15000));

  // F2 renames in place, and the comment goes with the name.
  w.ClickAt(Place(w, list1, QStringLiteral("beach.jpg")).center());
  w.Keys(window, {QStringLiteral("F2")});
  w.TypeText(QStringLiteral("shore"));
  w.Keys(window, {QStringLiteral("Return")});
  EXPECT_TRUE(WaitFor([&] { return QFileInfo::exists(pics + QStringLiteral("/shore.jpg")); }));
  EXPECT_EQ(w.ReadFile(QStringLiteral("home/pics/zel32info.txt")), QByteArray("shore.jpg=sandy\r\n"));

  // A folder made by another program shows up in the tree and the list.
  w.ClickAt(Place(w, tree, QStringLiteral("pics")).center(), 2);
  QDir().mkpath(pics + QStringLiteral("/fresh"));
  EXPECT_TRUE(WaitFor([&] { return Place(w, tree, QStringLiteral("fresh")).isValid(); }, 15000));
  EXPECT_TRUE(WaitFor([&] { return Names(w, list1).contains(QStringLiteral("fresh")); }, 15000));
  w.ClickAt(Place(w, list1, QStringLiteral("shore.jpg")).center());
  EXPECT_TRUE(WaitFor([&] { return w.Ask(QStringLiteral("selected ") + list1) == pics + QStringLiteral("/shore.jpg"); }))
      << w.Ask(QStringLiteral("selected ") + list1).toStdString();
  w.Screenshot(QStringLiteral("shell-panes"), window);

  // Closing stores the project; started again, it comes back where it was.
  w.Keys(window, {QStringLiteral("alt+f"), QStringLiteral("e")});
  ASSERT_TRUE(TE2eWorld::WaitExit(zel));
  QString ini = QString::fromUtf8(w.ReadFile(QStringLiteral("program/zel32.ini")));
  EXPECT_TRUE(ini.contains(QStringLiteral("\"TreeView,") + tree)) << ini.toStdString();
  ini.replace(QStringLiteral("LoadDefaultAtStart=False"), QStringLiteral("LoadDefaultAtStart=True"));
  w.WriteFile(QStringLiteral("program/zel32.ini"), ini.toUtf8());
  zel = w.Start();
  ASSERT_TRUE(WaitFor([&] { return w.Objects().size() == 4; }, 20000));
  EXPECT_TRUE(WaitFor([&] { return w.Ask(QStringLiteral("location ") + list1) == pics; }));
  EXPECT_EQ(w.Ask(QStringLiteral("location ") + tree), pics);
  w.ClickAt(Place(w, list1, QStringLiteral("shore.jpg")).center());
  EXPECT_TRUE(WaitFor([&] { return w.RecordField(image, 10) == pics + QStringLiteral("/shore.jpg"); })) << w.RecordField(image, 10).toStdString();
  w.Keys(w.WaitForWindows(QStringLiteral("DEFAULT")).value(0, window), {QStringLiteral("alt+f"), QStringLiteral("e")});
  EXPECT_TRUE(TE2eWorld::WaitExit(zel));
}
