/*
 * Exercises SafeFile's save, append and read paths, and the string-list load and save, against
 * what can go wrong on a real file system: planted symbolic links, FIFOs, sockets, device nodes
 * and folders, a file-size limit hit mid-write, oversized reads and temporaries left by killed
 * saves. Each test works in its own QTemporaryDir. Each one checks both the returned result and
 * what is left on disk, through plain QFile and stat helpers.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "file_size_limit.h"
#include "safe_file.h"
#include "string_list_ex.h"

namespace {

// Returns a marker on failure, so a missing file never compares equal to an expected empty
// content.
QByteArray Bytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void Put(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// Keeps the permission, setuid, setgid and sticky bits, and gives 0 when stat fails.
mode_t Mode(const QString& path) {
  struct stat st;
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Everything in a folder, hidden files included.
QStringList Entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// A FIFO, a socket and (for root) a device node like /dev/null, in folder.
QStringList MakeSpecialFiles(const QString& folder) {
  QStringList made;
  const QString fifo = folder + QStringLiteral("/fifo");
  if (::mkfifo(QFile::encodeName(fifo).constData(), 0644) == 0) made << fifo;
  const QString sock = folder + QStringLiteral("/sock");
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const QByteArray sockPath = QFile::encodeName(sock);
  // The strict less-than leaves room for the terminating zero that the zero-initialised address
  // already holds; a path too long for sun_path is simply not made.
  if (fd >= 0 && size_t(sockPath.size()) < sizeof addr.sun_path) {
    memcpy(addr.sun_path, sockPath.constData(), size_t(sockPath.size()));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) made << sock;
  }
  if (fd >= 0) ::close(fd);
  const QString device = folder + QStringLiteral("/null");
  if (::geteuid() == 0 && ::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0)
    made << device;
  return made;
}

}  // namespace

TEST(SafeFile, SaveReplacesWholeAndKeepsMode) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("zel32.ini"));
  QString why;
  ASSERT_TRUE(SafeFile::Save(file, "first\r\n", &why)) << why.toStdString();
  EXPECT_EQ(Bytes(file), "first\r\n");
  // umask can only be read by setting it, so it is set and put back at once; with a mask of 022
  // the new file is expected at 0644.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  EXPECT_EQ(Mode(file), 0666 & ~mask);

  ::chmod(QFile::encodeName(file).constData(), 0640);
  // A save over an existing file keeps its 0640 mode rather than taking the umask default again.
  ASSERT_TRUE(SafeFile::Save(file, "second, longer\r\n"));
  EXPECT_EQ(Bytes(file), "second, longer\r\n");
  EXPECT_EQ(Mode(file), 0640u);
  ASSERT_TRUE(SafeFile::Save(file, QByteArray()));
  EXPECT_EQ(Bytes(file), QByteArray());
}

// Another user plants links under the names the program writes (a comment
// file in a shared folder, a cache file): whatever they point at, the
// user's own files are neither written, appended to nor read through them.
TEST(SafeFile, PlantedLinksNeverLeadToTheFilesTheyPointAt) {
  QTemporaryDir dir;
  const QString victim = dir.filePath(QStringLiteral("authorized_keys"));
  Put(victim, "ssh-ed25519 AAAA me\n");
  ::chmod(QFile::encodeName(victim).constData(), 0600);
  const QString missing = dir.filePath(QStringLiteral("not-yet"));
  // Runs once with a link to an existing private file and once with a dangling link, where
  // following the link would create the missing target.
  for (const QString& target : {victim, missing}) {
    SCOPED_TRACE(target.toStdString());
    const QString link = dir.filePath(QStringLiteral("zel32info.txt"));
    QFile::remove(link);
    ASSERT_TRUE(QFile::link(target, link));
    QString why;
    // Save replaces the link itself, with a new file of the usual mode.
    ASSERT_TRUE(SafeFile::Save(link, "a.jpg=comment\r\n", &why)) << why.toStdString();
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(Bytes(link), "a.jpg=comment\r\n");
    EXPECT_EQ(Bytes(victim), "ssh-ed25519 AAAA me\n");
    EXPECT_EQ(Mode(victim), 0600u);
    EXPECT_FALSE(QFileInfo::exists(missing));

    QFile::remove(link);
    ASSERT_TRUE(QFile::link(target, link));
    // Unlike Save, AppendLine refuses a link outright and says why.
    EXPECT_FALSE(SafeFile::AppendLine(link, "line\n", &why));
    EXPECT_EQ(why, link + QStringLiteral(": it is a symbolic link"));
    EXPECT_EQ(Bytes(victim), "ssh-ed25519 AAAA me\n");
    EXPECT_FALSE(QFileInfo::exists(missing));

    // Seeded with a byte so the test proves that a refused read clears the buffer.
    QByteArray read = "x";
    EXPECT_FALSE(SafeFile::Read(link, read, &why, SafeFile::DocumentLimit, SafeFile::TLinks::Refuse));
    EXPECT_TRUE(read.isEmpty());
  }
  // Where links are taken, a link to a document reads its target.
  const QString link = dir.filePath(QStringLiteral("linked.ini"));
  ASSERT_TRUE(QFile::link(victim, link));
  QByteArray read;
  EXPECT_TRUE(SafeFile::Read(link, read));
  EXPECT_EQ(read, "ssh-ed25519 AAAA me\n");
}

TEST(SafeFile, SpecialFilesAndFoldersAreNeverReplacedNorRead) {
  QTemporaryDir dir;
  QStringList targets = MakeSpecialFiles(dir.path());
  // At least the FIFO and the socket must exist; the device node is made only when running as
  // root.
  ASSERT_GE(targets.size(), 2);
  const QString folder = dir.filePath(QStringLiteral("folder"));
  QDir().mkpath(folder);
  targets << folder;
  const QStringList before = Entries(dir.path());
  for (const QString& t : targets) {
    SCOPED_TRACE(t.toStdString());
    QString why;
    EXPECT_FALSE(SafeFile::Save(t, "text", &why));
    EXPECT_TRUE(why.startsWith(t + QStringLiteral(": it is"))) << why.toStdString();
    EXPECT_FALSE(SafeFile::AppendLine(t, "line\n", &why));
    QByteArray read = "x";
    // A FIFO without a writer would block a plain read for ever.
    EXPECT_FALSE(SafeFile::Read(t, read, &why));
    EXPECT_TRUE(read.isEmpty());
    // The folder is refused by Save and Read but is not counted as a special file.
    EXPECT_EQ(SafeFile::IsSpecialFile(t), t != folder);
    TStringListEx list;
    EXPECT_FALSE(list.LoadFromFile(t));
  }
  // Nothing was added or removed in the folder, and the first target (the FIFO when mkfifo
  // succeeded) is still itself, not a regular file written over it.
  EXPECT_EQ(Entries(dir.path()), before);
  struct stat st;
  ASSERT_EQ(::lstat(QFile::encodeName(targets[0]).constData(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A full disk: the old file stays byte for byte, nothing is left beside it,
// and the caller learns why. Small files are the case that used to slip
// through, failing only when the last buffered bytes went out.
TEST(SafeFile, AFullDiskKeepsTheOldFile) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("notes.txt"));
  const QByteArray old(183, 'o');
  Put(file, old);
  const QString log = dir.filePath(QStringLiteral("FILEOP.LOG"));
  Put(log, QByteArray(50, 'l') + '\n');
  struct Case {
    qint64 size;
  } cases[] = {{100}, {200}, {70000}};
  for (const Case& c : cases) {
    QString why, listWhy;
    bool saved, listSaved, appended;
    {
      // The limit lasts only for this block; the log already holds 51 bytes, so appending 41 more
      // would reach 92 and must fail as well.
      TFileSizeLimit limit(64);
      saved = SafeFile::Save(file, QByteArray(c.size, 'n'), &why);
      listSaved = TStringListEx(QStringList{QString(int(c.size), u'n')}).SaveToFile(file, &listWhy);
      appended = SafeFile::AppendLine(log, QByteArray(40, 'a') + '\n');
    }
    EXPECT_FALSE(saved) << c.size;
    EXPECT_FALSE(listSaved) << c.size;
    EXPECT_FALSE(appended);
    EXPECT_EQ(why, file + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(EFBIG)));
    // The string list's save reports exactly the same message as SafeFile::Save for the same
    // failure.
    EXPECT_EQ(listWhy, why);
    EXPECT_EQ(Bytes(file), old);
    EXPECT_EQ(Bytes(log), QByteArray(50, 'l') + '\n');  // no half line
  }
  // Only the two original files remain: no temporary from the failed saves is left beside them.
  EXPECT_EQ(Entries(dir.path()), (QStringList{"FILEOP.LOG", "notes.txt"}));
  ASSERT_TRUE(SafeFile::AppendLine(log, "next\n"));
  EXPECT_EQ(Bytes(log), QByteArray(50, 'l') + "\nnext\n");
}

TEST(SafeFile, AppendCreatesTheLogAndAddsLines) {
  QTemporaryDir dir;
  const QString log = dir.filePath(QStringLiteral("FILEOP.LOG"));
  ASSERT_TRUE(SafeFile::AppendLine(log, "one\r\n"));
  ASSERT_TRUE(SafeFile::AppendLine(log, "two\r\n"));
  EXPECT_EQ(Bytes(log), "one\r\ntwo\r\n");
  QString why;
  // A missing parent folder is not created, and the error text ends with the system's message for
  // ENOENT.
  EXPECT_FALSE(SafeFile::AppendLine(dir.filePath(QStringLiteral("missing/FILEOP.LOG")), "x\n", &why));
  EXPECT_TRUE(why.endsWith(QString::fromLocal8Bit(strerror(ENOENT))));
}

TEST(SafeFile, ReadRefusesFilesBeyondTheLimit) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("big.txt"));
  Put(file, QByteArray(3 * 1024 * 1024, 'b'));
  QByteArray bytes;
  QString why;
  EXPECT_FALSE(SafeFile::Read(file, bytes, &why, 2 * 1024 * 1024));
  EXPECT_EQ(why, file + QStringLiteral(": it is larger than 2 MB"));
  EXPECT_TRUE(bytes.isEmpty());
  // A limit equal to the file's size is accepted, so the limit is inclusive.
  ASSERT_TRUE(SafeFile::Read(file, bytes, &why, 3 * 1024 * 1024));
  EXPECT_EQ(bytes.size(), 3 * 1024 * 1024);
  EXPECT_FALSE(SafeFile::Read(dir.filePath(QStringLiteral("none")), bytes, &why));
  EXPECT_TRUE(why.endsWith(QString::fromLocal8Bit(strerror(ENOENT))));
}

// What a killed save leaves behind goes at the next start; a save that may
// still be running in another process, and anything else, stays.
TEST(SafeFile, StaleTemporariesOfDeadProcessesAreRemoved) {
  QTemporaryDir dir;
  // The child exits at once and is reaped, so its pid names a process that no longer exists.
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  const QString dead = QStringLiteral(".zel32.ini.%1-0badc0de.zel-tmp").arg(child);
  // The parent test runner is alive, so its temporary counts as a save in progress; the test's own
  // pid is kept the same way.
  const QString live = QStringLiteral(".zel32.ini.%1-00000001.zel-tmp").arg(getppid());
  const QString own = QStringLiteral(".colors.txt.%1-12345678.zel-tmp").arg(getpid());
  // A dead pid, but with a suffix of another form: this is not a temporary name, so the file
  // stays.
  const QString other = QStringLiteral(".zel32.ini.%1-badname.zel-tmp").arg(child);
  for (const QString& n : {dead, live, own, other, QStringLiteral("zel32.ini")}) Put(dir.filePath(n), "x");
  EXPECT_TRUE(SafeFile::IsTemporaryName(dead));
  EXPECT_FALSE(SafeFile::IsTemporaryName(other));
  EXPECT_EQ(SafeFile::RemoveStaleTemporaries(dir.path()), 1);
  QStringList expected{live, own, other, QStringLiteral("zel32.ini")};
  expected.sort();
  EXPECT_EQ(Entries(dir.path()), expected);
}
