/*
 * Tests for a folder tree view over a scratch shell world. The fixture builds the world and points
 * XDG_DATA_HOME inside it. It scripts prompts and file-operation questions, then shows a
 * TShellTreeView. Each test drives the view through selection, refresh, folder watches, rename,
 * the shell popup menu, drag and drop, device notices and Ctrl+Z undo. It checks the model's rows,
 * expansion and current index afterwards.
 */
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include "dir_watcher.h"
#include "file_operation_dialog.h"
#include "file_undo.h"
#include "prompt_service.h"
#include "shell_popup_menu.h"
#include "shell_tree_view.h"
#include "shell_verbs.h"
#include "shell_world.h"
#include "undo_journal.h"

namespace {

// Reads column 0 of each row under parent in model row order, so comparisons check sort order as
// well as names; no rows gives an empty list.
QStringList ChildTexts(TShellTreeModel* model, const QModelIndex& parent) {
  QStringList texts;
  for (int r = 0; r < model->rowCount(parent); ++r) texts.append(model->index(r, 0, parent).data().toString());
  return texts;
}

// Members initialise in declaration order: World comes first so Base can be built from its root,
// and the scripted questions are installed before the constructor body creates the tree.
struct TTreeFixture {
  TShellWorld World;
  QString Base = World.Root() + QStringLiteral("/base");
  TScopedScriptedPrompts Prompts;
  // Captured before the constructor overwrites the variable, so the destructor can restore it.
  QByteArray OldDataHome = qgetenv("XDG_DATA_HOME");
  // InstallFileOperationQuestions hands back the object it replaces; it is held here and
  // reinstalled by the destructor.
  std::unique_ptr<TFileOperationQuestions> OldQuestions =
      InstallFileOperationQuestions(std::make_unique<TScriptedFileQuestions>());
  std::unique_ptr<TShellTreeView> Tree;

  TTreeFixture() {
    // Set before the tree exists, so anything the tree derives from XDG_DATA_HOME resolves inside
    // the scratch home.
    qputenv("XDG_DATA_HOME", (World.Home() + QStringLiteral("/.local/share")).toUtf8());
    QDir().mkpath(Base);
    // One folder and one file on the desktop; the first test expects the folder among Desktop's
    // children and the file absent.
    QDir().mkpath(World.Desktop() + QStringLiteral("/On the desktop"));
    World.MakeFile(World.Desktop() + QStringLiteral("/note.txt"));
    Tree = std::make_unique<TShellTreeView>();
    Tree->resize(400, 600);
    // Shown and made active so key clicks, the inline editor and drag events reach a live
    // viewport.
    Tree->show();
    QApplication::setActiveWindow(Tree.get());
  }
  ~TTreeFixture() {
    // The view is destroyed first, while the scripted questions are still installed, then the old
    // questions and environment come back.
    Tree.reset();
    InstallFileOperationQuestions(std::move(OldQuestions));
    qputenv("XDG_DATA_HOME", OldDataHome);
  }
  QModelIndex Selected() const { return Tree->currentIndex(); }
  // A failed SelectPath is reported with its path but does not stop the test; the current index is
  // returned either way.
  QModelIndex Select(const QString& path) {
    EXPECT_TRUE(Tree->SelectPath(path)) << path.toStdString();
    return Selected();
  }
};

}  // namespace

TEST(ShellTreeView, StartsAtTheDesktopWithComputerOpenAndShowsFoldersOnly) {
  TTreeFixture f;
  TShellTreeModel* m = f.Tree->Model();
  const QModelIndex root = m->index(0, 0);
  EXPECT_EQ(root.data().toString(), QStringLiteral("Desktop"));
  EXPECT_EQ(f.Selected(), root);
  EXPECT_TRUE(f.Tree->isExpanded(root));
  // Special folders come before ordinary desktop folders, and note.txt is missing because only
  // folders are listed.
  EXPECT_EQ(ChildTexts(m, root), (QStringList{"Computer", "Home", "Trash", "Network", "On the desktop"}));
  const QModelIndex computer = m->index(0, 0, root);
  EXPECT_TRUE(f.Tree->isExpanded(computer));
  EXPECT_EQ(ChildTexts(m, computer), (QStringList{"/", "MY STICK"}));
  EXPECT_EQ(f.Tree->SelectedIDList(), IdList::Desktop());
}

TEST(ShellTreeView, SelectingADeepPathOpensEveryLevelAndAMissingOneSelectsTheRoot) {
  TTreeFixture f;
  QDir().mkpath(f.Base + QStringLiteral("/a/b/c"));
  const QModelIndex c = f.Select(f.Base + QStringLiteral("/a/b/c"));
  EXPECT_EQ(c.data().toString(), QStringLiteral("c"));
  EXPECT_EQ(f.Tree->SelectedPath(), f.Base + QStringLiteral("/a/b/c"));
  // Every ancestor of c, up to the Desktop root, must be expanded.
  for (QModelIndex p = c.parent(); p.isValid(); p = p.parent()) EXPECT_TRUE(f.Tree->isExpanded(p));
  // A path that cannot be parsed changes nothing; a list whose folder went selects the root.
  EXPECT_FALSE(f.Tree->SelectPath(f.Base + QStringLiteral("/nothing")));
  // The failed SelectPath left the earlier selection in place.
  EXPECT_EQ(f.Selected(), c);
  // The ID list is taken while a/b still exists, so after the removal it names a folder that is
  // gone and SelectIDList falls back to row 0, the Desktop.
  const QByteArray gone = IDListFromPath(f.Base + QStringLiteral("/a/b"));
  QDir(f.Base + QStringLiteral("/a/b")).removeRecursively();
  f.Tree->SelectIDList(gone);
  EXPECT_EQ(f.Selected(), f.Tree->Model()->index(0, 0));
}

TEST(ShellTreeView, RefreshMergesNewFoldersInPlaceWithoutRebuildingTheTree) {
  TTreeFixture f;
  for (const char* n : {"apple", "cherry", "cherry/pit"}) QDir().mkpath(f.Base + u'/' + QString::fromLatin1(n));
  const QModelIndex pit = f.Select(f.Base + QStringLiteral("/cherry/pit"));
  // Persistent indexes follow their rows through model changes: apple's becomes invalid when its
  // row goes, while cherry's stays on cherry.
  const QPersistentModelIndex cherry = pit.parent();
  const QPersistentModelIndex apple = cherry.sibling(0, 0);
  ASSERT_EQ(apple.data().toString(), QStringLiteral("apple"));
  TShellTreeModel* m = f.Tree->Model();
  TShellTreeNodeData* cherryNode = m->Node(cherry);

  QDir().mkpath(f.Base + QStringLiteral("/banana"));
  QDir().rmdir(f.Base + QStringLiteral("/apple"));
  QDir().mkpath(f.Base + QStringLiteral("/Blueberry"));
  f.Tree->RefreshTree();
  // The order is case-insensitive. Ordering by character code would put "Blueberry" before
  // "banana".
  EXPECT_EQ(ChildTexts(m, cherry.parent()), (QStringList{"banana", "Blueberry", "cherry"}));
  EXPECT_FALSE(apple.isValid());
  EXPECT_TRUE(cherry.isValid());
  // An unchanged node pointer shows the refresh merged rows instead of rebuilding them.
  EXPECT_EQ(m->Node(cherry), cherryNode);  // the same node, still open
  EXPECT_TRUE(f.Tree->isExpanded(cherry));
  EXPECT_EQ(f.Tree->SelectedPath(), f.Base + QStringLiteral("/cherry/pit"));
}

TEST(ShellTreeView, AFolderMadeByAnotherProgramAppearsAfterTheQuietPeriod) {
  TTreeFixture f;
  QDir().mkpath(f.Base + QStringLiteral("/one"));
  const QModelIndex one = f.Select(f.Base + QStringLiteral("/one"));
  const QPersistentModelIndex base = one.parent();
  // Selecting a child of Base puts a watch on Base itself.
  ASSERT_TRUE(f.Tree->WatchedFolders().contains(f.Base));
  auto shown = [&](const char* name) { return ChildTexts(f.Tree->Model(), base).contains(QString::fromLatin1(name)); };
  // The tree's watches are in place once it has set its folders, so even a
  // folder made at once is seen; it shows after the quiet period (1500 ms).
  QDir().mkpath(f.Base + QStringLiteral("/two"));
  // The 8000 ms wait leaves ample margin over the 1500 ms quiet period.
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown("two"); }, 8000));
  EXPECT_EQ(f.Tree->SelectedPath(), f.Base + QStringLiteral("/one"));
}

TEST(ShellTreeView, RenamingAFolderReSortsItAndReadsItsChildrenAgain) {
  TTreeFixture f;
  for (const char* n : {"alpha", "beta/inner", "gamma"}) QDir().mkpath(f.Base + u'/' + QString::fromLatin1(n));
  const QModelIndex inner = f.Select(f.Base + QStringLiteral("/beta/inner"));
  // Selects beta, the parent of inner, which was expanded when inner was selected.
  f.Tree->setCurrentIndex(inner.parent());
  // The tree's choice is told again under its new name, so that the panes
  // it drives follow it.
  QStringList told;
  // Records the selected path each time the tree reports a change.
  f.Tree->OnChange = [&](TShellTreeView* t) { told << t->SelectedPath(); };
  ASSERT_TRUE(f.Tree->EditSelected());
  // The inline rename editor is a QLineEdit created under the viewport.
  QLineEdit* editor = f.Tree->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->setText(QStringLiteral("zeta"));
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_TRUE(QFileInfo(f.Base + QStringLiteral("/zeta/inner")).isDir());
  EXPECT_TRUE(QTest::qWaitFor([&] { return told.contains(f.Base + QStringLiteral("/zeta")); }, 3000))
      << told.join(u' ').toStdString();
  // Cleared before told goes out of scope, since the callback captures it by reference.
  f.Tree->OnChange = nullptr;
  const QModelIndex zeta = f.Tree->currentIndex();
  EXPECT_EQ(zeta.data().toString(), QStringLiteral("zeta"));
  // zeta now sorts last, after gamma.
  EXPECT_EQ(ChildTexts(f.Tree->Model(), zeta.parent()), (QStringList{"alpha", "gamma", "zeta"}));
  // The children hold the new name in their lists.
  ASSERT_EQ(f.Tree->Model()->rowCount(zeta), 1);
  EXPECT_EQ(f.Tree->Model()->Node(f.Tree->Model()->index(0, 0, zeta))->Item()->GetPath(),
            f.Base + QStringLiteral("/zeta/inner"));
  // The desktop takes no rename.
  f.Tree->setCurrentIndex(f.Tree->Model()->index(0, 0));
  // EditSelected returns false when the current item cannot be renamed.
  EXPECT_FALSE(f.Tree->EditSelected());
}

TEST(ShellTreeView, ShellMenuReactionsTrashSelectsTheParentCutMarksRenameEdits) {
  TTreeFixture f;
  for (const char* n : {"keep", "old"}) QDir().mkpath(f.Base + u'/' + QString::fromLatin1(n));
  TShellPopupMenu menu(f.Tree.get());
  menu.ReadOnly = false;
  f.Tree->SetShellPopupMenu(&menu);
  QString verb;
  // Replaces showing the menu: the action whose object name equals verb is chosen, or none if no
  // action matches.
  TShellPopupMenu::Chooser() = [&](QMenu* m) -> QAction* {
    for (QAction* a : m->actions())
      if (a->objectName() == verb) return a;
    return nullptr;
  };
  // Resets the chooser when the test leaves scope, including when an ASSERT returns early.
  struct TReset {
    ~TReset() { TShellPopupMenu::Chooser() = nullptr; }
  } reset;
  TShellTreeModel* m = f.Tree->Model();

  const QModelIndex keep = f.Select(f.Base + QStringLiteral("/keep"));
  verb = QStringLiteral("ShellVerb25");
  // ShellContextMenu returns the verb it carried out; a cut sets the node's Cut flag instead of
  // moving anything yet.
  EXPECT_EQ(f.Tree->ShellContextMenu(m->Node(keep), QPoint()), svCut);
  EXPECT_TRUE(m->Node(keep)->Cut);

  const QModelIndex old = f.Select(f.Base + QStringLiteral("/old"));
  const QPersistentModelIndex base = old.parent();
  verb = QStringLiteral("ShellVerb19");
  EXPECT_EQ(f.Tree->ShellContextMenu(m->Node(old), QPoint()), svRename);
  ASSERT_NE(f.Tree->viewport()->findChild<QLineEdit*>(), nullptr);
  // Escape cancels the edit, so old keeps its name for the trash step.
  QTest::keyClick(f.Tree->viewport()->findChild<QLineEdit*>(), Qt::Key_Escape);

  verb = QStringLiteral("ShellVerb18");
  // The current index is still old.
  EXPECT_EQ(f.Tree->ShellContextMenu(m->Node(f.Tree->currentIndex()), QPoint()), svMoveToTrash);
  EXPECT_FALSE(QFileInfo::exists(f.Base + QStringLiteral("/old")));
  // Once old is trashed, its row goes and the selection moves up to its parent.
  EXPECT_EQ(f.Tree->currentIndex(), QModelIndex(base));
  EXPECT_EQ(ChildTexts(m, base), QStringList{QStringLiteral("keep")});
}

TEST(ShellTreeView, ADragRestingOnAClosedFolderOpensIt) {
  TTreeFixture f;
  QDir().mkpath(f.Base + QStringLiteral("/closed/inside"));
  const QString file = f.World.MakeFile(f.World.Root() + QStringLiteral("/dragged.txt"));
  const QModelIndex closed = f.Select(f.Base + QStringLiteral("/closed"));
  // Selecting a folder does not expand it.
  ASSERT_FALSE(f.Tree->isExpanded(closed));
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(file)});
  const QPoint at = f.Tree->visualRect(closed).center();
  QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(f.Tree->viewport(), &enter);
  // The enter event must be accepted for the drag to go on to hover and drop.
  EXPECT_TRUE(enter.isAccepted());
  // Expansion happens only after the drag has rested, hence the wait.
  EXPECT_TRUE(QTest::qWaitFor([&] { return f.Tree->isExpanded(closed); }, 5000));
  // Dropping on it moves the file in.
  QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(f.Tree->viewport(), &drop);
  EXPECT_TRUE(drop.isAccepted());
  // The move may finish after the event returns, so the test waits for the file.
  EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(f.Base + QStringLiteral("/closed/dragged.txt")); }, 3000));
}

TEST(ShellTreeView, VolumeNoticesRenameAndPruneTheDriveNode) {
  TTreeFixture f;
  QDir().mkpath(f.World.Stick() + QStringLiteral("/photos"));
  const QModelIndex photos = f.Select(f.World.Stick() + QStringLiteral("/photos"));
  const QPersistentModelIndex stick = photos.parent();
  TDeviceChangeData removal;
  removal.Kind = 1;
  removal.Event = DBT_DEVICEREMOVECOMPLETE;
  removal.Text = QStringLiteral(" (sdz1)");
  // The notice names the stick's path, so it applies to that drive node.
  removal.IdList = IDListFromPath(f.World.Stick());
  f.Tree->DeviceNotice(removal);
  // On removal, the node takes the notice's text, loses its loaded rows yet still reports
  // children. The selection moves from photos up to the stick's parent.
  EXPECT_EQ(stick.data().toString(), QStringLiteral(" (sdz1)"));
  EXPECT_EQ(f.Tree->Model()->rowCount(stick), 0);
  EXPECT_TRUE(f.Tree->Model()->hasChildren(stick));
  EXPECT_EQ(f.Tree->currentIndex(), stick.parent());
  TDeviceChangeData arrival = removal;
  arrival.Event = DBT_DEVICEARRIVAL;
  arrival.Text = QStringLiteral("My stick (sdz1)");
  f.Tree->DeviceNotice(arrival);
  // Arrival renames the same persistent node with the new text.
  EXPECT_EQ(stick.data().toString(), QStringLiteral("My stick (sdz1)"));
}

// What Ctrl+Z brings back (a folder from the Trash, a folder moved away)
// shows at once in a tree that has its folder open under Home, not only in
// one that reached it through Computer. The undo runs with the tree's
// watches off, so only the operation's own word can tell the tree.
TEST(ShellTreeView, AFolderBroughtBackByUndoShowsUnderHomeToo) {
  TTreeFixture f;
  QString message;
  // The history file lives in the world's program folder and is cleared, so only this test's
  // operations can be undone.
  StartUndoHistory(f.World.ProgramFolder() + QStringLiteral("/FILEOP.UNDO"), &message);
  TUndoJournal::Instance().Clear();
  // Stops the history and clears it on every way out of the test.
  struct TStop {
    ~TStop() {
      StopUndoHistory();
      TUndoJournal::Instance().Clear();
    }
  } stop;
  const QString work = f.World.Home() + QStringLiteral("/work");
  TShellTreeModel* m = f.Tree->Model();
  const QModelIndex root = m->index(0, 0);
  // Home is found by its display text rather than by a fixed row.
  const QPersistentModelIndex home = m->index(ChildTexts(m, root).indexOf(QStringLiteral("Home")), 0, root);
  ASSERT_TRUE(home.isValid());
  f.Tree->expand(home);
  struct TCase {
    const char* Name;
    std::function<void()> TakeAway;  // inner leaves work
  } cases[] = {
      {"moved to the Trash",
       [&] { ASSERT_EQ(RunFileOperation(FO_DELETE, {work + QStringLiteral("/inner")}, QString(), FOF_ALLOWUNDO), 0); }},
      {"moved into another folder",
       [&] { ASSERT_EQ(RunFileOperation(FO_MOVE, {work + QStringLiteral("/inner")}, work + QStringLiteral("/keep")), 0); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case starts from a fresh work folder holding inner/deep and keep.
    QDir(work).removeRecursively();
    for (const char* n : {"inner/deep", "keep"}) QDir().mkpath(work + u'/' + QString::fromLatin1(n));
    // The refresh lets Home's rows pick up work, which is then waited for.
    f.Tree->RefreshTree();
    QPersistentModelIndex folder;
    ASSERT_TRUE(QTest::qWaitFor([&] {
      folder = m->index(ChildTexts(m, home).indexOf(QStringLiteral("work")), 0, home);
      return folder.isValid();
    }));
    f.Tree->expand(folder);
    const auto shows = [&](const QStringList& names) {
      // Waits up to 5000 ms until the folder's rows equal names exactly, in order.
      return QTest::qWaitFor([&] { return ChildTexts(m, folder) == names; }, 5000);
    };
    ASSERT_TRUE(shows({"inner", "keep"})) << ChildTexts(m, folder).join(u' ').toStdString();
    c.TakeAway();
    ASSERT_TRUE(shows({"keep"})) << ChildTexts(m, folder).join(u' ').toStdString();
    f.Tree->setCurrentIndex(folder);
    f.Tree->setFocus();
    // Ctrl+Z on the focused tree undoes the top history entry.
    QTest::keyClick(f.Tree.get(), Qt::Key_Z, Qt::ControlModifier);
    // The disk is checked first, so a failure here separates a failed undo from a tree that was
    // not told.
    ASSERT_TRUE(QFileInfo(work + QStringLiteral("/inner/deep")).isDir());
    EXPECT_TRUE(shows({"inner", "keep"})) << ChildTexts(m, folder).join(u' ').toStdString();
  }
}
