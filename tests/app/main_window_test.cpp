/*
 * Exercises the main window, TProjectManager, end to end. Each test builds a throwaway TTempWorld
 * with scripted prompts, starts a window on its program folder, drives it through commands, timers
 * and synthetic events, and checks the menus, files and answers it leaves behind. Describe
 * flattens a menu tree into indented text so a whole menu can be compared with one expected list.
 * Drop, logging and undo settings are global and outlive a window, so a test that changes one sets
 * it back or checks that it was undone.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QActionGroup>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include "data_object.h"
#include "eventually.h"
#include "file_operation_dialog.h"
#include "file_undo.h"
#include "file_operation.h"
#include "file_operations.h"
#include "bound_relater.h"
#include "data_file_manager.h"
#include "grid_scroll_box.h"
#include "memo_pad_bound.h"
#include "project_manager.h"
#include "prompt_service.h"
#include "temp_world.h"

#include <sys/wait.h>
#include <unistd.h>

namespace {

// One line per menu entry: depth, object name, caption and marks
// (c = checkable, x = checked, h = hidden, d = disabled); "-" is a separator.
QStringList Describe(const QList<QAction*>& actions, int depth) {
  QStringList out;
  for (QAction* a : actions) {
    QString marks;
    if (a->isCheckable()) marks += u'c';
    if (a->isChecked()) marks += u'x';
    if (!a->isVisible()) marks += u'h';
    // Disabled is marked only for visible items, so a hidden entry reads just "h", as in
    // "DragandDrop1 &Drag and Drop h", while "Delete1 &Delete d" is shown but greyed.
    if (a->isVisible() && !a->isEnabled()) marks += u'd';
    const QString indent(depth * 2, u' ');
    if (a->isSeparator()) {
      out << indent + u'-';
      // A separator gets no name, caption or marks and never has a submenu to walk.
      continue;
    }
    out << indent + a->objectName() + u' ' + a->text() + (marks.isEmpty() ? QString() : u' ' + marks);
    // Submenu entries follow their parent, two more spaces in, so "Nearest1" under
    // "PictureProcessing1" carries four leading spaces.
    if (a->menu()) out << Describe(a->menu()->actions(), depth + 1);
  }
  return out;
}

}  // namespace

TEST(MainWindow, HasTheCompleteMainMenu) {
  TTempWorld w;
  TScopedScriptedPrompts prompts;
  TProjectManager m(w.ProgramFolder());
  const QStringList expected{
      "File1 &File",
      "  New1 &New Project", "  Save1 &Save Project", "  -", "  Temp1 &Temporary", "  -", "  About1 &About", "  -",
      "  Exit1 &Exit",
      "App1 &Application",
      "  PictureProcessing1 &Picture Processing", "    Nearest1 &Fast cx", "    Complement1 &High quality c",
      "  DragandDrop1 &Drag and Drop h", "    ConfirmRequest1 Confirm &Request c", "    Default1 &Default cx",
      "  CreateObjectbyDrop1 Create &Object by Drop c", "  Expert1 E&xpert c", "  -",
      "  Cursor1 &Cursor", "    Static1 &Static cx", "    Dynamic1 &Dynamic c",
      "  BackgroundColor1 Fore/Back Colo&r", "  Bevels1 &Bevels cx", "  -", "  Locked1 &Locked c",
      "Projects1 &Projects", "  Maintenance1 &Maintenance", "  -",
      "Objects1 &Objects",
      "  Delete1 &Delete d", "  -", "  TreeView1 &TreeView", "  mnuAddListView1 List&View", "  mnuAddLabel1 &Label",
      "  Image1 &Image", "  Application1 La&uncher", "  Thumbnail1 Thumb&nail", "  MemoPad1 Memo&Pad",
      "  DEBUG1 DE&BUG h", "  -", "  Addon1 &Addon", "  Slave1 &Slave", "  -", "  Relation1 &Relation Manager c",
      "Window1 &Window",
      "  FitToGrid1 FitTo&Grid c", "  -", "  FitToWindow1 FitTo&Window c", "  FullScreen1 &FullScreen c",
      "  HideMenu1 &HideMenu c", "  -", "  InitReferencePoint1 &InitReferencePoints", "  Restore1 &Restore",
      "Help1 &Help",
  };
  EXPECT_EQ(Describe(m.menuBar()->actions(), 0), expected);
  EXPECT_EQ(m.Commands().Action(QStringLiteral("Help1"))->shortcut(), QKeySequence(Qt::Key_F1));
  // The menu bar shows its words, never an icon instead.
  for (QAction* a : m.menuBar()->actions()) EXPECT_TRUE(a->icon().isNull()) << a->objectName().toStdString();
  // Keyboard habits, and one mnemonic per item within each menu.
  const std::pair<const char*, QKeySequence> keys[] = {{"Save1", QKeySequence(Qt::CTRL | Qt::Key_S)},
                                                        {"Exit1", QKeySequence(Qt::CTRL | Qt::Key_Q)},
                                                        {"Delete1", QKeySequence(Qt::Key_Delete)},
                                                        {"FullScreen1", QKeySequence(Qt::Key_F11)}};
  for (const auto& [name, key] : keys) EXPECT_EQ(m.Commands().Action(QLatin1String(name))->shortcut(), key) << name;
  // The pop-up menu joins the list only so that its submenus get walked; its own captions are
  // skipped below.
  QList<QMenu*> menus{m.Commands().Menu(QStringLiteral("popFileControl"))};
  for (QAction* a : m.menuBar()->actions()) menus << a->menu();
  // The list grows while it is walked, so this indexes instead of using a range loop; every nested
  // menu appended here is checked in a later pass.
  for (int i = 0; i < menus.size(); ++i) {
    // Top-level entries with no submenu, such as Help1, add a null to the list.
    if (!menus[i]) continue;
    QSet<QChar> used;
    for (QAction* a : menus[i]->actions()) {
      if (a->menu()) menus << a->menu();
      // The pop-up captions such as "Copy" have no '&', so they are left out of the mnemonic
      // check.
      if (a->isSeparator() || menus[i]->objectName() == QLatin1String("popFileControl")) continue;
      const qsizetype amp = a->text().indexOf(u'&');
      ASSERT_GE(amp, 0) << a->objectName().toStdString();
      // The letter after '&' is compared case-insensitively: "E&xpert" uses 'x', and a second 'x'
      // anywhere in the Application menu would fail here.
      EXPECT_FALSE(used.contains(a->text().at(amp + 1).toLower())) << a->objectName().toStdString();
      used.insert(a->text().at(amp + 1).toLower());
    }
  }
  EXPECT_EQ(Describe(m.Commands().Menu(QStringLiteral("popFileControl"))->actions(), 0),
            (QStringList{"Copy1 Copy c", "Move1 Move c", "ShortCut1 ShortCut ch", "Cancel1 Cancel cx"}));
  EXPECT_EQ(m.windowTitle(), QStringLiteral("Deskloom"));
}

TEST(MainWindow, MenusAreLocalizedAtConstruction) {
  TTempWorld w;
  TScopedScriptedPrompts prompts;
  // Each line maps an English caption to its translation; only "New Project" brings its own
  // mnemonic.
  w.Write(QStringLiteral("program/localize.txt"), "File=Datei\nNew Project=&Neues Projekt\nCopy=Kopieren\n");
  TProjectManager m(w.ProgramFolder());
  // "File" is translated without an '&', and the expected "Datei(&F)" shows the untranslated
  // mnemonic letter appended in parentheses.
  EXPECT_EQ(m.Commands().Menu(QStringLiteral("File1"))->menuAction()->text(), QStringLiteral("Datei(&F)"));
  EXPECT_EQ(m.Commands().Action(QStringLiteral("New1"))->text(), QStringLiteral("&Neues Projekt"));
  EXPECT_EQ(m.Commands().Action(QStringLiteral("Copy1"))->text(), QStringLiteral("Kopieren"));
}

TEST(MainWindow, StatusBarAndLockButton) {
  TTempWorld w;
  TScopedScriptedPrompts prompts;
  TProjectManager m(w.ProgramFolder());
  m.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(m.StatusText(2), TProjectManager::CreditLine());
  auto* lock = m.findChild<QToolButton*>(QStringLiteral("btnLock"));
  ASSERT_NE(lock, nullptr);
  // Fixed panel widths and the lock button's offset and height are pinned so the status bar layout
  // cannot drift.
  EXPECT_EQ(m.findChild<QLabel*>(QStringLiteral("Panel0"))->width(), 25);
  EXPECT_EQ(m.findChild<QLabel*>(QStringLiteral("Panel1"))->width(), 100);
  EXPECT_EQ(lock->geometry().topLeft(), QPoint(1, 3));
  EXPECT_EQ(lock->height(), m.statusBar()->height() - 4);
  // The icon's cache key tells whether the button's picture was replaced.
  const qint64 unlocked = lock->icon().cacheKey();
  lock->click();
  EXPECT_TRUE(m.Commands().IsOn(QStringLiteral("Locked1")));
  EXPECT_EQ(m.StatusText(2), QString());  // locking deselects
  EXPECT_NE(lock->icon().cacheKey(), unlocked);
  m.Commands().Run(QStringLiteral("Locked1"));
  EXPECT_FALSE(m.Commands().IsOn(QStringLiteral("Locked1")));
  // After unlocking, the button shows image 6 again, the same pixmap it started with.
  EXPECT_EQ(lock->icon().cacheKey(), m.ButtonImage(6).cacheKey());
}

TEST(MainWindow, LoadDefaultAtStartDisablesTheMenusUntilTheTimerFires) {
  TTempWorld w;
  TScopedScriptedPrompts prompts;
  // Asks the window to load the default project at start, with Photos as the last project.
  w.Write(QStringLiteral("program/zel32.ini"),
          "[QUORVANE -Deskloom v1.8 -]\r\n[Application]\r\nLoadDefaultAtStart=True\r\nProject=Photos\r\n"
          "[Project]\r\n");
  QPointer<TProjectManager> m = new TProjectManager(w.ProgramFolder());
  m->show();
  // Until the start timer fires, every top-level menu stays greyed.
  for (QAction* a : m->menuBar()->actions()) EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
  QTimer* timer = m->findChild<QTimer*>(QStringLiteral("StartTimer"));
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->interval(), 1500);
  // Emitting the timeout directly avoids waiting out the 1500 ms interval.
  ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout"));
  EXPECT_EQ(m->windowTitle(), QStringLiteral("Photos (inherited)"));
  EXPECT_EQ(m->Projects().Current(), QStringLiteral("DEFAULT"));
  for (QAction* a : m->menuBar()->actions()) EXPECT_TRUE(a->isEnabled());
  // The timer goes through deferred deletion once it has fired, so pending deletes are flushed
  // before checking that it is gone.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(m->findChild<QTimer*>(QStringLiteral("StartTimer")), nullptr);
  // While the current project is DEFAULT, Project keeps the last-project name.
  m->close();
  // Closing writes zel32.ini; the flush makes sure the deferred deletion has run before the file
  // is read.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(w.Read(QStringLiteral("program/zel32.ini")).contains("Project=Photos\r\n"));
}

TEST(MainWindow, FailedSaveAtExitAsksAndAbortKeepsTheProgramRunning) {
  TTempWorld w;
  TScopedScriptedPrompts prompts;
  QPointer<TProjectManager> m = new TProjectManager(w.ProgramFolder());
  // A folder where zel32.ini should be: the save cannot replace it.
  QDir().mkpath(w.ProgramFolder() + QStringLiteral("/zel32.ini"));
  // The first message is acknowledged; the second, which offers to exit anyway, is answered with
  // Abort.
  prompts->MessageAnswers = {TMsgResult::Ok, TMsgResult::Abort};
  // Abort makes close() report that the window refused to close.
  EXPECT_FALSE(m->close());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // No deletion may be pending after a refused close.
  ASSERT_FALSE(m.isNull());
  EXPECT_EQ(prompts->Messages(),
            (QStringList{"zel32.ini saving process can not continue.",
                         "Environments Saving Fail.Press OK to exit the application.,Abort to prevent terminate."}));
  EXPECT_EQ(prompts->Calls[1].Buttons, TMsgButtons::OkAbort);
  // Quiet is still false after the refused save, as checked here.
  EXPECT_FALSE(m->DataFile()->Quiet);
  // Once the obstacle is gone, closing works.
  QDir(w.ProgramFolder() + QStringLiteral("/zel32.ini")).removeRecursively();
  EXPECT_TRUE(m->close());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(m.isNull());
}

TEST(MainWindow, HelpWithoutAFileSaysSo) {
  TTempWorld w;
  TScopedScriptedPrompts prompts;
  TProjectManager m(w.ProgramFolder());
  m.Commands().Run(QStringLiteral("Help1"));
  // The guide's pages are looked for on an I/O thread.
  EXPECT_TRUE(Eventually([&] { return !prompts->Messages().isEmpty(); }));
  EXPECT_EQ(prompts->Messages(), QStringList{"Help file not found."});
  EXPECT_FALSE(m.HelpWindow()->isVisible());
}

TEST(MainWindow, DropQuestionForFilePanes) {
  TTempWorld w;
  TScopedScriptedPrompts prompts;
  TProjectManager m(w.ProgramFolder());
  // 2 stands in for the pane's own choice; with Confirm Request off it must stay untouched.
  int result = 2;
  m.ConfirmFileOperation(result);
  EXPECT_EQ(result, 2);  // Default: the pane's own choice stands
  m.Commands().Run(QStringLiteral("ConfirmRequest1"));
  // nullptr means dismiss the popup without choosing anything.
  for (QAction* pick : {static_cast<QAction*>(nullptr), m.Commands().Action(QStringLiteral("Copy1")), m.Commands().Action(QStringLiteral("Move1"))}) {
    // Answer once the popup is up: choose an item, or dismiss it.
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, &m, [&m, &answer, pick] {
      // It ticks every 10 ms until the popup is actually up, then answers exactly once.
      if (!m.Commands().Menu(QStringLiteral("popFileControl"))->isVisible()) return;
      answer.stop();
      if (pick) pick->trigger();
      m.Commands().Menu(QStringLiteral("popFileControl"))->close();
    });
    answer.start();
    m.ConfirmFileOperation(result);
    // Copy yields 1, Move yields 2 and a dismissed popup yields 3.
    EXPECT_EQ(result, pick == m.Commands().Action(QStringLiteral("Copy1")) ? 1 : pick == m.Commands().Action(QStringLiteral("Move1")) ? 2 : 3);
  }
}

TEST(MainWindow, FileOperationsFollowItsSettingAndQuestion) {
  TTempWorld w;
  TScopedScriptedPrompts prompts;
  w.Write(QStringLiteral("program/zel32.ini"),
          "[QUORVANE -Deskloom v1.8 -]\r\n[Application]\r\nLoggingFileOperation=True\r\n[Project]\r\n");
  {
    TProjectManager m(w.ProgramFolder());
    // The logging setting comes from the ini that was just written.
    EXPECT_TRUE(LoggingFileOperation());
    // Without Confirm Request a drop keeps its own effect; with it, the answer decides.
    EXPECT_EQ(DropFileOperation(DROPEFFECT_MOVE), FO_MOVE);
    m.Commands().Run(QStringLiteral("ConfirmRequest1"));
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, &m, [&m, &answer] {
      if (!m.Commands().Menu(QStringLiteral("popFileControl"))->isVisible()) return;
      answer.stop();
      // Here the Copy command is run by name rather than triggered as an action; both paths must
      // record the choice.
      m.Commands().Run(QStringLiteral("Copy1"));
      m.Commands().Menu(QStringLiteral("popFileControl"))->close();
    });
    answer.start();
    EXPECT_EQ(DropFileOperation(DROPEFFECT_MOVE), FO_COPY);
  }
  // Gone with the window.
  EXPECT_EQ(DropFileOperation(DROPEFFECT_MOVE), FO_MOVE);
  // The logging flag is global, so it is reset here to keep it from leaking into later tests.
  SetLoggingFileOperation(false);
}

TEST(MainWindow, StartRemovesWhatAKilledSaveLeftBehind) {
  TTempWorld w;
  TScopedScriptedPrompts prompts;
  // The child exits at once and is reaped, so its pid names a process that no longer runs.
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  // Both leftovers carry that dead pid in their names, marking them as left by a save that never
  // finished.
  const QString stale = QStringLiteral(".zel32.ini.%1-0badc0de.zel-tmp").arg(child);
  w.Write(QStringLiteral("program/") + stale, "half a fi");
  w.Write(QStringLiteral("program/memo/.txt1A.TMP.%1-00c0ffee.zel-tmp").arg(child), "half a no");
  TProjectManager m(w.ProgramFolder());
  // QDir::Hidden is needed because both leftover names begin with a dot.
  EXPECT_EQ(QDir(w.ProgramFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());
  EXPECT_EQ(QDir(w.ProgramFolder() + QStringLiteral("/memo")).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// While a project opens, a close request waits for the whole project (so
// DEFAULT is stored complete) and then closes; input meanwhile is dropped.
TEST(MainWindow, ACloseRequestDuringAProjectLoadClosesOnceItIsOpen) {
  TTempWorld w;
  TScopedScriptedPrompts prompts;
  // Three label records, 80 pixels apart, so the load has more than one object to make.
  const QByteArray records = "\"label,C00001,0,0,60,40,,1100,-,-,A\",\"label,C00002,80,0,60,40,,1100,-,-,B\","
                             "\"label,C00003,160,0,60,40,,1100,-,-,C\"";
  w.Write(QStringLiteral("program/zel32.ini"),
          "[QUORVANE -Deskloom v1.8 -]\r\n[Application]\r\n[Project]\r\nP=" + records + "\r\n");
  QPointer<TProjectManager> m = new TProjectManager(w.ProgramFolder());
  m->show();
  bool closedMidway = true;
  // A zero-delay shot only runs when OpenProject lets the event loop turn.
  QTimer::singleShot(0, m, [&] {
    // Runs while the first object is being made.
    closedMidway = m->close();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(300, 300), QPointF(300, 300), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // A press on the grid would normally deselect; during the load it must be ignored.
    QCoreApplication::sendEvent(m->ScrollBox()->Host(), &press);
  });
  m->OpenProject(QStringLiteral("P"));
  // close() returns false because the close is put off until the project is fully open.
  EXPECT_FALSE(closedMidway);
  ASSERT_FALSE(m.isNull());
  EXPECT_EQ(m->Placement().List()->Count(), 3);
  EXPECT_EQ(m->StatusText(2), TProjectManager::CreditLine());  // the click did not deselect
  // Letting events run releases the pending close; the deletion then happens on the flush.
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(m.isNull());
  // When stored, each record's type is written with a capital letter, so "label" comes back as
  // "Label".
  const QByteArray stored = QByteArray(records).replace("\"label,", "\"Label,");
  // The whole project, all three records, is stored under DEFAULT at the end of the file.
  EXPECT_TRUE(w.Read(QStringLiteral("program/zel32.ini")).endsWith("\r\nDEFAULT=" + stored + "\r\n"));
}

// A pad whose text cannot be saved says so once, while the window is still
// there; closing then goes on, and the objects are gone with the window.
TEST(MainWindow, AFailedMemoSaveAtExitIsReportedOnceBeforeTheWindowGoes) {
  TTempWorld w;
  TScopedScriptedPrompts prompts;
  QPointer<TProjectManager> m = new TProjectManager(w.ProgramFolder());
  m->show();
  auto* memo = qobject_cast<TMemoPadBound*>(m->CreateObject(QStringLiteral("memopad"), false));
  ASSERT_NE(memo, nullptr);
  // The text file lies in a folder that does not exist, so saving the pad must fail.
  memo->SetRecord(QStringLiteral("memopad,C00001,0,0,200,200,,1100,-,-,False,") + w.Root() +
                  QStringLiteral("/missing/folder/notes.txt"));
  memo->MemoPad()->Editor()->setPlainText(QStringLiteral("typed"));
  QPointer<TMemoPadBound> watch = memo;
  bool windowThereAtMessage = false;
  // Records whether the window was still up at the moment the failure was reported.
  prompts->OnMessage = [&] { windowThereAtMessage = !m.isNull() && m->isVisible(); };
  EXPECT_TRUE(m->close());
  // The pad is destroyed within close() itself, not through deferred deletion.
  EXPECT_TRUE(watch.isNull());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(m.isNull());
  EXPECT_EQ(prompts->Messages(), QStringList{"Saving Fail."});
  EXPECT_TRUE(windowThereAtMessage);
  // The detail names the failing path, followed by ": " and the error text.
  EXPECT_TRUE(prompts->Calls[0].Detail.contains(QStringLiteral("/missing/folder/notes.txt: ")));
}

// An empty project window says how to fill it, and stops once it has objects.
TEST(MainWindow, AnEmptyProjectShowsAHint) {
  TTempWorld w;
  TScopedScriptedPrompts prompts;
  TProjectManager m(w.ProgramFolder());
  m.show();
  TGridHost* host = m.ScrollBox()->Host();
  EXPECT_TRUE(host->IsEmpty());
  EXPECT_EQ(TGridHost::Hint(), QStringLiteral("Add panes from the Objects menu,\r\nor drop folders, pictures and "
                                              "programs here\r\n(with Application > Create Object by Drop)."));
  // The hint is captured from an empty grid, before any object exists.
  const QImage empty = host->grab().toImage();
  m.CreateObject(QStringLiteral("label"), false)->Panel()->move(0, 0);
  EXPECT_FALSE(host->IsEmpty());
  // Removing every object must bring back the empty state, and with it the hint.
  m.ClearObjects();
  EXPECT_TRUE(host->IsEmpty());
  // Something is drawn in the middle of the empty window.
  const QColor back = empty.pixelColor(2, 2);
  int drawn = 0;
  // Counts the pixels along the middle row that differ from the background; more than 20 means
  // something was drawn there.
  for (int x = 0; x < empty.width(); ++x)
    if (empty.pixelColor(x, empty.height() / 2) != back) ++drawn;
  EXPECT_GT(drawn, 20);
}

// Objects made by menu or by a drop are placed where there is room, never on
// the one before; one made by menu goes into the free room in sight, and a
// pane that shows things takes a good part of it.
TEST(MainWindow, NewObjectsAreNotStacked) {
  TTempWorld w;
  TScopedScriptedPrompts prompts;
  TProjectManager m(w.ProgramFolder());
  m.resize(900, 700);
  m.show();
  m.Commands().Run(QStringLiteral("mnuAddLabel1"));
  m.Commands().Run(QStringLiteral("MemoPad1"));
  ASSERT_EQ(m.Placement().List()->Count(), 2);
  const QList<TCustomBound*> made = m.Placement().List()->Items();
  // The first object goes to the top-left corner, 4 pixels in.
  EXPECT_EQ(made[0]->Panel()->pos(), QPoint(4, 4));
  EXPECT_FALSE(made[0]->Panel()->geometry().intersects(made[1]->Panel()->geometry()));
  // The stored reference point follows where the object was actually placed.
  EXPECT_EQ(made[1]->ReferenceLeft, made[1]->Panel()->x());
  const QRect sight = m.ScrollBox()->viewport()->rect();
  for (TCustomBound* o : made) EXPECT_TRUE(sight.contains(o->Panel()->geometry())) << o->ID.toStdString();
  // The memo pad, a pane that shows content, is given at least 280 by 240 of the free space.
  EXPECT_GE(made[1]->Panel()->width(), 280);
  EXPECT_GE(made[1]->Panel()->height(), 240);
  // Two programs dropped at one point: the first goes there, the second beside.
  const QString tool = w.Write(QStringLiteral("bin/tool"), "#!/bin/sh\n");
  // Owner-only execute rights make the script count as a program when it is dropped.
  QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  m.DropFiles({tool, tool}, QPoint(4, 300));
  ASSERT_EQ(m.Placement().List()->Count(), 4);
  const QList<TCustomBound*> all = m.Placement().List()->Items();
  // The first dropped program lands exactly on the drop point; all four objects must then be
  // pairwise disjoint.
  EXPECT_EQ(all[2]->Panel()->pos(), QPoint(4, 300));
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j) EXPECT_FALSE(all[i]->Panel()->geometry().intersects(all[j]->Panel()->geometry()));
}

// With no room left in sight, a new object goes to the first free place
// below the others, and the workspace scrolls to show it.
TEST(MainWindow, ANewObjectWithoutRoomInSightIsScrolledIntoSight) {
  TTempWorld w;
  TScopedScriptedPrompts prompts;
  TProjectManager m(w.ProgramFolder());
  m.resize(900, 700);
  m.show();
  m.Commands().Run(QStringLiteral("MemoPad1"));
  ASSERT_EQ(m.Placement().List()->Count(), 1);
  QWidget* viewport = m.ScrollBox()->viewport();
  // The pad now fills the whole visible area, leaving no room in sight.
  m.Placement().List()->Items()[0]->Panel()->setGeometry(QRect(QPoint(0, 0), viewport->size()));
  m.Commands().Run(QStringLiteral("mnuAddLabel1"));
  ASSERT_EQ(m.Placement().List()->Count(), 2);
  QWidget* label = m.Placement().List()->Items()[1]->Panel();
  EXPECT_GE(label->y(), viewport->height());  // below what was in sight
  // Scrolling can finish after Run returns, so this polls until the label fits inside the
  // viewport.
  EXPECT_TRUE(Eventually([&] {
    return viewport->rect().contains(QRect(label->mapTo(viewport, QPoint(0, 0)), label->size()));
  })) << label->mapTo(viewport, QPoint(0, 0)).y() << " in " << viewport->height();
}

// A selected object shows grips of at least 8 pixels in its corners, with
// resize cursors, over its content; dragging one sizes the object. Another
// selection, a click on the grid or locking takes them away.
TEST(MainWindow, ASelectedObjectIsSizedByItsCornerGrips) {
  TTempWorld w;
  TScopedScriptedPrompts prompts;
  TProjectManager m(w.ProgramFolder());
  m.resize(900, 700);
  m.show();
  // Full records give both objects a fixed place and size, here 300 by 200 at (20, 20).
  TCustomBound* memo = m.CreateObject(QStringLiteral("memopad,C00001,20,20,300,200,,1100,-,-"), true);
  TCustomBound* label = m.CreateObject(QStringLiteral("label,C00002,400,20,200,100,,1100,-,-,Hi"), true);
  ASSERT_TRUE(memo && label);
  m.Placement().Select(memo);
  // Only the selected object's own grips are collected, by name prefix.
  const QList<QWidget*> grips = memo->Panel()->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^Grip")));
  ASSERT_EQ(grips.size(), 4);
  for (QWidget* g : grips) {
    EXPECT_TRUE(g->isVisible());
    EXPECT_GE(g->width(), 8);
    EXPECT_GE(g->height(), 8);
    EXPECT_NE(g->cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(g->toolTip().isEmpty());
  }
  // Two pixels in from the bottom-right corner must hit the grip itself, not the pad's content.
  QWidget* corner = memo->Panel()->childAt(memo->Panel()->width() - 2, memo->Panel()->height() - 2);
  ASSERT_TRUE(corner && corner->objectName() == QStringLiteral("Grip5")) << (corner ? corner->objectName().toStdString() : "none");
  EXPECT_EQ(corner->cursor().shape(), Qt::SizeFDiagCursor);
  const auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
    // Events are built from global points so that the grip converts them into its own coordinates.
    QMouseEvent e(type, corner->mapFromGlobal(global), global, Qt::LeftButton, buttons, {});
    QApplication::sendEvent(corner, &e);
  };
  const QPoint start = corner->mapToGlobal(QPoint(4, 4));
  send(QEvent::MouseButtonPress, start, Qt::LeftButton);
  // Dragging the bottom-right grip by (40, 30) turns 300 by 200 into 340 by 230 and leaves the
  // top-left corner where it was.
  send(QEvent::MouseMove, start + QPoint(40, 30), Qt::LeftButton);
  send(QEvent::MouseButtonRelease, start + QPoint(40, 30), Qt::NoButton);
  EXPECT_EQ(memo->Panel()->size(), QSize(340, 230));
  EXPECT_EQ(memo->Panel()->pos(), QPoint(20, 20));

  m.Placement().Select(label);
  for (QWidget* g : grips) EXPECT_FALSE(g->isVisible());
  // A click on the empty grid deselects the label, so its grips hide as well.
  m.FormClick();
  for (QWidget* g : label->Panel()->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^Grip")))) EXPECT_FALSE(g->isVisible());
  // Once locked, even a fresh selection shows no grips.
  m.Commands().Run(QStringLiteral("Locked1"));
  m.Placement().Select(memo);
  for (QWidget* g : grips) EXPECT_FALSE(g->isVisible());
}

// A first start brings its workspace back next time; a data file that
// exists keeps its choice, the key missing included.
TEST(MainWindow, OnlyAFreshDataFileStartsWithLoadDefaultAtStart) {
  // Each case gives the ini text to start with and the LoadDefaultAtStart value the window should
  // report.
  const struct {
    const char* Ini;  // nullptr: no data file yet
    bool Expected;
  } cases[] = {{nullptr, true},
               {"[QUORVANE -Deskloom v1.8 -]\r\n[Application]\r\n[Project]\r\n", false},
               {"[QUORVANE -Deskloom v1.8 -]\r\n[Application]\r\nLoadDefaultAtStart=False\r\n[Project]\r\n", false},
               {"[QUORVANE -Deskloom v1.8 -]\r\n[Application]\r\nLoadDefaultAtStart=True\r\n[Project]\r\n", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Ini ? c.Ini : "(none)");
    TTempWorld w;
    TScopedScriptedPrompts prompts;
    if (c.Ini) w.Write(QStringLiteral("program/zel32.ini"), c.Ini);
    TOwned<TProjectManager> m(new TProjectManager(w.ProgramFolder()));
    EXPECT_EQ(m->LoadDefaultAtStart(), c.Expected);
    m->close();
    // Destroying the window is what writes the data file read below.
    m.reset();
    // Only a fresh start writes the key; existing files keep their own value, absent key included.
    if (!c.Ini) {
      EXPECT_TRUE(w.Read(QStringLiteral("program/zel32.ini")).contains("\r\nLoadDefaultAtStart=True\r\n"));
    }
  }
}

// The undo history of file operations is read at start; one that is not
// ours is set aside and the user is told once, never trusted.
TEST(MainWindow, StartReadsTheUndoHistoryAndSetsADamagedOneAside) {
  TTempWorld w;
  TScopedScriptedPrompts prompts;
  // Text that is not a valid undo history.
  w.Write(QStringLiteral("program/FILEOP.UNDO"), "this is not an undo history\n");
  {
    TProjectManager m(w.ProgramFolder());
    // The history is read asynchronously, so the notice is waited for.
    EXPECT_TRUE(Eventually([&] { return !prompts->Messages().isEmpty(); }));
    ASSERT_EQ(prompts->Messages().size(), 1);
    EXPECT_TRUE(prompts->Messages()[0].contains(QStringLiteral("set aside"))) << prompts->Messages()[0].toStdString();
    // The damaged file is renamed with a "damaged-" suffix, not deleted.
    EXPECT_EQ(QDir(w.ProgramFolder()).entryList({QStringLiteral("FILEOP.UNDO.damaged-*")}).size(), 1);
    // With nothing to undo, the caption is just "Undo".
    EXPECT_EQ(UndoCaption(), QStringLiteral("Undo"));
    // What the program does from now on is kept, and found at the next start.
    const QString file = w.Write(QStringLiteral("home/a.txt"), "a");
    // 0 means the rename succeeded and was recorded in a fresh history.
    ASSERT_EQ(RunFileOperation(FO_RENAME, {file}, QStringLiteral("b.txt")), 0);
  }
  TProjectManager again(w.ProgramFolder());
  QCoreApplication::processEvents();
  // The same prompts object sees both windows, so a count still at 1 means the second start raised
  // no new message.
  EXPECT_EQ(prompts->Messages().size(), 1);
  // The rename recorded by the first window is read back as the newest undo step.
  EXPECT_EQ(UndoCaption(), QStringLiteral("Undo Rename of \"a.txt\" to \"b.txt\""));
}
