#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <vector>

#include <QBuffer>
#include <QFile>
#include <QImageWriter>

#include <jpeglib.h>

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

// A progressive 4:2:0 JPEG of the picture sent by the given scans.
QByteArray WithScans(const QImage& picture, const std::vector<jpeg_scan_info>& scans) {
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = JDIMENSION(rgb.width());
  info.image_height = JDIMENSION(rgb.height());
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  jpeg_simple_progression(&info);
  info.scan_info = scans.data();
  info.num_scans = int(scans.size());
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<uchar*>(rgb.constScanLine(int(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
  std::free(out);
  return bytes;
}

QImage Colourful(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb(x * 7, y * 5 + ((x * y) & 31), (x ^ y) * 3));
  return image;
}

// The offset of the n-th scan's marker (0 the first); the data's size when it
// has fewer scans.
qsizetype ScanAt(const QByteArray& data, int n) {
  qsizetype at = -1;
  for (int k = 0; k <= n; ++k)
    if ((at = data.indexOf("\xFF\xDA", at + 1)) < 0) return data.size();
  return at;
}

// The data with its frame header claiming another size.
QByteArray Claiming(QByteArray data, int width, int height) {
  qsizetype at = data.indexOf("\xFF\xC2");
  if (at < 0) at = data.indexOf("\xFF\xC0");
  data[at + 5] = char(height >> 8);
  data[at + 6] = char(height);
  data[at + 7] = char(width >> 8);
  data[at + 8] = char(width);
  return data;
}

// What run gives in a child process that may take little more memory than
// it has: 1 true, 0 false, -1 when it could not end on its own (its memory
// ran out beyond what a failed allocation reports).
int InChildWithLittleMemory(const std::function<bool()>& run) {
  const pid_t child = fork();
  if (child == 0) {
    long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
      std::fclose(f);
    }
    const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(1536) << 20);
    const rlimit r{limit, limit};
    setrlimit(RLIMIT_AS, &r);
    _exit(run() ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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

TEST(JpegScaled, ScansAreReadUntilEveryCoefficientThatIsUsedIsComplete) {
  // Each component's second and fourth coefficients in the order they are
  // sent (the first vertical frequency, then the first diagonal one) come in
  // bands of their own after all the others, the luma's last. The reduced
  // transforms read them at every scale below the whole: stopping before
  // they arrive would leave them out.
  const auto scan = [](int component, int first, int last) { return jpeg_scan_info{1, {component}, first, last, 0, 0}; };
  std::vector<jpeg_scan_info> scans{{3, {0, 1, 2}, 0, 0, 0, 0}};
  for (int c : {0, 1, 2})
    for (const auto& band : {std::pair{1, 1}, {3, 3}, {5, 63}}) scans.push_back(scan(c, band.first, band.second));
  for (int c : {1, 2, 0}) {
    scans.push_back(scan(c, 2, 2));
    scans.push_back(scan(c, 4, 4));
  }
  const QByteArray data = WithScans(Colourful(203, 151), scans);
  for (int eighths : {1, 2, 4}) {
    QImage early, everything;
    ASSERT_TRUE(JpegScaled::Decode(data, eighths, early)) << eighths;
    ASSERT_TRUE(JpegScaled::Decode(data, eighths, everything, true)) << eighths;
    EXPECT_EQ(early, everything) << eighths;
  }
}

TEST(JpegScaled, AProgressivePictureCutShortDecodesAtEveryScale) {
  const QByteArray whole = Jpeg(400, 300, true);
  // After the first scan (the averages), inside the second (the luma's
  // lowest frequencies), and half-way.
  const qsizetype cuts[] = {ScanAt(whole, 1), (ScanAt(whole, 1) + ScanAt(whole, 2)) / 2, whole.size() / 2};
  for (qsizetype cut : cuts)
    for (int eighths : {1, 2, 4, 8}) {
      QImage out;
      EXPECT_TRUE(JpegScaled::Decode(whole.left(cut), eighths, out)) << cut << " " << eighths;
      EXPECT_EQ(out.size(), QSize((400 * eighths + 7) / 8, (300 * eighths + 7) / 8)) << cut << " " << eighths;
    }
}

TEST(JpegScaled, AProgressivePictureWhoseCoefficientsWouldExceedTheLimitIsRefused) {
  // A progressive picture keeps every coefficient of its stored size (two
  // bytes each, one per sample and component: 3 bytes a pixel at 4:2:0)
  // while its scans are read, whatever the scale it is decoded at. A small
  // file may claim any size.
  const QByteArray progressive = Jpeg(32, 32, true), baseline = Jpeg(32, 32, false);
  const struct {
    QByteArray data;
    bool beyond;
  } cases[] = {
      {Claiming(progressive, 60000, 60000), true},  // about 10 GB
      {Claiming(progressive, 19000, 19000), true},  // just beyond 1 GB
      {Claiming(progressive, 18000, 18000), false},
      {Claiming(baseline, 60000, 60000), false},  // decoded a row of blocks at a time
      // Baseline too, but each component in a scan of its own: the first
      // ones are held whole until the last arrives.
      {Claiming(WithScans(Colourful(32, 32), {{1, {0}, 0, 63, 0, 0}, {1, {1}, 0, 63, 0, 0}, {1, {2}, 0, 63, 0, 0}}),
                60000, 60000),
       true},
      {progressive, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JpegScaled::BeyondMemoryLimit(c.data), c.beyond) << JpegScaled::StoredSize(c.data).width();
    if (!c.beyond) continue;
    // At one eighth the picture itself would be small enough; its decoding
    // still fails before asking for the memory.
    for (int eighths : {1, 2})
      EXPECT_EQ(InChildWithLittleMemory([&] {
                  QImage out;
                  return JpegScaled::Decode(c.data, eighths, out);
                }),
                0)
          << JpegScaled::StoredSize(c.data).width() << " " << eighths;
  }
}
