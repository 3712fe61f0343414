#include "thumbnail_cache.h"

#include <cstring>

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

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

QString CacheNameFor(const QString& cacheFolder, const QString& folder, QString* errorText) {
  const QString key = FolderKey(folder);
  const QString dbName = cacheFolder + QStringLiteral("/Thumbnails.db");
  QByteArray bytes;
  if (QFileInfo::exists(dbName)) SafeFile::Read(dbName, bytes);
  TStringListEx lines;
  lines.SetText(QString::fromUtf8(bytes));
  QStringList taken;
  for (int i = 0; i < lines.Count(); ++i) {
    const QString line = lines.Get(i);
    // The cache name never holds "=", a folder name may: the name of a line
    // is everything before its last "=".
    const qsizetype eq = line.lastIndexOf(u'=');
    if (eq < 0) continue;
    const QString value = line.mid(eq + 1);
    if (line.left(eq) == key && !value.isEmpty()) return value;
    taken.append(value);
  }
  // Two folders first seen within one millisecond must not share a cache.
  QDateTime when = Now();
  QString name = CacheNameText(when);
  while (taken.contains(name) || QFileInfo::exists(cacheFolder + u'/' + name + QStringLiteral(".idx")) ||
         QFileInfo::exists(cacheFolder + u'/' + name + QStringLiteral(".db"))) {
    when = when.addMSecs(1);
    name = CacheNameText(when);
  }
  // A folder name with a line break cannot be a line of its own: it keeps its
  // name for this session only.
  if (key.contains(u'\n') || key.contains(u'\r')) return name;
  QByteArray out = bytes;
  if (!out.isEmpty() && !out.endsWith('\n') && !out.endsWith('\r')) out += "\r\n";
  out += (key + u'=' + name).toUtf8() + "\r\n";
  QDir().mkpath(cacheFolder);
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

qint64 EntrySize(int width, int height) { return BitmapHeaderSize + Stride(width) * height; }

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
  if (offset < 0 || width <= 0 || height <= 0 || offset + EntrySize(width, height) > stream.size()) return false;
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

}  // namespace ThumbnailCache
