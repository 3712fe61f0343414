/*
 * Helpers for the thumbnail tests that make pictures and files on disk, and a driver that runs a
 * thumbnail keeper one pass at a time. The driver installs reset, progress and completion
 * callbacks on the keeper. On each reset it hands the keeper its spec, thumbnail size and a
 * listing or rebuild state. Pass and PassOverFiles set the cache base, start the keeper, then wait
 * until the completion count rises.
 */
#include "thumb_world.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "paths.h"
#include "thumbnail_cache.h"

namespace ThumbWorld {

QString WritePicture(const QString& path, int w, int h, int seed, const char* format) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    // Red follows x and is shifted by the seed, green follows y, and blue mixes the seed with x*y.
    // With w=30 and seed 1, x=29 gives red (255+37)&255 = 36. qMax keeps a width or height of 1
    // from dividing by zero.
    for (int x = 0; x < w; ++x) row[x] = qRgb((x * 255 / qMax(1, w - 1) + seed * 37) & 255, (y * 255 / qMax(1, h - 1)) & 255, (seed * 91 + x * y) & 255);
  }
  image.save(path, format, 95);
  return path;
}

// The file is opened read-write because setFileTime acts on an open file.
void SetFileTime(const QString& path, const QDateTime& time) {
  QFile f(path);
  f.open(QIODevice::ReadWrite);
  f.setFileTime(time, QFileDevice::FileModificationTime);
}

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace ThumbWorld

TKeeperDriver::TKeeperDriver(TThumbnailKeeper& keeper, const QString& cacheFolder)
    : FKeeper(keeper), FCacheFolder(cacheFolder) {
  // Only a reset with no next state chosen is taken over.
  keeper.OnReset = [this](TThumbnailKeeper* k, quint8& next) {
    if (next != 0) return;
    k->SetDirectory(Spec);
    k->ThumbWidth = ThumbSize.width();
    k->ThumbHeight = ThumbSize.height();
    // Force asks for a rebuild rather than a plain listing.
    next = Force ? TThumbnailKeeper::StateListRebuild : TThumbnailKeeper::StateList;
  };
  keeper.OnProgress = [this](TThumbnailKeeper*) { ++Progresses; };
  keeper.OnComplete = [this](TThumbnailKeeper*) { ++Completions; };
}

TKeeperDriver::~TKeeperDriver() { FKeeper.Shutdown(); }

bool TKeeperDriver::Pass() {
  // An empty Spec gives an empty folder.
  const QString folder = Spec.isEmpty() ? QString() : SplitPathMask(Spec).Folder;
  FBase = FCacheFolder + u'/' + ThumbnailCache::CacheNameFor(FCacheFolder, folder);
  FKeeper.SetCacheBase(FBase);
  // The count is read before Restart, so only a completion that comes after it ends the wait.
  const int before = Completions;
  FKeeper.Restart(false);
  return Eventually([&] { return Completions > before; });
}

bool TKeeperDriver::PassOverFiles(const QStringList& files) {
  // The folder of the first file names both the cache and the new Spec.
  const QString first = files.isEmpty() ? QString() : QFileInfo(files.first()).absolutePath();
  Spec = first;
  FBase = FCacheFolder + u'/' + ThumbnailCache::CacheNameFor(FCacheFolder, first);
  FKeeper.SetCacheBase(FBase);
  const int before = Completions;
  FKeeper.SetFileList(first, &files);
  return Eventually([&] { return Completions > before; });
}
