#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QSize>

// Camera RAW files for the tests and the benchmarks: digital negatives
// (DNG) with an RGGB sensor of 16 bits, uncompressed, and optionally the
// JPEG preview a camera stores beside the sensor data.
namespace TestDng {

struct TDng {
  int Width = 0, Height = 0;     // the sensor
  std::vector<uint16_t> Mosaic;  // Width x Height values, row after row
  uint16_t WhiteLevel = 65535;
  // The camera's values for a neutral grey, per channel (red, green, blue).
  std::array<double, 3> AsShotNeutral{1, 1, 1};
  int Orientation = 1;  // as in TIFF: 1 upright, 6 turned right, 8 turned left
  QByteArray Preview;   // JPEG data, or none
  QSize PreviewSize;
  // The sensor size the file claims, when it should lie; empty: the truth.
  QSize ClaimedSize;
};

// The sensor values a camera with the given neutral records for an sRGB
// picture: linear light times the neutral, on the mosaic of red, green,
// green, blue.
std::vector<uint16_t> MosaicOf(const QImage& picture, const std::array<double, 3>& neutral,
                               uint16_t whiteLevel = 65535);

// The file: the directory of the preview (or of the sensor data when there
// is no preview) first, the preview's data before the sensor data.
QByteArray Encode(const TDng& dng);

QByteArray Jpeg(const QImage& picture, int quality = 90);

}  // namespace TestDng
