#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageWriter>

#include "jpeg_scaled.h"

namespace {

QByteArray Jpeg(int w, int h, bool progressive, bool grey = false) {
  QImage image(w, h, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, grey ? qGray(x * 3, y, 0) * 0x010101 : qRgb(x * 7, y * 5, (x ^ y) & 255));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setProgressiveScanWrite(progressive);
  writer.setQuality(90);
  writer.write(image);
  return bytes;
}

// The same data with every scan of the first component's higher frequencies
// made invalid (its band ends before it starts), which libjpeg refuses
// whenever it reads such a scan.
QByteArray WithLumaDetailScansBroken(QByteArray data, int* broken) {
  *broken = 0;
  qsizetype at = 2;
  while (at + 8 < data.size() && uchar(data[at]) == 0xFF) {
    const uchar marker = uchar(data[at + 1]);
    if (marker == 0xD9) break;
    qsizetype next = at + 2 + ((qsizetype(uchar(data[at + 2])) << 8) | uchar(data[at + 3]));
    if (marker == 0xDA) {
      if (uchar(data[at + 4]) == 1 && uchar(data[at + 5]) == 1 && uchar(data[at + 7]) > 0) {
        data[at + 8] = char(uchar(data[at + 7]) - 1);
        ++*broken;
      }
      while (next + 1 < data.size() && !(uchar(data[next]) == 0xFF && uchar(data[next + 1]) != 0 &&
                                         (uchar(data[next + 1]) < 0xD0 || uchar(data[next + 1]) > 0xD7)))
        ++next;
    }
    at = next;
  }
  return data;
}

}  // namespace

TEST(JpegScaled, AProgressivePictureAtOneEighthReadsItsAveragesExactly) {
  const QByteArray progressive = Jpeg(803, 601, true);
  EXPECT_EQ(JpegScaled::StoredSize(progressive), QSize(803, 601));
  QImage averages, everything;
  ASSERT_TRUE(JpegScaled::Decode(progressive, 1, averages));
  ASSERT_TRUE(JpegScaled::Decode(progressive, 1, everything, true));
  EXPECT_EQ(averages.size(), QSize(101, 76));  // rounded up, as libjpeg scales
  EXPECT_EQ(averages.format(), QImage::Format_BGR888);
  EXPECT_EQ(averages, everything);
  // The same picture stored whole at once decodes alike, at every eighth.
  const QByteArray baseline = Jpeg(803, 601, false);
  for (int eighths : {1, 2, 3, 8}) {
    QImage a, b;
    ASSERT_TRUE(JpegScaled::Decode(progressive, eighths, a));
    ASSERT_TRUE(JpegScaled::Decode(baseline, eighths, b));
    EXPECT_EQ(a.size(), QSize((803 * eighths + 7) / 8, (601 * eighths + 7) / 8));
    EXPECT_EQ(a.size(), b.size());
  }
}

TEST(JpegScaled, AtOneEighthTheScansOfLumaDetailAreNeverRead) {
  // Blocks decoded from their averages alone need none of the luma's higher
  // frequencies: at one eighth those scans are left out unread, so even
  // invalid ones change nothing, while every other decoding refuses them.
  const QByteArray clean = Jpeg(803, 601, true);
  int broken = 0;
  const QByteArray damaged = WithLumaDetailScansBroken(clean, &broken);
  ASSERT_GE(broken, 2);
  QImage a, b;
  ASSERT_TRUE(JpegScaled::Decode(clean, 1, a));
  ASSERT_TRUE(JpegScaled::Decode(damaged, 1, b));
  EXPECT_EQ(a, b);
  EXPECT_FALSE(JpegScaled::Decode(damaged, 1, b, true));
  EXPECT_FALSE(JpegScaled::Decode(damaged, 2, b));
}

TEST(JpegScaled, GreyTruncatedAndForeignData) {
  QImage out;
  ASSERT_TRUE(JpegScaled::Decode(Jpeg(64, 32, false, true), 4, out));
  EXPECT_EQ(out.size(), QSize(32, 16));
  EXPECT_EQ(out.format(), QImage::Format_BGR888);
  // A truncated file decodes, grey where its data is missing.
  const QByteArray whole = Jpeg(400, 300, true);
  EXPECT_TRUE(JpegScaled::Decode(whole.left(whole.size() / 2), 1, out));
  EXPECT_EQ(out.size(), QSize(50, 38));
  EXPECT_FALSE(JpegScaled::Decode(QByteArray("\xFF\xD8\xFF garbage", 12), 1, out));
  EXPECT_FALSE(JpegScaled::Decode(QByteArray(), 1, out));
  EXPECT_TRUE(JpegScaled::StoredSize(QByteArray("not a picture")).isEmpty());
}
