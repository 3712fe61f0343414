// An index file and a data file as LoadCache reads them: the input is the
// index text, a NUL byte, then the data file. Whatever they hold, every
// thumbnail left cached has a readable entry of the thumbnail size at an
// offset of its own, and any offset reads as an entry or as none.
#include <cstddef>
#include <cstdint>

#include <QSet>

#include "fuzz_check.h"
#include "thumbnail_cache.h"

namespace {

constexpr int kWidth = 3, kHeight = 2;  // entries of 78 bytes: small enough to be found

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
  const qsizetype split = input.indexOf('\0');
  const QByteArray index = split < 0 ? input : input.left(split);
  const QByteArray stream = split < 0 ? QByteArray() : input.mid(split + 1);

  QList<TThumbnailRef> thumbnails;
  for (const char* name : {"a.jpg", "b.png", "c d.jpg", "e,f.bmp"}) {
    auto t = std::make_shared<TThumbnail>();
    t->Path = QStringLiteral("/pics/") + QString::fromUtf8(name);
    t->FileTime = QDateTime(QDate(2004, 7, 21), QTime(9, 5, 33), Qt::LocalTime);
    thumbnails.append(t);
  }
  ThumbnailCache::ApplyIndex(index, thumbnails, kWidth, kHeight);
  ThumbnailCache::DropMissingEntries(stream, thumbnails, kWidth, kHeight);
  QSet<qint32> offsets;
  for (const TThumbnailRef& t : thumbnails) {
    if (!t->Cached) continue;
    FUZZ_CHECK(!offsets.contains(t->Offset));
    offsets.insert(t->Offset);
    const QImage entry = ThumbnailCache::ReadEntry(stream, t->Offset);
    FUZZ_CHECK(entry.size() == QSize(kWidth, kHeight));
  }
  // Entries at offsets that come from nowhere: headers claiming any size.
  for (const qint64 at : {qint64(0), qint64(1), qint64(stream.size()) - ThumbnailCache::BitmapHeaderSize}) {
    const QImage entry = ThumbnailCache::ReadEntry(stream, at, QImage::Format_RGB32);
    FUZZ_CHECK(entry.isNull() || ThumbnailCache::EntrySize(entry.width(), entry.height()) <= stream.size() - at);
  }
  return 0;
}
