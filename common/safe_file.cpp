#include "safe_file.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace SafeFile {

namespace {

// ".<name>.<pid>-<8 hex digits>.zel-tmp" beside the target: hidden, and
// carrying the writer's process so a later run can tell a leftover of a dead
// process from a save in progress.
const QRegularExpression& TemporaryPattern() {
  static const QRegularExpression pattern(QStringLiteral("^\\..*\\.(\\d+)-[0-9a-f]{8}\\.zel-tmp$"));
  return pattern;
}

QString Reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

bool Fail(QString* errorText, const QString& file, const QString& why) {
  if (errorText) *errorText = QDir::toNativeSeparators(file) + QStringLiteral(": ") + why;
  return false;
}

QString NotRegularReason(mode_t mode) {
  if (S_ISDIR(mode)) return QStringLiteral("it is a folder");
  if (S_ISLNK(mode)) return QStringLiteral("it is a symbolic link");
  return QStringLiteral("it is not a regular file (a device, pipe or socket)");
}

mode_t ProcessUmask() {
  // Reading it with umask() would change it for a moment under other threads.
  QFile status(QStringLiteral("/proc/self/status"));
  if (status.open(QIODevice::ReadOnly)) {
    for (const QByteArray& line : status.readAll().split('\n')) {
      if (!line.startsWith("Umask:")) continue;
      bool ok = false;
      const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
      if (ok) return mode_t(value);
    }
  }
  return 022;
}

// For calls whose failure changes nothing that matters.
void BestEffort(int) {}

bool WriteAll(int fd, const char* data, qint64 size, int& error) {
  qint64 done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size_t(size - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    if (n == 0) {
      error = EIO;
      return false;
    }
    done += n;
  }
  return true;
}

// Closes a descriptor and removes a temporary file unless told otherwise.
struct TTemporary {
  int Fd = -1;
  QByteArray Path;
  bool Keep = false;
  ~TTemporary() {
    if (Fd >= 0) ::close(Fd);
    if (!Keep && !Path.isEmpty()) ::unlink(Path.constData());
  }
};

}  // namespace

bool IsTemporaryName(const QString& fileName) {
  return TemporaryPattern().match(QFileInfo(fileName).fileName()).hasMatch();
}

bool Save(const QString& fileName, const QByteArray& bytes, QString* errorText) {
  const QString& target = fileName;
  const QByteArray path = QFile::encodeName(target);
  struct stat old;
  bool exists = false;
  // The rename below replaces a link itself; its target is never looked at.
  if (::lstat(path.constData(), &old) == 0) {
    exists = !S_ISLNK(old.st_mode);
    if (exists && !S_ISREG(old.st_mode)) return Fail(errorText, target, NotRegularReason(old.st_mode));
    // A file the user made read-only stays as it is.
    if (exists && ::access(path.constData(), W_OK) != 0) return Fail(errorText, target, Reason(errno));
  } else if (errno != ENOENT) {
    return Fail(errorText, target, Reason(errno));
  }

  const QFileInfo info(target);
  const QString folder = info.absolutePath();
  // Leave room for the decoration within the 255 bytes a name may have.
  QByteArray base = QFile::encodeName(info.fileName());
  if (base.size() > 200) base.truncate(200);
  TTemporary temp;
  for (int attempt = 0; attempt < 100 && temp.Fd < 0; ++attempt) {
    const QByteArray name = QFile::encodeName(folder) + "/." + base + '.' + QByteArray::number(::getpid()) + '-' +
                            QByteArray::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, '0') +
                            ".zel-tmp";
    // Private until the content is complete and its final mode is set.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd >= 0) {
      temp.Fd = fd;
      temp.Path = name;
    } else if (errno != EEXIST) {
      return Fail(errorText, target, Reason(errno));
    }
  }
  if (temp.Fd < 0) return Fail(errorText, target, Reason(EEXIST));

  int error = 0;
  if (!WriteAll(temp.Fd, bytes.constData(), bytes.size(), error)) return Fail(errorText, target, Reason(error));
  if (::fsync(temp.Fd) != 0) return Fail(errorText, target, Reason(errno));
  struct stat written;
  if (::fstat(temp.Fd, &written) != 0) return Fail(errorText, target, Reason(errno));
  if (written.st_size != bytes.size())
    return Fail(errorText, target,
                QStringLiteral("%1 bytes were written instead of %2").arg(written.st_size).arg(bytes.size()));
  // Modes and owners are kept where the file system has them; one without
  // them (a FAT stick) refuses, which changes nothing that matters.
  if (exists) {
    if (written.st_uid != old.st_uid || written.st_gid != old.st_gid)
      BestEffort(::fchown(temp.Fd, old.st_uid, old.st_gid));
    BestEffort(::fchmod(temp.Fd, old.st_mode & 07777));
  } else {
    BestEffort(::fchmod(temp.Fd, 0666 & ~ProcessUmask()));
  }
  const int fd = temp.Fd;
  temp.Fd = -1;
  if (::close(fd) != 0) return Fail(errorText, target, Reason(errno));
  if (::rename(temp.Path.constData(), path.constData()) != 0) return Fail(errorText, target, Reason(errno));
  temp.Keep = true;
  // The rename itself reaches the disk with its folder.
  const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

bool AppendLine(const QString& fileName, const QByteArray& line, QString* errorText) {
  const QByteArray path = QFile::encodeName(fileName);
  struct stat st;
  // Opening a device can have effects of its own (a tape rewinds): look first.
  if (::lstat(path.constData(), &st) == 0 && !S_ISREG(st.st_mode))
    return Fail(errorText, fileName, NotRegularReason(st.st_mode));
  const int fd =
      ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW, 0666);
  if (fd < 0) return Fail(errorText, fileName, errno == ELOOP ? NotRegularReason(S_IFLNK) : Reason(errno));
  TTemporary guard;
  guard.Fd = fd;
  if (::fstat(fd, &st) != 0) return Fail(errorText, fileName, Reason(errno));
  if (!S_ISREG(st.st_mode)) return Fail(errorText, fileName, NotRegularReason(st.st_mode));
  int error = 0;
  if (!WriteAll(fd, line.constData(), line.size(), error)) {
    // Take back the part that made it, so the next line starts on its own.
    BestEffort(::ftruncate(fd, st.st_size));
    return Fail(errorText, fileName, Reason(error));
  }
  guard.Fd = -1;
  if (::close(fd) != 0) return Fail(errorText, fileName, Reason(errno));
  return true;
}

bool Read(const QString& fileName, QByteArray& bytes, QString* errorText, qint64 limit, TLinks links) {
  bytes.clear();
  const QByteArray path = QFile::encodeName(fileName);
  const bool follow = links == TLinks::Follow;
  struct stat st;
  if ((follow ? ::stat(path.constData(), &st) : ::lstat(path.constData(), &st)) != 0)
    return Fail(errorText, fileName, Reason(errno));
  if (!S_ISREG(st.st_mode)) return Fail(errorText, fileName, NotRegularReason(st.st_mode));
  const QString tooLarge = QStringLiteral("it is larger than %1 MB").arg(limit / (1024 * 1024));
  if (st.st_size > limit) return Fail(errorText, fileName, tooLarge);
  const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (follow ? 0 : O_NOFOLLOW));
  if (fd < 0) return Fail(errorText, fileName, errno == ELOOP ? NotRegularReason(S_IFLNK) : Reason(errno));
  TTemporary guard;
  guard.Fd = fd;
  // The name may have been replaced by something else since it was looked at.
  if (::fstat(fd, &st) != 0) return Fail(errorText, fileName, Reason(errno));
  if (!S_ISREG(st.st_mode)) return Fail(errorText, fileName, NotRegularReason(st.st_mode));
  QByteArray data;
  data.resize(qsizetype(qMin<qint64>(st.st_size, limit)) + 1);
  qint64 got = 0;
  for (;;) {
    if (got == data.size()) {
      // The file grew while it was read.
      if (got > limit) return Fail(errorText, fileName, tooLarge);
      data.resize(qsizetype(qMin<qint64>(limit + 1, got * 2 + 4096)));
    }
    const ssize_t n = ::read(fd, data.data() + got, size_t(data.size() - got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(errorText, fileName, Reason(errno));
    }
    if (n == 0) break;
    got += n;
  }
  if (got > limit) return Fail(errorText, fileName, tooLarge);
  data.truncate(qsizetype(got));
  bytes = std::move(data);
  return true;
}

bool IsSpecialFile(const QString& fileName) {
  struct stat st;
  return ::stat(QFile::encodeName(fileName).constData(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

int RemoveStaleTemporaries(const QString& folder) {
  int removed = 0;
  const QDir dir(folder);
  for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
    const QRegularExpressionMatch m = TemporaryPattern().match(name);
    if (!m.hasMatch()) continue;
    const QByteArray path = QFile::encodeName(dir.filePath(name));
    struct stat st;
    if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    bool ok = false;
    const qlonglong pid = m.captured(1).toLongLong(&ok);
    if (!ok || pid <= 0 || pid > 0x7FFFFFFF || pid_t(pid) == ::getpid()) continue;
    // A process of that number still running may be saving right now.
    if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
    if (::unlink(path.constData()) == 0) ++removed;
  }
  return removed;
}

}  // namespace SafeFile
