#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QThread>

#include "file_name.h"
#include "file_operation.h"
#include "file_size_limit.h"
#include "byte_files.h"
#include "shell_namespace.h"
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
  // What is moved is numbered; a number in the name already is left as it is.
  Write(d + "/Report (2019).pdf", "");
  const Case moved[] = {
      {"a.txt", "a (2).txt"},   {"b (copy).txt", "b (copy) (2).txt"}, {".bashrc", ".bashrc (2)"},
      {"archive.tar.gz", "archive.tar (2).gz"}, {"dir.v2", "dir.v2 (2)"}, {"Report (2019).pdf", "Report (2019) (2).pdf"},
  };
  for (const Case& c : moved)
    EXPECT_EQ(KeepBothName(d + "/" + c.Existing, FO_MOVE), d + "/" + c.Expected) << c.Existing;
}

// "Keep both" on a move names the item with a number: it is the item itself,
// not a copy of it (also when the move copies across file systems); a copy
// is still called one.
TEST(FileOperation, KeepBothOnAMoveGivesANumberNotACopyName) {
  TShellWorld w;
  TOtherFileSystem other;
  ASSERT_TRUE(other.Ok());
  const QString dst = w.Home() + "/dst";
  struct Case {
    const char* Name;
    int Operation;
    QString From;             // the folder the new a.txt comes from
    QStringList Taken;        // names taken in dst besides a.txt
    const char* Kept;         // the name the new a.txt gets
  } cases[] = {
      {"copy", FO_COPY, w.Home() + "/src", {}, "a (copy).txt"},
      {"move", FO_MOVE, w.Home() + "/src", {}, "a (2).txt"},
      {"move, (2) taken", FO_MOVE, w.Home() + "/src", {"a (2).txt"}, "a (3).txt"},
      {"move from another file system", FO_MOVE, other.Path() + "/src", {}, "a (2).txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    QDir(dst).removeRecursively();
    Write(dst + "/a.txt", "old");
    for (const QString& t : c.Taken) Write(dst + "/" + t, "taken");
    Write(c.From + "/a.txt", "new");
    TScriptedFileQuestions q;
    q.Conflict = TConflictAnswer::KeepBoth;
    ASSERT_EQ(RunOp(c.Operation, {c.From + "/a.txt"}, dst, &q), 0) << q.Calls().join('\n').toStdString();
    EXPECT_EQ(Content(dst + "/a.txt"), "old");
    EXPECT_EQ(Content(dst + "/" + c.Kept), "new") << Tree(dst).join(' ').toStdString();
    EXPECT_EQ(QFileInfo::exists(c.From + "/a.txt"), c.Operation == FO_COPY);
    for (const QString& t : c.Taken) EXPECT_EQ(Content(dst + "/" + t), "taken");
  }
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
  // Replacing a file whose name is long in bytes (125 letters of two bytes each).
  const QString longName = QString(125, QChar(0xE9)) + ".txt";
  Write(src + "/" + longName, "new long");
  Write(dst + "/" + longName, "old long");
  {
    TScriptedFileQuestions q;
    q.Conflict = TConflictAnswer::Replace;
    EXPECT_EQ(RunOp(FO_COPY, {src + "/" + longName}, dst, &q), 0) << q.Calls().join('\n').toStdString();
    EXPECT_EQ(Content(dst + "/" + longName), "new long");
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
  // Into itself through a folder that does not exist yet (several sources
  // make it), also behind a link into the folder.
  Write(w.Home() + "/x.txt", "x");
  QFile::link(a + "/b", w.Home() + "/to-b");
  const struct {
    int Op;
    QString Dest;
  } missing[] = {
      {FO_COPY, a + "/new"},
      {FO_MOVE, a + "/b/new/deeper"},
      {FO_COPY, w.Home() + "/to-b/new"},
  };
  for (const auto& c : missing) {
    TScriptedFileQuestions q;
    EXPECT_EQ(RunOp(c.Op, {a, w.Home() + "/x.txt"}, c.Dest, &q), EINVAL) << c.Dest.toStdString();
    EXPECT_TRUE(q.Calls().value(0).contains("into itself")) << q.Calls().join('\n').toStdString();
    EXPECT_EQ(Tree(a), (QStringList{"b", "b/file=x"}));
    EXPECT_EQ(Content(w.Home() + "/x.txt"), "x");
  }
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

// A move across file systems removes a source only while it is what was
// copied: a file that grew or was rewritten meanwhile stays where it is.
TEST(FileOperation, AMoveAcrossFileSystemsKeepsASourceThatChangedDuringTheCopy) {
  TShellWorld w;
  TOtherFileSystem other;
  ASSERT_TRUE(other.Ok());
  ASSERT_NE(Device(w.Home()), Device(other.Path()));
  const QByteArray original(100000, 'a');
  auto append = [](const QString& path) {
    QFile f(path);
    f.open(QIODevice::Append);
    f.write("24 more bytes of the log\n");
  };
  auto rewrite = [](const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY);
    if (::pwrite(fd, "b", 1, 0) != 1) ADD_FAILURE() << "pwrite";
    struct stat st;
    ::fstat(fd, &st);
    const timespec later[2] = {st.st_atim, {st.st_mtim.tv_sec + 10, 0}};
    ::futimens(fd, later);
    ::close(fd);
  };
  struct Case {
    const char* What;
    std::function<void(const QString&)> Change;
    TErrorAnswer Answer;
    int Result;
  } cases[] = {
      {"a log that grows", append, TErrorAnswer::Skip, EAGAIN},
      {"a file rewritten in place", rewrite, TErrorAnswer::Skip, EAGAIN},
      {"a log that grows, moved again", append, TErrorAnswer::Retry, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    const QString src = Write(w.Home() + QStringLiteral("/src%1/log.txt").arg(n), original);
    const QString dst = other.Path() + QStringLiteral("/dst%1").arg(n++);
    QDir().mkpath(dst);
    TScriptedFileQuestions q;
    q.ErrorAnswers = {c.Answer};
    TFileOperation operation(FO_MOVE, {src}, dst, FOF_ALLOWUNDO, &q);
    bool changed = false;
    operation.SetProgressHook([&] {
      if (!changed && operation.Progress().BytesDone > 0) {
        changed = true;
        c.Change(src);
      }
    });
    EXPECT_EQ(operation.Run(), c.Result) << c.What;
    ASSERT_TRUE(changed);
    ASSERT_EQ(q.Calls().size(), 1) << c.What << ": " << q.Calls().join('\n').toStdString();
    EXPECT_TRUE(q.Calls()[0].startsWith("error " + src + ": ") && q.Calls()[0].contains("changed"))
        << q.Calls()[0].toStdString();
    if (c.Result == 0) {
      EXPECT_FALSE(QFileInfo::exists(src)) << c.What;
      EXPECT_EQ(Content(dst + "/log.txt"), original + "24 more bytes of the log\n") << c.What;
    } else {
      EXPECT_NE(Content(src), original) << c.What;  // kept, with what was written
      EXPECT_EQ(Content(dst + "/log.txt"), original) << c.What;
    }
  }
  // A folder that gets a new file while it is moved keeps that file.
  const QString album = w.Home() + "/album";
  Write(album + "/a.jpg", "a");
  Write(album + "/b.jpg", "b");
  TScriptedFileQuestions q;
  q.Error = TErrorAnswer::Skip;
  TFileOperation operation(FO_MOVE, {album}, other.Path(), FOF_ALLOWUNDO, &q);
  bool added = false;
  operation.SetProgressHook([&] {
    if (!added && operation.Progress().FilesDone > 0) {
      added = true;
      Write(album + "/new.jpg", "new");
    }
  });
  EXPECT_EQ(operation.Run(), ENOTEMPTY);
  EXPECT_EQ(Tree(album), QStringList{"new.jpg=new"});
  EXPECT_EQ(Tree(other.Path() + "/album"), (QStringList{"a.jpg=a", "b.jpg=b"}));
  EXPECT_EQ(q.Calls().size(), 1) << q.Calls().join('\n').toStdString();
}

// A retry after a failed move goes through the conflict question like the
// first try: an item that appeared at the target meanwhile is not replaced.
TEST(FileOperation, ARetryAfterAMoveErrorAsksAboutAnItemThatAppeared) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a user who may not write a folder";
  TShellWorld w;
  ::chmod(QFile::encodeName(w.Root()).constData(), 0755);
  const QString d = w.Root() + "/retry", src = Write(d + "/a.txt", "mine"), locked = d + "/locked";
  QDir().mkpath(locked);
  for (const QString& p : {d, src, locked}) ASSERT_EQ(::chown(QFile::encodeName(p).constData(), 4001, 4001), 0);
  ::chmod(QFile::encodeName(locked).constData(), 0555);
  const int answer = RunAsUser(4001, [&] {
    TScriptedFileQuestions q;
    q.ErrorAnswers = {TErrorAnswer::Retry};
    q.Conflict = TConflictAnswer::Skip;
    q.OnAsk = [&](const QString& asked) {
      if (!asked.startsWith("error ")) return;
      ::chmod(QFile::encodeName(locked).constData(), 0755);
      Write(locked + "/a.txt", "appeared");
    };
    const int result = RunOp(FO_MOVE, {src}, locked, &q);
    const QStringList calls = q.Calls();
    if (result != 0) return 1;
    if (calls.size() != 2 || !calls[0].contains("Permission denied")) return 2;
    return calls[1] == "conflict " + locked + "/a.txt" ? 0 : 3;
  });
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(Content(locked + "/a.txt"), "appeared");
  EXPECT_EQ(Content(src), "mine");
}

// Sparse files keep their holes (a 1 GiB file with 8 KB in it fits a 16 MB
// disk), and hard links within a copied tree stay links among the copies.
TEST(FileOperation, SparseFilesKeepTheirHolesAndHardLinksStayLinks) {
  TShellWorld w;
  TSmallFileSystem small(w.Root() + "/small", "16m");
  TOtherFileSystem other;
  ASSERT_TRUE(other.Ok());
  constexpr qint64 kSize = qint64(1) << 30, kFar = qint64(700) << 20;
  const QString sparse = w.Home() + "/sparse.img";
  {
    const int fd = ::open(QFile::encodeName(sparse).constData(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, QByteArray(4096, 'A').constData(), 4096, 0), 4096);
    ASSERT_EQ(::pwrite(fd, QByteArray(4096, 'Z').constData(), 4096, kFar), 4096);
    ASSERT_EQ(::ftruncate(fd, kSize), 0);
    ::close(fd);
  }
  auto check = [&](const QString& path) {
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    EXPECT_EQ(st.st_size, kSize) << path.toStdString();
    EXPECT_LE(st.st_blocks * 512, 1 << 20) << path.toStdString() << " is filled in";
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    QByteArray block(4096, '?');
    EXPECT_EQ(::pread(fd, block.data(), 4096, 0), 4096);
    EXPECT_EQ(block, QByteArray(4096, 'A'));
    EXPECT_EQ(::pread(fd, block.data(), 4096, 4096), 4096);
    EXPECT_EQ(block, QByteArray(4096, '\0'));
    EXPECT_EQ(::pread(fd, block.data(), 4096, kFar), 4096);
    EXPECT_EQ(block, QByteArray(4096, 'Z'));
    ::close(fd);
  };
  struct stat source;
  ::stat(QFile::encodeName(sparse).constData(), &source);
  if (source.st_blocks * 512 > (1 << 20)) GTEST_SKIP() << "this file system keeps no holes";
  TScriptedFileQuestions q;
  const QString into = small.Ok() ? small.Path() : other.Path();
  ASSERT_EQ(RunOp(FO_COPY, {sparse}, into, &q), 0) << q.Calls().join('\n').toStdString();
  check(into + "/sparse.img");
  ASSERT_EQ(RunOp(FO_COPY, {sparse}, w.Home() + "/copy.img", &q), 0);
  check(w.Home() + "/copy.img");
  ASSERT_EQ(RunOp(FO_MOVE, {into + "/sparse.img"}, other.Path() + "/moved.img", &q), 0);
  check(other.Path() + "/moved.img");

  // A file that shrinks while it is copied is no copy: its end is not made up
  // of zeros, also when it shrinks between two stretches of data.
  const QString shrinking = w.Home() + "/shrinking.bin";
  {
    const int fd = ::open(QFile::encodeName(shrinking).constData(), O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(::pwrite(fd, QByteArray(4096, 's').constData(), 4096, 0), 4096);
    ASSERT_EQ(::pwrite(fd, QByteArray(4096, 't').constData(), 4096, 8 << 20), 4096);
    ASSERT_EQ(::ftruncate(fd, 12 << 20), 0);
    ::close(fd);
  }
  {
    TScriptedFileQuestions skip;
    skip.Error = TErrorAnswer::Skip;
    TFileOperation operation(FO_COPY, {shrinking}, other.Path(), FOF_ALLOWUNDO, &skip);
    bool cut = false;
    operation.SetProgressHook([&] {
      if (!cut && operation.Progress().BytesDone > 0) {
        cut = true;
        ::truncate(QFile::encodeName(shrinking).constData(), 1 << 20);
      }
    });
    EXPECT_EQ(operation.Run(), EIO);
    EXPECT_TRUE(cut);
    EXPECT_FALSE(QFileInfo::exists(other.Path() + "/shrinking.bin"));
  }

  // Hard links: a and sub/b are one file, c and sub/d another; e shares its
  // file with one outside the tree.
  const QString t = w.Home() + "/tree";
  Write(t + "/a", "one file");
  Write(t + "/c", "another");
  Write(w.Home() + "/outside", "outside");
  QDir().mkpath(t + "/sub");
  ASSERT_EQ(::link(QFile::encodeName(t + "/a"), QFile::encodeName(t + "/sub/b")), 0);
  ASSERT_EQ(::link(QFile::encodeName(t + "/c"), QFile::encodeName(t + "/sub/d")), 0);
  ASSERT_EQ(::link(QFile::encodeName(w.Home() + "/outside"), QFile::encodeName(t + "/e")), 0);
  auto inode = [](const QString& p) {
    struct stat st;
    return ::lstat(QFile::encodeName(p).constData(), &st) == 0 ? std::make_pair(st.st_ino, st.st_nlink)
                                                               : std::make_pair(ino_t(0), nlink_t(0));
  };
  auto checkLinks = [&](const QString& copy) {
    EXPECT_EQ(Tree(copy), (QStringList{"a=one file", "c=another", "e=outside", "sub", "sub/b=one file", "sub/d=another"}));
    EXPECT_EQ(inode(copy + "/a"), inode(copy + "/sub/b"));
    EXPECT_EQ(inode(copy + "/a").second, 2u);
    EXPECT_EQ(inode(copy + "/c"), inode(copy + "/sub/d"));
    EXPECT_NE(inode(copy + "/a").first, inode(copy + "/c").first);
    EXPECT_EQ(inode(copy + "/e").second, 1u);
  };
  ASSERT_EQ(RunOp(FO_COPY, {t}, w.Home() + "/tree-copy", &q), 0);
  checkLinks(w.Home() + "/tree-copy");
  EXPECT_NE(inode(t + "/a").first, inode(w.Home() + "/tree-copy/a").first);
  ASSERT_EQ(RunOp(FO_MOVE, {t}, other.Path(), &q), 0) << q.Calls().join('\n').toStdString();
  checkLinks(other.Path() + "/tree");
  EXPECT_FALSE(QFileInfo::exists(t));
  EXPECT_EQ(Content(w.Home() + "/outside"), "outside");
}

// Names that are not UTF-8 reach the system as their bytes: copied, moved,
// renamed, trashed and deleted, and the file Qt's decoding would have named
// instead ("bad" + U+FFFD) is never touched.
TEST(FileOperation, NamesThatAreNotUtf8AreHandledAsTheirBytes) {
  TShellWorld w;
  const QString d = w.Home() + "/bytes";
  QDir().mkpath(d);
  const QByteArray decoy = "bad\xef\xbf\xbd";
  const auto file = WriteBytePath;
  const auto read = ReadBytePath;
  file(BytePath(d, "bad\xfe"), "bad");
  file(BytePath(d, decoy), "decoy");
  ASSERT_EQ(::mkdir(FileName::Encode(BytePath(d, "dir\xff")).constData(), 0755), 0);
  file(BytePath(BytePath(d, "dir\xff"), "in\xfd"), "inner");
  // The paths come from a listing, as a pane hands them over.
  QMap<QByteArray, QString> listed;
  const auto folder = BindFolder(IDListFromPath(d));
  ASSERT_TRUE(folder);
  folder->Enumerate(SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, [&](TEnumItem&& e) { listed[e.Id.Name] = folder->ChildPath(e.Id); });
  const QString bad = listed.value("bad\xfe"), dir = listed.value("dir\xff");
  ASSERT_EQ(bad, BytePath(d, "bad\xfe"));
  ASSERT_EQ(dir, BytePath(d, "dir\xff"));

  TScriptedFileQuestions q;
  ASSERT_EQ(RunOp(FO_COPY, {bad, dir}, d + "/copies", &q), 0) << q.Calls().join('\n').toStdString();
  EXPECT_EQ(read(BytePath(d + "/copies", "bad\xfe")), "bad");
  EXPECT_EQ(read(BytePath(BytePath(d + "/copies", "dir\xff"), "in\xfd")), "inner");
  EXPECT_EQ(read(BytePath(d + "/copies", decoy)), "<missing>");
  const QString renamed = BytePath(d, "new\xfc");
  ASSERT_EQ(RunOp(FO_RENAME, {bad}, FileName::Decode("new\xfc"), &q), 0) << q.Calls().join('\n').toStdString();
  EXPECT_EQ(read(renamed), "bad");
  QDir().mkpath(d + "/moved");
  ASSERT_EQ(RunOp(FO_MOVE, {renamed}, d + "/moved", &q), 0);
  EXPECT_EQ(read(BytePath(d + "/moved", "new\xfc")), "bad");
  ASSERT_EQ(RunOp(FO_DELETE, {BytePath(d + "/moved", "new\xfc")}, QString(), &q), 0);
  EXPECT_EQ(read(BytePath(w.Trash() + "/files", "new\xfc")), "bad");
  EXPECT_TRUE(read(BytePath(w.Trash() + "/info", "new\xfc.trashinfo")).contains("/moved/new%FC\n"));
  ASSERT_EQ(RunOp(FO_DELETE, {BytePath(d + "/copies", "dir\xff")}, QString(), &q, 0), 0);
  EXPECT_EQ(read(BytePath(BytePath(d + "/copies", "dir\xff"), "in\xfd")), "<missing>");
  EXPECT_EQ(read(BytePath(d, decoy)), "decoy");
  EXPECT_EQ(read(BytePath(d, "dir\xff") + "/" + FileName::Decode("in\xfd")), "inner");
  // A text no file name can come from is refused, never mapped to another name.
  const QString impossible = d + "/" + QChar(0xD800);
  EXPECT_NE(RunOp(FO_DELETE, {impossible}, QString(), &q, 0), 0);
  EXPECT_EQ(read(BytePath(d, decoy)), "decoy");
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

// A source that could not be read, retried once it is there, is copied or
// moved then, not reported done with nothing done.
TEST(FileOperation, ARetryAfterASourceCouldNotBeReadDoesTheWork) {
  TShellWorld w;
  const QString src = w.Home() + "/late.txt", dst = w.Home() + "/dst";
  QDir().mkpath(dst);
  for (int op : {FO_COPY, FO_MOVE}) {
    QFile::remove(src);
    QFile::remove(dst + "/late.txt");
    TScriptedFileQuestions q;
    q.ErrorAnswers = {TErrorAnswer::Retry};
    q.OnAsk = [&](const QString&) { Write(src, "here now"); };
    EXPECT_EQ(RunOp(op, {src}, dst, &q), 0) << op;
    EXPECT_EQ(q.Calls().size(), 1) << q.Calls().join('\n').toStdString();
    EXPECT_EQ(Content(dst + "/late.txt"), "here now") << op;
    EXPECT_EQ(QFileInfo::exists(src), op == FO_COPY);
  }
}

// "Retry" with "Apply to all" on an error that stays would retry without
// end and without a question; it holds for the one error, and the next
// failure asks again.
TEST(FileOperation, RetryForAllStillAsksAgain) {
  TShellWorld w;
  struct TRetryForAll : TScriptedFileQuestions {
    std::atomic<int> Asked{0};
    TErrorAnswer AskError(const QString&, const QString&, bool* applyToAll) override {
      *applyToAll = true;
      return ++Asked < 3 ? TErrorAnswer::Retry : TErrorAnswer::Skip;
    }
  };
  auto q = std::make_shared<TRetryForAll>();
  auto result = std::make_shared<std::atomic<int>>(-1);
  const QString missing = w.Home() + "/never-there.txt", dst = w.Home();
  std::thread work([q, result, missing, dst] { *result = RunOp(FO_COPY, {missing}, dst + "/dst", q.get()); });
  QDeadlineTimer deadline(10000);
  while (*result == -1 && !deadline.hasExpired()) QThread::msleep(5);
  if (*result == -1) {
    work.detach();  // it would retry for ever; the objects it uses stay alive
    FAIL() << "retrying for ever";
  }
  work.join();
  EXPECT_EQ(*result, ENOENT);
  EXPECT_EQ(q->Asked, 3);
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
  EXPECT_TRUE(q.Calls().last().startsWith("notrash " + small.Path() + "/keep.txt: ")) << q.Calls().last().toStdString();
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
