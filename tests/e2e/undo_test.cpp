// Nothing is final until the user says so: file operations undone with
// Ctrl+Z (also after a restart), trashed items restored from the Trash pane
// and the Trash emptied, all through X input alone; the effects read from
// the disk and from another trash client (trash-list).
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "harness.h"

namespace {

QRect Place(const TE2eWorld& w, const QString& id, const QString& text) {
  QRect r;
  WaitFor([&] { return (r = ParseRect(w.Ask(QStringLiteral("place ") + id + u' ' + text))).isValid(); }, 10000);
  return r;
}

// Answers the question that must be in front with a key.
void Answer(TE2eWorld& w, const QString& title, const QString& key, const QString& shot) {
  const QString box = w.WaitForFront(title);
  ASSERT_FALSE(box.isEmpty()) << "no question \"" << title.toStdString() << "\" in front";
  EXPECT_EQ(w.CheckInFront(box, shot), QString());
  w.Press({key});
  EXPECT_TRUE(WaitFor([&] { return w.Windows(title).isEmpty(); }));
}

// Right-clicks a row or node and clicks an item of its menu.
void ChooseFromMenu(TE2eWorld& w, const QString& id, const QString& text, const QString& item, const QString& shot) {
  w.ClickAt(Place(w, id, text).center(), 1, 3);
  QRect verb;
  ASSERT_TRUE(WaitFor([&] { return (verb = w.Geometry(item)).isValid(); })) << item.toStdString();
  w.ImportScreen(shot);
  w.ClickAt(verb.center());
}

QByteArray ListProject(const QString& location) {
  return "DEFAULT=\"listview,C00001,8,8,700,420,,1100,-,-,," + location.toUtf8() + ",report\"\r\n";
}

}  // namespace

TEST(Undo, DeleteAndRenameAreUndoneWithCtrlZAlsoAfterARestart) {
  TE2eWorld w;
  ASSERT_TRUE(w.X().Ok());
  const QString work = w.Home() + QStringLiteral("/work");
  w.WriteFile(QStringLiteral("home/work/a.txt"), "a\n");
  w.WriteFile(QStringLiteral("home/work/b.txt"), "b\n");
  w.WriteFile(QStringLiteral("home/work/zel32info.txt"), "b.txt=my comment\r\n");
  QProcess* zel = nullptr;
  ASSERT_FALSE(w.StartPlaced(900, 600, "LoadDefaultAtStart=True\r\n", &zel, ListProject(work)).isEmpty());
  ASSERT_TRUE(WaitFor([&] { return w.Objects().size() == 1; }, 20000));

  // Delete, then Ctrl+Z: the file is back and no other trash client lists it.
  w.ClickAt(Place(w, QStringLiteral("C00001"), QStringLiteral("a.txt")).center());
  w.Press({QStringLiteral("Delete")});
  Answer(w, QStringLiteral("^Delete$"), QStringLiteral("Return"), QStringLiteral("undo-trash-question"));
  ASSERT_TRUE(WaitFor([&] { return w.TrashList().contains(work + QStringLiteral("/a.txt")); }));
  w.Press({QStringLiteral("ctrl+z")});
  EXPECT_TRUE(WaitFor([&] { return w.ReadFile(QStringLiteral("home/work/a.txt")) == "a\n"; }));
  EXPECT_TRUE(WaitFor([&] { return !w.TrashList().contains(work + QStringLiteral("/a.txt")); }))
      << w.TrashList().join(u' ').toStdString();
  // The pane shows it again at once, not after its watchers' quiet period.
  EXPECT_TRUE(WaitFor([&] { return ParseRect(w.Ask(QStringLiteral("place C00001 a.txt"))).isValid(); }, 1500));

  // F2 renames b.txt to c.txt; its comment goes along.
  w.ClickAt(Place(w, QStringLiteral("C00001"), QStringLiteral("b.txt")).center());
  w.Press({QStringLiteral("F2"), QStringLiteral("c"), QStringLiteral("Return")});
  ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(work + QStringLiteral("/c.txt")); }));
  EXPECT_TRUE(w.ReadFile(QStringLiteral("home/work/zel32info.txt")).contains("c.txt=my comment"));
  // The context menu names what Ctrl+Z would undo.
  ChooseFromMenu(w, QStringLiteral("C00001"), QStringLiteral("c.txt"), QStringLiteral("FileUndo"),
                 QStringLiteral("undo-menu-names-the-rename"));
  // That click undid the rename; Ctrl+Shift+Z does it again.
  EXPECT_TRUE(WaitFor([&] { return QFileInfo::exists(work + QStringLiteral("/b.txt")); }));
  w.ClickAt(Place(w, QStringLiteral("C00001"), QStringLiteral("b.txt")).center());
  w.Press({QStringLiteral("ctrl+shift+z")});
  ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(work + QStringLiteral("/c.txt")); }));

  // Quit, start again: Ctrl+Z still knows the rename.
  w.Press({QStringLiteral("ctrl+q")});
  ASSERT_TRUE(TE2eWorld::WaitExit(zel));
  ASSERT_TRUE(QFileInfo::exists(w.ProgramFolder() + QStringLiteral("/FILEOP.UNDO")));
  ASSERT_FALSE(w.StartPlaced(900, 600, "LoadDefaultAtStart=True\r\n", &zel, ListProject(work)).isEmpty());
  ASSERT_TRUE(WaitFor([&] { return w.Objects().size() == 1; }, 20000));
  w.ClickAt(Place(w, QStringLiteral("C00001"), QStringLiteral("a.txt")).center());
  w.Press({QStringLiteral("ctrl+z")});
  EXPECT_TRUE(WaitFor([&] { return w.ReadFile(QStringLiteral("home/work/b.txt")) == "b\n"; }));
  EXPECT_FALSE(QFileInfo::exists(work + QStringLiteral("/c.txt")));
  const QByteArray comments = w.ReadFile(QStringLiteral("home/work/zel32info.txt"));
  EXPECT_TRUE(comments.contains("b.txt=my comment")) << comments.constData();
  EXPECT_FALSE(comments.contains("c.txt=")) << comments.constData();
  w.ImportScreen(QStringLiteral("undo-after-restart"));
  w.Press({QStringLiteral("ctrl+q")});
  EXPECT_TRUE(TE2eWorld::WaitExit(zel));
}

TEST(Undo, TheTrashPaneRestoresWhatAnotherProgramTrashedAndEmptiesAfterAsking) {
  TE2eWorld w;
  ASSERT_TRUE(w.X().Ok());
  const QString docs = w.Home() + QStringLiteral("/docs");
  w.WriteFile(QStringLiteral("home/docs/report.txt"), QByteArray(3000, 'r'));
  w.WriteFile(QStringLiteral("home/docs/x.txt"), "x\n");
  w.WriteFile(QStringLiteral("home/docs/y.txt"), "y\n");
  int code = -1;
  w.Run(QStringLiteral("trash-put"), {docs + QStringLiteral("/report.txt")}, 20000, &code);
  ASSERT_EQ(code, 0);
  const QByteArray projects = "DEFAULT=\"listview,C00001,8,8,760,300,,1100,-,-,,::CSIDL_BITBUCKET,report\","
                              "\"treeview,C00002,8,320,300,300,,1100,-,-," +
                              w.Home().toUtf8() + ",True,True\"\r\n";
  QProcess* zel = nullptr;
  ASSERT_FALSE(w.StartPlaced(900, 700, "LoadDefaultAtStart=True\r\n", &zel, projects).isEmpty());
  ASSERT_TRUE(WaitFor([&] { return w.Objects().size() == 2; }, 20000));
  w.ImportScreen(QStringLiteral("trash-pane-columns"));

  // "Restore" from the Trash pane: back where it was, and trash-list agrees.
  ChooseFromMenu(w, QStringLiteral("C00001"), QStringLiteral("report.txt"), QStringLiteral("ShellVerb29"),
                 QStringLiteral("trash-restore-menu"));
  EXPECT_TRUE(WaitFor([&] { return w.ReadFile(QStringLiteral("home/docs/report.txt")).size() == 3000; }));
  // Only this world's items count: the volumes' trashes may hold others'.
  EXPECT_TRUE(WaitFor([&] { return w.TrashList().filter(w.Root()).isEmpty(); })) << w.TrashList().join(u' ').toStdString();

  // "Empty Trash" on the Trash itself asks; Enter keeps everything, the button empties.
  w.Run(QStringLiteral("trash-put"), {docs + QStringLiteral("/x.txt"), docs + QStringLiteral("/y.txt")}, 20000, &code);
  ASSERT_EQ(code, 0);
  ASSERT_EQ(w.TrashList().filter(w.Root()).size(), 2);
  ChooseFromMenu(w, QStringLiteral("C00002"), QStringLiteral("Trash"), QStringLiteral("ShellVerb30"),
                 QStringLiteral("trash-empty-menu"));
  Answer(w, QStringLiteral("^Empty Trash$"), QStringLiteral("Return"), QStringLiteral("trash-empty-question"));
  EXPECT_EQ(w.TrashList().filter(w.Root()).size(), 2);
  ChooseFromMenu(w, QStringLiteral("C00002"), QStringLiteral("Trash"), QStringLiteral("ShellVerb30"),
                 QStringLiteral("trash-empty-menu-again"));
  ASSERT_FALSE(w.WaitForFront(QStringLiteral("^Empty Trash$")).isEmpty());
  QRect empty;
  ASSERT_TRUE(WaitFor([&] { return (empty = w.Geometry(QStringLiteral("Choice0"))).isValid(); }));
  w.ClickAt(empty.center());
  // Only this world's items count: the volumes' trashes may hold others'.
  EXPECT_TRUE(WaitFor([&] { return w.TrashList().filter(w.Root()).isEmpty(); })) << w.TrashList().join(u' ').toStdString();
  const QString trash = w.Home() + QStringLiteral("/.local/share/Trash");
  EXPECT_TRUE(QDir(trash + QStringLiteral("/files")).isEmpty());
  EXPECT_TRUE(QDir(trash + QStringLiteral("/info")).isEmpty());
  EXPECT_FALSE(QFileInfo::exists(docs + QStringLiteral("/x.txt")));
  w.Press({QStringLiteral("ctrl+q")});
  EXPECT_TRUE(TE2eWorld::WaitExit(zel));
}
