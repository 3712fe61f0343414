#pragma once

#include <functional>
#include <memory>

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QRect>
#include <QString>

#include "bitmap24.h"

// One picture of a thumbnail list. The keeper owns the list; the panel keeps
// references to the thumbnails it shows as current and selected, which stay
// valid after the keeper has let them go.
struct TThumbnail {
  bool Cached = false;   // the data stream holds this picture's bitmap at Offset
  qint32 Offset = 0;     // where that bitmap starts in the data stream
  qint32 Index = 0;      // position while listing the folder, or in the file list
  QString Path;          // full path of the picture
  bool Selected = false;
  QRect Cell;            // the thumbnail's cell in the panel (right and bottom exclusive)
  bool Stale = false;    // the cached bitmap must be rebuilt in place
  QDateTime FileTime;    // the picture's last-write time as listed (local time)
  int FailedAttempts = 0;

  QString FileName() const;
};
using TThumbnailRef = std::shared_ptr<TThumbnail>;

// The cache files of the thumbnail sheets: Thumbnails.db (folder=cache name),
// and per folder an index (.idx) and a data file (.db) of bitmap files.
namespace ThumbnailCache {

// The clock cache names are made from (local time; replaceable for tests).
void SetClock(std::function<QDateTime()> clock);
QDateTime Now();

// "yyyymmddhhnnsszz": the date and time to the millisecond, the
// milliseconds with at least two digits.
QString CacheNameText(const QDateTime& local);

// The cache name of a folder (without trailing "/"; the root stays "/"),
// from Thumbnails.db in cacheFolder; a folder seen for the first time gets a
// new name, appended to Thumbnails.db at once. Folder names are matched
// exactly. errorText, when given, says why Thumbnails.db could not be
// written (the name is still good for this session).
QString CacheNameFor(const QString& cacheFolder, const QString& folder, QString* errorText = nullptr);

// The folder as Thumbnails.db and the keeper name it: without a trailing "/",
// except the root.
QString FolderKey(const QString& folder);

// The time of an index line: local time, to the second.
QString TimeText(const QDateTime& time);
// Parses "yyyy/mm/dd hh:nn:ss"; false for anything else.
bool ParseTime(const QString& text, QDateTime& out);
// The time as an index line holds it: local time, whole seconds, as a value
// that compares the way the written text does.
qint64 SecondsOf(const QDateTime& time);

struct TIndexLine {
  QString Name;
  QDateTime Time;
  qint32 Offset = 0, Width = 0, Height = 0;
};
QString IndexLineText(const QString& name, const QDateTime& time, qint32 offset, int width, int height);
// False when the line is not five readable items.
bool ParseIndexLine(const QString& line, TIndexLine& out);

// Bitmap files as the data file holds them: 24 bits per pixel, bottom-up
// rows padded to four bytes, a 14-byte file header and a 40-byte
// information header.
constexpr int BitmapHeaderSize = 54;
qint64 EntrySize(int width, int height);
// The complete bitmap file of a 24-bit bitmap.
QByteArray BitmapFile(const QImage& bitmap);
// Writes the bitmap file of bitmap into stream at offset (growing it when the
// entry reaches past its end).
void WriteEntry(QByteArray& stream, qint64 offset, const QImage& bitmap);
// True when stream holds a bitmap file of width x height at offset.
bool EntryValid(const QByteArray& stream, qint64 offset, int width, int height);
// The bitmap of the entry at offset, 24-bit or, ready to be painted,
// QImage::Format_RGB32; a null image when there is none.
QImage ReadEntry(const QByteArray& stream, qint64 offset, QImage::Format format = Bitmap24::Format);

}  // namespace ThumbnailCache
