/*
 * Tests the trash engine end to end. They cover percent-encoding of original paths and info texts,
 * reading info files written by other clients, and trashing to the home trash and to volume
 * trashes, which another client must be able to list. They also check names that collide or are
 * too long, reports when a trash is full or read-only, and which volume trashes count as the
 * user's. Helpers snapshot a tree, run a delete on its own thread under a deadline, and spawn an
 * outside program. Each test first builds a TShellWorld, so the home trash lies inside that world.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>

#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include "byte_files.h"
#include "file_name.h"
#include "file_operation.h"
#include "shell_world.h"
#include "trash.h"

// environ is handed to posix_spawn, so the child sees the HOME and XDG_DATA_HOME that the world
// set with qputenv.
extern char** environ;

namespace {

// Turns a path into the bytes that system calls take.
QByteArray N(const QString& path) { return FileName::Encode(path); }

// Every entry below root with its owner and mode, and file contents.
QStringList Snapshot(const QString& root) {
  QStringList out;
  QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString p = it.next();
    // lstat records a link as a link rather than following it.
    struct stat st;
    ::lstat(N(p).constData(), &st);
    // Each line holds the path relative to root, the owner uid and the mode in octal, as in
    // "photo.jpg 0 100644". Regular files add "=" and their contents.
    QString line = QStringLiteral("%1 %2 %3").arg(p.mid(root.size() + 1)).arg(st.st_uid).arg(st.st_mode, 0, 8);
    if (S_ISREG(st.st_mode)) line += "=" + QString::fromUtf8(ReadBytePath(p));
    out.append(line);
  }
  // The lines are sorted, so two snapshots of the same tree compare equal whatever order the
  // iterator used.
  out.sort();
  return out;
}

// The outcome of TrashWithDeadline. If the operation never ended, Ended stays false and Result
// stays -1. Calls is what the scripted questions were asked.
struct TRun {
  bool Ended = false;
  int Result = -1;
  QStringList Calls;
};

// Runs a delete to the trash on a thread of its own and waits for its end
// with a deadline, cancelling once it has passed. An operation that still
// does not end is left running (its objects are kept alive for it) and
// reported as not ended.
TRun TrashWithDeadline(const QStringList& paths, TNoTrashAnswer answer) {
  // All that the worker touches lives in one shared block, so a detached worker still has valid
  // objects after this function returns.
  struct TShared {
    TScriptedFileQuestions Questions;
    std::unique_ptr<TFileOperation> Operation;
    std::atomic<bool> Done{false};
    int Result = -1;
  };
  auto shared = std::make_shared<TShared>();
  shared->Questions.NoTrash = answer;
  shared->Operation = std::make_unique<TFileOperation>(FO_DELETE, paths, QString(), FOF_ALLOWUNDO, &shared->Questions);
  // The lambda holds the shared pointer by value, which keeps the block alive for as long as the
  // worker runs.
  std::thread worker([shared] {
    shared->Result = shared->Operation->Run();
    shared->Done = true;
  });
  // Polls every 5 ms. The final load tells whether Done or the deadline ended the loop.
  auto wait = [&](int ms) {
    QDeadlineTimer deadline(ms);
    while (!shared->Done && !deadline.hasExpired()) QThread::msleep(5);
    return shared->Done.load();
  };
  TRun run;
  // The operation gets 20 seconds on its own, then Cancel and 5 seconds more: 25 seconds in all,
  // as the full-trash test's message says.
  if (!wait(20000)) {
    shared->Operation->Cancel();
    if (!wait(5000)) {
      // A hung worker is detached instead of joined, so it cannot hang the test; Ended stays
      // false.
      worker.detach();
      run.Calls = shared->Questions.Calls();
      return run;
    }
  }
  // Done is set, so join returns at once.
  worker.join();
  run.Ended = true;
  run.Result = shared->Result;
  run.Calls = shared->Questions.Calls();
  return run;
}

// Runs a program (with this process's environment) and gives its output.
// Spawned rather than forked: ThreadSanitizer cannot follow a fork of a
// process with threads.
QByteArray RunProgram(const QString& program, const QString& outputFile) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptor 1, the child's standard output, goes to outputFile, which is created or truncated
  // with mode 0600.
  posix_spawn_file_actions_addopen(&actions, 1, N(outputFile).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  QByteArray path = N(program);
  char* argv[] = {path.data(), nullptr};
  pid_t pid = 0;
  // If spawning fails there is no child to wait for, and outputFile is read all the same.
  if (posix_spawn(&pid, path.constData(), &actions, nullptr, argv, environ) == 0) {
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
  posix_spawn_file_actions_destroy(&actions);
  return ReadBytePath(outputFile);
}

QStringList InfoFiles(const QString& trash) {
  // Hidden and System are included, so info files whose names start with a dot or that are not
  // plain files are also counted.
  return QDir(trash + "/info").entryList(QDir::Files | QDir::System | QDir::Hidden);
}

}  // namespace

TEST(Trash, InfoTextsAreReadAsOtherTrashClientsWriteThem) {
  struct Case {
    QByteArray Path, Encoded;
  } cases[] = {
      {"/home/u/plain.txt", "/home/u/plain.txt"},
      {"/a b/100% sure.txt", "/a%20b/100%25%20sure.txt"},
      {"line\nbreak", "line%0Abreak"},
      {"caf\xc3\xa9/bad\xfe", "caf%C3%A9/bad%FE"},
      {"#?&=+;,[]", "%23%3F%26%3D%2B%3B%2C%5B%5D"},
      {"-_.~", "-_.~"},
  };
  // Letters, digits, slash and -_.~ stay as they are. Every other byte becomes uppercase %XX,
  // including space, '%' itself (%25), the newline and bytes that are not UTF-8.
  for (const Case& c : cases) EXPECT_EQ(Trash::EncodePath(c.Path), c.Encoded) << c.Path.constData();
  const QDateTime when(QDate(2004, 8, 31), QTime(22, 32, 8));
  // The text holds the group header, Path and DeletionDate, the last to the second with no time
  // zone.
  EXPECT_EQ(Trash::TrashInfoText("/a b", when), QByteArray("[Trash Info]\nPath=/a%20b\nDeletionDate=2004-08-31T22:32:08\n"));
}

TEST(Trash, ReadingInfoNeverWaitsAndKeepsTheBytes) {
  TShellWorld w;
  const QString files = w.Trash() + "/files", info = w.Trash() + "/info";
  QDir().mkpath(files);
  QDir().mkpath(info);
  // Another client's trash on a volume: relative paths start at the top.
  const QString volume = w.Root() + "/vol/.Trash-1000";
  QDir().mkpath(volume + "/files");
  QDir().mkpath(volume + "/info");
  // Each case is traced below. Lines that end in \r\n still parse, and a DeletionDate that cannot
  // be parsed gives a null QDateTime. %FE yields a byte that is not UTF-8, which the expected path
  // keeps as the single character 0xDCFE. A relative Path in a volume trash is joined to the
  // folder that holds .Trash-1000. Only the Path inside the [Trash Info] group counts.
  struct Case {
    QString Item;
    QByteArray Info;  // null: make the info a FIFO; "->": a link
    QString Original;
    QDateTime Date;
  } cases[] = {
      {files + "/a.txt", "[Trash Info]\nPath=/home/u/a%20b.txt\nDeletionDate=2026-01-02T03:04:05\n",
       "/home/u/a b.txt", QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))},
      {files + "/crlf", "[Trash Info]\r\nPath=/x/line%0Abreak\r\nDeletionDate=nonsense\r\n", "/x/line\nbreak", {}},
      {files + "/bytes", "[Trash Info]\nPath=/x/bad%FE\n", "/x/bad" + QString(QChar(0xDCFE)), {}},
      {volume + "/files/rel", "[Trash Info]\nPath=photos/p%201.jpg\n", w.Root() + "/vol/photos/p 1.jpg", {}},
      {files + "/other-group", "[Desktop Entry]\nPath=/wrong\n[Trash Info]\nPath=/right\n", "/right", {}},
  };
  for (const Case& c : cases) {
    const QString name = c.Item.mid(c.Item.lastIndexOf('/') + 1);
    WriteBytePath(c.Item, "x");
    // The info goes into the info folder beside the item's files folder, so one loop serves both
    // the home trash and the volume's.
    WriteBytePath(c.Item.left(c.Item.lastIndexOf("/files/")) + "/info/" + name + ".trashinfo", c.Info);
    Trash::TTrashInfo read;
    ASSERT_TRUE(Trash::ReadTrashInfo(c.Item, &read)) << name.toStdString();
    EXPECT_EQ(read.OriginalPath, c.Original) << name.toStdString();
    EXPECT_EQ(read.DeletionDate, c.Date) << name.toStdString();
  }
  // Infos that are no regular file are not read: a FIFO would hang a plain open.
  WriteBytePath(files + "/fifo", "x");
  // Opening a FIFO for reading blocks until a writer appears, which is why the reads below run on
  // their own thread.
  ASSERT_EQ(::mkfifo(N(info + "/fifo.trashinfo").constData(), 0600), 0);
  WriteBytePath(files + "/link", "x");
  WriteBytePath(w.Root() + "/elsewhere.trashinfo", "[Trash Info]\nPath=/secret\n");
  // The link leads out of the trash to an info file that the trash does not hold; reading must
  // still fail.
  QFile::link(w.Root() + "/elsewhere.trashinfo", info + "/link.trashinfo");
  // "none" has no info at all.
  WriteBytePath(files + "/none", "x");
  std::atomic<bool> done{false};
  std::thread reader([&] {
    for (const char* n : {"fifo", "link", "none"}) {
      Trash::TTrashInfo read;
      EXPECT_FALSE(Trash::ReadTrashInfo(files + "/" + n, &read)) << n;
    }
    done = true;
  });
  QDeadlineTimer deadline(10000);
  while (!done && !deadline.hasExpired()) QThread::msleep(5);
  // A reader stuck in open is released by a non-blocking open of the FIFO for writing. Closing it
  // gives the reader end of file, so the join below returns.
  if (!done) {
    // Let the reader go before failing, so the test ends.
    ::close(::open(N(info + "/fifo.trashinfo").constData(), O_WRONLY | O_NONBLOCK));
    ADD_FAILURE() << "reading a FIFO .trashinfo hung";
  }
  reader.join();
  // A path outside any trash's files folder gives false; no info is passed to fill.
  EXPECT_FALSE(Trash::ReadTrashInfo(w.Root() + "/not-in-a-trash", nullptr));
}

// Another trash client (trash-cli) lists what the engine put into the trash,
// with the original paths, on the home trash and on a volume's.
TEST(Trash, AnotherTrashClientListsWhatTheEngineTrashed) {
  const QString trashList = QStandardPaths::findExecutable(QStringLiteral("trash-list"));
  ASSERT_FALSE(trashList.isEmpty()) << "trash-list (trash-cli) is needed; scripts/setup installs it";
  TShellWorld w;
  const QString d = w.Home() + "/docs";
  // The names hold a newline, a percent sign, a space before the extension and a non-ASCII UTF-8
  // character. A name with a byte that is not UTF-8 is made apart through BytePath.
  const QStringList names{"plain.txt", "line\nbreak.txt", "100% sure .txt", QString::fromUtf8("caf\xc3\xa9.txt")};
  QStringList paths;
  for (const QString& n : names) paths.append(WriteBytePath(d + "/" + n, n.toUtf8()));
  const QString bad = WriteBytePath(BytePath(d, "bad\xfe"), "bad bytes");
  // The one-megabyte stick mounts only as root. Otherwise its file is left out of the run and of
  // the expectations.
  TSmallFileSystem stick(w.Root() + "/stick", "1m");
  QStringList all = paths;
  all.append(bad);
  if (stick.Ok()) all.append(WriteBytePath(stick.Path() + "/sub dir/on stick.txt", "stick"));
  TScriptedFileQuestions q;
  TFileOperation operation(FO_DELETE, all, QString(), FOF_ALLOWUNDO, &q);
  ASSERT_EQ(operation.Run(), 0) << q.Calls().join('\n').toStdString();
  for (const QString& p : all) EXPECT_FALSE(BytePathExists(p)) << p.toStdString();
  EXPECT_EQ(ReadBytePath(w.Trash() + "/files/" + names[1]), names[1].toUtf8());
  EXPECT_EQ(ReadBytePath(BytePath(w.Trash() + "/files", "bad\xfe")), "bad bytes");
  // The info's second line is the Path; the newline in the name is stored as %0A.
  EXPECT_EQ(ReadBytePath(w.Trash() + "/info/" + names[1] + ".trashinfo").split('\n').value(1),
            "Path=" + N(d) + "/line%0Abreak.txt");
  EXPECT_TRUE(ReadBytePath(BytePath(w.Trash() + "/info", "bad\xfe.trashinfo")).contains("/bad%FE\n"));
  struct stat trash;
  ASSERT_EQ(::stat(N(w.Trash()).constData(), &trash), 0);
  // The home trash is made with mode 0700, so no other user can list it.
  EXPECT_EQ(trash.st_mode & 0777, 0700u);

  // The lister reads the world's home trash, because it inherits the HOME and XDG_DATA_HOME that
  // the world set.
  const QString out = QString::fromUtf8(RunProgram(trashList, w.Root() + "/trash-list.txt"));
  QStringList expected = paths;
  if (stick.Ok()) {
    expected.append(stick.Path() + "/sub dir/on stick.txt");
    // On the stick the trash is .Trash-0 at the top of the volume, and its Path is relative to
    // that top.
    EXPECT_EQ(ReadBytePath(stick.Path() + "/.Trash-0/info/on stick.txt.trashinfo").split('\n').value(1),
              "Path=sub%20dir/on%20stick.txt");
  }
  for (const QString& p : expected) {
    // Each path must stand on a line of its own after a date and time. escape keeps characters
    // such as '%' or the newline literal in the pattern.
    const QRegularExpression line("(^|\n)\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d " + QRegularExpression::escape(p) + "\n");
    EXPECT_TRUE(out.contains(line)) << p.toStdString() << " not in:\n" << out.toStdString();
  }
  // Our own reading agrees.
  Trash::TTrashInfo info;
  ASSERT_TRUE(Trash::ReadTrashInfo(BytePath(w.Trash() + "/files", "bad\xfe"), &info));
  EXPECT_EQ(info.OriginalPath, bad);
  // The deletion time is the current local time, give or take two minutes.
  EXPECT_LE(qAbs(info.DeletionDate.secsTo(QDateTime::currentDateTime())), 120);
}

TEST(Trash, TheSameNameTwiceAndLongNamesFindAPlace) {
  TShellWorld w;
  const QString d = w.Home() + "/same";
  // A file in files/ without its info still holds its name.
  WriteBytePath(w.Trash() + "/files/a.2.txt", "orphan");
  // 250 x's plus ".txt" make 254 bytes. Adding ".trashinfo" would give 264, above the 255-byte
  // name limit, so the engine must shorten the name.
  const QString longName = QString(250, u'x') + ".txt";
  QStringList trashed;
  // Three deletes of the same name follow. The first keeps a.txt. The second finds a.2.txt taken
  // by the orphan and takes a.3.txt, and the third takes a.4.txt.
  for (int i = 0; i < 3; ++i) {
    TScriptedFileQuestions q;
    const QString p = WriteBytePath(d + "/a.txt", QByteArray::number(i));
    ASSERT_EQ(TFileOperation(FO_DELETE, {p}, QString(), FOF_ALLOWUNDO, &q).Run(), 0) << i;
  }
  TScriptedFileQuestions q;
  ASSERT_EQ(TFileOperation(FO_DELETE, {WriteBytePath(d + "/" + longName, "long")}, QString(), FOF_ALLOWUNDO, &q).Run(), 0);
  EXPECT_EQ(ReadBytePath(w.Trash() + "/files/a.txt"), "0");
  EXPECT_EQ(ReadBytePath(w.Trash() + "/files/a.2.txt"), "orphan");
  EXPECT_EQ(ReadBytePath(w.Trash() + "/files/a.3.txt"), "1");
  EXPECT_EQ(ReadBytePath(w.Trash() + "/files/a.4.txt"), "2");
  const QStringList infos = InfoFiles(w.Trash());
  // The infos are three for a.txt and one for the long name; the orphan has none.
  EXPECT_EQ(infos.size(), 4) << infos.join(' ').toStdString();
  for (const QString& i : infos) {
    EXPECT_LE(N(i).size(), 255);
    // Chopping ".trashinfo" (10 characters) off each info name must give an entry that exists in
    // files.
    EXPECT_TRUE(BytePathExists(w.Trash() + "/files/" + i.chopped(10))) << i.toStdString();
  }
}

// A full disk (the usual case when a user deletes to free space) and a
// read-only info folder: the trash says why at once, the question comes, and
// its answer is followed.
TEST(Trash, AFullOrReadOnlyTrashIsReportedAtOnce) {
  TShellWorld w;
  // A volume with no room and no inode left; its trash was made earlier.
  TSmallFileSystem full(w.Root() + "/full", "256k", "nr_inodes=24");
  if (!full.Ok()) GTEST_SKIP() << "needs to mount a file system of its own";
  // The volume trash is made before the disk fills, so only writing into it can fail.
  QDir().mkpath(full.Path() + "/.Trash-0/files");
  QDir().mkpath(full.Path() + "/.Trash-0/info");
  ::chmod(N(full.Path() + "/.Trash-0").constData(), 0700);
  const QString victim = WriteBytePath(full.Path() + "/victim.txt", "keep me");
  // Creates 16 KiB files until open fails for lack of an inode. A short write also ends the loop,
  // but only after 1000 files.
  for (int i = 0;; ++i) {
    const int fd = ::open(N(full.Path() + QStringLiteral("/filler%1").arg(i)).constData(), O_WRONLY | O_CREAT, 0600);
    if (fd < 0) break;
    const QByteArray block(16384, 'f');
    const bool room = ::write(fd, block.constData(), size_t(block.size())) == block.size();
    ::close(fd);
    if (!room && i > 1000) break;
  }
  // The home trash with an info folder that cannot be written.
  QDir().mkpath(w.Trash() + "/files");
  // A read-only tmpfs mounted over the home trash's info folder makes writing the info fail with
  // EROFS.
  TSmallFileSystem readOnly(w.Trash() + "/info", "64k", "ro");
  // The first mount succeeded, so this one is expected to succeed as well.
  ASSERT_TRUE(readOnly.Ok());
  const QString second = WriteBytePath(w.Home() + "/second.txt", "keep me too");

  // Each case gives the answer to the no-trash question, the error text it must carry, the
  // expected result and whether the file must remain.
  struct Case {
    QString Path;
    TNoTrashAnswer Answer;
    QString Reason;
    int Result;
    bool Stays;
  } cases[] = {
      {victim, TNoTrashAnswer::Cancel, QString::fromLocal8Bit(strerror(ENOSPC)), kFileOperationCancelled, true},
      {second, TNoTrashAnswer::Skip, QString::fromLocal8Bit(strerror(EROFS)), 0, true},
      // Deleting for good is what frees the disk.
      {victim, TNoTrashAnswer::DeletePermanently, QString::fromLocal8Bit(strerror(ENOSPC)), 0, false},
  };
  for (const Case& c : cases) {
    const TRun run = TrashWithDeadline({c.Path}, c.Answer);
    ASSERT_TRUE(run.Ended) << "still trying to trash " << c.Path.toStdString() << " after 25 s";
    EXPECT_EQ(run.Result, c.Result) << c.Path.toStdString();
    // The first call is the confirmation to delete to the trash; the second is the no-trash
    // question with its reason.
    ASSERT_EQ(run.Calls.size(), 2) << run.Calls.join('\n').toStdString();
    EXPECT_TRUE(run.Calls[1].startsWith("notrash " + c.Path + ": ")) << run.Calls[1].toStdString();
    EXPECT_TRUE(run.Calls[1].contains(c.Reason)) << run.Calls[1].toStdString();
    // Cancel and Skip leave the file in place, and DeletePermanently removes it.
    EXPECT_EQ(BytePathExists(c.Path), c.Stays);
    if (c.Stays) {
      EXPECT_TRUE(ReadBytePath(c.Path).startsWith("keep me"));
    }
  }
  EXPECT_EQ(InfoFiles(full.Path() + "/.Trash-0"), QStringList());  // no empty info left behind
}

// The trash on another volume is used only when no other user can have made
// or reach it.
TEST(Trash, AVolumeTrashIsUsedOnlyWhenItIsTheUsers) {
  TShellWorld w;
  {
    // A throwaway mount tells whether this run may mount at all; it is unmounted when the block
    // ends.
    TSmallFileSystem probe(w.Root() + "/probe", "64k");
    if (!probe.Ok()) GTEST_SKIP() << "needs to mount a file system of its own";
  }
  // Makes a folder, then sets its mode and owner; owner 0 is the default.
  auto dir = [](const QString& path, mode_t mode, uid_t owner = 0) {
    QDir().mkpath(path);
    ::chmod(N(path).constData(), mode);
    if (::chown(N(path).constData(), owner, owner) != 0) ADD_FAILURE() << "chown";
  };
  // In each case, Used is relative to the volume top. A .Trash-0 is taken only when it is absent,
  // or when it is the user's own, mode 0700 and not a link. A shared .Trash counts only if it is
  // sticky, not a link, and its 0 folder is the user's; otherwise the engine falls back to
  // .Trash-0. When no trash is usable the question comes, and the answer Skip changes nothing.
  struct Case {
    const char* What;
    std::function<void(const QString& top)> Prepare;
    const char* Used;  // the trash it goes to; null: refused
  } cases[] = {
      {"no trash yet", [](const QString&) {}, ".Trash-0"},
      {"a .Trash-0 of another user", [&](const QString& t) { dir(t + "/.Trash-0", 0700, 4001); }, nullptr},
      {"a .Trash-0 that others may open", [&](const QString& t) { dir(t + "/.Trash-0", 0777); }, nullptr},
      {"a .Trash-0 that is a link",
       [&](const QString& t) {
         dir(t + "/elsewhere", 0700);
         QFile::link("elsewhere", t + "/.Trash-0");
       },
       nullptr},
      {"a sticky .Trash", [&](const QString& t) { dir(t + "/.Trash", 01777); }, ".Trash/0"},
      {"a .Trash that is not sticky", [&](const QString& t) { dir(t + "/.Trash", 0777); }, ".Trash-0"},
      {"a sticky .Trash whose 0 is another user's",
       [&](const QString& t) {
         dir(t + "/.Trash", 01777);
         dir(t + "/.Trash/0", 0700, 4001);
       },
       ".Trash-0"},
      {"a .Trash that links to a sticky folder",
       [&](const QString& t) {
         dir(t + "/shared", 01777);
         QFile::link("shared", t + "/.Trash");
       },
       ".Trash-0"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A fresh tmpfs for each case keeps one case's preparation out of the next.
    TSmallFileSystem stick(w.Root() + QStringLiteral("/stick%1").arg(n++), "1m");
    ASSERT_TRUE(stick.Ok());
    const QString top = stick.Path();
    c.Prepare(top);
    const QString victim = WriteBytePath(top + "/photo.jpg", "photo");
    // The before snapshot lets the refused cases prove that nothing changed.
    const QStringList before = Snapshot(top);
    TScriptedFileQuestions q;
    q.NoTrash = TNoTrashAnswer::Skip;
    const int result = TFileOperation(FO_DELETE, {victim}, QString(), FOF_ALLOWUNDO, &q).Run();
    EXPECT_EQ(result, 0) << c.What;
    if (c.Used) {
      // A trash that is used asks just one question, the confirmation.
      EXPECT_EQ(q.Calls(), QStringList{"delete to trash"}) << c.What;
      const QString trash = top + "/" + c.Used;
      EXPECT_FALSE(BytePathExists(victim)) << c.What;
      EXPECT_EQ(ReadBytePath(trash + "/files/photo.jpg"), "photo") << c.What;
      EXPECT_EQ(ReadBytePath(trash + "/info/photo.jpg.trashinfo").split('\n').value(1), "Path=photo.jpg") << c.What;
      struct stat st;
      ASSERT_EQ(::lstat(N(trash).constData(), &st), 0) << c.What;
      // Masking with 07777 also checks the sticky bit, so the trash must be exactly 0700 and owned
      // by the running user.
      EXPECT_EQ(st.st_mode & 07777, 0700u) << c.What;
      EXPECT_EQ(st.st_uid, ::geteuid()) << c.What;
    } else {
      ASSERT_EQ(q.Calls().size(), 2) << c.What;
      EXPECT_TRUE(q.Calls()[1].startsWith("notrash " + victim + ": ")) << q.Calls()[1].toStdString();
      EXPECT_EQ(Snapshot(top), before) << c.What;  // nothing moved, nothing made
    }
  }
}

// The probe's case: a second user pre-made the first user's trash folder on a
// shared volume (/dev/shm/.Trash-4001) to take what the first user trashes.
TEST(Trash, AnotherUsersPreMadeTrashFolderIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  TShellWorld w;
  ::chmod(N(w.Root()).constData(), 0755);
  TSmallFileSystem shm(w.Root() + "/shm", "1m");
  ASSERT_TRUE(shm.Ok());
  ::chmod(N(shm.Path()).constData(), 01777);
  const QString trap = shm.Path() + "/.Trash-4001";
  QDir().mkpath(trap + "/files");
  QDir().mkpath(trap + "/info");
  // The folder bearing 4001's trash name, and its subfolders, are writable by everyone but owned
  // by 4002.
  for (const QString& p : {trap, trap + "/files", trap + "/info"}) {
    ::chmod(N(p).constData(), 0777);
    ASSERT_EQ(::chown(N(p).constData(), 4002, 4002), 0);
  }
  const QString mine = WriteBytePath(shm.Path() + "/diary.txt", "private");
  // Only 4001 may read the file.
  ASSERT_EQ(::chown(N(mine).constData(), 4001, 4001), 0);
  ::chmod(N(mine).constData(), 0600);
  // The delete runs in a child as user 4001. Codes 1 to 3 tell which check failed: a non-zero
  // result, the wrong questions, or a reason without the ownership text.
  const int answer = RunAsUser(4001, [&] {
    TScriptedFileQuestions q;
    q.NoTrash = TNoTrashAnswer::Skip;
    const int result = TFileOperation(FO_DELETE, {mine}, QString(), FOF_ALLOWUNDO, &q).Run();
    if (result != 0) return 1;
    if (q.Calls().size() != 2 || !q.Calls()[1].startsWith("notrash ")) return 2;
    return q.Calls()[1].contains("belongs to another user") ? 0 : 3;
  });
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(ReadBytePath(mine), "private");
  EXPECT_EQ(QDir(trap + "/files").entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
  EXPECT_EQ(QDir(trap + "/info").entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

TEST(Trash, TheUsersTrashesAreListedWithoutOthers) {
  TShellWorld w;
  const QString a = w.Root() + "/a", b = w.Root() + "/b", c = w.Root() + "/c";
  // a and b each get a .Trash-0 of mode 0700; b's is then given to 4001, so it is not the running
  // user's.
  for (const QString& p : {a + "/.Trash-0", b + "/.Trash-0"}) {
    QDir().mkpath(p + "/files");
    QDir().mkpath(p + "/info");
    ::chmod(N(p).constData(), 0700);
  }
  ASSERT_EQ(::chown(N(b + "/.Trash-0").constData(), 4001, 4001), 0);
  // c holds a sticky shared .Trash with a 0700 subfolder named 0.
  QDir().mkpath(c + "/.Trash/0/files");
  ::chmod(N(c + "/.Trash").constData(), 01777);
  ::chmod(N(c + "/.Trash/0").constData(), 0700);
  QStringList found;
  // A top that does not exist is passed as well and must yield nothing.
  for (const Trash::TTrashDirectory& t : Trash::UserTrashes({a, b, c, w.Root() + "/missing"}))
    found.append(t.Path + " " + t.TopDir + (t.Home ? " home" : ""));
  // No home trash until something was trashed.
  EXPECT_EQ(found, (QStringList{a + "/.Trash-0 " + a, c + "/.Trash/0 " + c}));
  // Once the home trash exists, it comes first even for an empty list of tops.
  QDir().mkpath(w.Trash() + "/files");
  EXPECT_EQ(Trash::UserTrashes({}).value(0).Path, w.Trash());
}
