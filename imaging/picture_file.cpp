/*
 * Opens only regular files: a stat check before open(), an fstat check on the opened descriptor,
 * then the descriptor goes to QFile with blocking reads restored. IsRegularFile is the stat test
 * alone.
 */
#include "picture_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

bool Refuse(QString* why, const QString& reason) {
  if (why) *why = reason;
  return false;
}

QString NotRegular(mode_t mode) {
  return S_ISDIR(mode) ? QStringLiteral("it is a folder")
                       : QStringLiteral("it is not a regular file (a device, pipe or socket)");
}

}  // namespace

bool IsRegularFile(const QString& path) {
  struct stat st;
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool OpenPictureFile(const QString& path, QFile& file, QString* why) {
  const QByteArray name = QFile::encodeName(path);
  struct stat st;
  // Opening a device can have effects of its own (a tape rewinds): look first.
  if (::stat(name.constData(), &st) != 0) return Refuse(why, QString::fromLocal8Bit(std::strerror(errno)));
  if (!S_ISREG(st.st_mode)) return Refuse(why, NotRegular(st.st_mode));
  // O_NONBLOCK keeps open() from waiting on a FIFO put in place after the stat; O_NOCTTY keeps a
  // terminal from becoming the controlling one.
  const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return Refuse(why, QString::fromLocal8Bit(std::strerror(errno)));
  if (::fstat(fd, &st) != 0) {
    // errno is saved before close(), which may overwrite it.
    const int error = errno;
    ::close(fd);
    return Refuse(why, QString::fromLocal8Bit(std::strerror(error)));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return Refuse(why, NotRegular(st.st_mode));
  }
  // Reads of a regular file block as usual (a network share may be slow).
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  file.close();
  file.setFileName(path);
  // AutoCloseHandle makes the QFile close fd when the file is closed.
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return Refuse(why, file.errorString());
  }
  return true;
}
