#include "hidden_names.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A ".hidden" file is a short list of names; anything larger is not one.
constexpr qint64 kMaxHiddenFile = 256 * 1024;

}  // namespace

QSet<QByteArray> ReadHiddenNames(const QString& folder, int dirFd) {
  QSet<QByteArray> names;
  const QByteArray path = QFile::encodeName(folder) + "/.hidden";
  // Only a regular file: a FIFO or device named ".hidden" would block.
  const int fd = dirFd >= 0 ? ::openat(dirFd, ".hidden", O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)
                            : ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return names;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxHiddenFile) {
    ::close(fd);
    return names;
  }
  QByteArray content(qsizetype(st.st_size), Qt::Uninitialized);
  qsizetype got = 0;
  while (got < content.size()) {
    const ssize_t n = ::read(fd, content.data() + got, size_t(content.size() - got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += n;
  }
  ::close(fd);
  content.truncate(got);
  for (QByteArray line : content.split('\n')) {
    if (line.endsWith('\r')) line.chop(1);
    // A name, not a path: "a/b" hides nothing.
    if (line.isEmpty() || line.contains('/') || line == "." || line == "..") continue;
    names.insert(line);
  }
  return names;
}
