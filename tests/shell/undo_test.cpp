#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <thread>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QStandardPaths>

#include "byte_files.h"
#include "file_name.h"
#include "file_operation_dialog.h"
#include "file_undo.h"
#include "info_text.h"
#include "shell_items.h"
#include "shell_namespace.h"
#include "shell_verbs.h"
#include "shell_world.h"
#include "trash.h"
#include "undo_journal.h"

extern char** environ;

namespace {

QByteArray Content(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QString Put(const QString& path, const QByteArray& content) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size()) ADD_FAILURE() << "cannot write " << path.toStdString();
  return path;
}

// Runs another program (posix_spawn: QProcess would start a thread in the
// forked child, which ThreadSanitizer refuses); its exit code, its output in
// *out.
int Spawn(const QString& program, const QStringList& args, QByteArray* out = nullptr) {
  const QString path = QStandardPaths::findExecutable(program);
  QTemporaryFile output;
  if (path.isEmpty() || !output.open()) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output.handle(), 1);
  QList<QByteArray> bytes{FileName::Encode(path)};
  for (const QString& a : args) bytes.append(FileName::Encode(a));
  std::vector<char*> argv;
  for (QByteArray& b : bytes) argv.push_back(b.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int status = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) ::waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  if (out) {
    output.seek(0);
    *out = output.readAll();
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What another trash client lists: the original paths.
QStringList TrashList() {
  QByteArray out;
  Spawn(QStringLiteral("trash-list"), {}, &out);
  QStringList paths;
  for (const QString& line : QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts))
    paths.append(line.mid(20));  // "2026-01-02 03:04:05 /path"
  return paths;
}

// A world with scripted questions and an open history of its own.
class TUndoWorld : public TShellWorld {
public:
  TUndoWorld() {
    auto q = std::make_unique<TScriptedFileQuestions>();
    Questions = q.get();
    InstallFileOperationQuestions(std::move(q));
    StartUndoHistory(JournalFile(), &Message);
    TUndoJournal::Instance().Clear();
  }
  ~TUndoWorld() {
    TUndoJournal::Instance().Close();
    TUndoJournal::Instance().Clear();
    SetFileOperationRecorder(nullptr);
    InstallFileOperationQuestions(nullptr);
  }
  QString JournalFile() const { return ProgramFolder() + QStringLiteral("/FILEOP.UNDO"); }
  QString D(const QString& relative) const { return Home() + u'/' + relative; }
  QStringList InTrash() const { return QDir(Trash() + QStringLiteral("/files")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }
  TScriptedFileQuestions* Questions;
  QString Message;
};

}  // namespace

// Each operation is undone and redone; what is on disk is checked after
// the operation, the undo and the redo.
TEST(Undo, EachOperationIsUndoneAndRedone) {
  struct TCase {
    const char* Name;
    std::function<void(TUndoWorld&)> Do;
    std::function<void(TUndoWorld&)> Done;    // after the operation, and again after the redo
    std::function<void(TUndoWorld&)> Undone;  // after the undo
    const char* Title;
  };
  const TCase cases[] = {
      {"copy", [](TUndoWorld& w) { ASSERT_EQ(RunFileOperation(FO_COPY, {w.D("a/one.txt"), w.D("a/sub")}, w.D("b")), 0); },
       [](TUndoWorld& w) {
         EXPECT_EQ(Content(w.D("b/one.txt")), "one");
         EXPECT_EQ(Content(w.D("b/sub/two.txt")), "two");
       },
       [](TUndoWorld& w) {
         // The copies went to the Trash, the originals stay.
         EXPECT_FALSE(BytePathExists(w.D("b/one.txt")));
         EXPECT_FALSE(BytePathExists(w.D("b/sub")));
         EXPECT_EQ(w.InTrash(), QStringList({"one.txt", "sub"}));
         EXPECT_EQ(Content(w.D("a/one.txt")), "one");
         EXPECT_EQ(Content(w.D("a/sub/two.txt")), "two");
       },
       "Copy of 2 items"},
      {"move", [](TUndoWorld& w) { ASSERT_EQ(RunFileOperation(FO_MOVE, {w.D("a/one.txt"), w.D("a/sub")}, w.D("b")), 0); },
       [](TUndoWorld& w) {
         EXPECT_FALSE(BytePathExists(w.D("a/one.txt")));
         EXPECT_EQ(Content(w.D("b/sub/two.txt")), "two");
       },
       [](TUndoWorld& w) {
         EXPECT_EQ(Content(w.D("a/one.txt")), "one");
         EXPECT_EQ(Content(w.D("a/sub/two.txt")), "two");
         EXPECT_FALSE(BytePathExists(w.D("b/one.txt")));
         EXPECT_TRUE(w.InTrash().isEmpty());
       },
       "Move of 2 items"},
      {"rename", [](TUndoWorld& w) { ASSERT_EQ(RunFileOperation(FO_RENAME, {w.D("a/one.txt")}, "uno.txt"), 0); },
       [](TUndoWorld& w) { EXPECT_EQ(Content(w.D("a/uno.txt")), "one"); },
       [](TUndoWorld& w) {
         EXPECT_EQ(Content(w.D("a/one.txt")), "one");
         EXPECT_FALSE(BytePathExists(w.D("a/uno.txt")));
       },
       "Rename of \"one.txt\" to \"uno.txt\""},
      {"rename in place with its comment",
       [](TUndoWorld& w) {
         TInfoText comments;
         ASSERT_TRUE(comments.Write(w.D("a/one.txt"), "the first"));
         ASSERT_EQ(::rename(qPrintable(w.D("a/one.txt")), qPrintable(w.D("a/uno.txt"))), 0);
         ASSERT_TRUE(comments.Move(w.D("a/one.txt"), w.D("a/uno.txt")));
         RecordRename(w.D("a/one.txt"), w.D("a/uno.txt"), true);
       },
       [](TUndoWorld& w) { EXPECT_EQ(TInfoText().Read(w.D("a/uno.txt")), "the first"); },
       [](TUndoWorld& w) {
         EXPECT_EQ(Content(w.D("a/one.txt")), "one");
         EXPECT_EQ(TInfoText().Read(w.D("a/one.txt")), "the first");
         EXPECT_EQ(TInfoText().Read(w.D("a/uno.txt")), "");
       },
       "Rename of \"one.txt\" to \"uno.txt\""},
      {"new folder",
       [](TUndoWorld& w) {
         ASSERT_TRUE(QDir().mkdir(w.D("a/New")));
         RecordNewFolder(w.D("a/New"));
       },
       [](TUndoWorld& w) { EXPECT_TRUE(QFileInfo(w.D("a/New")).isDir()); },
       [](TUndoWorld& w) {
         EXPECT_FALSE(BytePathExists(w.D("a/New")));
         EXPECT_EQ(w.InTrash(), QStringList({"New"}));  // never deleted for good
       },
       "New Folder \"New\""},
      {"move to the trash",
       [](TUndoWorld& w) { ASSERT_EQ(RunFileOperation(FO_DELETE, {w.D("a/one.txt")}, QString(), FOF_ALLOWUNDO), 0); },
       [](TUndoWorld& w) {
         EXPECT_FALSE(BytePathExists(w.D("a/one.txt")));
         EXPECT_TRUE(TrashList().contains(w.D("a/one.txt")));
       },
       [](TUndoWorld& w) {
         EXPECT_EQ(Content(w.D("a/one.txt")), "one");
         EXPECT_TRUE(w.InTrash().isEmpty());
         EXPECT_TRUE(QDir(w.Trash() + "/info").isEmpty());
         EXPECT_FALSE(TrashList().contains(w.D("a/one.txt")));
       },
       "Move to Trash of \"one.txt\""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TUndoWorld w;
    Put(w.D("a/one.txt"), "one");
    Put(w.D("a/sub/two.txt"), "two");
    QDir().mkpath(w.D("b"));
    c.Do(w);
    c.Done(w);
    ASSERT_TRUE(TUndoJournal::Instance().CanUndo());
    EXPECT_EQ(UndoCaption(), QStringLiteral("Undo ") + c.Title);
    QString report;
    EXPECT_TRUE(UndoTop(&report)) << report.toStdString();
    c.Undone(w);
    EXPECT_FALSE(TUndoJournal::Instance().CanUndo());
    ASSERT_TRUE(TUndoJournal::Instance().CanRedo());
    EXPECT_EQ(RedoCaption(), QStringLiteral("Redo ") + c.Title);
    // A redone copy copies again; the first copies stay in the Trash.
    EXPECT_TRUE(RedoTop(&report)) << report.toStdString();
    c.Done(w);
    EXPECT_TRUE(TUndoJournal::Instance().CanUndo());
    EXPECT_FALSE(TUndoJournal::Instance().CanRedo());
    // Nothing but the operations themselves was asked.
    EXPECT_TRUE(w.Questions->Calls().filter("changed").isEmpty()) << w.Questions->Calls().join('\n').toStdString();
  }
}

// Undo is careful: what changed is asked about and left when the user says
// so; an error midway stops and keeps the rest; skipped items are not
// touched; a permanent deletion says it cannot be undone; a missing folder
// is made again.
TEST(Undo, OnlyWhatIsStillAsTheOperationLeftItIsUndone) {
  {
    SCOPED_TRACE("a copy changed since is asked about, and kept when skipped");
    TUndoWorld w;
    Put(w.D("a/one.txt"), "one");
    Put(w.D("a/two.txt"), "two");
    ASSERT_EQ(RunFileOperation(FO_COPY, {w.D("a/one.txt"), w.D("a/two.txt")}, w.D("b")), 0);
    Put(w.D("b/two.txt"), "edited since");
    QString report;
    EXPECT_FALSE(UndoTop(&report));
    EXPECT_FALSE(BytePathExists(w.D("b/one.txt")));
    EXPECT_EQ(Content(w.D("b/two.txt")), "edited since");
    const QStringList asked = w.Questions->Calls().filter("changed");
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].startsWith("changed " + w.D("b/two.txt") + ": ")) << asked[0].toStdString();
    EXPECT_TRUE(report.contains(w.D("b/two.txt"))) << report.toStdString();
    // The rest stays in the history; told to go ahead, the next undo takes it.
    EXPECT_EQ(TUndoJournal::Instance().NextUndo().Items.size(), 1);
    w.Questions->Changed = TChangedAnswer::Proceed;
    EXPECT_TRUE(UndoTop(&report));
    EXPECT_EQ(w.InTrash(), QStringList({"one.txt", "two.txt"}));
    EXPECT_EQ(Content(w.Trash() + "/files/two.txt"), "edited since");
  }
  {
    SCOPED_TRACE("an error midway stops; what was not undone stays");
    TUndoWorld w;
    Put(w.D("a/one.txt"), "one");
    Put(w.D("c/three.txt"), "three");
    ASSERT_EQ(RunFileOperation(FO_MOVE, {w.D("a/one.txt"), w.D("c/three.txt")}, w.D("b")), 0);
    // The first one's folder is a file now: it cannot go back.
    ASSERT_TRUE(QDir(w.D("a")).removeRecursively());
    Put(w.D("a"), "in the way");
    w.Questions->Error = TErrorAnswer::Cancel;
    QString report;
    EXPECT_FALSE(UndoTop(&report));
    EXPECT_EQ(Content(w.D("b/one.txt")), "one");
    EXPECT_EQ(Content(w.D("b/three.txt")), "three");  // stopped before it
    EXPECT_TRUE(report.contains("0 of 2")) << report.toStdString();
    EXPECT_EQ(TUndoJournal::Instance().NextUndo().Items.size(), 2);
    // With the way free again, the rest is undone.
    ASSERT_TRUE(QFile::remove(w.D("a")));
    EXPECT_TRUE(UndoTop(&report)) << report.toStdString();
    EXPECT_EQ(Content(w.D("a/one.txt")), "one");  // its folder made again
    EXPECT_EQ(Content(w.D("c/three.txt")), "three");
  }
  {
    SCOPED_TRACE("what is gone since leaves the history instead of blocking it");
    TUndoWorld w;
    Put(w.D("a/one.txt"), "one");
    Put(w.D("a/two.txt"), "two");
    ASSERT_EQ(RunFileOperation(FO_RENAME, {w.D("a/one.txt")}, "uno.txt"), 0);
    ASSERT_EQ(RunFileOperation(FO_DELETE, {w.D("a/two.txt")}, QString(), FOF_ALLOWUNDO), 0);
    // Another program empties the Trash.
    ASSERT_TRUE(QDir(w.Trash()).removeRecursively());
    QString report;
    EXPECT_FALSE(UndoTop(&report));
    EXPECT_TRUE(report.contains("Gone since")) << report.toStdString();
    EXPECT_EQ(UndoCaption(), QStringLiteral("Undo Rename of \"one.txt\" to \"uno.txt\""));
    EXPECT_TRUE(UndoTop(&report));
    EXPECT_EQ(Content(w.D("a/one.txt")), "one");
  }
  {
    SCOPED_TRACE("skipped items are not touched");
    TUndoWorld w;
    Put(w.D("a/one.txt"), "one");
    Put(w.D("a/two.txt"), "two");
    Put(w.D("b/two.txt"), "was there before");
    w.Questions->Conflict = TConflictAnswer::Skip;
    RunFileOperation(FO_COPY, {w.D("a/one.txt"), w.D("a/two.txt")}, w.D("b"));
    ASSERT_EQ(TUndoJournal::Instance().NextUndo().Items.size(), 1);
    QString report;
    EXPECT_TRUE(UndoTop(&report));
    EXPECT_FALSE(BytePathExists(w.D("b/one.txt")));
    EXPECT_EQ(Content(w.D("b/two.txt")), "was there before");
  }
  {
    SCOPED_TRACE("a copy that replaced cannot be undone, and an undo does not take back an older operation instead");
    TUndoWorld w;
    Put(w.D("a/one.txt"), "one");
    Put(w.D("a/two.txt"), "two");
    Put(w.D("b/one.txt"), "was there before");
    ASSERT_EQ(RunFileOperation(FO_RENAME, {w.D("a/two.txt")}, "deux.txt"), 0);
    w.Questions->Conflict = TConflictAnswer::Replace;
    ASSERT_EQ(RunFileOperation(FO_COPY, {w.D("a/one.txt")}, w.D("b")), 0);
    EXPECT_EQ(UndoCaption(), QStringLiteral("Cannot Undo Replacing Copy of \"one.txt\""));
    QString report;
    EXPECT_FALSE(UndoTop(&report));
    EXPECT_TRUE(report.contains("cannot be undone")) << report.toStdString();
    EXPECT_EQ(Content(w.D("b/one.txt")), "one");
    EXPECT_TRUE(BytePathExists(w.D("a/deux.txt")));
    EXPECT_EQ(UndoCaption(), QStringLiteral("Undo Rename of \"two.txt\" to \"deux.txt\""));
  }
  {
    SCOPED_TRACE("a permanent deletion cannot be undone");
    TUndoWorld w;
    Put(w.D("a/one.txt"), "one");
    Put(w.D("a/two.txt"), "two");
    ASSERT_EQ(RunFileOperation(FO_RENAME, {w.D("a/two.txt")}, "deux.txt"), 0);
    ASSERT_EQ(RunFileOperation(FO_DELETE, {w.D("a/one.txt")}, QString(), 0), 0);
    EXPECT_EQ(UndoCaption(), QStringLiteral("Cannot Undo Delete Permanently of \"one.txt\""));
    EXPECT_FALSE(TUndoJournal::Instance().NextUndo().CanUndo());
    QString report;
    EXPECT_FALSE(UndoTop(&report));
    EXPECT_TRUE(report.contains("cannot be undone")) << report.toStdString();
    // It leaves the history; the operation before it is next.
    EXPECT_EQ(UndoCaption(), QStringLiteral("Undo Rename of \"two.txt\" to \"deux.txt\""));
    EXPECT_TRUE(UndoTop(&report));
    EXPECT_EQ(Content(w.D("a/two.txt")), "two");
  }
  {
    SCOPED_TRACE("a new folder that is no longer empty is asked about");
    TUndoWorld w;
    ASSERT_TRUE(QDir().mkpath(w.D("a/New")));
    RecordNewFolder(w.D("a/New"));
    Put(w.D("a/New/note.txt"), "keep me");
    QString report;
    EXPECT_FALSE(UndoTop(&report));
    EXPECT_EQ(Content(w.D("a/New/note.txt")), "keep me");
    EXPECT_EQ(w.Questions->Calls().filter("changed").size(), 1);
  }
  {
    SCOPED_TRACE("a new operation clears what could be redone");
    TUndoWorld w;
    Put(w.D("a/one.txt"), "one");
    ASSERT_EQ(RunFileOperation(FO_RENAME, {w.D("a/one.txt")}, "uno.txt"), 0);
    QString report;
    ASSERT_TRUE(UndoTop(&report));
    ASSERT_TRUE(TUndoJournal::Instance().CanRedo());
    ASSERT_EQ(RunFileOperation(FO_RENAME, {w.D("a/one.txt")}, "eins.txt"), 0);
    EXPECT_FALSE(TUndoJournal::Instance().CanRedo());
  }
}

// The history survives a restart; a damaged or foreign file is set aside.
TEST(UndoJournal, IsKeptInItsFileAndNeverTrustedBlindly) {
  TShellWorld w;
  const QString file = w.ProgramFolder() + "/FILEOP.UNDO";
  TUndoJournal journal;
  journal.Open(file);
  TUndoEntry e;
  e.Kind = TUndoEntry::Move;
  e.When = QDateTime::fromString("2026-05-06T07:08:09.010Z", Qt::ISODateWithMs);
  TUndoItem odd;
  // Names with a tab, a line break, a percent sign and bytes that are not UTF-8.
  odd.Source = "/home/u/a\tb\nc 100%.txt";
  odd.Target = BytePath("/home/u/dest", "bad\xfe");
  odd.State.Exists = true;
  odd.State.Size = 12;
  odd.State.Files = 1;
  odd.State.Modified = 1234567890123456789;
  odd.CommentMoved = true;
  e.Items = {odd};
  for (int i = 0; i < TUndoJournal::kLimit + 5; ++i) journal.Record(e);
  TUndoEntry deleted;
  deleted.Kind = TUndoEntry::Delete;
  deleted.When = e.When;
  deleted.Items = {TUndoItem{"/home/u/gone", QString(), {}, false}};
  journal.Record(deleted);
  journal.UndoneTop(TUndoEntry(), deleted);
  journal.Flush();
  EXPECT_TRUE(journal.LastError().isEmpty()) << journal.LastError().toStdString();

  TUndoJournal again;
  QString message;
  again.Open(file, &message);
  EXPECT_TRUE(message.isEmpty()) << message.toStdString();
  // The last 100 were kept; the deletion on top of them went to the redo side.
  EXPECT_EQ(again.UndoEntries().size(), TUndoJournal::kLimit - 1);
  EXPECT_EQ(again.UndoEntries().last(), e);
  ASSERT_EQ(again.RedoEntries().size(), 1);
  EXPECT_EQ(again.RedoEntries().first(), deleted);

  const QByteArray good = Content(file);
  struct TDamage {
    const char* Name;
    QByteArray Text;
  };
  const TDamage damaged[] = {
      {"foreign", "[Trash Info]\nPath=/x\n"},
      {"empty", ""},
      {"cut short", good.left(good.size() / 2)},
      {"an unknown operation", QByteArray(TUndoJournal::kHeader) + "\nundo\tFORMAT\t2026-05-06T07:08:09.010Z\t1\nitem\t/a\t/b\t-\t0\t0\t0\n"},
      {"a relative path", QByteArray(TUndoJournal::kHeader) + "\nundo\tMOVE\t2026-05-06T07:08:09.010Z\t1\nitem\tetc/passwd\t/b\t-\t0\t0\t0\n"},
      {"a raw control character", QByteArray(TUndoJournal::kHeader) + "\nundo\tMOVE\t2026-05-06T07:08:09.010Z\t1\nitem\t/a\x01\t/b\t-\t0\t0\t0\n"},
      {"a negative size", QByteArray(TUndoJournal::kHeader) + "\nundo\tMOVE\t2026-05-06T07:08:09.010Z\t1\nitem\t/a\t/b\tE\t-5\t0\t0\n"},
      {"too many items", QByteArray(TUndoJournal::kHeader) + "\nundo\tMOVE\t2026-05-06T07:08:09.010Z\t99999999999\n"},
  };
  for (const TDamage& d : damaged) {
    SCOPED_TRACE(d.Name);
    for (const QString& f : QDir(w.ProgramFolder()).entryList({"FILEOP.UNDO.damaged-*"})) QFile::remove(w.ProgramFolder() + "/" + f);
    Put(file, d.Text);
    TUndoJournal j;
    j.Open(file, &message);
    EXPECT_TRUE(j.UndoEntries().isEmpty());
    EXPECT_TRUE(message.contains("set aside")) << message.toStdString();
    const QStringList aside = QDir(w.ProgramFolder()).entryList({"FILEOP.UNDO.damaged-*"});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(Content(w.ProgramFolder() + "/" + aside[0]), d.Text);  // kept as it was
    EXPECT_FALSE(BytePathExists(file));
  }
  // No file at all is an empty history, said nothing about.
  TUndoJournal fresh;
  fresh.Open(w.ProgramFolder() + "/none.undo", &message);
  EXPECT_TRUE(message.isEmpty());
  EXPECT_FALSE(fresh.CanUndo());
}

// Trashed items come back from the Trash where they were, whoever trashed
// them; a taken name asks; deleting them for good takes their info along.
TEST(Trash, RestoringAndDeletingTrashedItems) {
  ASSERT_FALSE(QStandardPaths::findExecutable("trash-put").isEmpty()) << "trash-cli is needed";
  TUndoWorld w;
  // Put there by another program, from a folder that is gone since.
  Put(w.D("gone/deep/note.txt"), "note");
  ASSERT_EQ(Spawn("trash-put", {w.D("gone/deep/note.txt")}), 0);
  ASSERT_TRUE(QDir(w.D("gone")).removeRecursively());
  ASSERT_EQ(w.InTrash(), QStringList({"note.txt"}));
  const QString inTrash = w.Trash() + "/files/note.txt";
  EXPECT_TRUE(Trash::IsTrashedItem(inTrash));
  EXPECT_FALSE(Trash::IsTrashedItem(w.D("project/files/note.txt")));
  ASSERT_EQ(RunFileOperation(FO_RESTORE, {inTrash}, QString(), FOF_ALLOWUNDO), 0);
  EXPECT_EQ(Content(w.D("gone/deep/note.txt")), "note");
  EXPECT_TRUE(QDir(w.Trash() + "/info").isEmpty());
  EXPECT_TRUE(TrashList().filter(w.Root()).isEmpty());  // other trashes may hold others' items
  // The restore is in the history: undoing it trashes the item again.
  EXPECT_EQ(UndoCaption(), QStringLiteral("Undo Restore of \"") + inTrash.mid(inTrash.lastIndexOf('/') + 1) + "\"");

  // A name taken meanwhile: Replace, Skip or Keep both.
  struct TTaken {
    TConflictAnswer Answer;
    QByteArray Original, Copy;  // what the two names hold afterwards
    bool StaysInTrash;
  };
  const TTaken taken[] = {
      {TConflictAnswer::Replace, "trashed", "<missing>", false},
      {TConflictAnswer::Skip, "newer", "<missing>", true},
      {TConflictAnswer::KeepBoth, "newer", "trashed", false},
  };
  for (const TTaken& t : taken) {
    SCOPED_TRACE(int(t.Answer));
    Put(w.D("docs/x.txt"), "trashed");
    ASSERT_EQ(RunFileOperation(FO_DELETE, {w.D("docs/x.txt")}, QString(), FOF_ALLOWUNDO), 0);
    const QString x = w.Trash() + "/files/x.txt";
    Put(w.D("docs/x.txt"), "newer");
    w.Questions->Conflict = t.Answer;
    RunFileOperation(FO_RESTORE, {x}, QString(), FOF_ALLOWUNDO);
    EXPECT_EQ(Content(w.D("docs/x.txt")), t.Original);
    EXPECT_EQ(Content(w.D("docs/x (2).txt")), t.Copy);  // brought back, not copied: no "(copy)"
    EXPECT_EQ(BytePathExists(x), t.StaysInTrash);
    EXPECT_EQ(BytePathExists(w.Trash() + "/info/x.txt.trashinfo"), t.StaysInTrash);
    QFile::remove(w.D("docs/x (2).txt"));
    if (t.StaysInTrash) {
      ASSERT_EQ(RunFileOperation(FO_DELETE, {x}, QString(), 0), 0);
    }
  }
  // Delete on an item of the Trash can only mean for good: it is asked so,
  // and never put into the Trash a second time.
  Put(w.D("docs/y.txt"), "y");
  ASSERT_EQ(Spawn("trash-put", {w.D("docs/y.txt")}), 0);
  TShellIDList items;
  items.SetParentIDList(SpecialFolderLocation(10));  // the Trash
  items.Add(IdList::Make(TIdKind::TrashEntry, w.Trash() + "/files/y.txt"));
  const qsizetype asked = w.Questions->Calls().size();
  EXPECT_TRUE(ShellVerbsFor(items, false).contains(svRestore));
  EXPECT_TRUE(ShellInvokeVerb(svMoveToTrash, items, nullptr));
  EXPECT_EQ(w.Questions->Calls().mid(asked), QStringList({"delete"}));
  // Deleted for good from the Trash: the info goes too, nothing is left for other clients.
  EXPECT_TRUE(w.InTrash().isEmpty());
  EXPECT_TRUE(QDir(w.Trash() + "/info").isEmpty());
  EXPECT_TRUE(TrashList().filter(w.Root()).isEmpty());  // other trashes may hold others' items
}

// Operations run on other threads record from there while the writer
// thread saves: the history and its file stay whole.
TEST(UndoJournal, RecordsFromSeveralThreadsWhileItIsWritten) {
  TShellWorld w;
  const QString file = w.ProgramFolder() + "/FILEOP.UNDO";
  TUndoJournal journal;
  journal.Open(file);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&journal, t] {
      for (int i = 0; i < 40; ++i) {
        TUndoEntry e;
        e.Kind = TUndoEntry::Rename;
        e.When = QDateTime::currentDateTimeUtc();
        e.Items = {TUndoItem{QStringLiteral("/t%1/a%2").arg(t).arg(i), QStringLiteral("/t%1/b%2").arg(t).arg(i), {}, false}};
        journal.Record(e);
        if (i % 10 == 0) {
          journal.NextUndo();
          journal.UndoneTop(journal.NextUndo(), TUndoEntry());
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  journal.Flush();
  EXPECT_TRUE(journal.LastError().isEmpty());
  TUndoJournal again;
  QString message;
  again.Open(file, &message);
  EXPECT_TRUE(message.isEmpty()) << message.toStdString();
  EXPECT_EQ(again.UndoEntries(), journal.UndoEntries());
  EXPECT_EQ(again.UndoEntries().size(), TUndoJournal::kLimit);
}
