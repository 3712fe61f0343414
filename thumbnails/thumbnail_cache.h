#pragma once

#include <functional>
#include <memory>

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QList>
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
// written (the name is still good for this session). The read, the new
// name and the write happen under the cache folder's lock, so programs
// sharing a cache never lose each other's lines.
QString CacheNameFor(const QString& cacheFolder, const QString& folder, QString* errorText = nullptr);

// True for a name that can stand in Thumbnails.db: one path component
// (no "/", NUL, ".", ".."; not empty) whose index and data files fit a file
// name, and whose data file is not Thumbnails.db itself. A line with any
// other name is invalid and counts as no line for its folder.
bool IsCacheName(const QString& name);

// The lines of Thumbnails.db: the cache name of the folder key, empty when
// no valid line has it. taken, when given, gets every valid name read.
QString FindCacheName(const QByteArray& db, const QString& key, QStringList* taken = nullptr);

// The file in the cache folder whose advisory lock (flock) guards the
// read-modify-write of Thumbnails.db. It is never replaced, unlike
// Thumbnails.db, which the safe writer replaces by a rename.
constexpr const char* LockFileName = "Thumbnails.lock";
// How long CacheNameFor waits for another program's lock before it gives a
// name for this session only (milliseconds; replaceable for tests). Returns
// the wait it replaces.
int SetLockWait(int milliseconds);

// Reads a cache file whole: opened without following a symbolic link and
// without blocking, regular files only, at most limit bytes.
enum class TReadResult { Read, Missing, Refused };
TReadResult ReadCacheFile(const QString& path, QByteArray& bytes, qint64 limit, QString* errorText = nullptr);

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
// The size of a bitmap file of width x height; -1 for a negative side or a
// size beyond what a file can hold.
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

// An index file laid over the thumbnails of a listing (LoadCache; the caller
// holds the list lock): a thumbnail named by a line takes its offset and is
// marked cached, and stale when its picture is newer. When a line's size
// differs from width x height, or a line cannot be read, every thumbnail is
// left uncached.
struct TIndexApplied {
  int Lines = 0;
  bool Mismatch = false;    // a line of another thumbnail size
  bool Unreadable = false;  // a line that is not five readable items
  bool Stale = false;       // a thumbnail to be made again in place
};
TIndexApplied ApplyIndex(const QByteArray& index, const QList<TThumbnailRef>& thumbnails, int width, int height);
// Leaves uncached every cached thumbnail whose entry the data stream does
// not hold (short or foreign data file, an offset given twice); true when
// there was one.
bool DropMissingEntries(const QByteArray& stream, const QList<TThumbnailRef>& thumbnails, int width, int height);

}  // namespace ThumbnailCache
