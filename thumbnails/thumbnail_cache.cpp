#include "thumbnail_cache.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <limits>
#include <cstring>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include "bitmap24.h"
#include "safe_file.h"
#include "string_list_ex.h"

QString TThumbnail::FileName() const {
  const qsizetype slash = Path.lastIndexOf(u'/');
  return slash < 0 ? Path : Path.mid(slash + 1);
}

namespace ThumbnailCache {

namespace {

QMutex gClockLock;
std::function<QDateTime()> gClock;
std::atomic<int> gLockWait{3000};

QString Reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QString Refusal(const QString& path, const QString& why) { return QDir::toNativeSeparators(path) + QStringLiteral(": ") + why; }

QString NotRegularReason(mode_t mode) {
  if (S_ISLNK(mode)) return QStringLiteral("it is a symbolic link");
  if (S_ISDIR(mode)) return QStringLiteral("it is a folder");
  return QStringLiteral("it is not a regular file (a device, pipe or socket)");
}

// The advisory lock of a cache folder, held while Thumbnails.db is read,
// extended and written. Thumbnails.db itself cannot carry it: the safe
// writer replaces it by a rename, so a program that waited on the old file
// would then hold a lock on a file nobody reads any more, while the next
// one locks the new file at once. The lock file is never replaced.
class TFolderLock {
public:
  enum TState { Held, Unsupported, Refused };

  explicit TFolderLock(const QString& folder) {
    const QString file = folder + u'/' + QLatin1String(LockFileName);
    const QByteArray path = QFile::encodeName(file);
    struct stat st;
    // Opening a device can have effects of its own: look first.
    if (::lstat(path.constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
      Why = Refusal(file, NotRegularReason(st.st_mode));
      return;
    }
    FFd = ::open(path.constData(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
    if (FFd < 0) {
      // A folder that cannot take the lock file cannot take Thumbnails.db
      // either: the write says why.
      State = errno == ELOOP ? Refused : Unsupported;
      Why = Refusal(file, Reason(errno));
      return;
    }
    if (::fstat(FFd, &st) != 0) {
      Why = Refusal(file, Reason(errno));
      return;
    }
    if (!S_ISREG(st.st_mode)) {
      Why = Refusal(file, NotRegularReason(st.st_mode));
      return;
    }
    const QDeadlineTimer deadline(gLockWait.load());
    for (;;) {
      if (::flock(FFd, LOCK_EX | LOCK_NB) == 0) {
        State = Held;
        return;
      }
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) {
        // A file system without locks (some network shares): as before.
        State = Unsupported;
        Why = Refusal(file, Reason(errno));
        return;
      }
      if (deadline.hasExpired()) {
        Why = Refusal(file, QStringLiteral("another program holds the thumbnail cache's lock"));
        return;
      }
      QThread::msleep(5);
    }
  }
  ~TFolderLock() {
    // Closing the descriptor lets the lock go.
    if (FFd >= 0) ::close(FFd);
  }
  TFolderLock(const TFolderLock&) = delete;
  TFolderLock& operator=(const TFolderLock&) = delete;

  TState State = Refused;
  QString Why;

private:
  int FFd = -1;
};

bool Occupied(const QString& cacheFolder, const QString& name) {
  struct stat st;
  for (const char* ext : {".idx", ".db"})
    if (::lstat(QFile::encodeName(cacheFolder + u'/' + name + QLatin1String(ext)).constData(), &st) == 0) return true;
  return false;
}

void Put16(uchar* p, quint16 v) {
  p[0] = uchar(v);
  p[1] = uchar(v >> 8);
}
void Put32(uchar* p, quint32 v) {
  for (int i = 0; i < 4; ++i) p[i] = uchar(v >> (8 * i));
}
quint16 Get16(const uchar* p) { return quint16(p[0] | (p[1] << 8)); }
quint32 Get32(const uchar* p) { return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24; }

qint64 Stride(int width) { return (qint64(width) * 3 + 3) / 4 * 4; }

void WriteHeader(uchar* h, int width, int height) {
  const quint32 image = quint32(Stride(width) * height);
  std::memset(h, 0, BitmapHeaderSize);
  h[0] = 'B';
  h[1] = 'M';
  Put32(h + 2, BitmapHeaderSize + image);  // file size
  Put32(h + 10, BitmapHeaderSize);         // offset of the rows
  Put32(h + 14, 40);                       // information header size
  Put32(h + 18, quint32(width));
  Put32(h + 22, quint32(height));  // positive: bottom-up rows
  Put16(h + 26, 1);                // planes
  Put16(h + 28, 24);               // bits per pixel
  Put32(h + 30, 0);                // no compression
  Put32(h + 34, image);            // size of the rows
}

}  // namespace

void SetClock(std::function<QDateTime()> clock) {
  QMutexLocker lock(&gClockLock);
  gClock = std::move(clock);
}

QDateTime Now() {
  QMutexLocker lock(&gClockLock);
  return gClock ? gClock() : QDateTime::currentDateTime();
}

QString CacheNameText(const QDateTime& local) {
  const QDate d = local.date();
  const QTime t = local.time();
  return QStringLiteral("%1%2%3%4%5%6%7")
      .arg(d.year(), 4, 10, QLatin1Char('0'))
      .arg(d.month(), 2, 10, QLatin1Char('0'))
      .arg(d.day(), 2, 10, QLatin1Char('0'))
      .arg(t.hour(), 2, 10, QLatin1Char('0'))
      .arg(t.minute(), 2, 10, QLatin1Char('0'))
      .arg(t.second(), 2, 10, QLatin1Char('0'))
      .arg(t.msec(), 2, 10, QLatin1Char('0'));
}

QString FolderKey(const QString& folder) {
  if (folder.size() > 1 && folder.endsWith(u'/')) return folder.left(folder.size() - 1);
  return folder;
}

int SetLockWait(int milliseconds) { return gLockWait.exchange(qMax(0, milliseconds)); }

bool IsCacheName(const QString& name) {
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(u'/') ||
      name.contains(QChar(0)))
    return false;
  // Its data file would be Thumbnails.db.
  if (name == QLatin1String("Thumbnails")) return false;
  return QFile::encodeName(name).size() + qsizetype(std::strlen(".idx")) <= NAME_MAX;
}

QString FindCacheName(const QByteArray& db, const QString& key, QStringList* taken) {
  TStringListEx lines;
  lines.SetText(QString::fromUtf8(db));
  for (int i = 0; i < lines.Count(); ++i) {
    const QString line = lines.Get(i);
    // The cache name never holds "=", a folder name may: the name of a line
    // is everything before its last "=".
    const qsizetype eq = line.lastIndexOf(u'=');
    if (eq < 0) continue;
    const QString value = line.mid(eq + 1);
    // A name that would lead out of the cache folder (or to no file) makes
    // its line invalid: it counts as no line for its folder.
    if (!IsCacheName(value)) continue;
    if (line.left(eq) == key) return value;
    if (taken) taken->append(value);
  }
  return {};
}

TReadResult ReadCacheFile(const QString& path, QByteArray& bytes, qint64 limit, QString* errorText) {
  bytes.clear();
  const auto refuse = [&](const QString& why) {
    if (errorText) *errorText = Refusal(path, why);
    return TReadResult::Refused;
  };
  const QByteArray name = QFile::encodeName(path);
  struct stat st;
  if (::lstat(name.constData(), &st) != 0)
    return errno == ENOENT || errno == ENOTDIR ? TReadResult::Missing : refuse(Reason(errno));
  if (!S_ISREG(st.st_mode)) return refuse(NotRegularReason(st.st_mode));
  // No link is followed, and a FIFO put in the file's place meanwhile
  // cannot block the open.
  const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno == ENOENT ? TReadResult::Missing : refuse(Reason(errno));
  struct TClose {
    int Fd;
    ~TClose() { ::close(Fd); }
  } closing{fd};
  if (::fstat(fd, &st) != 0) return refuse(Reason(errno));
  if (!S_ISREG(st.st_mode)) return refuse(NotRegularReason(st.st_mode));
  const QString tooLarge = QStringLiteral("it is larger than %1 bytes").arg(limit);
  if (st.st_size > limit) return refuse(tooLarge);
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  QByteArray data;
  data.resize(qsizetype(qMin<qint64>(st.st_size, limit)) + 1);
  qint64 got = 0;
  for (;;) {
    if (got == data.size()) {
      // The file grew while it was read.
      if (got > limit) return refuse(tooLarge);
      data.resize(qsizetype(qMin<qint64>(limit + 1, got * 2 + 4096)));
    }
    const ssize_t n = ::read(fd, data.data() + got, size_t(data.size() - got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return refuse(Reason(errno));
    }
    if (n == 0) break;
    got += n;
  }
  if (got > limit) return refuse(tooLarge);
  data.truncate(qsizetype(got));
  bytes = std::move(data);
  return TReadResult::Read;
}

QString CacheNameFor(const QString& cacheFolder, const QString& folder, QString* errorText) {
  const QString key = FolderKey(folder);
  const QString dbName = cacheFolder + QStringLiteral("/Thumbnails.db");
  // A folder seen before needs no lock: the file is only ever replaced
  // whole, so a read sees one version or the next.
  QByteArray bytes;
  QStringList taken;
  QString why;
  TReadResult read = ReadCacheFile(dbName, bytes, SafeFile::DocumentLimit, &why);
  if (read == TReadResult::Read) {
    const QString known = FindCacheName(bytes, key, &taken);
    if (!known.isEmpty()) return known;
  }
  QDir().mkpath(cacheFolder);
  const TFolderLock lock(cacheFolder);
  if (lock.State == TFolderLock::Refused) {
    why = lock.Why;
  } else if (read != TReadResult::Refused) {
    // Another program may have added lines since.
    read = ReadCacheFile(dbName, bytes, SafeFile::DocumentLimit, &why);
    taken.clear();
    if (read == TReadResult::Read) {
      const QString known = FindCacheName(bytes, key, &taken);
      if (!known.isEmpty()) return known;
    }
  }
  // Two folders first seen within one millisecond must not share a cache.
  QDateTime when = Now();
  QString name = CacheNameText(when);
  while (taken.contains(name) || Occupied(cacheFolder, name)) {
    when = when.addMSecs(1);
    name = CacheNameText(when);
  }
  // Without the lock, or with a Thumbnails.db that could not be read (a
  // link, a device), writing would lose lines: the name holds for this
  // session only. So does the name of a folder with a line break, which
  // cannot be a line of its own.
  if (lock.State == TFolderLock::Refused || read == TReadResult::Refused) {
    if (errorText) *errorText = why;
    return name;
  }
  if (key.contains(u'\n') || key.contains(u'\r')) return name;
  QByteArray out = bytes;
  if (!out.isEmpty() && !out.endsWith('\n') && !out.endsWith('\r')) out += "\r\n";
  out += (key + u'=' + name).toUtf8() + "\r\n";
  SafeFile::Save(dbName, out, errorText);
  return name;
}

QString TimeText(const QDateTime& time) {
  return time.toLocalTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
}

bool ParseTime(const QString& text, QDateTime& out) {
  static const QRegularExpression shape(QStringLiteral("^\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}$"));
  if (!shape.match(text).hasMatch()) return false;
  const QDate d(text.mid(0, 4).toInt(), text.mid(5, 2).toInt(), text.mid(8, 2).toInt());
  const QTime t(text.mid(11, 2).toInt(), text.mid(14, 2).toInt(), text.mid(17, 2).toInt());
  if (!d.isValid() || !t.isValid()) return false;
  out = QDateTime(d, t, Qt::LocalTime);
  return true;
}

qint64 SecondsOf(const QDateTime& time) {
  // The local date and time as written, counted as if it were UTC, so that
  // two times compare as their texts do (also across a change of daylight
  // saving time, where the local clock repeats an hour).
  const QDateTime local = time.toLocalTime();
  const QTime t = local.time();
  return QDateTime(local.date(), QTime(t.hour(), t.minute(), t.second()), Qt::UTC).toSecsSinceEpoch();
}

QString IndexLineText(const QString& name, const QDateTime& time, qint32 offset, int width, int height) {
  return JoinCommaText({name, TimeText(time), QString::number(offset), QString::number(width), QString::number(height)});
}

bool ParseIndexLine(const QString& line, TIndexLine& out) {
  const QStringList items = SplitCommaText(line);
  if (items.size() != 5 || items.at(0).isEmpty()) return false;
  bool ok1 = false, ok2 = false, ok3 = false;
  out.Name = items.at(0);
  out.Offset = items.at(2).toInt(&ok1);
  out.Width = items.at(3).toInt(&ok2);
  out.Height = items.at(4).toInt(&ok3);
  return ok1 && ok2 && ok3 && ParseTime(items.at(1), out.Time);
}

qint64 EntrySize(int width, int height) {
  if (width < 0 || height < 0) return -1;
  const qint64 stride = Stride(width);
  // Sides read from a data file may be anything up to 2^31 - 1 each.
  if (height > 0 && stride > (std::numeric_limits<qint64>::max() - BitmapHeaderSize) / height) return -1;
  return BitmapHeaderSize + stride * height;
}

QByteArray BitmapFile(const QImage& bitmap) {
  const QImage b = Bitmap24::As24(bitmap);
  const int w = b.width(), h = b.height();
  QByteArray out(EntrySize(w, h), '\0');
  uchar* p = reinterpret_cast<uchar*>(out.data());
  WriteHeader(p, w, h);
  const qint64 stride = Stride(w);
  for (int y = 0; y < h; ++y)
    std::memcpy(p + BitmapHeaderSize + (h - 1 - y) * stride, b.constScanLine(y), size_t(w) * 3);
  return out;
}

void WriteEntry(QByteArray& stream, qint64 offset, const QImage& bitmap) {
  const QByteArray entry = BitmapFile(bitmap);
  if (offset + entry.size() > stream.size()) stream.resize(offset + entry.size());
  std::memcpy(stream.data() + offset, entry.constData(), size_t(entry.size()));
}

bool EntryValid(const QByteArray& stream, qint64 offset, int width, int height) {
  if (offset < 0 || width <= 0 || height <= 0 || offset > stream.size()) return false;
  const qint64 size = EntrySize(width, height);
  if (size < 0 || size > stream.size() - offset) return false;
  const uchar* h = reinterpret_cast<const uchar*>(stream.constData()) + offset;
  return h[0] == 'B' && h[1] == 'M' && Get32(h + 10) == BitmapHeaderSize && Get32(h + 14) == 40 &&
         qint32(Get32(h + 18)) == width && qint32(Get32(h + 22)) == height && Get16(h + 28) == 24 &&
         Get32(h + 30) == 0;
}

QImage ReadEntry(const QByteArray& stream, qint64 offset, QImage::Format format) {
  if (offset < 0 || offset + BitmapHeaderSize > stream.size()) return {};
  if (format != Bitmap24::Format && format != QImage::Format_RGB32) return {};
  const uchar* h = reinterpret_cast<const uchar*>(stream.constData()) + offset;
  const int w = qint32(Get32(h + 18)), hgt = qint32(Get32(h + 22));
  if (!EntryValid(stream, offset, w, hgt)) return {};
  QImage out(w, hgt, format);
  if (out.isNull()) return {};
  const qint64 stride = Stride(w);
  for (int y = 0; y < hgt; ++y) {
    const uchar* row = h + BitmapHeaderSize + (hgt - 1 - y) * stride;
    if (format == Bitmap24::Format) {
      std::memcpy(out.scanLine(y), row, size_t(w) * 3);
      continue;
    }
    Bitmap24::RowToRgb32(row, reinterpret_cast<QRgb*>(out.scanLine(y)), w);
  }
  return out;
}

TIndexApplied ApplyIndex(const QByteArray& index, const QList<TThumbnailRef>& thumbnails, int width, int height) {
  TIndexApplied out;
  TStringListEx lines;
  lines.SetText(QString::fromUtf8(index));
  out.Lines = lines.Count();
  QHash<QString, TThumbnail*> byName;
  byName.reserve(thumbnails.size());
  for (const TThumbnailRef& t : thumbnails) {
    const QString name = t->FileName();
    if (!byName.contains(name)) byName.insert(name, t.get());
  }
  for (int i = 0; i < lines.Count(); ++i) {
    TIndexLine line;
    if (!ParseIndexLine(lines.Get(i), line)) {
      // An index this program cannot read is of no use: the folder's
      // thumbnails are made again from the start.
      out.Unreadable = true;
      break;
    }
    TThumbnail* t = byName.value(line.Name);
    if (!t) continue;
    // The index keeps times to the second; the file system has fractions.
    bool stale = SecondsOf(t->FileTime) > SecondsOf(line.Time);
    t->Offset = line.Offset;
    if (line.Width != width || line.Height != height) out.Mismatch = true;
    stale = stale || out.Mismatch;
    t->Stale = stale;
    if (stale) out.Stale = true;
    t->Cached = true;
  }
  if (out.Mismatch || out.Unreadable) {
    for (const TThumbnailRef& t : thumbnails) {
      t->Stale = false;
      t->Cached = false;
      t->Offset = 0;
    }
  }
  return out;
}

bool DropMissingEntries(const QByteArray& stream, const QList<TThumbnailRef>& thumbnails, int width, int height) {
  // An entry the data file does not hold is made again and appended, never
  // shown from whatever lies at that offset.
  bool dropped = false;
  QSet<qint32> offsets;
  for (const TThumbnailRef& t : thumbnails) {
    if (!t->Cached) continue;
    if (!EntryValid(stream, t->Offset, width, height) || offsets.contains(t->Offset)) {
      t->Cached = false;
      t->Stale = false;
      t->Offset = 0;
      dropped = true;
      continue;
    }
    offsets.insert(t->Offset);
  }
  return dropped;
}

}  // namespace ThumbnailCache
