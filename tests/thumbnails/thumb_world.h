#pragma once

#include <functional>

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>

#include "eventually.h"
#include "temp_world.h"
#include "thumbnail_keeper.h"

// Pictures and folders for the thumbnail tests, made at test time.
namespace ThumbWorld {

// Writes a picture of w x h: a colour gradient so that reductions differ
// from one picture to the next; format by the name's extension.
QString WritePicture(const QString& path, int w, int h, int seed = 0, const char* format = nullptr);
// Sets a file's last-write time.
void SetFileTime(const QString& path, const QDateTime& time);
QByteArray ReadAll(const QString& path);

}  // namespace ThumbWorld

// Drives a keeper the way a panel does: each reset gives it a directory spec
// (or the file list already given), a thumbnail size and a cache base, and
// asks for a listing or a rebuild.
class TKeeperDriver {
public:
  explicit TKeeperDriver(TThumbnailKeeper& keeper, const QString& cacheFolder);
  ~TKeeperDriver();

  QString Spec;
  QSize ThumbSize{100, 100};
  bool Force = false;
  int Completions = 0, Progresses = 0;

  // Runs one pass to its end; false when it did not end in time.
  bool Pass();
  // Runs one pass over an explicit list of files.
  bool PassOverFiles(const QStringList& files);
  QString CacheBase() const { return FBase; }

private:
  TThumbnailKeeper& FKeeper;
  QString FCacheFolder, FBase;
};
