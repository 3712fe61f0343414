#include <gtest/gtest.h>

#include <functional>

#include <QAbstractItemView>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "file_operation_dialog.h"
#include "info_text.h"
#include "prompt_service.h"
#include "shell_list_model.h"
#include "shell_list_view.h"
#include "shell_popup_menu.h"
#include "shell_verbs.h"
#include "shell_world.h"

namespace {

// Catches what would open in the user's default application.
class TOpened : public QObject {
  Q_OBJECT
public:
  TOpened() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
  ~TOpened() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
  QStringList Files;
public slots:
  void Open(const QUrl& url) { Files.append(url.toLocalFile()); }
};

QStringList Names(TShellListView& view) {
  QStringList names;
  for (int i = 0; i < view.Count(); ++i) names.append(view.Item(i)->GetDisplayName());
  return names;
}

int RowOf(TShellListView& view, const QString& name) { return int(Names(view).indexOf(name)); }

void Press(QWidget* w, Qt::Key key, Qt::KeyboardModifiers m = Qt::NoModifier) {
  QTest::keyClick(w, key, m);
  // Editors commit and close through queued calls.
  QApplication::processEvents();
}

// The in-place editor of a view, when one is open.
QLineEdit* Editor(TShellListView& view) {
  for (QLineEdit* e : view.ItemView()->findChildren<QLineEdit*>())
    if (e->isVisible()) return e;
  return nullptr;
}

// A list pane on a folder of the world, shown off screen.
struct TListFixture {
  TShellWorld World;
  QString Folder = World.Root() + QStringLiteral("/files");
  std::unique_ptr<TShellListView> View;
  TScopedScriptedPrompts Prompts;

  QByteArray OldDataHome = qgetenv("XDG_DATA_HOME");
  // The file-operation engine's questions, answered from a script.
  TScriptedFileQuestions* Questions = nullptr;
  std::unique_ptr<TFileOperationQuestions> OldQuestions;

  TListFixture(TViewStyle style = vsReport) {
    auto questions = std::make_unique<TScriptedFileQuestions>();
    Questions = questions.get();
    OldQuestions = InstallFileOperationQuestions(std::move(questions));
    // The trash is the world's, wherever the engine looks for it.
    qputenv("XDG_DATA_HOME", (World.Home() + QStringLiteral("/.local/share")).toUtf8());
    QDir().mkpath(Folder);
    View = std::make_unique<TShellListView>();
    View->resize(640, 480);
    View->SetViewStyle(style);
    View->show();
    QApplication::setActiveWindow(View.get());
  }
  ~TListFixture() {
    View.reset();
    InstallFileOperationQuestions(std::move(OldQuestions));
    qputenv("XDG_DATA_HOME", OldDataHome);
  }
  void Show() { ASSERT_TRUE(View->ShowPath(Folder)); }
  QString File(const QString& name, qint64 size = 1) { return World.MakeFile(Folder + u'/' + name, size); }
  void Select(const QStringList& names) {
    View->ClearSelection();
    for (const QString& n : names) View->SelectRow(RowOf(*View, n), true);
    if (!names.isEmpty()) View->SetFocusedRow(RowOf(*View, names.first()));
  }
};

}  // namespace

TEST(ShellListView, ActivationEntersFoldersAndOpensFilesAskingBeforeRunningPrograms) {
  TListFixture f;
  QDir().mkpath(f.Folder + QStringLiteral("/sub"));
  f.File(QStringLiteral("sub/inside.txt"));
  f.File(QStringLiteral("photo.jpg"));
  const QString script = f.File(QStringLiteral("tool.sh"));
  {
    QFile s(script);
    s.open(QIODevice::WriteOnly);
    s.write("#!/bin/sh\ntouch \"$0.ran\"\n");
  }
  QFile::setPermissions(script, QFile::permissions(script) | QFile::ExeOwner);
  f.Show();
  TOpened opened;

  // A folder is entered without anything being opened.
  f.View->ActivateRow(RowOf(*f.View, QStringLiteral("sub")), Qt::NoModifier);
  EXPECT_EQ(f.View->FolderPath(), f.Folder + QStringLiteral("/sub"));
  EXPECT_EQ(Names(*f.View), QStringList{QStringLiteral("inside.txt")});
  EXPECT_TRUE(opened.Files.isEmpty());
  // Backspace goes back up.
  Press(f.View->ItemView(), Qt::Key_Backspace);
  EXPECT_EQ(f.View->FolderPath(), f.Folder);

  // A file opens with the default application; Enter does what a double click does.
  f.Select({QStringLiteral("photo.jpg")});
  Press(f.View->ItemView(), Qt::Key_Return);
  EXPECT_EQ(opened.Files, QStringList{f.Folder + QStringLiteral("/photo.jpg")});

  // A program asks first: Cancel does nothing, Open opens it as a file, Run runs it.
  const int tool = RowOf(*f.View, QStringLiteral("tool.sh"));
  f.Prompts->ChoiceAnswers = {2, 1, 0};
  f.View->ActivateRow(tool, Qt::NoModifier);
  EXPECT_EQ(opened.Files.size(), 1);
  f.View->ActivateRow(tool, Qt::NoModifier);
  EXPECT_EQ(opened.Files.last(), script);
  f.View->ActivateRow(tool, Qt::NoModifier);
  EXPECT_EQ(opened.Files.size(), 2);
  EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(script + QStringLiteral(".ran")); }, 5000));
  ASSERT_EQ(f.Prompts->Calls.size(), 3u);
  EXPECT_TRUE(f.Prompts->Calls[0].Text.endsWith(QStringLiteral("|Run,Open,Cancel")));

  // The execute event may take the activation over.
  bool asked = false;
  f.View->OnShExecute = [&](TShellListView*, TShellFileItem* item, Qt::KeyboardModifiers, int, int, int, bool& run) {
    asked = item->GetDisplayName() == QStringLiteral("photo.jpg");
    run = false;
  };
  f.View->ActivateRow(RowOf(*f.View, QStringLiteral("photo.jpg")), Qt::NoModifier);
  EXPECT_TRUE(asked);
  EXPECT_EQ(opened.Files.size(), 2);
}

TEST(ShellListView, ColumnClicksSortDescendingFirstAndKeepTheSelection) {
  TListFixture f;
  f.File(QStringLiteral("a.txt"), 3000);
  f.File(QStringLiteral("b.txt"), 10);
  f.File(QStringLiteral("c.txt"), 2000);
  f.File(QStringLiteral("d.txt"), 5000);
  f.Show();
  ASSERT_EQ(Names(*f.View), (QStringList{"a.txt", "b.txt", "c.txt", "d.txt"}));
  f.Select({QStringLiteral("c.txt"), QStringLiteral("a.txt")});
  f.View->SetFocusedRow(RowOf(*f.View, QStringLiteral("c.txt")));

  // The selection moves with its rows: related panes hear of no change.
  int reported = 0;
  f.View->OnShSelChange = [&](TShellListView*, quint64) { ++reported; };
  QHeaderView* header = f.View->ReportView()->horizontalHeader();
  struct TCase {
    int Column;
    QStringList Order;
  } cases[] = {
      {TShellListModel::ColSize, {"d.txt", "a.txt", "c.txt", "b.txt"}},     // first click: descending
      {TShellListModel::ColSize, {"b.txt", "c.txt", "a.txt", "d.txt"}},     // second: ascending
      {TShellListModel::ColComment, {"b.txt", "c.txt", "a.txt", "d.txt"}},  // the comments do not sort
      {TShellListModel::ColName, {"d.txt", "c.txt", "b.txt", "a.txt"}},
  };
  for (const TCase& c : cases) {
    header->sectionClicked(c.Column);
    EXPECT_EQ(Names(*f.View), c.Order) << c.Column;
    QStringList selected;
    for (int row : f.View->SelectedRows()) selected.append(f.View->Item(row)->GetDisplayName());
    selected.sort();
    EXPECT_EQ(selected, (QStringList{"a.txt", "c.txt"}));
    EXPECT_EQ(f.View->Item(f.View->FocusedRow())->GetDisplayName(), QStringLiteral("c.txt"));
  }
  EXPECT_EQ(reported, 0);
  // Size column texts and alignment as the columns define them.
  EXPECT_EQ(f.View->Model()->index(RowOf(*f.View, "a.txt"), TShellListModel::ColSize).data().toString(),
            QStringLiteral("3KB"));
}

// With large icons every name has its cell's width, whichever row came first.
TEST(ShellListView, LargeIconsGiveEveryNameItsCell) {
  TListFixture f(vsIcon);
  f.File(QStringLiteral("ab"));
  f.File(QStringLiteral("many words.txt"));
  f.Show();
  QListView* v = f.View->IconView();
  const QRect shortName = v->visualRect(f.View->Model()->index(RowOf(*f.View, QStringLiteral("ab")), 0));
  const QRect longName = v->visualRect(f.View->Model()->index(RowOf(*f.View, QStringLiteral("many words.txt")), 0));
  EXPECT_GE(longName.width(), v->fontMetrics().horizontalAdvance(QStringLiteral("many words")));
  EXPECT_EQ(longName.size(), shortName.size());
}

// Home, End and type-ahead move where a Shift range starts, as a click
// does: before, Shift+arrow counted from the row clicked last.
TEST(ShellListView, ShiftRangesStartWhereHomeEndAndTypingWent) {
  TListFixture f(vsReport);
  for (const char* n : {"bread.txt", "notes.txt", "readme.txt", "report.txt", "zebra.txt"}) f.File(n);
  f.Show();
  QWidget* w = f.View->ItemView();
  struct TCase {
    std::function<void()> Go;
    Qt::Key Then;
    QStringList Selected;
  };
  const TCase cases[] = {
      {[&] { Press(w, Qt::Key_Home); }, Qt::Key_Down, {"bread.txt", "notes.txt"}},
      {[&] { Press(w, Qt::Key_End); }, Qt::Key_Up, {"report.txt", "zebra.txt"}},
      {[&] { QTest::keyClicks(w, QStringLiteral("no")); }, Qt::Key_Down, {"notes.txt", "readme.txt"}},
  };
  for (const TCase& c : cases) {
    const QModelIndex report = f.View->Model()->index(RowOf(*f.View, QStringLiteral("report.txt")), 0);
    QTest::mouseClick(f.View->ReportView()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      f.View->ReportView()->visualRect(report).center());
    QTest::qWait(QApplication::keyboardInputInterval() + 50);  // type-ahead starts afresh
    c.Go();
    Press(w, c.Then, Qt::ShiftModifier);
    QStringList selected;
    for (int row : f.View->SelectedRows()) selected.append(f.View->Item(row)->GetDisplayName());
    EXPECT_EQ(selected, c.Selected);
  }
}

TEST(ShellListView, TypingFindsNamesThatBeginWithTheTextBeforeNamesThatContainIt) {
  TListFixture f(vsList);
  for (const char* n : {"bread.txt", "notes.txt", "readme.txt", "report.txt", "zebra.txt"}) f.File(n);
  f.Show();
  f.View->SetFocusedRow(0);
  auto focused = [&] { return f.View->Item(f.View->FocusedRow())->GetDisplayName(); };
  QWidget* w = f.View->ItemView();

  QTest::keyClicks(w, QStringLiteral("rea"));
  EXPECT_EQ(focused(), QStringLiteral("readme.txt"));  // not "bread.txt", which only contains it
  QTest::qWait(QApplication::keyboardInputInterval() + 100);
  QTest::keyClicks(w, QStringLiteral("r"));
  EXPECT_EQ(focused(), QStringLiteral("report.txt"));  // the same letter again steps on
  QTest::qWait(QApplication::keyboardInputInterval() + 100);
  QTest::keyClicks(w, QStringLiteral("ebr"));
  EXPECT_EQ(focused(), QStringLiteral("zebra.txt"));  // nothing begins with it: found inside a name

  // The finding rules themselves, upper case, from a start row, with wrapping.
  EXPECT_EQ(f.View->FindCaption(QStringLiteral("RE"), 0, false, false), 2);
  EXPECT_EQ(f.View->FindCaption(QStringLiteral("re"), 0, true, false), 0);
  EXPECT_EQ(f.View->FindCaption(QStringLiteral("bread"), 1, false, false), -1);
  EXPECT_EQ(f.View->FindCaption(QStringLiteral("bread"), 1, false, true), 0);
}

TEST(ShellListView, RenamingInPlaceMovesTheCommentAndIsRefusedWithoutTheRight) {
  TListFixture f(vsIcon);
  f.File(QStringLiteral("old.jpg"));
  f.File(QStringLiteral("other.txt"));
  f.Show();
  TInfoText comments;
  ASSERT_TRUE(comments.Write(f.Folder + QStringLiteral("/old.jpg"), QStringLiteral("the beach")));
  f.Select({QStringLiteral("old.jpg")});

  Press(f.View->ItemView(), Qt::Key_F2);
  QLineEdit* editor = Editor(*f.View);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->selectedText(), QStringLiteral("old"));  // the name without its extension
  editor->setText(QStringLiteral("new.jpg"));
  Press(editor, Qt::Key_Return);
  EXPECT_TRUE(QFileInfo::exists(f.Folder + QStringLiteral("/new.jpg")));
  EXPECT_FALSE(QFileInfo::exists(f.Folder + QStringLiteral("/old.jpg")));
  EXPECT_EQ(f.View->InfoText().Read(f.Folder + QStringLiteral("/new.jpg")), QStringLiteral("the beach"));
  EXPECT_EQ(f.View->InfoText().Read(f.Folder + QStringLiteral("/old.jpg")), QString());
  // The list reads its folder again (the new name takes its place in the order).
  QCoreApplication::processEvents();

  // A name that is taken is refused with a message and nothing changes.
  f.Select({QStringLiteral("new.jpg")});
  ASSERT_TRUE(f.View->EditCaption());
  editor = Editor(*f.View);
  ASSERT_NE(editor, nullptr);
  editor->setText(QStringLiteral("other.txt"));
  Press(editor, Qt::Key_Return);
  EXPECT_TRUE(QFileInfo::exists(f.Folder + QStringLiteral("/new.jpg")));
  EXPECT_EQ(f.Prompts->Messages().size(), 1);

  // Volumes in Computer cannot be renamed.
  f.View->ShowIDList(SpecialFolderLocation(17));
  ASSERT_GT(f.View->Count(), 0);
  f.View->SetFocusedRow(0);
  EXPECT_FALSE(f.View->EditCaption());
}

TEST(ShellListView, ShellMenuVerbsRenameAndTrashAndOwnItemsGetTheirReactions) {
  TListFixture f;
  f.File(QStringLiteral("a.txt"));
  f.File(QStringLiteral("b.txt"));
  f.Show();
  TShellPopupMenu menu(f.View.get());
  QAction* own = menu.addAction(QStringLiteral("Set&HomePosition"));
  int ownClicks = 0;
  QObject::connect(own, &QAction::triggered, [&] { ++ownClicks; });
  f.View->SetShellPopupMenu(&menu);
  QString offered;
  auto choose = [&](const QString& objectName) {
    TShellPopupMenu::Chooser() = [&, objectName](QMenu* m) -> QAction* {
      QStringList names;
      for (QAction* a : m->actions()) names.append(a->isSeparator() ? QStringLiteral("-") : a->text());
      offered = names.join(u'|');
      if (objectName.isEmpty()) return nullptr;
      for (QAction* a : m->actions())
        if (a->objectName() == objectName || a == (objectName == QLatin1String("own") ? own : nullptr)) return a;
      return nullptr;
    };
  };
  struct TReset {
    ~TReset() { TShellPopupMenu::Chooser() = nullptr; }
  } reset;

  f.Select({QStringLiteral("a.txt")});
  // Dismissing changes nothing; read-only menus offer no Rename.
  choose(QString());
  EXPECT_EQ(f.View->ShellContextMenu(QPoint(10, 10)), 0);
  EXPECT_FALSE(offered.contains(QStringLiteral("Rename")));
  EXPECT_TRUE(offered.startsWith(QStringLiteral("Open|")));
  EXPECT_TRUE(offered.endsWith(QStringLiteral("Set&HomePosition")));

  // An own item runs its handler and never reaches the shell.
  choose(QStringLiteral("own"));
  const int id = f.View->ShellContextMenu(QPoint(10, 10));
  EXPECT_EQ(id, TShellPopupMenu::CommandId(own));
  EXPECT_GT(id, 255);
  EXPECT_EQ(ownClicks, 1);

  // Rename is not run by the menu: the list opens the caption for editing.
  menu.ReadOnly = false;
  choose(QStringLiteral("ShellVerb19"));
  EXPECT_EQ(f.View->ShellContextMenu(QPoint(10, 10)), svRename);
  ASSERT_NE(Editor(*f.View), nullptr);
  Press(Editor(*f.View), Qt::Key_Escape);
  EXPECT_TRUE(QFileInfo::exists(f.Folder + QStringLiteral("/a.txt")));

  // Trashing (after the question) removes the rows that went.
  choose(QStringLiteral("ShellVerb18"));
  EXPECT_EQ(f.View->ShellContextMenu(QPoint(10, 10)), svMoveToTrash);
  EXPECT_FALSE(QFileInfo::exists(f.Folder + QStringLiteral("/a.txt")));
  EXPECT_EQ(Names(*f.View), QStringList{QStringLiteral("b.txt")});
  EXPECT_TRUE(QFileInfo::exists(f.World.Trash() + QStringLiteral("/files/a.txt")));

  // A cancelled question leaves file and row.
  f.Select({QStringLiteral("b.txt")});
  f.Questions->ConfirmDeletes = false;
  choose(QStringLiteral("ShellVerb28"));
  EXPECT_EQ(f.View->ShellContextMenu(QPoint(10, 10)), 0);
  EXPECT_EQ(Names(*f.View), QStringList{QStringLiteral("b.txt")});
}

TEST(ShellListView, SelectionEventsNameSingleItemsAndSumSizes) {
  struct TProbe : TShellListView {
    QStringList Events;
    int Changes = 0;
    void SelectItem(TShellFileItem* item, bool selected) override {
      Events.append((selected ? QStringLiteral("+") : QStringLiteral("-")) +
                    (item ? item->GetDisplayName() : QStringLiteral("*")));
    }
    void SelectionChanged() override { ++Changes; }
  };
  TShellWorld world;
  const QString folder = world.Root() + QStringLiteral("/sel");
  for (int i = 0; i < 4; ++i) world.MakeFile(folder + QStringLiteral("/f%1").arg(i), 1000 * (i + 1));
  QDir().mkpath(folder + QStringLiteral("/dir"));
  TProbe view;
  quint64 size = 0;
  view.OnShSelChange = [&](TShellListView*, quint64 s) { size = s; };
  view.resize(400, 300);
  view.show();
  ASSERT_TRUE(view.ShowPath(folder));
  // Rows: dir, f0, f1, f2, f3.
  QAbstractItemView* v = view.ItemView();
  auto click = [&](int row, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QTest::mouseClick(v->viewport(), Qt::LeftButton, m, v->visualRect(view.Model()->index(row, 0)).center());
  };
  click(1);
  click(2);
  EXPECT_EQ(view.Events, (QStringList{"+f0", "-f0", "+f1"}));
  EXPECT_EQ(size, 2000u);
  click(4, Qt::ShiftModifier);  // a range: many rows at once, then the row clicked
  EXPECT_EQ(view.Events.mid(view.Events.size() - 2), (QStringList{"+*", "+f3"}));
  EXPECT_EQ(size, 2000u + 3000 + 4000);
  click(0, Qt::ControlModifier);  // folders add nothing to the size
  EXPECT_EQ(view.Events.last(), QStringLiteral("+dir"));
  EXPECT_EQ(size, 9000u);
  const int changes = view.Changes;
  const qsizetype events = view.Events.size();
  view.Refresh();  // the same folder read again keeps its selection
  EXPECT_EQ(view.Events.size(), events);
  EXPECT_EQ(view.SelectedCount(), 4);
  EXPECT_EQ(size, 9000u);
  QFile::remove(folder + QStringLiteral("/f3"));
  view.Refresh();  // a selected row went
  EXPECT_EQ(view.Events.last(), QStringLiteral("-*"));
  EXPECT_EQ(view.SelectedCount(), 3);
  EXPECT_EQ(size, 5000u);
  EXPECT_EQ(view.Changes, changes + 1);
  // Held back while a sort keeps the selection: no item is reported again.
  view.ClearSelection();
  view.SelectRow(3, true);
  const qsizetype before = view.Events.size();
  view.ColumnClick(TShellListModel::ColSize);
  EXPECT_EQ(view.Events.size(), before);
  EXPECT_EQ(view.SelectedCount(), 1);
}

namespace {

// Drops the paths on a point of a view's viewport with the keys held; whether it was taken.
bool DropOn(QAbstractItemView* v, const QStringList& paths, QPoint at, Qt::KeyboardModifiers keys = Qt::NoModifier) {
  QMimeData data;
  QList<QUrl> urls;
  for (const QString& p : paths) urls.append(QUrl::fromLocalFile(p));
  data.setUrls(urls);
  const Qt::DropActions all = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
  QDragEnterEvent enter(at, all, &data, Qt::LeftButton, keys);
  QApplication::sendEvent(v->viewport(), &enter);
  QDragMoveEvent move(at, all, &data, Qt::LeftButton, keys);
  QApplication::sendEvent(v->viewport(), &move);
  QDropEvent dropped(at, all, &data, Qt::LeftButton, keys);
  QApplication::sendEvent(v->viewport(), &dropped);
  QApplication::processEvents();
  return dropped.isAccepted();
}

}  // namespace

TEST(ShellListView, DropsMoveWithinAFileSystemCopyAcrossAndFollowTheKeys) {
  TListFixture f;
  QDir().mkpath(f.Folder + QStringLiteral("/box"));
  f.Show();
  QTemporaryDir shm(QStringLiteral("/dev/shm/zel-drop-XXXXXX"));
  ASSERT_TRUE(shm.isValid());
  const QString here = f.World.Root() + QStringLiteral("/here");
  QAbstractItemView* v = f.View->ItemView();
  const QPoint empty = v->viewport()->rect().bottomRight() - QPoint(20, 20);
  enum TOutcome { Moved, Copied, Linked, Untouched };
  struct TCase {
    QString From;
    Qt::KeyboardModifiers Keys;
    TOutcome Outcome;
  } cases[] = {
      {here, Qt::NoModifier, Moved},                        // one file system
      {shm.path(), Qt::NoModifier, Copied},                 // across file systems
      {here, Qt::ControlModifier, Copied},
      {shm.path(), Qt::ShiftModifier, Moved},
      {here, Qt::ControlModifier | Qt::ShiftModifier, Linked},
      {f.Folder, Qt::NoModifier, Untouched},                // dropped where it already is
  };
  int n = 0;
  for (const TCase& c : cases) {
    const QString name = QStringLiteral("f%1.txt").arg(n++);
    const QString source = f.World.MakeFile(c.From + u'/' + name, 5);
    const QString target = f.Folder + u'/' + name;
    EXPECT_EQ(DropOn(v, {source}, empty, c.Keys), c.Outcome != Untouched) << name.toStdString();
    EXPECT_EQ(QFileInfo::exists(source), c.Outcome != Moved) << name.toStdString();
    // A link is made off the interface thread.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(target); }, 10000)) << name.toStdString();
    EXPECT_EQ(QFileInfo(target).isSymLink(), c.Outcome == Linked)
        << name.toStdString();
  }
  // Every style takes drops from the window system (a static icon view would not).
  for (TViewStyle style : {vsIcon, vsSmallIcon, vsList, vsReport}) {
    f.View->SetViewStyle(style);
    EXPECT_TRUE(f.View->ItemView()->viewport()->acceptDrops()) << style;
  }
  // A folder never goes into itself.
  const QPoint box = v->visualRect(f.View->Model()->index(RowOf(*f.View, QStringLiteral("box")), 0)).center();
  EXPECT_FALSE(DropOn(v, {f.Folder + QStringLiteral("/box")}, box));
  EXPECT_TRUE(QFileInfo(f.Folder + QStringLiteral("/box")).isDir());
}

TEST(ShellListView, FilesDroppedOnTheEmptyAreaOrAFolderRowGoThereAndSmallMovesDoNotDrag) {
  TListFixture f;
  QDir().mkpath(f.Folder + QStringLiteral("/box"));
  f.File(QStringLiteral("zz.txt"));
  f.Show();
  const QString a = f.World.MakeFile(f.World.Root() + QStringLiteral("/out/a.txt"));
  const QString b = f.World.MakeFile(f.World.Root() + QStringLiteral("/out/b.txt"));
  QAbstractItemView* v = f.View->ItemView();
  const QPoint empty = v->viewport()->rect().bottomRight() - QPoint(20, 20);
  EXPECT_TRUE(DropOn(v, {a}, empty));
  EXPECT_TRUE(QFileInfo::exists(f.Folder + QStringLiteral("/a.txt")));
  EXPECT_FALSE(QFileInfo::exists(a));  // the same file system: moved
  const QPoint box = v->visualRect(f.View->Model()->index(RowOf(*f.View, QStringLiteral("box")), 0)).center();
  EXPECT_TRUE(DropOn(v, {b}, box));
  EXPECT_TRUE(QFileInfo::exists(f.Folder + QStringLiteral("/box/b.txt")));

  // A drag starts only after more than five pixels.
  int begun = 0;
  f.View->OnShBeginDrag = [&](TShellListView*, TShellIDList& ids, QPoint, int, int, bool& can) {
    begun = ids.Count();
    can = false;
  };
  const QPoint at = v->visualRect(f.View->Model()->index(RowOf(*f.View, QStringLiteral("zz.txt")), 0)).center();
  QTest::mousePress(v->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  QMouseEvent five(QEvent::MouseMove, at + QPoint(5, 5), v->viewport()->mapToGlobal(at + QPoint(5, 5)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(v->viewport(), &five);
  EXPECT_EQ(begun, 0);
  QMouseEvent six(QEvent::MouseMove, at + QPoint(6, 0), v->viewport()->mapToGlobal(at + QPoint(6, 0)), Qt::NoButton,
                  Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(v->viewport(), &six);
  EXPECT_EQ(begun, 1);
  QTest::mouseRelease(v->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// A drag that carries no files, or one the view's handler refuses on
// entering, is not taken, and nothing moves.
TEST(ShellListView, ADragWithoutFilesOrRefusedOnEnteringIsNotTaken) {
  TListFixture f;
  f.Show();
  const QString a = f.World.MakeFile(f.World.Root() + QStringLiteral("/out/a.txt"));
  QAbstractItemView* v = f.View->ItemView();
  const QPoint at = v->viewport()->rect().bottomRight() - QPoint(20, 20);
  int asked = 0;
  f.View->OnShDragEnter = [&](TShellListView*, const TShellDragObject&, Qt::KeyboardModifiers, QPoint, bool& accept) {
    ++asked;
    accept = false;
  };
  QMimeData text;
  text.setText(a);
  QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &text, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(v->viewport(), &enter);
  EXPECT_FALSE(enter.isAccepted());
  EXPECT_EQ(asked, 0);  // the handler hears only of file drags
  EXPECT_FALSE(DropOn(v, {a}, at));
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(QFileInfo::exists(a));
  EXPECT_FALSE(QFileInfo::exists(f.Folder + QStringLiteral("/a.txt")));
}

TEST(ShellListView, FoldersOutsideTheFileSystemShowOneColumnAndTheSixComeBack) {
  TListFixture f;
  f.File(QStringLiteral("a.txt"));
  f.Show();
  QHeaderView* header = f.View->ReportView()->horizontalHeader();
  header->moveSection(header->visualIndex(TShellListModel::ColSize), 0);
  header->resizeSection(TShellListModel::ColFileType, 171);
  auto shown = [&] {
    QStringList captions;
    for (int v = 0; v < header->count(); ++v) {
      const int c = header->logicalIndex(v);
      if (!header->isSectionHidden(c)) captions.append(TShellListModel::Caption(c));
    }
    return captions;
  };
  f.View->ShowIDList(SpecialFolderLocation(17));  // Computer
  EXPECT_EQ(shown(), QStringList{QStringLiteral("Name")});
  f.View->ShowPath(f.Folder);
  EXPECT_EQ(shown(), (QStringList{"Size", "Name", "Comment", "FileType", "LastUpdate", "Attributes"}));
  EXPECT_EQ(header->sectionSize(TShellListModel::ColFileType), 171);
}

TEST(ShellListView, KeysDeleteToTheTrashOrForGoodAfterAsking) {
  TListFixture f;
  f.File(QStringLiteral("keep.txt"));
  f.File(QStringLiteral("trash.txt"));
  f.File(QStringLiteral("gone.txt"));
  f.File(QStringLiteral("zoo.txt"));
  f.Show();
  f.Select({QStringLiteral("trash.txt")});
  Press(f.View->ItemView(), Qt::Key_Delete);
  EXPECT_TRUE(QFileInfo::exists(f.World.Trash() + QStringLiteral("/files/trash.txt")));
  // The focus goes on to the next row, not back to the first.
  EXPECT_EQ(f.View->Item(f.View->FocusedRow())->GetDisplayName(), QStringLiteral("zoo.txt"));
  f.Select({QStringLiteral("gone.txt")});
  Press(f.View->ItemView(), Qt::Key_Delete, Qt::ShiftModifier);
  EXPECT_FALSE(QFileInfo::exists(f.Folder + QStringLiteral("/gone.txt")));
  EXPECT_FALSE(QFileInfo::exists(f.World.Trash() + QStringLiteral("/files/gone.txt")));
  EXPECT_EQ(Names(*f.View), (QStringList{"keep.txt", "zoo.txt"}));
  EXPECT_EQ(f.Questions->Calls(), (QStringList{"delete to trash", "delete"}));
}

#include "list_view_test.moc"
