// Thumbnails.db lines: whatever the file holds, a name found for a folder is
// a single file name in the cache folder.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "thumbnail_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray db(reinterpret_cast<const char*>(data), qsizetype(size));
  for (const char* folder : {"/pics", "", "/", "/a=b"}) {
    QStringList taken;
    const QString name = ThumbnailCache::FindCacheName(db, QString::fromUtf8(folder), &taken);
    FUZZ_CHECK(name.isEmpty() || ThumbnailCache::IsCacheName(name));
    for (const QString& other : taken) FUZZ_CHECK(ThumbnailCache::IsCacheName(other));
  }
  return 0;
}
