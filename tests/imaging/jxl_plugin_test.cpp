/*
 * Checks the JPEG XL plug-in end to end. Each test copies the built plug-in into a temporary
 * program folder, has the loader scan it, and reads files made by TestJxl::Encode. Lossless files
 * must come back exactly and lossy ones closely, with channels in order. Alpha survives in the raw
 * picture but is composed over black when shown, animations give their first frame, and
 * orientation turns the picture. Damaged or oversized files end in the placeholder.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "bitmaps.h"
#include "heif_encode.h"
#include "jxl_encode.h"
#include "load_picture_file.h"
#include "picture_formats.h"
#include "picture_loader.h"
#include "temp_world.h"

using namespace TestBitmaps;

namespace {

// The placeholder routine: a 1 x 1 picture of colour {1, 2, 3}, which IsPlaceholder recognises.
void Unreadable(QImage& bitmap, const QString&) { bitmap = Make(1, 1, {1, 2, 3}); }

bool IsPlaceholder(const QImage& image) { return image.size() == QSize(1, 1) && At(image, 0, 0) == Bgr{1, 2, 3}; }

// A bare codestream whose header claims a picture of w x h and holds
// nothing else.
QByteArray ClaimingCodestream(uint32_t w, uint32_t h) {
  std::vector<bool> bits;
  // Appends the n low bits of value, least significant first.
  auto put = [&](uint32_t value, int n) {
    for (int k = 0; k < n; ++k) bits.push_back((value >> k) & 1);
  };
  put(0, 1);          // not a multiple of 8
  put(2, 2);          // height in 18 bits
  // Sizes are stored less one, so a claimed 60000 is written as 59999, which fits in 18 bits.
  put(h - 1, 18);
  put(0, 3);          // width given
  put(2, 2);
  put(w - 1, 18);
  put(1, 1);          // everything else as by default
  QByteArray out("\xFF\x0A", 2);
  // Packs eight bits a byte, lowest bit first; the 45 header bits fill six bytes, the last padded
  // with zero bits.
  for (size_t k = 0; k < bits.size(); k += 8) {
    uint8_t byte = 0;
    for (size_t b = 0; b < 8 && k + b < bits.size(); ++b) byte |= uint8_t(bits[k + b] << b);
    out.append(char(byte));
  }
  return out + QByteArray(64, '\0');
}

class JxlPlugin : public ::testing::Test {
protected:
  void SetUp() override {
    // The copy is named jxl.so in the folder the loader is then pointed at.
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZEL_JXL_PLUGIN), World.ProgramFolder() + "/jxl.so"));
    Loader.SetPluginDir(World.ProgramFolder());
    // Exactly one plug-in must be loaded, so every later read goes through it.
    ASSERT_EQ(Loader.PluginCount(), 1);
  }
  QString Write(const QString& name, const QByteArray& bytes) {
    // Empty bytes mean the encoder failed; the test is marked failed, but the file is still
    // written.
    EXPECT_FALSE(bytes.isEmpty()) << name.toStdString();
    return World.Write("pictures/" + name, bytes);
  }

  TTempWorld World;
  TPictureLoader Loader;
};

}  // namespace

TEST_F(JxlPlugin, DecodesLosslessAndLossyPictures) {
  EXPECT_TRUE(Loader.IsSupportedExtension(".JXL"));
  EXPECT_EQ(PictureFormats::Find("jxl")->Description, "JPEG XL picture");
  const QImage picture = TestHeif::Gradient(40, 30);
  const QImage lossless = LoadPictureFile(Write("a.jxl", TestJxl::Encode({picture})), Unreadable);
  ASSERT_EQ(lossless.size(), QSize(40, 30));
  EXPECT_EQ(lossless.format(), QImage::Format_BGR888);
  EXPECT_TRUE(Same(lossless, picture));
  const QImage lossy = LoadPictureFile(Write("b.jxl", TestJxl::Encode({picture}, {.Lossless = false})), Unreadable);
  ASSERT_EQ(lossy.size(), QSize(40, 30));
  EXPECT_LT(MeanDifference(lossy, picture), 4.0);
  EXPECT_GT(At(lossy, 38, 2)[2], 200);  // red to the right: channels in their places
  EXPECT_LT(At(lossy, 38, 2)[1], 50);
}

TEST_F(JxlPlugin, TransparencyReachesTheHostAndAnimationsShowTheirFirstFrame) {
  QImage rgba(8, 8, QImage::Format_ARGB32);
  rgba.fill(qRgba(200, 100, 50, 255));
  rgba.setPixel(0, 0, qRgba(200, 100, 50, 0));
  rgba.setPixel(1, 0, qRgba(200, 100, 50, 128));
  const QString path = Write("alpha.jxl", TestJxl::Encode({rgba}, {.Alpha = true}));
  // Kept for whoever shows it on its own background...
  const QImage kept = PictureFormats::LoadPicture(path);
  ASSERT_TRUE(kept.hasAlphaChannel());
  EXPECT_EQ(qAlpha(kept.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(kept.pixel(1, 0)), 128);
  EXPECT_EQ(kept.pixel(5, 5), qRgba(200, 100, 50, 255));
  // ...and composed over black like every other picture by the loader.
  const QImage shown = LoadPictureFile(path, Unreadable);
  EXPECT_EQ(At(shown, 0, 0), Grey(0));
  // Alpha 128 over black scales red 200 to about 200 × 128 / 255 ≈ 100, hence the tolerance of 1.
  EXPECT_NEAR(At(shown, 1, 0)[2], 100, 1);
  EXPECT_EQ(At(shown, 5, 5), (Bgr{50, 100, 200}));

  const QImage red = Make(6, 4, {0, 0, 255}), blue = Make(6, 4, {255, 0, 0});
  // Three frames, red then blue twice; only the red first frame is expected.
  const QImage first = LoadPictureFile(Write("anim.jxl", TestJxl::Encode({red, blue, blue})), Unreadable);
  ASSERT_EQ(first.size(), QSize(6, 4));
  EXPECT_EQ(At(first, 3, 2), (Bgr{0, 0, 255}));

  // Turned right as stored: the left column becomes the top row.
  QImage marked = Make(6, 4, Grey(0));
  for (int y = 0; y < 4; ++y) Set(marked, 0, y, Grey(255));
  // Orientation 6 swaps width and height, so the 6 x 4 picture comes back 4 x 6.
  const QImage turned = LoadPictureFile(Write("turned.jxl", TestJxl::Encode({marked}, {.Orientation = 6})), Unreadable);
  ASSERT_EQ(turned.size(), QSize(4, 6));
  EXPECT_EQ(Row(turned, 0), (std::vector<int>{255, 255, 255, 255}));
  EXPECT_EQ(Row(turned, 5), (std::vector<int>{0, 0, 0, 0}));
}

TEST_F(JxlPlugin, DamagedAndHostileFilesEndInThePlaceholder) {
  const QByteArray good = TestJxl::Encode({TestHeif::Gradient(64, 64)}, {.Lossless = false});
  const struct {
    const char* name;
    QByteArray data;
  } files[] = {
      {"cut.jxl", good.left(good.size() / 2)},
      {"header.jxl", good.left(12)},
      {"giant.jxl", ClaimingCodestream(60000, 60000)},  // 10 GB to decode
      {"noise.jxl", QByteArray("\xFF\x0A", 2) + QByteArray(500, '\x93')},
      {"png.jxl", QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(100, '\0')},
      {"empty.jxl", QByteArray()},
  };
  for (const auto& f : files) {
    const QString path = World.Write(QStringLiteral("pictures/") + f.name, f.data);
    // Written through World directly, skipping the fixture's check for empty bytes, so the empty
    // file can be tested too.
    EXPECT_TRUE(IsPlaceholder(LoadPictureFile(path, Unreadable))) << f.name;
  }
}
