/*
 * Reads, writes and checks files with POSIX calls on the encoded bytes of each path, so names that
 * are not valid text still reach the right file; errors become a marker value, a test failure or
 * false instead of an exception.
 */
#include "byte_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>

#include "file_name.h"

QByteArray ReadBytePath(const QString& path) {
  const int fd = ::open(FileName::Encode(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "<missing>";
  QByteArray all;
  char buffer[4096];
  // Reads until end of file or a read error; after an error the bytes read so far are returned as
  // the content.
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) all.append(buffer, n);
  ::close(fd);
  return all;
}

QString WriteBytePath(const QString& path, const QByteArray& content) {
  QDir().mkpath(path.left(path.lastIndexOf(u'/')));
  const int fd = ::open(FileName::Encode(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ::write(fd, content.constData(), size_t(content.size())) != content.size())
    ADD_FAILURE() << "cannot write " << path.toStdString();
  if (fd >= 0) ::close(fd);
  return path;
}

bool BytePathExists(const QString& path) {
  struct stat st;
  return ::lstat(FileName::Encode(path).constData(), &st) == 0;
}
