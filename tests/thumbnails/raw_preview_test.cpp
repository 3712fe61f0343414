#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include "dng_writer.h"
#include "picture_loader.h"
#include "temp_world.h"
#include "thumb_world.h"
#include "thumbnail_cache.h"
#include "thumbnail_keeper.h"

using ThumbWorld::ReadAll;

namespace {

// A keeper that notes the size of each picture it read and of its whole.
class TSizeKeeper : public TThumbnailKeeper {
public:
  QMutex Lock;
  QHash<QString, QSize> Read, Whole;

  QImage ReadPicture(const QString& Path, const QSize& ThumbSize, QSize* WholeSize) override {
    QImage picture = TThumbnailKeeper::ReadPicture(Path, ThumbSize, WholeSize);
    QMutexLocker l(&Lock);
    Read[QFileInfo(Path).fileName()] = picture.size();
    Whole[QFileInfo(Path).fileName()] = WholeSize ? *WholeSize : QSize();
    return picture;
  }
};

}  // namespace

TEST(ThumbnailKeeper, ARawPhotoIsThumbnailedFromItsStoredPreviewAsThePreviewWouldBe) {
  // A photo whose sensor and stored preview have the same size, and the
  // preview alone as a JPEG file: the keeper decodes the preview the plug-in
  // hands out at a reduced scale, as it decodes the JPEG file, so both get
  // the same thumbnail, byte for byte.
  TTempWorld world;
  ASSERT_TRUE(QFile::copy(QStringLiteral(ZEL_RAW_PLUGIN), world.ProgramFolder() + QStringLiteral("/raw.so")));
  TPictureLoader loader;
  loader.SetPluginDir(world.ProgramFolder());
  const QString pics = world.Root() + QStringLiteral("/pics");
  ThumbWorld::WritePicture(pics + QStringLiteral("/b.jpg"), 960, 720, 5);
  TestDng::TDng dng;
  dng.Width = 960;
  dng.Height = 720;
  dng.Preview = ReadAll(pics + QStringLiteral("/b.jpg"));
  dng.PreviewSize = QSize(960, 720);
  dng.Mosaic = TestDng::MosaicOf(QImage(pics + QStringLiteral("/b.jpg")), dng.AsShotNeutral);
  world.Write(QStringLiteral("pics/a.dng"), TestDng::Encode(dng));
  TSizeKeeper keeper;
  TKeeperDriver driver(keeper, world.Temp());
  driver.Spec = pics;
  ASSERT_TRUE(driver.Pass());
  const QSize read = keeper.Read.value(QStringLiteral("a.dng"));
  EXPECT_EQ(keeper.Whole.value(QStringLiteral("a.dng")), QSize(960, 720));
  EXPECT_EQ(read, keeper.Read.value(QStringLiteral("b.jpg")));
  EXPECT_LT(read.width(), 960);  // reduced
  EXPECT_GE(read.width(), 200);  // never below twice the fit
  EXPECT_GE(read.height(), 150);
  // The data file holds the two thumbnails in list order.
  const QByteArray data = ReadAll(driver.CacheBase() + QStringLiteral(".db"));
  const qint64 entry = ThumbnailCache::EntrySize(100, 100);
  ASSERT_EQ(data.size(), 2 * entry);
  const QImage a = ThumbnailCache::ReadEntry(data, 0);
  ASSERT_FALSE(a.isNull());
  EXPECT_EQ(a, ThumbnailCache::ReadEntry(data, entry));
}
