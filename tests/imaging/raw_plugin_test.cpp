#include <gtest/gtest.h>

#include <malloc.h>

#include <QBuffer>
#include <QFile>
#include <QImageWriter>

#include "bitmaps.h"
#include "dng_writer.h"
#include "jpeg_scaled.h"
#include "load_picture_file.h"
#include "picture_formats.h"
#include "picture_loader.h"
#include "temp_world.h"

using namespace TestBitmaps;
using TestDng::TDng;

namespace {

const QSize Sensor(64, 48);

// Four patches under a white band: red, green / blue, grey. The band keeps
// the development's brightening from lifting the patches.
QImage Scene(int w = Sensor.width(), int h = Sensor.height()) {
  QImage image = Make(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Bgr v = y < h / 8                        ? Grey(255)
              : x < w / 2 && y < h / 2         ? Bgr{40, 40, 200}
              : x >= w / 2 && y < h / 2        ? Bgr{40, 200, 40}
              : x < w / 2                      ? Bgr{200, 40, 40}
                                               : Grey(128);
      Set(image, x, y, v);
    }
  return image;
}

// A DNG of the scene as a camera whose grey reads (0.5, 1, 0.8) records it,
// with a preview of one flat colour, so that a test can tell which of the
// two it was shown.
TDng Photo(QSize preview = QSize(), int orientation = 1) {
  TDng dng;
  dng.Width = Sensor.width();
  dng.Height = Sensor.height();
  dng.AsShotNeutral = {0.5, 1.0, 0.8};
  dng.Mosaic = TestDng::MosaicOf(Scene(), dng.AsShotNeutral);
  dng.Orientation = orientation;
  if (preview.isValid()) {
    dng.PreviewSize = preview;
    dng.Preview = TestDng::Jpeg(Make(preview.width(), preview.height(), {255, 0, 255}), 95);
  }
  return dng;
}

bool IsPreview(const QImage& image) {
  const Bgr c = At(image, image.width() / 2, image.height() / 2);
  return c[0] > 220 && c[1] < 40 && c[2] > 220;
}

void Near(const QImage& image, int x, int y, Bgr expected, int tolerance, const char* what) {
  const Bgr v = At(image, x, y);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(v[size_t(c)], expected[size_t(c)], tolerance) << what << " channel " << c;
}

void Unreadable(QImage& bitmap, const QString&) { bitmap = Make(1, 1, {1, 2, 3}); }

bool IsPlaceholder(const QImage& image) { return image.size() == QSize(1, 1) && At(image, 0, 0) == Bgr{1, 2, 3}; }

class RawPlugin : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZEL_RAW_PLUGIN), World.ProgramFolder() + "/raw.so"));
    Loader.SetPluginDir(World.ProgramFolder());
    ASSERT_EQ(Loader.PluginCount(), 1);
  }
  QString Write(const QString& name, const QByteArray& bytes) { return World.Write("photos/" + name, bytes); }

  TTempWorld World;
  TPictureLoader Loader;
};

}  // namespace

TEST_F(RawPlugin, AnnouncesTheCommonCamerasAndRecognisesRawDataByContent) {
  for (const char* ext : {"cr2", "cr3", "nef", "arw", ".DNG", "orf", "rw2", "raf", "pef", "srw"})
    EXPECT_TRUE(Loader.IsSupportedExtension(ext)) << ext;
  EXPECT_EQ(PictureFormats::Find("dng")->Description, "Digital negative");

  QByteArray tiff;
  {
    QBuffer b(&tiff);
    b.open(QIODevice::WriteOnly);
    ASSERT_TRUE(Scene().save(&b, "tiff"));
  }
  const struct {
    const char* what;
    QByteArray data;
    bool raw;
  } cases[] = {
      {"DNG", TestDng::Encode(Photo()), true},
      {"big-endian camera TIFF", QByteArray("MM\0*\0\0\0\x08\0\x01\x01\x0F\0\x02\0\0\0\x02" "A\0\0\0\0\0\0\0", 26), true},
      {"heap file", QByteArray("II\x1a\0\0\0HEAPCCDR", 14) + QByteArray(16, '\0'), true},
      {"ISO media of a camera", QByteArray("\0\0\0\x18" "ftypcrx ", 12) + QByteArray(16, '\0'), true},
      {"sensor file with its maker's signature", QByteArray("FUJIFILMCCD-RAW ") + QByteArray(16, '\0'), true},
      {"plain TIFF", tiff, false},
      {"TIFF whose directory lies past the end", QByteArray("II*\0\xff\xff\0\0", 8) + QByteArray(8, '\0'), false},
      {"JPEG", TestDng::Jpeg(Scene()), false},
      {"ISO media of a phone photo", QByteArray("\0\0\0\x18" "ftypheic", 12) + QByteArray(16, '\0'), false},
  };
  for (const auto& c : cases) {
    QByteArray data = c.data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    EXPECT_EQ(TestStream(*Loader.Plugin(0), buffer), c.raw) << c.what;
  }
}

TEST_F(RawPlugin, DevelopsTheSensorDataWithTheCamerasWhiteBalance) {
  const QImage photo = LoadPictureFile(Write("IMG_0001.dng", TestDng::Encode(Photo(QSize(64, 48)))), Unreadable);
  ASSERT_EQ(photo.size(), Sensor);
  EXPECT_EQ(photo.format(), QImage::Format_BGR888);
  EXPECT_FALSE(IsPreview(photo));
  Near(photo, 16, 16, {40, 40, 200}, 16, "red");
  Near(photo, 48, 16, {40, 200, 40}, 16, "green");
  Near(photo, 16, 40, {200, 40, 40}, 16, "blue");
  // The camera's grey reads half as much red as green: only its own white
  // balance makes it grey again.
  Near(photo, 48, 40, Grey(128), 12, "grey");
  Near(photo, 32, 2, Grey(255), 4, "white");
}

TEST_F(RawPlugin, SmallPicturesComeFromThePreviewOrAHalfSizeDevelopment) {
  const struct {
    QSize preview;  // invalid: none
    QSize box;      // invalid: the whole picture
    bool fromPreview;
    QSize size;
  } cases[] = {
      {{64, 48}, {32, 32}, true, {32, 24}},  // decoded at half scale
      {{64, 48}, {200, 200}, true, {64, 48}},  // a picture smaller than the box comes whole
      {{16, 12}, {8, 8}, true, {8, 6}},
      {{16, 12}, {32, 32}, false, {32, 24}},  // too small: developed at half size
      {{16, 12}, {48, 48}, false, {64, 48}},  // half size is too small as well
      {{16, 16}, {8, 8}, false, {32, 24}},  // another framing: not the same picture
      {{}, {8, 8}, false, {32, 24}},
      {{64, 48}, {}, false, {64, 48}},  // no box: always the development
  };
  int n = 0;
  for (const auto& c : cases) {
    const QString path = Write(QStringLiteral("p%1.dng").arg(n++), TestDng::Encode(Photo(c.preview)));
    QSize whole;
    const QImage image = LoadPictureFile(path, Unreadable, c.box, &whole);
    const std::string what = QStringLiteral("preview %1x%2, box %3x%4")
                                 .arg(c.preview.width()).arg(c.preview.height())
                                 .arg(c.box.width()).arg(c.box.height()).toStdString();
    EXPECT_EQ(image.size(), c.size) << what;
    EXPECT_EQ(IsPreview(image), c.fromPreview) << what;
    EXPECT_EQ(whole, Sensor) << what;
  }
}

TEST_F(RawPlugin, PicturesAndPreviewsAreTurnedAsTheCameraWasHeld) {
  // Turned right: the left column becomes the top row.
  const QString path = Write("tall.dng", TestDng::Encode(Photo(QSize(64, 48), 6)));
  QSize whole;
  const QImage developed = LoadPictureFile(path, Unreadable);
  ASSERT_EQ(developed.size(), Sensor.transposed());
  Near(developed, 10, 16, {200, 40, 40}, 16, "blue, top left");
  Near(developed, 36, 16, {40, 40, 200}, 16, "red, top right");
  Near(developed, 10, 48, Grey(128), 16, "grey, bottom left");
  Near(developed, 36, 48, {40, 200, 40}, 16, "green, bottom right");

  // The preview: a magenta picture with a white top band turned the same way.
  TDng dng = Photo(QSize(64, 48), 6);
  QImage preview = Make(64, 48, {255, 0, 255});
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 64; ++x) Set(preview, x, y, Grey(255));
  dng.Preview = TestDng::Jpeg(preview, 95);
  const QImage shown = LoadPictureFile(Write("tall2.dng", TestDng::Encode(dng)), Unreadable, QSize(24, 32), &whole);
  ASSERT_EQ(shown.size(), QSize(24, 32));
  EXPECT_EQ(whole, Sensor.transposed());
  Near(shown, 22, 16, Grey(255), 30, "the band, now on the right");
  Near(shown, 2, 16, {255, 0, 255}, 30, "left");
}

TEST_F(RawPlugin, DamagedAndHostileFilesEndInThePreviewOrThePlaceholder) {
  const QByteArray withPreview = TestDng::Encode(Photo(QSize(64, 48)));
  const QByteArray bare = TestDng::Encode(Photo());
  TDng bomb = Photo();
  bomb.ClaimedSize = QSize(60000, 60000);  // 10 GB to develop
  // A directory whose next directory is itself.
  QByteArray loop("II*\0\x08\0\0\0\x01\0\x0F\x01\x02\0\x02\0\0\0\x41\0\0\0\x08\0\0\0", 26);
  QByteArray png;
  {
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    Scene().save(&b, "png");
  }
  const struct {
    const char* name;
    QByteArray data;
    bool preview;  // else the placeholder
  } files[] = {
      {"cut.dng", withPreview.left(withPreview.size() - 2000), true},  // the sensor data ends early
      {"cut-bare.dng", bare.left(bare.size() - 2000), false},
      {"headers.dng", bare.left(300), false},
      {"bomb.dng", TestDng::Encode(bomb), false},
      {"loop.nef", loop, false},
      {"png.nef", png, false},
      {"noise.cr2", QByteArray(4096, '\x5a'), false},
      {"empty.arw", QByteArray(), false},
  };
  for (const auto& f : files) {
    const QString path = Write(f.name, f.data);
    for (const QSize& box : {QSize(), QSize(16, 16)}) {
      const QImage image = LoadPictureFile(path, Unreadable, box);
      if (f.preview)
        EXPECT_TRUE(IsPreview(image)) << f.name << " box " << box.width();
      else
        EXPECT_TRUE(IsPlaceholder(image)) << f.name << " box " << box.width();
    }
  }
}

TEST_F(RawPlugin, APreviewWhoseDecodingWouldTakeOverAGigabyteIsLeftAside) {
  // A progressive JPEG keeps every coefficient of its stored size while it
  // is read, whatever the scale: a small preview whose header claims
  // 22000 x 16500 would ask for about 1.1 GB to give a thumbnail.
  QByteArray preview;
  {
    QBuffer b(&preview);
    b.open(QIODevice::WriteOnly);
    QImageWriter writer(&b, "jpeg");
    writer.setProgressiveScanWrite(true);
    writer.write(Make(64, 48, {255, 0, 255}));
  }
  const qsizetype sof = preview.indexOf("\xFF\xC2");
  ASSERT_GT(sof, 0);
  const int claimedWidth = 22000, claimedHeight = 16500;
  preview[sof + 5] = char(claimedHeight >> 8), preview[sof + 6] = char(claimedHeight);
  preview[sof + 7] = char(claimedWidth >> 8), preview[sof + 8] = char(claimedWidth);
  TDng dng = Photo();
  dng.PreviewSize = QSize(claimedWidth, claimedHeight);
  dng.Preview = preview;
  const QString path = Write("huge-preview.dng", TestDng::Encode(dng));
  // The sensor data is developed instead.
  const QImage image = LoadPictureFile(path, Unreadable, QSize(16, 16));
  EXPECT_FALSE(IsPlaceholder(image));
  EXPECT_LE(image.width(), Sensor.width());
  Near(image, image.width() / 4, image.height() * 3 / 8, {40, 40, 200}, 40, "developed, top left");
}

TEST_F(RawPlugin, HandsItsJpegPreviewToAHostThatDecodesItItself) {
  // A preview no turn leaves alike: a white band at the top, a black block
  // at the top left, magenta elsewhere.
  QImage picture = Make(64, 48, {255, 0, 255});
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      if (y < 6 || (x < 12 && y < 20)) Set(picture, x, y, x < 12 && y < 20 ? Grey(0) : Grey(255));
  for (int orientation = 1; orientation <= 8; ++orientation) {
    TDng dng = Photo(QSize(64, 48), orientation);
    dng.Preview = TestDng::Jpeg(picture, 95);
    const QString path = Write(QStringLiteral("o%1.dng").arg(orientation), TestDng::Encode(dng));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray jpeg;
    int turn = 0;
    QSize whole;
    ASSERT_TRUE(Loader.JpegPreview(file, QSize(64, 64), jpeg, turn, whole)) << orientation;
    EXPECT_EQ(turn, orientation);
    EXPECT_EQ(whole, orientation >= 5 ? Sensor.transposed() : Sensor) << orientation;
    EXPECT_EQ(jpeg, dng.Preview);
    // Decoded and turned by the host, it is what the plug-in delivers itself.
    QImage decoded;
    ASSERT_TRUE(JpegScaled::Decode(jpeg, 8, decoded));
    decoded = JpegScaled::Oriented(decoded, JpegScaled::TransformationOf(turn));
    EXPECT_EQ(decoded, LoadPictureFile(path, Unreadable, QSize(64, 64))) << orientation;
  }
  // No preview, one too small for the box, or one of another framing: none.
  const struct {
    QSize preview;
    QSize box;
  } without[] = {{{}, {8, 8}}, {{16, 12}, {32, 32}}, {{16, 16}, {8, 8}}};
  for (const auto& c : without) {
    QFile file(Write(QStringLiteral("none%1.dng").arg(c.preview.width()), TestDng::Encode(Photo(c.preview))));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray jpeg;
    int turn = 0;
    QSize whole;
    EXPECT_FALSE(Loader.JpegPreview(file, c.box, jpeg, turn, whole)) << c.preview.width();
  }
}

TEST_F(RawPlugin, AHandedOutPreviewIsLetGoAtTheNextCall) {
  // A preview of 16 MB (a JPEG with padding after its end): the plug-in's
  // copy must not stay with the process once the host has taken its own.
  TDng dng = Photo(QSize(64, 48));
  dng.Preview += QByteArray(16 << 20, '\0');
  QFile file(Write("large.dng", TestDng::Encode(dng)));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QByteArray jpeg;
  int turn = 0;
  QSize whole;
  ASSERT_TRUE(Loader.JpegPreview(file, QSize(64, 64), jpeg, turn, whole));
  ASSERT_EQ(jpeg.size(), dng.Preview.size());
  const auto inUse = [] {
    const struct mallinfo2 m = mallinfo2();
    return qint64(m.uordblks + m.hblkhd);
  };
  const qint64 before = inUse();
  // The host's own copy alone is 16 MB: an allocator that shows less (a
  // sanitizer's) cannot tell what was let go.
  if (before < (qint64(16) << 20)) GTEST_SKIP() << "malloc does not report what is in use";
  // Any next call: here the stream test of a file that is no RAW photo.
  QBuffer other;
  other.setData(QByteArray(64, 'x'));
  ASSERT_TRUE(other.open(QIODevice::ReadOnly));
  EXPECT_FALSE(Loader.JpegPreview(other, QSize(64, 64), jpeg, turn, whole));
  EXPECT_GE(before - inUse(), qint64(8) << 20);
  EXPECT_EQ(jpeg.size(), dng.Preview.size());
}
