// After the program's own file operations every pane showing the source or
// the destination shows the result at once, keeping its selection. "At once"
// means: by the time the program has handled the keys and the drop (the
// harness settles after each), not after a watcher's quiet period.
#include <gtest/gtest.h>

#include <QFileInfo>

#include "harness.h"

namespace {

QStringList Names(const TE2eWorld& w, const QString& id) {
  QStringList names;
  for (const QString& r : w.Ask(QStringLiteral("rows ") + id).split(u'\n', Qt::SkipEmptyParts))
    names.append(QFileInfo(r).fileName());
  return names;
}

}  // namespace

TEST(Refresh, PanesShowTheProgramsOwnOperationsAtOnce) {
  TE2eWorld w;
  ASSERT_TRUE(w.X().Ok());
  const QString src = w.Home() + QStringLiteral("/src"), dst = w.Home() + QStringLiteral("/dst");
  for (const char* f : {"a.txt", "b.txt", "c.txt", "moved.txt"}) w.WriteFile(QStringLiteral("home/src/") + QLatin1String(f), "x\n");
  w.WriteFile(QStringLiteral("home/dst/keep.txt"), "k\n");
  const QByteArray projects = "DEFAULT=\"listview,C00001,8,8,420,400,,1100,-,-,," + src.toUtf8() +
                              ",report\",\"listview,C00002,440,8,420,400,,1100,-,-,," + dst.toUtf8() + ",report\"\r\n";
  QProcess* zel = nullptr;
  const QString window = w.StartPlaced(1000, 700, "LoadDefaultAtStart=True\r\n", &zel, projects);
  ASSERT_FALSE(window.isEmpty());
  ASSERT_TRUE(WaitFor([&] { return w.Objects().size() == 2; }, 20000));
  ASSERT_TRUE(WaitFor([&] { return Names(w, QStringLiteral("C00002")) == QStringList{"keep.txt"}; }));

  // Cut in one list, pasted in the other: both show it as the paste ends,
  // and the other list keeps its selection.
  w.ClickAt(w.Place(QStringLiteral("C00002"), QStringLiteral("keep.txt")).center());
  w.ClickAt(w.Place(QStringLiteral("C00001"), QStringLiteral("a.txt")).center());
  w.Press({QStringLiteral("ctrl+x")});
  w.ClickAt(w.Place(QStringLiteral("C00002"), QStringLiteral("keep.txt")).center());
  w.Press({QStringLiteral("ctrl+v")});
  ASSERT_TRUE(QFileInfo::exists(dst + QStringLiteral("/a.txt")));
  EXPECT_EQ(Names(w, QStringLiteral("C00001")), QStringList({"b.txt", "c.txt", "moved.txt"}));
  EXPECT_EQ(Names(w, QStringLiteral("C00002")), QStringList({"a.txt", "keep.txt"}));
  EXPECT_EQ(w.Ask(QStringLiteral("selected C00002")), dst + QStringLiteral("/keep.txt"));

  // Dragged from one list to the other: moved, both show it as the drop ends.
  w.DragMouse(w.Place(QStringLiteral("C00001"), QStringLiteral("moved.txt")).center(),
              w.Objects()[1].Rect.bottomRight() - QPoint(60, 60));
  ASSERT_TRUE(QFileInfo::exists(dst + QStringLiteral("/moved.txt")));
  EXPECT_EQ(Names(w, QStringLiteral("C00001")), QStringList({"b.txt", "c.txt"}));
  EXPECT_EQ(Names(w, QStringLiteral("C00002")), QStringList({"a.txt", "keep.txt", "moved.txt"}));

  // Dragged with the right button: the drop asks; the first choice copies.
  // (Qt sends the row's menu at the right press: it must wait for the
  // release, or no drag could start.)
  w.DragMouse(w.Place(QStringLiteral("C00001"), QStringLiteral("c.txt")).center(),
              w.Objects()[1].Rect.bottomRight() - QPoint(60, 60), 3);
  w.Press({QStringLiteral("Down")});
  w.Press({QStringLiteral("Return")});
  EXPECT_TRUE(WaitFor([&] { return QFileInfo::exists(dst + QStringLiteral("/c.txt")); }));
  EXPECT_TRUE(QFileInfo::exists(src + QStringLiteral("/c.txt")));

  // Renamed in place: the row moves to its place in the order at once.
  w.ClickAt(w.Place(QStringLiteral("C00001"), QStringLiteral("b.txt")).center());
  w.Press({QStringLiteral("F2")});
  w.TypeText(QStringLiteral("zebra"));
  w.Press({QStringLiteral("Return")});
  ASSERT_TRUE(QFileInfo::exists(src + QStringLiteral("/zebra.txt")));
  EXPECT_EQ(Names(w, QStringLiteral("C00001")), QStringList({"c.txt", "zebra.txt"}));
  w.ImportScreen(QStringLiteral("refresh-after"));
  w.Press({QStringLiteral("ctrl+q")});
  EXPECT_TRUE(TE2eWorld::WaitExit(zel));
}
