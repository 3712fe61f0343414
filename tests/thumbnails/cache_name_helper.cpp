// cache_name_helper CACHE PREFIX COUNT GO
//
// Asks for the cache names of COUNT folders PREFIX0, PREFIX1, ... in the
// cache folder CACHE, as another program sharing the cache would; starts
// once the file GO exists, so that several of them run at the same time.
#include <cstdio>
#include <cstdlib>

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include "thumbnail_cache.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fputs("usage: cache_name_helper CACHE PREFIX COUNT GO\n", stderr);
    return 2;
  }
  const QString cache = QFile::decodeName(argv[1]), prefix = QFile::decodeName(argv[2]);
  const QString go = QFile::decodeName(argv[4]);
  const int count = std::atoi(argv[3]);
  const QDeadlineTimer deadline(30000);
  while (!QFileInfo::exists(go)) {
    if (deadline.hasExpired()) return 3;
    QThread::usleep(200);
  }
  for (int i = 0; i < count; ++i) {
    QString error;
    const QString name = ThumbnailCache::CacheNameFor(cache, prefix + QString::number(i), &error);
    if (!error.isEmpty() || name.isEmpty()) {
      std::fprintf(stderr, "%s\n", qPrintable(error));
      return 1;
    }
  }
  return 0;
}
