/*
 * Creates, converts, fills and copies the 24-bit bitmaps under the shared allocation limit,
 * raising errors instead of returning null images. New relies on SizeAllowed, and SetSize relies
 * on New. Fill and Draw first convert their target with Ensure, so their three-bytes-a-pixel
 * arithmetic holds on any input format.
 */
#include "bitmap24.h"

#include <algorithm>
#include <cstring>

#include <QImageReader>

#include "imaging_errors.h"

namespace Bitmap24 {

void ApplyAllocationLimit() { QImageReader::setAllocationLimit(AllocationLimitMB); }

void Ensure(QImage& bitmap) {
  if (!bitmap.isNull() && bitmap.format() != Format) bitmap.convertTo(Format);
}

QImage As24(const QImage& bitmap) {
  if (bitmap.isNull() || bitmap.format() == Format) return bitmap;
  return bitmap.convertToFormat(Format);
}

bool SizeAllowed(qint64 width, qint64 height, int bytesPerPixel) {
  if (width < 0 || height < 0) return false;
  // A zero side is allowed here so that New can return an empty bitmap for it.
  if (width == 0 || height == 0) return true;
  const qint64 limit = qint64(AllocationLimitMB) * 1024 * 1024;
  // Checking each side against the limit first keeps width * bytesPerPixel far from qint64
  // overflow.
  if (width > limit || height > limit) return false;
  // Rows are padded to four bytes: width 5 at 3 bytes gives 15, rounded up to 16.
  const qint64 bytesPerLine = (width * bytesPerPixel + 3) / 4 * 4;
  // Dividing the limit by the height, rather than multiplying the row by it, cannot overflow.
  return bytesPerLine <= limit / height;
}

QImage New(qint64 width, qint64 height) {
  if (!SizeAllowed(width, height))
    throw EInvalidGraphicOperation(QStringLiteral("Bitmap too large (%1 x %2).").arg(width).arg(height));
  if (width == 0 || height == 0) return QImage();
  QImage image(int(width), int(height), Format);
  // A QImage whose allocation fails is null, so a failed allocation becomes an exception here.
  if (image.isNull()) throw EInvalidGraphicOperation(QStringLiteral("Out of memory for a bitmap."));
  return image;
}

void SetSize(QImage& bitmap, qint64 width, qint64 height) {
  // Returning early keeps the pixels when nothing would change.
  if (!bitmap.isNull() && bitmap.format() == Format && bitmap.width() == width &&
      bitmap.height() == height)
    return;
  bitmap = QImage();  // release the old memory before taking new
  bitmap = New(width, height);
}

void Fill(QImage& bitmap, QRgb color) {
  if (bitmap.isNull()) return;
  Ensure(bitmap);
  const uint8_t b = uint8_t(qBlue(color)), g = uint8_t(qGreen(color)), r = uint8_t(qRed(color));
  const int w = bitmap.width();
  for (int y = 0; y < bitmap.height(); ++y) {
    uint8_t* row = bitmap.scanLine(y);
    // For a grey colour all three bytes are equal, so the whole row is one memset.
    if (b == g && g == r) {
      std::memset(row, b, size_t(w) * 3);
      continue;
    }
    for (int x = 0; x < w; ++x) {
      row[3 * x] = b;
      row[3 * x + 1] = g;
      row[3 * x + 2] = r;
    }
  }
}

void Draw(QImage& dst, const QImage& src, int x, int y) {
  if (dst.isNull() || src.isNull()) return;
  Ensure(dst);
  const QImage s = As24(src);
  // Clipping example: x = -2, src width 5, dst width 10 gives x0 = 0 and x1 = 3, copying three
  // pixels from source column 2.
  const int x0 = std::max(0, x), y0 = std::max(0, y);
  // The sum is taken in qint64 so that a large x cannot overflow int.
  const int x1 = int(std::min<qint64>(dst.width(), qint64(x) + s.width()));
  const int y1 = int(std::min<qint64>(dst.height(), qint64(y) + s.height()));
  if (x0 >= x1 || y0 >= y1) return;
  const size_t bytes = size_t(x1 - x0) * 3;
  // row - y is the source row, and x0 - x is the source column where the clipped span starts.
  for (int row = y0; row < y1; ++row)
    std::memmove(dst.scanLine(row) + size_t(x0) * 3, s.constScanLine(row - y) + size_t(x0 - x) * 3, bytes);
}

}  // namespace Bitmap24
