#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "file_operation.h"
#include "file_size_limit.h"
#include "shell_world.h"

namespace {

QByteArray Content(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QString Write(const QString& path, const QByteArray& content) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  f.open(QIODevice::WriteOnly | QIODevice::Truncate);
  f.write(content);
  return path;
}

// Every path below root (relative, sorted), with file contents.
QStringList Tree(const QString& root) {
  QStringList out;
  QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString p = it.next();
    const QFileInfo fi(p);
    QString line = p.mid(root.size() + 1);
    if (fi.isSymLink())
      line += " -> " + fi.symLinkTarget();
    else if (fi.isFile())
      line += "=" + QString::fromUtf8(Content(p));
    out.append(line);
  }
  out.sort();
  return out;
}

int RunOp(int op, const QStringList& sources, const QString& dest, TScriptedFileQuestions* q, quint16 flags = FOF_ALLOWUNDO) {
  TFileOperation operation(op, sources, dest, flags, q);
  return operation.Run();
}

// A folder on another file system than the world's (here /dev/shm, a tmpfs).
class TOtherFileSystem {
public:
  TOtherFileSystem() : FDir(QStringLiteral("/dev/shm/zel-shell-test-XXXXXX")) {}
  QString Path() const { return FDir.path(); }
  bool Ok() const { return FDir.isValid(); }

private:
  QTemporaryDir FDir;
};

dev_t Device(const QString& path) {
  struct stat st;
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : 0;
}

}  // namespace

TEST(FileOperation, KeepBothNames) {
  TShellWorld w;
  const QString d = w.Home() + "/names";
  Write(d + "/a.txt", "");
  Write(d + "/b (copy).txt", "");
  Write(d + "/.bashrc", "");
  Write(d + "/archive.tar.gz", "");
  QDir().mkpath(d + "/dir.v2");
  struct Case {
    const char* Existing;
    const char* Expected;
  } cases[] = {
      {"a.txt", "a (copy).txt"},   {"b (copy).txt", "b (copy 2).txt"}, {".bashrc", ".bashrc (copy)"},
      {"archive.tar.gz", "archive.tar (copy).gz"}, {"dir.v2", "dir.v2 (copy)"},
  };
  for (const Case& c : cases) EXPECT_EQ(KeepBothName(d + "/" + c.Existing), d + "/" + c.Expected) << c.Existing;
  Write(d + "/a (copy).txt", "");
  EXPECT_EQ(KeepBothName(d + "/a.txt"), d + "/a (copy 2).txt");
}

TEST(FileOperation, CopyKeepsTimesPermissionsAndLinks) {
  TShellWorld w;
  const QString src = w.Home() + "/src", dst = w.Home() + "/dst";
  Write(src + "/tree/a.txt", "alpha");
  Write(src + "/tree/sub/b.bin", QByteArray(300000, 'b'));
  ::chmod(QFile::encodeName(src + "/tree/a.txt").constData(), 0640);
  const timeval t[2] = {{1000000000, 0}, {1000000000, 0}};
  ::utimes(QFile::encodeName(src + "/tree/a.txt").constData(), t);
  QFile::link("sub/b.bin", src + "/tree/link");
  QDir().mkpath(dst);
  TScriptedFileQuestions q;
  ASSERT_EQ(RunOp(FO_COPY, {src + "/tree"}, dst, &q), 0) << q.Calls().join('\n').toStdString();
  EXPECT_EQ(Tree(dst + "/tree"), Tree(src + "/tree").replaceInStrings(src, dst));
  const QFileInfo copied(dst + "/tree/a.txt");
  EXPECT_EQ(copied.lastModified().toSecsSinceEpoch(), 1000000000);
  EXPECT_EQ(copied.permissions() & 0x0FFF, QFileInfo(src + "/tree/a.txt").permissions() & 0x0FFF);
  EXPECT_TRUE(QFileInfo(dst + "/tree/link").isSymLink());
  EXPECT_EQ(QFileInfo(dst + "/tree/link").symLinkTarget(), dst + "/tree/sub/b.bin");
  EXPECT_TRUE(q.Calls().isEmpty());
  // Copying into the folder the item is in makes a second one beside it.
  ASSERT_EQ(RunOp(FO_COPY, {dst + "/tree/a.txt"}, dst + "/tree", &q), 0);
  EXPECT_EQ(Content(dst + "/tree/a (copy).txt"), "alpha");
  // Several sources to a folder that does not exist yet: it is made.
  ASSERT_EQ(RunOp(FO_COPY, {src + "/tree/a.txt", src + "/tree/sub"}, w.Home() + "/new/place", &q), 0);
  EXPECT_EQ(Tree(w.Home() + "/new/place"), (QStringList{"a.txt=alpha", "sub", "sub/b.bin=" + QString(300000, 'b')}));
  // One source to a name that does not exist yet: the copy gets that name.
  ASSERT_EQ(RunOp(FO_COPY, {src + "/tree/a.txt"}, dst + "/renamed.txt", &q), 0);
  EXPECT_EQ(Content(dst + "/renamed.txt"), "alpha");
}

TEST(FileOperation, Conflicts) {
  TShellWorld w;
  const QString src = w.Home() + "/src", dst = w.Home() + "/dst";
  Write(src + "/a.txt", "new a");
  Write(src + "/b.txt", "new b");
  Write(src + "/folder", "a file named like a folder");
  auto reset = [&] {
    QDir(dst).removeRecursively();
    Write(dst + "/a.txt", "old a");
    Write(dst + "/b.txt", "old b");
    QDir().mkpath(dst + "/folder");
  };
  const QStringList sources{src + "/a.txt", src + "/b.txt"};
  struct Case {
    TConflictAnswer Answer;
    bool ForAll;
    int Result;
    QStringList Tree;
    int Questions;
  } cases[] = {
      {TConflictAnswer::Replace, false, 0, {"a.txt=new a", "b.txt=new b", "folder"}, 2},
      {TConflictAnswer::Replace, true, 0, {"a.txt=new a", "b.txt=new b", "folder"}, 1},
      {TConflictAnswer::Skip, false, 0, {"a.txt=old a", "b.txt=old b", "folder"}, 2},
      {TConflictAnswer::KeepBoth, true, 0,
       {"a (copy).txt=new a", "a.txt=old a", "b (copy).txt=new b", "b.txt=old b", "folder"}, 1},
      {TConflictAnswer::Cancel, false, kFileOperationCancelled, {"a.txt=old a", "b.txt=old b", "folder"}, 1},
  };
  for (const Case& c : cases) {
    reset();
    TScriptedFileQuestions q;
    q.Conflict = c.Answer;
    q.ConflictForAll = c.ForAll;
    EXPECT_EQ(RunOp(FO_COPY, sources, dst, &q), c.Result) << int(c.Answer);
    EXPECT_EQ(Tree(dst), c.Tree) << int(c.Answer);
    EXPECT_EQ(q.Calls().size(), c.Questions) << q.Calls().join('\n').toStdString();
  }
  // A file never replaces a folder, whatever the answer.
  reset();
  TScriptedFileQuestions q;
  q.Conflict = TConflictAnswer::Replace;
  EXPECT_EQ(RunOp(FO_COPY, {src + "/folder"}, dst, &q), 0);
  EXPECT_TRUE(QFileInfo(dst + "/folder").isDir());
  // A folder onto a folder: the contents merge, conflicts asked per file.
  Write(src + "/merge/x/a.txt", "new");
  Write(src + "/merge/x/c.txt", "c");
  Write(dst + "/x/a.txt", "old");
  q.Conflict = TConflictAnswer::Skip;
  EXPECT_EQ(RunOp(FO_COPY, {src + "/merge/x"}, dst, &q), 0);
  EXPECT_EQ(Content(dst + "/x/a.txt"), "old");
  EXPECT_EQ(Content(dst + "/x/c.txt"), "c");
}

TEST(FileOperation, RefusedDestinations) {
  TShellWorld w;
  const QString a = w.Home() + "/a";
  Write(a + "/b/file", "x");
  struct Case {
    int Op;
    QString Source, Dest;
    int Result;
    const char* Message;
  } cases[] = {
      {FO_COPY, a, a + "/b", EINVAL, "cannot be copied into itself"},
      {FO_MOVE, a, a + "/b", EINVAL, "cannot be moved into itself"},
      {FO_COPY, a, a, EINVAL, "cannot be copied into itself"},
      {FO_COPY, a + "/b/file", ":::0800035472617368", ENOTDIR, "is not a folder of the file system"},
      {FO_COPY, "relative/file", w.Home(), ENOENT, "is not a full path"},
  };
  for (const Case& c : cases) {
    TScriptedFileQuestions q;
    EXPECT_EQ(RunOp(c.Op, {c.Source}, c.Dest, &q), c.Result) << c.Message;
    ASSERT_EQ(q.Calls().size(), 1);
    EXPECT_TRUE(q.Calls()[0].startsWith("show ") && q.Calls()[0].contains(c.Message)) << q.Calls()[0].toStdString();
  }
  EXPECT_EQ(Tree(a), (QStringList{"b", "b/file=x"}));
  // Moving an item to where it is does nothing.
  TScriptedFileQuestions q;
  EXPECT_EQ(RunOp(FO_MOVE, {a + "/b"}, a, &q), 0);
  EXPECT_EQ(Tree(a), (QStringList{"b", "b/file=x"}));
}

TEST(FileOperation, MovingWithinAndAcrossFileSystems) {
  TShellWorld w;
  TOtherFileSystem other;
  ASSERT_TRUE(other.Ok());
  ASSERT_NE(Device(w.Home()), Device(other.Path()));
  const QString src = w.Home() + "/src";
  Write(src + "/one.txt", "one");
  Write(src + "/album/p1.jpg", QByteArray(200000, 'p'));
  Write(src + "/album/deep/p2.jpg", "p2");
  const timeval t[2] = {{1200000000, 0}, {1200000000, 0}};
  ::utimes(QFile::encodeName(src + "/album/deep/p2.jpg").constData(), t);
  TScriptedFileQuestions q;
  // Within one file system: a rename, the same inode.
  struct stat before, after;
  ::stat(QFile::encodeName(src + "/one.txt").constData(), &before);
  ASSERT_EQ(RunOp(FO_MOVE, {src + "/one.txt"}, w.Home(), &q), 0);
  ::stat(QFile::encodeName(w.Home() + "/one.txt").constData(), &after);
  EXPECT_EQ(before.st_ino, after.st_ino);
  // Across: copied, verified, then removed at the source.
  const QStringList album = Tree(src + "/album");
  ASSERT_EQ(RunOp(FO_MOVE, {src + "/album", w.Home() + "/one.txt"}, other.Path(), &q), 0)
      << q.Calls().join('\n').toStdString();
  EXPECT_EQ(Tree(other.Path() + "/album"), album);
  EXPECT_EQ(Content(other.Path() + "/one.txt"), "one");
  EXPECT_FALSE(QFileInfo::exists(src + "/album"));
  EXPECT_FALSE(QFileInfo::exists(w.Home() + "/one.txt"));
  EXPECT_EQ(QFileInfo(other.Path() + "/album/deep/p2.jpg").lastModified().toSecsSinceEpoch(), 1200000000);
  // And back, replacing what is there.
  Write(src + "/album/p1.jpg", "older");
  q.Conflict = TConflictAnswer::Replace;
  ASSERT_EQ(RunOp(FO_MOVE, {other.Path() + "/album/p1.jpg"}, src + "/album", &q), 0);
  EXPECT_EQ(Content(src + "/album/p1.jpg"), QByteArray(200000, 'p'));
  EXPECT_FALSE(QFileInfo::exists(other.Path() + "/album/p1.jpg"));
}

TEST(FileOperation, CancellingInTheMiddleLeavesNothingHalfDone) {
  TShellWorld w;
  TOtherFileSystem other;
  ASSERT_TRUE(other.Ok());
  const QString src = w.Home() + "/src";
  const QByteArray big(48 << 20, 'B');
  Write(src + "/big.bin", big);
  Write(src + "/tree/first.txt", "first");
  Write(src + "/tree/zz_big.bin", big);
  for (int op : {FO_COPY, FO_MOVE}) {
    const QString dst = other.Path() + QStringLiteral("/dst%1").arg(op);
    QDir().mkpath(dst);
    TScriptedFileQuestions q;
    TFileOperation operation(op, {src + "/big.bin", src + "/tree"}, dst, FOF_ALLOWUNDO, &q);
    // Cancel once the first blocks of the big file are written.
    operation.SetProgressHook([&operation] {
      if (operation.Progress().BytesDone >= (8 << 20)) operation.Cancel();
    });
    EXPECT_EQ(operation.Run(), kFileOperationCancelled);
    EXPECT_TRUE(operation.AnyOperationsAborted() || operation.Cancelled());
    // Nothing half-copied at the destination, nothing lost at the source.
    EXPECT_EQ(Tree(dst), QStringList()) << op;
    EXPECT_EQ(QFileInfo(src + "/big.bin").size(), big.size());
    EXPECT_TRUE(QFileInfo::exists(src + "/tree/first.txt"));
  }
  // A move across file systems cancelled inside a folder puts that folder back as it was.
  const QString dst = other.Path() + "/dst-tree";
  QDir().mkpath(dst);
  TScriptedFileQuestions q;
  TFileOperation operation(FO_MOVE, {src + "/tree"}, dst, FOF_ALLOWUNDO, &q);
  operation.SetProgressHook([&operation] {
    if (operation.Progress().BytesDone >= (8 << 20)) operation.Cancel();
  });
  EXPECT_EQ(operation.Run(), kFileOperationCancelled);
  EXPECT_EQ(Tree(dst), QStringList());
  EXPECT_EQ(Tree(src + "/tree"), (QStringList{"first.txt=first", "zz_big.bin=" + QString::fromLatin1(big)}));
}

TEST(FileOperation, AFullFileSystem) {
  TShellWorld w;
  const QString src = w.Home() + "/src";
  Write(src + "/small.txt", "small");
  Write(src + "/large.bin", QByteArray(400000, 'L'));
  TSmallFileSystem small(w.Root() + "/small", "512k");
  std::unique_ptr<TFileSizeLimit> limit;
  const QString dst = small.Ok() ? small.Path() : w.Root() + "/limited";
  QDir().mkpath(dst);
  if (small.Ok()) Write(dst + "/filler", QByteArray(300000, 'f'));
  // Without a file system of its own, the same failure comes from a file size limit.
  if (!small.Ok()) limit = std::make_unique<TFileSizeLimit>(128 * 1024);
  const int expected = small.Ok() ? ENOSPC : EFBIG;
  // A move within one file system renames and cannot fill it: moves are tried on the small one only.
  const std::vector<int> ops = small.Ok() ? std::vector<int>{FO_COPY, FO_MOVE} : std::vector<int>{FO_COPY};
  for (int op : ops) {
    TScriptedFileQuestions q;
    q.Error = TErrorAnswer::Skip;
    EXPECT_EQ(RunOp(op, {src + "/large.bin", src + "/small.txt"}, dst, &q), expected) << op;
    ASSERT_EQ(q.Calls().size(), 1) << q.Calls().join('\n').toStdString();
    EXPECT_TRUE(q.Calls()[0].contains("large.bin")) << q.Calls()[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(dst + "/large.bin"));  // no partial file
    EXPECT_EQ(QFileInfo(src + "/large.bin").size(), 400000);
    EXPECT_EQ(Content(dst + "/small.txt"), "small");  // the rest goes on
    EXPECT_EQ(QFileInfo::exists(src + "/small.txt"), op == FO_COPY);
    QFile::remove(dst + "/small.txt");
    Write(src + "/small.txt", "small");
  }
  if (!small.Ok()) return;
  // Retry once there is room again.
  TScriptedFileQuestions q;
  q.ErrorAnswers = {TErrorAnswer::Retry};
  q.OnAsk = [&](const QString&) { QFile::remove(dst + "/filler"); };
  EXPECT_EQ(RunOp(FO_COPY, {src + "/large.bin"}, dst, &q), 0);
  EXPECT_EQ(QFileInfo(dst + "/large.bin").size(), 400000);
}

TEST(FileOperation, AFolderTheUserMayNotWrite) {
  TShellWorld w;
  const QString src = w.Home() + "/src", locked = w.Home() + "/locked";
  Write(src + "/a.txt", "a");
  QDir().mkpath(locked);
  ::chmod(QFile::encodeName(locked).constData(), 0555);
  ::chmod(QFile::encodeName(w.Root()).constData(), 0755);
  // Root may write anywhere: the refusal is seen by an ordinary user, in a child process.
  auto asUser = [](const std::function<int()>& work) {
    if (::getuid() != 0) return work();
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(255);
      ::_exit(work() & 0xFF);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  const int denied = asUser([&] {
    TScriptedFileQuestions q;
    q.Error = TErrorAnswer::Skip;
    const int r = RunOp(FO_COPY, {src + "/a.txt"}, locked, &q);
    return q.Calls().size() == 1 && q.Calls()[0].contains("Permission denied") ? r : 200;
  });
  EXPECT_EQ(denied, EACCES);
  EXPECT_FALSE(QFileInfo::exists(locked + "/a.txt"));
  ::chmod(QFile::encodeName(locked).constData(), 0755);
}

TEST(FileOperation, DeletingToTheTrashAndForGood) {
  TShellWorld w;
  const QString d = w.Home() + "/del";
  Write(d + "/one.txt", "1");
  Write(d + "/two/inner.txt", "2");
  TScriptedFileQuestions q;
  // Declined: nothing happens.
  q.ConfirmDeletes = false;
  EXPECT_EQ(RunOp(FO_DELETE, {d + "/one.txt"}, QString(), &q), kFileOperationCancelled);
  EXPECT_TRUE(QFileInfo::exists(d + "/one.txt"));
  q.ConfirmDeletes = true;
  ASSERT_EQ(RunOp(FO_DELETE, {d + "/one.txt", d + "/two"}, QString(), &q), 0) << q.Calls().join('\n').toStdString();
  EXPECT_EQ(Tree(d), QStringList());
  EXPECT_EQ(Content(w.Trash() + "/files/one.txt"), "1");
  EXPECT_EQ(Content(w.Trash() + "/files/two/inner.txt"), "2");
  EXPECT_TRUE(Content(w.Trash() + "/info/one.txt.trashinfo").contains("Path=" + QFile::encodeName(d + "/one.txt")));
  EXPECT_EQ(q.Calls(), (QStringList{"delete to trash", "delete to trash"}));
  // Without undo the items are deleted for good.
  Write(d + "/three/x", "x");
  ASSERT_EQ(RunOp(FO_DELETE, {d + "/three"}, QString(), &q, 0), 0);
  EXPECT_FALSE(QFileInfo::exists(d + "/three"));
  EXPECT_EQ(q.Calls().last(), "delete");
}

TEST(FileOperation, AnItemThatCannotGoToTheTrashIsOfferedForDeletion) {
  TShellWorld w;
  TSmallFileSystem small(w.Root() + "/stick", "1m");
  if (!small.Ok()) GTEST_SKIP() << "needs a file system of its own (mounting is not allowed here)";
  // The top of this file system refuses a trash folder.
  Write(small.Path() + "/.Trash-" + QString::number(::getuid()), "not a folder");
  Write(small.Path() + "/keep.txt", "k");
  Write(small.Path() + "/gone.txt", "g");
  TScriptedFileQuestions q;
  q.NoTrash = TNoTrashAnswer::Skip;
  EXPECT_EQ(RunOp(FO_DELETE, {small.Path() + "/keep.txt"}, QString(), &q), 0);
  EXPECT_TRUE(QFileInfo::exists(small.Path() + "/keep.txt"));  // never deleted silently
  EXPECT_EQ(q.Calls().last(), "notrash " + small.Path() + "/keep.txt");
  q.NoTrash = TNoTrashAnswer::DeletePermanently;
  EXPECT_EQ(RunOp(FO_DELETE, {small.Path() + "/gone.txt"}, QString(), &q), 0);
  EXPECT_FALSE(QFileInfo::exists(small.Path() + "/gone.txt"));
}

TEST(FileOperation, Renaming) {
  TShellWorld w;
  const QString d = w.Home() + "/ren";
  Write(d + "/a.txt", "a");
  Write(d + "/taken.txt", "t");
  TScriptedFileQuestions q;
  EXPECT_EQ(RunOp(FO_RENAME, {d + "/a.txt"}, "b.txt", &q), 0);
  EXPECT_EQ(Content(d + "/b.txt"), "a");
  q.Error = TErrorAnswer::Skip;
  EXPECT_EQ(RunOp(FO_RENAME, {d + "/b.txt"}, d + "/taken.txt", &q), EEXIST);
  EXPECT_EQ(Content(d + "/taken.txt"), "t");
  EXPECT_EQ(RunOp(FO_RENAME, {d + "/b.txt", d + "/taken.txt"}, "c.txt", &q), EINVAL);
}
