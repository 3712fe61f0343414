/*
 * Widget tests of the thumbnail sheet's mouse, menu, clipboard, drop, delete, watcher and viewer
 * behaviour. Each fixture test starts with a shown 500 x 300 sheet over six 30 x 20 PNG files p1
 * to p6, waiting for their first listing to complete. A second folder holds o1 and o2 as drop and
 * paste sources. File-operation questions are scripted, and logging to FILEOP.LOG is on, so a test
 * can compare the logged operation words.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

#include "data_object.h"
#include "file_operation.h"
#include "file_operation_dialog.h"
#include "file_operations.h"
#include "prompt_service.h"
#include "shell_world.h"
#include "thumb_world.h"
#include "thumbnail_panel.h"

namespace {

// A sheet whose drags are recorded instead of run.
class TRecordingSheet : public TThumbnailPanel {
public:
  using TThumbnailPanel::TThumbnailPanel;
  // The paths of each drag, in the order RunDrag was called.
  QList<QStringList> Drags;

protected:
  // Returning DROPEFFECT_NONE reports a drag that moved nothing, so no file leaves the folder.
  quint32 RunDrag(const QStringList& Paths) override {
    Drags << Paths;
    return DROPEFFECT_NONE;
  }
};

struct TSheetFixture : ::testing::Test {
  TShellWorld World;
  QString Pics = World.Root() + QStringLiteral("/pics");
  QString Other = World.Root() + QStringLiteral("/other");
  // Not owned: the questions object is handed to InstallFileOperationQuestions, and TearDown
  // installs nullptr in its place.
  TScriptedFileQuestions* Questions = nullptr;
  TRecordingSheet Sheet;
  int Completions = 0;

  void SetUp() override {
    auto q = std::make_unique<TScriptedFileQuestions>();
    // The raw pointer is taken before std::move empties q.
    Questions = q.get();
    InstallFileOperationQuestions(std::move(q));
    // Logging writes FILEOP.LOG in the program folder, which LogWords reads.
    SetLoggingFileOperation(true);
    // Each seed gives a different gradient.
    for (int i = 1; i <= 6; ++i) ThumbWorld::WritePicture(Pics + QStringLiteral("/p%1.png").arg(i), 30, 20, i);
    for (int i = 1; i <= 2; ++i) ThumbWorld::WritePicture(Other + QStringLiteral("/o%1.png").arg(i), 30, 20, i);
    // A short interval keeps the watcher tests from waiting long.
    Sheet.WatcherIntervalMs = 100;
    // A fixed scrollbar width keeps the cell layout in the 500 x 300 sheet from depending on the
    // style.
    Sheet.ScrollBar()->setFixedWidth(16);
    Sheet.resize(500, 300);
    Sheet.show();
    Sheet.SetCacheFolder(World.Temp());
    // The sheet's own handler is kept and called first, so the panel still sees each completion
    // before it is counted.
    const auto complete = Sheet.Keeper()->OnComplete;
    Sheet.Keeper()->OnComplete = [this, complete](TThumbnailKeeper* k) {
      complete(k);
      ++Completions;
    };
    // Taken before SetDirectory, so only the listing it starts ends the wait.
    const int before = Completions;
    Sheet.SetDirectory(Pics + QStringLiteral("/*.*"));
    ASSERT_TRUE(Eventually([&] { return Completions > before; }));
  }
  void TearDown() override {
    InstallFileOperationQuestions(nullptr);
    SetLoggingFileOperation(false);
  }
  // File names in the sheet's own order.
  QStringList Names() {
    QStringList out;
    for (const QString& p : Sheet.AllPaths()) out << QFileInfo(p).fileName();
    return out;
  }
  // File names on disk, sorted by name.
  QStringList Files(const QString& folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }
  bool WaitForNames(const QStringList& names) {
    return Eventually([&] { return Names() == names; });
  }
  QStringList LogWords() {
    QFile f(World.ProgramFolder() + QStringLiteral("/FILEOP.LOG"));
    QStringList words;
    if (!f.open(QIODevice::ReadOnly)) return words;
    // The first 22 characters of each CRLF-separated line are skipped, and the first word after
    // them is kept, such as DELETE.
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
      words << line.mid(22).trimmed().section(u' ', 0, 0);
    return words;
  }
  QPoint CentreOf(int index) {
    // Cells are read under the keeper's list lock.
    QMutexLocker lock(&Sheet.Keeper()->ListLock());
    return Sheet.Keeper()->ListUnderLock().at(index)->Cell.center();
  }
  void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    // sendEvent delivers the event at once, so the sheet's state can be checked right after.
    QMouseEvent e(type, at, Sheet.mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(&Sheet, &e);
  }
};

}  // namespace

TEST(ThumbnailSheet, TheDragThresholdComparesTheSumsOfTheCoordinates) {
  struct Case {
    QPoint Move;
    bool Drags;
  } cases[] = {
      {{6, 5}, true},    // 11 > 10
      {{6, -5}, false},  // the sums cancel
      {{10, 0}, false},  {{0, -11}, true}, {{-6, -5}, true}, {{30, -30}, false},
  };
  // The threshold is crossed when the absolute value of dx+dy is beyond 10. For example, (0,-11)
  // sums to -11 and drags, while (10,0) sums to exactly 10 and does not.
  const QPoint start(40, 50);
  for (const Case& c : cases)
    EXPECT_EQ(TThumbnailPanel::BeyondDragThreshold(start, start + c.Move, 10), c.Drags) << c.Move.x() << "," << c.Move.y();
}

TEST_F(TSheetFixture, TheMenuFollowsTheSelectionAndTheClipboardAndTakesTheObjectsItems) {
  // An empty clipboard keeps items 104 to 107 from following an earlier test.
  QGuiApplication::clipboard()->clear();
  Sheet.PrepareMenu();
  const auto enabled = [&](int tag) { return Sheet.MenuItem(tag)->isEnabled(); };
  for (int tag : {101, 102, 103}) EXPECT_TRUE(enabled(tag)) << tag;
  for (int tag : {104, 105, 106, 107}) EXPECT_FALSE(enabled(tag)) << tag;
  Sheet.SelectByPath(Pics + QStringLiteral("/p2.png"), true, false);
  Sheet.CopyToClipboard(DROPEFFECT_COPY);
  Sheet.PrepareMenu();
  for (int tag : {104, 105, 106, 107}) EXPECT_TRUE(enabled(tag)) << tag;
  EXPECT_EQ(ReadFileDropList(QGuiApplication::clipboard()->mimeData()), QStringList{Pics + QStringLiteral("/p2.png")});
  EXPECT_EQ(PreferredDropEffect(QGuiApplication::clipboard()->mimeData()), DROPEFFECT_COPY);

  QMenu objectMenu;
  int clicked = 0;
  QObject::connect(objectMenu.addAction(QStringLiteral("&Delete")), &QAction::triggered, [&] { ++clicked; });
  const int before = Sheet.PopupMenu()->actions().size();
  Sheet.AppendMenu(&objectMenu);
  const QList<QAction*> items = Sheet.PopupMenu()->actions();
  // Appending the object's menu adds one separator and its single item.
  ASSERT_EQ(items.size(), before + 2);
  EXPECT_TRUE(items.at(before)->isSeparator());
  items.last()->trigger();
  EXPECT_EQ(clicked, 1);
  // A menu with no items adds nothing, not even a separator.
  QMenu empty;
  Sheet.AppendMenu(&empty);
  EXPECT_EQ(Sheet.PopupMenu()->actions().size(), before + 2);
}

// A program among the pictures is never run by the menu's "E&xecRelation"
// alone: it asks, as the list does.
TEST_F(TSheetFixture, ExecRelationAsksBeforeItRunsAProgram) {
  // The script creates this file only when it actually runs.
  const QString marker = World.Root() + QStringLiteral("/ran");
  const QString script = Pics + QStringLiteral("/run.sh");
  QFile f(script);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(("#!/bin/sh\ntouch '" + marker + "'\n").toUtf8());
  f.close();
  // The owner-execute bit makes the script a program.
  QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  Sheet.SetDirectory(Pics + QStringLiteral("/*.*"));
  ASSERT_TRUE(Eventually([&] { return Names().contains(QStringLiteral("run.sh")); }));
  TScopedScriptedPrompts prompts;
  // Index 2 is the third choice, Cancel, of "Run,Open,Cancel".
  prompts->ChoiceAnswers = {2};  // Cancel
  Sheet.SelectByPath(script, true, false);
  Sheet.ExecRelation();
  ASSERT_EQ(prompts->Calls.size(), 1u);
  EXPECT_TRUE(prompts->Calls[0].Text.endsWith(QStringLiteral("|Run,Open,Cancel"))) << prompts->Calls[0].Text.toStdString();
  prompts->ChoiceAnswers = {0};  // Run
  Sheet.ExecRelation();
  // The marker is waited for rather than checked at once.
  EXPECT_TRUE(Eventually([&] { return QFileInfo::exists(marker); }));
}

TEST_F(TSheetFixture, DeletingTwoThumbnailsTrashesThemLogsTwoLinesAndListsTheFolderAgain) {
  Sheet.SetSelFileList({Pics + QStringLiteral("/p2.png"), Pics + QStringLiteral("/p5.png")});
  Sheet.DeleteFiles();
  // Each deleted file lands in the trash's files folder and logs one DELETE line.
  EXPECT_EQ(Files(Pics), QStringList({"p1.png", "p3.png", "p4.png", "p6.png"}));
  EXPECT_EQ(Files(World.Trash() + QStringLiteral("/files")), QStringList({"p2.png", "p5.png"}));
  EXPECT_EQ(LogWords(), QStringList({"DELETE", "DELETE"}));
  EXPECT_TRUE(WaitForNames({"p1.png", "p3.png", "p4.png", "p6.png"}));
}

TEST_F(TSheetFixture, DropsCopyOrMoveAsTheQuestionAnswersAndNeverFromTheSheetsOwnFolder) {
  const QStringList dropped{Other + QStringLiteral("/o1.png")};
  EXPECT_TRUE(Sheet.AcceptsDrag(dropped));
  // Files from the sheet's own folder, or no files, are refused.
  EXPECT_FALSE(Sheet.AcceptsDrag({Pics + QStringLiteral("/p1.png")}));
  EXPECT_FALSE(Sheet.AcceptsDrag({}));

  struct Case {
    int Answer;
    quint32 Effect;
    quint32 Done;
  } cases[] = {
      {3, DROPEFFECT_MOVE, DROPEFFECT_NONE},  // Cancel: the files stay where they are
      {0, DROPEFFECT_COPY, DROPEFFECT_COPY},  // no question: the drag's own effect
      {1, DROPEFFECT_MOVE, DROPEFFECT_COPY},
      {2, DROPEFFECT_COPY, DROPEFFECT_MOVE},
  };
  for (const Case& c : cases) {
    // The question always starts at answer 0. Leaving it at 0 keeps the drag's own effect; 1
    // copies, 2 moves and 3 cancels. So the case {2, COPY} ends as MOVE.
    Sheet.ConfirmDrop = [&](int& answer) {
      EXPECT_EQ(answer, 0);
      if (c.Answer) answer = c.Answer;
    };
    // Each case starts over: any earlier copy in pics is removed, and o1 is written again in
    // other, where the move case took it away.
    QFile::remove(Pics + QStringLiteral("/o1.png"));
    ThumbWorld::WritePicture(Other + QStringLiteral("/o1.png"), 30, 20, 1);
    EXPECT_EQ(Sheet.DropFiles(dropped, c.Effect), c.Done) << c.Answer;
    EXPECT_EQ(QFileInfo::exists(Pics + QStringLiteral("/o1.png")), c.Done != DROPEFFECT_NONE) << c.Answer;
    EXPECT_EQ(QFileInfo::exists(Other + QStringLiteral("/o1.png")), c.Done != DROPEFFECT_MOVE) << c.Answer;
  }
  // The cancelled drop logs nothing, so three cases give three words.
  EXPECT_EQ(LogWords(), QStringList({"COPY", "COPY", "MOVE"}));
  EXPECT_TRUE(WaitForNames({"o1.png", "p1.png", "p2.png", "p3.png", "p4.png", "p5.png", "p6.png"}));

  // A drop while the sheet drags its own files does nothing.
  Sheet.ConfirmDrop = nullptr;
  // DragState 2 marks a drag the sheet runs itself. The drop is refused and the state is reset to
  // 0.
  Sheet.DragState = 2;
  EXPECT_EQ(Sheet.DropFiles({Other + QStringLiteral("/o2.png")}, DROPEFFECT_COPY), DROPEFFECT_NONE);
  EXPECT_FALSE(QFileInfo::exists(Pics + QStringLiteral("/o2.png")));
  EXPECT_EQ(Sheet.DragState, 0);
}

TEST_F(TSheetFixture, PastingCopiesOrMovesWhatWasCopiedOrCutElsewhere) {
  // The clipboard's MOVE effect makes the paste a move.
  QGuiApplication::clipboard()->setMimeData(new TClipboardFiles({Other + QStringLiteral("/o1.png")}, DROPEFFECT_MOVE));
  Sheet.PasteFromClipboard();
  EXPECT_TRUE(QFileInfo::exists(Pics + QStringLiteral("/o1.png")));
  EXPECT_FALSE(QFileInfo::exists(Other + QStringLiteral("/o1.png")));
  // Nothing says whether the files were cut: they are copied.
  auto* plain = new QMimeData;
  plain->setUrls({QUrl::fromLocalFile(Other + QStringLiteral("/o2.png"))});
  QGuiApplication::clipboard()->setMimeData(plain);
  Sheet.PasteFromClipboard();
  EXPECT_TRUE(QFileInfo::exists(Pics + QStringLiteral("/o2.png")));
  EXPECT_TRUE(QFileInfo::exists(Other + QStringLiteral("/o2.png")));
  EXPECT_EQ(LogWords(), QStringList({"MOVE", "COPY"}));
}

TEST_F(TSheetFixture, DraggingOutStartsBeyondTheThresholdWithTheSelectedFiles) {
  // Index 2 is p3, the third name in sheet order.
  const QPoint at = CentreOf(2);
  // A press selects p3 and arms the drag; moves within the threshold do not drag.
  Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  // The press arms the drag as state 1.
  EXPECT_EQ(Sheet.DragState, 1);
  // (6,-5) sums to 1, within the threshold.
  Mouse(QEvent::MouseMove, at + QPoint(6, -5), Qt::NoButton, Qt::LeftButton);
  EXPECT_TRUE(Sheet.Drags.isEmpty());
  // (6,5) sums to 11, beyond it, so the drag runs with the selection.
  Mouse(QEvent::MouseMove, at + QPoint(6, 5), Qt::NoButton, Qt::LeftButton);
  ASSERT_EQ(Sheet.Drags.size(), 1);
  EXPECT_EQ(Sheet.Drags.first(), QStringList{Pics + QStringLiteral("/p3.png")});
  EXPECT_EQ(Sheet.DragState, 0);
  // Once the drag ended, further moves with the button still down start none.
  Mouse(QEvent::MouseMove, at + QPoint(30, 30), Qt::NoButton, Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, at + QPoint(30, 30), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(Sheet.Drags.size(), 1);
  // Without a selection nothing is dragged.
  Sheet.SetCurrent(nullptr);
  Mouse(QEvent::MouseButtonPress, QPoint(480, 290), Qt::LeftButton, Qt::LeftButton);
  Mouse(QEvent::MouseMove, QPoint(400, 200), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(Sheet.Drags.size(), 1);
}

TEST_F(TSheetFixture, TheWatcherListsTheFolderAgainWhenItChanges) {
  // The watcher must be ready before the folder changes.
  ASSERT_TRUE(Eventually([&] { return Sheet.Watcher() && Sheet.Watcher()->Ready(); }));
  ThumbWorld::WritePicture(Pics + QStringLiteral("/p7.png"), 30, 20, 7);
  EXPECT_TRUE(WaitForNames({"p1.png", "p2.png", "p3.png", "p4.png", "p5.png", "p6.png", "p7.png"}));
  // A file list keeps watching the list's folder; an empty spec watches nothing.
  const QStringList two{Pics + QStringLiteral("/p1.png"), Pics + QStringLiteral("/p7.png")};
  // A file list keeps a watcher on the folder of its files.
  Sheet.SetFileList(&two);
  ASSERT_TRUE(Sheet.Watcher());
  EXPECT_EQ(QDir::cleanPath(Sheet.Watcher()->Folder()), Pics);
  Sheet.SetDirectory(QString());
  EXPECT_FALSE(Sheet.Watcher());
}

TEST_F(TSheetFixture, TheImageViewerSeesTheFilesAndTheirMarks) {
  QStringList asked;
  Sheet.OpenPicture = [&](QObject* sender, const QString& file, const QStringList& files, const QString& kind) {
    EXPECT_EQ(sender, &Sheet);
    asked << file << kind << QString::number(files.size());
  };
  int marksChanged = 0;
  QObject::connect(Sheet.MarksNotifier(), &TPictureSourceNotifier::MarksChanged, [&] { ++marksChanged; });
  // Without a current thumbnail, ShowPicture does not call OpenPicture.
  Sheet.ShowPicture();  // no current thumbnail
  EXPECT_TRUE(asked.isEmpty());
  const QString p4 = Pics + QStringLiteral("/p4.png");
  Sheet.SetMarked(p4, true);
  EXPECT_TRUE(Sheet.IsMarked(p4));
  EXPECT_FALSE(Sheet.IsMarked(Pics + QStringLiteral("/p1.png")));
  // Marking raises MarksChanged once.
  EXPECT_EQ(marksChanged, 1);
  Sheet.ShowPicture();
  // The viewer gets p4, the kind IMAGE and the count of all six listed paths.
  EXPECT_EQ(asked, QStringList({p4, "IMAGE", "6"}));
  EXPECT_EQ(Sheet.PictureFileList(), Sheet.AllPaths());
  Sheet.SetMarked(p4, false);
  EXPECT_FALSE(Sheet.IsMarked(p4));
  EXPECT_EQ(marksChanged, 2);
}
