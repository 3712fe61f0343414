/*
 * Builds little-endian DNG files in memory for the tests. Encode fills one or two directories
 * through DescribeCamera and DescribeSensor, with zero where data offsets belong. It then works
 * out where each directory, the preview and the sensor data will sit, and patches those offsets
 * with Set before serialising. Patching afterwards works because Set keeps a four-byte value, so
 * no directory's Size changes. MosaicOf turns an ordinary picture into the 16-bit RGGB samples
 * Encode writes, and Jpeg gives the preview's bytes.
 */
#include "dng_writer.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <QBuffer>

namespace TestDng {

namespace {

// Field types as numbered in TIFF; the number goes into each entry and tells readers how wide each
// of its values is.
enum TType : uint16_t { Byte = 1, Ascii = 2, Short = 3, Long = 4, Rational = 5, SRational = 10 };

// One directory entry: Count is the number of values of Type, and Value holds their bytes exactly
// as they go into the file.
struct TEntry {
  uint16_t Tag, Type;
  uint32_t Count;
  QByteArray Value;  // little-endian
};

// Low byte first: 0x1234 becomes the bytes 34 12, and bits above the sixteenth are dropped.
void Put16(QByteArray& b, uint32_t v) {
  b.append(char(v & 0xFF));
  b.append(char(v >> 8 & 0xFF));
}

// Low half first, so 0x12345678 is written as 78 56 34 12.
void Put32(QByteArray& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// One image file directory; values that do not fit an entry follow it.
class TIfd {
public:
  void Shorts(uint16_t tag, std::initializer_list<uint32_t> values) {
    QByteArray v;
    for (uint32_t x : values) Put16(v, x);
    Add(tag, Short, uint32_t(values.size()), v);
  }
  void Longs(uint16_t tag, std::initializer_list<uint32_t> values) {
    QByteArray v;
    for (uint32_t x : values) Put32(v, x);
    Add(tag, Long, uint32_t(values.size()), v);
  }
  void Bytes(uint16_t tag, std::initializer_list<uint8_t> values) {
    QByteArray v;
    for (uint8_t x : values) v.append(char(x));
    Add(tag, Byte, uint32_t(values.size()), v);
  }
  // Count includes the terminating NUL, so "abc" is four bytes and fits inside the entry, while
  // "abcde" takes six and goes after the directory.
  void Text(uint16_t tag, const std::string& text) {
    Add(tag, Ascii, uint32_t(text.size() + 1), QByteArray(text.c_str(), qsizetype(text.size() + 1)));
  }
  // Fractions with the denominator 10000.
  void Fractions(uint16_t tag, bool isSigned, const std::vector<double>& values) {
    QByteArray v;
    for (double x : values) {
      // Rounded to the nearest ten-thousandth: 3.2406 becomes 32406/10000, and -0.4986 becomes
      // -4986 stored as its two's complement.
      Put32(v, uint32_t(int32_t(std::lround(x * 10000))));
      Put32(v, 10000);
    }
    Add(tag, isSigned ? SRational : Rational, uint32_t(values.size()), v);
  }
  // Changes a one-value LONG entry once the layout is known.
  void Set(uint16_t tag, uint32_t value) {
    // Every entry with the tag is changed, and the value stays four bytes, so Size gives the same
    // result before and after.
    for (TEntry& e : FEntries)
      if (e.Tag == tag) {
        e.Value.clear();
        Put32(e.Value, value);
      }
  }

  uint32_t Size() const {
    // The count, twelve bytes per entry and the next-directory offset, plus each value longer than
    // four bytes rounded up to even: three entries with one six-byte text give 2 + 36 + 4 + 6 =
    // 48.
    uint32_t size = 2 + 12 * uint32_t(FEntries.size()) + 4;
    for (const TEntry& e : FEntries)
      if (e.Value.size() > 4) size += uint32_t(e.Value.size() + 1) / 2 * 2;
    return size;
  }

  QByteArray Serialise(uint32_t at) const {
    std::vector<TEntry> entries = FEntries;
    // Sorted on a copy so Serialise stays const; TIFF readers expect the tags in ascending order.
    std::sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) { return a.Tag < b.Tag; });
    QByteArray head, tail;
    Put16(head, uint32_t(entries.size()));
    // Values too big for an entry start right after the directory's own bytes, counted from the
    // file position the caller passes as at.
    uint32_t valuesAt = at + 2 + 12 * uint32_t(entries.size()) + 4;
    for (const TEntry& e : entries) {
      Put16(head, e.Tag);
      Put16(head, e.Type);
      Put32(head, e.Count);
      if (e.Value.size() <= 4) {
        head.append(e.Value);
        head.append(QByteArray(4 - e.Value.size(), '\0'));
      } else {
        Put32(head, valuesAt + uint32_t(tail.size()));
        tail.append(e.Value);
        // Keeps every value at an even offset and matches the rounding in Size.
        if (tail.size() % 2) tail.append('\0');
      }
    }
    Put32(head, 0);  // no next directory
    return head + tail;
  }

private:
  void Add(uint16_t tag, uint16_t type, uint32_t count, const QByteArray& value) {
    FEntries.push_back({tag, type, count, value});
  }
  std::vector<TEntry> FEntries;
};

// What every DNG says about its camera, in its first directory. The
// camera's colours are linear sRGB: its matrix is the one from XYZ.
void DescribeCamera(TIfd& ifd, const TDng& dng) {
  ifd.Text(0x010F, "Deskloom");
  ifd.Text(0x0110, "Test camera");
  ifd.Shorts(0x0112, {uint32_t(dng.Orientation)});
  ifd.Bytes(0xC612, {1, 4, 0, 0});
  ifd.Bytes(0xC613, {1, 1, 0, 0});
  ifd.Text(0xC614, "Deskloom Test camera");
  ifd.Fractions(0xC621, true, {3.2406, -1.5372, -0.4986, -0.9689, 1.8758, 0.0415, 0.0557, -0.2040, 1.0570});
  ifd.Fractions(0xC628, false, {dng.AsShotNeutral[0], dng.AsShotNeutral[1], dng.AsShotNeutral[2]});
  ifd.Shorts(0xC65A, {21});  // D65
}

void DescribeSensor(TIfd& ifd, const TDng& dng) {
  // With a ClaimedSize the directory states that size, while the data written stays Width x
  // Height.
  const uint32_t w = uint32_t(dng.ClaimedSize.isEmpty() ? dng.Width : dng.ClaimedSize.width());
  const uint32_t h = uint32_t(dng.ClaimedSize.isEmpty() ? dng.Height : dng.ClaimedSize.height());
  ifd.Longs(0x00FE, {0});
  ifd.Longs(0x0100, {w});
  ifd.Longs(0x0101, {h});
  ifd.Shorts(0x0102, {16});
  ifd.Shorts(0x0103, {1});
  ifd.Shorts(0x0106, {32803});  // colour filter array
  ifd.Longs(0x0111, {0});
  ifd.Shorts(0x0115, {1});
  ifd.Longs(0x0116, {h});
  // The size of the sensor data in bytes: two per 16-bit sample.
  ifd.Longs(0x0117, {uint32_t(dng.Mosaic.size() * 2)});
  ifd.Shorts(0x011C, {1});
  ifd.Shorts(0x828D, {2, 2});
  ifd.Bytes(0x828E, {0, 1, 1, 2});  // red, green, green, blue
  ifd.Longs(0xC61D, {dng.WhiteLevel});
}

// Undoes the sRGB transfer curve: 10 gives about 0.00304 on the straight part, and 255 gives 1.
double Linear(uint8_t v) {
  const double c = v / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

}  // namespace

std::vector<uint16_t> MosaicOf(const QImage& picture, const std::array<double, 3>& neutral, uint16_t whiteLevel) {
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
  double table[3][256];
  for (int c = 0; c < 3; ++c)
    for (int v = 0; v < 256; ++v) table[c][v] = std::round(Linear(uint8_t(v)) * neutral[size_t(c)] * whiteLevel);
  std::vector<uint16_t> mosaic(size_t(rgb.width()) * size_t(rgb.height()));
  for (int y = 0; y < rgb.height(); ++y) {
    const uint8_t* row = rgb.constScanLine(y);
    for (int x = 0; x < rgb.width(); ++x) {
      // Even rows alternate red and green, odd rows green and blue: (0,0) is 0, (1,0) and (0,1)
      // are 1, (1,1) is 2. The same number picks that channel's byte in the RGB888 row.
      const int c = (y % 2) + (x % 2);  // 0 red, 1 green, 2 blue
      mosaic[size_t(y) * size_t(rgb.width()) + size_t(x)] = uint16_t(table[c][row[3 * x + c]]);
    }
  }
  return mosaic;
}

QByteArray Encode(const TDng& dng) {
  const bool preview = !dng.Preview.isEmpty();
  TIfd first, sensor;
  DescribeCamera(first, dng);
  if (preview) {
    first.Longs(0x00FE, {1});
    first.Longs(0x0100, {uint32_t(dng.PreviewSize.width())});
    first.Longs(0x0101, {uint32_t(dng.PreviewSize.height())});
    first.Shorts(0x0102, {8, 8, 8});
    first.Shorts(0x0103, {7});  // JPEG
    first.Shorts(0x0106, {6});  // YCbCr
    first.Longs(0x0111, {0});
    first.Shorts(0x0115, {3});
    first.Longs(0x0116, {uint32_t(dng.PreviewSize.height())});
    first.Longs(0x0117, {uint32_t(dng.Preview.size())});
    first.Shorts(0x011C, {1});
    first.Longs(0x014A, {0});  // the sensor's directory
    DescribeSensor(sensor, dng);
  } else {
    DescribeSensor(first, dng);
  }
  // The eight header bytes come first: the byte order, the magic number and this first directory's
  // offset.
  const uint32_t firstAt = 8;
  const uint32_t sensorAt = firstAt + first.Size();
  const uint32_t previewAt = sensorAt + (preview ? sensor.Size() : 0);
  // The preview is padded to an even length, as it is written below, so a 1001-byte preview moves
  // the sensor data on by 1002 bytes.
  const uint32_t rawAt = previewAt + uint32_t(preview ? (dng.Preview.size() + 1) / 2 * 2 : 0);
  // The directories were sized with zeros in these entries; patching them now leaves their sizes
  // unchanged.
  if (preview) {
    first.Set(0x0111, previewAt);
    first.Set(0x014A, sensorAt);
    sensor.Set(0x0111, rawAt);
  } else {
    first.Set(0x0111, rawAt);
  }
  QByteArray file("II*\0", 4);
  Put32(file, firstAt);
  file += first.Serialise(firstAt);
  if (preview) {
    file += sensor.Serialise(sensorAt);
    file += dng.Preview;
    if (file.size() % 2) file.append('\0');
  }
  const qsizetype rawBytes = qsizetype(dng.Mosaic.size() * 2);
  // Little-endian like the machine.
  file.append(reinterpret_cast<const char*>(dng.Mosaic.data()), rawBytes);
  return file;
}

// Encodes through an in-memory QBuffer so no file is touched; quality is passed straight to Qt's
// JPEG writer.
QByteArray Jpeg(const QImage& picture, int quality) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "jpg", quality);
  return bytes;
}

}  // namespace TestDng
