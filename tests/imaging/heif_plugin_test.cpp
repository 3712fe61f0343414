/*
 * Checks the HEIF loader plug-in end to end. Each test copies the built plug-in into a temporary
 * program folder and points a picture loader at that folder. The tests then encode photos with
 * libheif and read them back through the host's loading functions. The cases cover the formats the
 * plug-in announces, HEVC and AV1 decoding, transparency, and the refusal of files that are not
 * readable HEIF.
 */
#include <gtest/gtest.h>

#include <libheif/heif.h>

#include <QBuffer>
#include <QFile>

#include "bitmaps.h"
#include "heif_encode.h"
#include "load_picture_file.h"
#include "picture_formats.h"
#include "picture_loader.h"
#include "temp_world.h"

using namespace TestBitmaps;
using namespace TestHeif;

namespace {

// Error handler passed to LoadPictureFile; the refusal test expects its 1 x 1 picture for every
// file that fails.
void Unreadable(QImage& bitmap, const QString&) { bitmap = Make(1, 1); }

class HeifPlugin : public ::testing::Test {
protected:
  void SetUp() override {
    // libheif is initialised before any test encodes with it, and TearDown pairs this with
    // heif_deinit.
    heif_init(nullptr);
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZEL_HEIF_PLUGIN), World.ProgramFolder() + "/heif.so"));
    Loader.SetPluginDir(World.ProgramFolder());
  }
  void TearDown() override { heif_deinit(); }

  TTempWorld World;
  TPictureLoader Loader;
};

}  // namespace

TEST_F(HeifPlugin, AnnouncesItsFormats) {
  ASSERT_EQ(Loader.PluginCount(), 1);
  for (const char* ext : {"heic", ".HEIC", "heif", "avif"}) EXPECT_TRUE(Loader.IsSupportedExtension(ext)) << ext;
  EXPECT_EQ(PictureFormats::Find("heic")->Description, "HEIC photo");
}

TEST_F(HeifPlugin, DecodesHeicAndAvifPhotos) {
  const QImage photo = Gradient(64, 48);
  const struct {
    heif_compression_format format;
    const char* name;
  } cases[] = {{heif_compression_HEVC, "photo.heic"}, {heif_compression_AV1, "photo.avif"}};
  for (const auto& c : cases) {
    const QString path = World.ProgramFolder() + "/" + c.name;
    if (!EncodeWithLibheif(photo, c.format, path)) {
      // A missing encoder fails only this case, so the other format is still tried.
      ADD_FAILURE() << "libheif cannot encode " << c.name << " here";
      continue;
    }
    const QImage decoded = LoadPictureFile(path, Unreadable);
    ASSERT_EQ(decoded.size(), QSize(64, 48)) << c.name;
    EXPECT_EQ(decoded.format(), QImage::Format_BGR888);
    EXPECT_LT(MeanDifference(decoded, photo), 4.0) << c.name;
    // Red rises to the right, green downwards: channels are not swapped.
    EXPECT_GT(At(decoded, 60, 2)[2], 200) << c.name;
    EXPECT_LT(At(decoded, 60, 2)[1], 50) << c.name;
  }
}

TEST_F(HeifPlugin, TransparencyReachesTheHost) {
  QImage picture(16, 16, QImage::Format_ARGB32);
  picture.fill(qRgba(40, 160, 220, 255));
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x) picture.setPixel(x, y, qRgba(40, 160, 220, 0));
  const QString path = World.ProgramFolder() + "/clear.avif";
  if (!EncodeWithLibheif(picture, heif_compression_AV1, path)) GTEST_SKIP() << "libheif cannot encode AVIF here";
  // PictureFormats::LoadPicture keeps the alpha channel, while LoadPictureFile below gives the
  // pixel as drawn over black.
  const QImage kept = PictureFormats::LoadPicture(path);
  ASSERT_TRUE(kept.hasAlphaChannel());
  EXPECT_LT(qAlpha(kept.pixel(2, 8)), 20);
  EXPECT_GT(qAlpha(kept.pixel(13, 8)), 235);
  EXPECT_LT(At(LoadPictureFile(path, Unreadable), 2, 8)[0], 20);  // over black
}

TEST_F(HeifPlugin, RefusesWhatIsNotHeif) {
  // A box header whose brand is not a HEIF one, padded with filler bytes.
  const QString fake = World.Write("program/fake.heic", QByteArray("\0\0\0\x18" "ftypmp42", 12) + QByteArray(64, 'x'));
  const QString cut = World.ProgramFolder() + "/cut.heic";
  ASSERT_TRUE(EncodeWithLibheif(Gradient(32, 32), heif_compression_HEVC, cut));
  QFile f(cut);
  f.open(QIODevice::ReadWrite);
  const QByteArray whole = f.readAll();
  // The real file is cut to half its length, so its coded data ends early.
  f.resize(whole.size() / 2);
  f.close();
  for (const QString& path : {fake, cut, World.Write("program/text.heic", "hello")})
    EXPECT_EQ(LoadPictureFile(path, Unreadable).size(), QSize(1, 1)) << path.toStdString();
}
