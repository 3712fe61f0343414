#include "tone_filters.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "bitmap24.h"
#include "filter_kernels.h"
#include "imaging_math.h"
#include "parallel_rows.h"

using namespace ImagingMath;

namespace {

// The rows of a bitmap as raw memory, taken once on the calling thread:
// QImage's own row access may detach and counts detaches, which other
// threads must not do at the same time.
struct TRows {
  uint8_t* Bits;
  qsizetype Stride;
  explicit TRows(QImage& bitmap) : Bits(bitmap.bits()), Stride(bitmap.bytesPerLine()) {}
  uint8_t* operator[](int y) const { return Bits + y * Stride; }
};

// fn(row) for every row, in bands on the worker pool for a large picture.
template <typename Fn>
void EachRow(const TCustomGraphicsFilter& filter, QImage& bitmap, const Fn& fn) {
  if (bitmap.isNull()) return;
  const TRows rows(bitmap);
  ParallelRows::For(filter.Threads(), bitmap.height(), qint64(bitmap.width()) * 3, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) fn(rows[y]);
  });
}

}  // namespace

// --- Soft ------------------------------------------------------------------

void TSoftFilter::Process(QImage& Bitmap) {
  TCostScope cost(*this);
  Bitmap24::Ensure(Bitmap);
  const int w = Bitmap.width(), h = Bitmap.height();
  if (h == 0) return;
  // Every row but the last reads the row below as it was; the last row is
  // its own row below. In bands, the first row of each band is kept as it
  // was for the band above, which would otherwise read it changed.
  const TRows rows(Bitmap);
  std::vector<uint8_t*> pointers(static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) pointers[size_t(y)] = rows[y];
  const int bandRows = h - 1, parts = ParallelRows::Parts(Threads(), bandRows, qint64(w) * 3);
  std::vector<int> starts(size_t(parts) + 1);
  std::vector<std::vector<uint8_t>> edges(static_cast<size_t>(parts));
  for (int p = 0; p <= parts; ++p) starts[size_t(p)] = int(qint64(bandRows) * p / parts);
  for (int p = 1; p < parts; ++p) {
    const uint8_t* first = rows[starts[size_t(p)]];
    edges[size_t(p)].assign(first, first + size_t(w) * 3);
  }
  ParallelRows::ForBands(bandRows, parts, [&](int begin, int end) {
    const auto next = std::lower_bound(starts.begin() + 1, starts.end() - 1, end);
    const uint8_t* below = end < bandRows ? edges[size_t(next - starts.begin())].data() : pointers[size_t(end)];
    FilterKernels::SoftRows(pointers.data() + begin, end - begin, below, w);
  });
  FilterKernels::SoftLastRow(pointers[size_t(h - 1)], w);
}

// --- Negative --------------------------------------------------------------

void TNegaPosiReverse::Process(QImage& Bitmap) {
  TCostScope cost(*this);
  Bitmap24::Ensure(Bitmap);
  const size_t n = size_t(Bitmap.width()) * 3;
  EachRow(*this, Bitmap, [&](uint8_t* row) { FilterKernels::Invert(row, n); });
}

// --- Sepia -----------------------------------------------------------------

void TSepiaColor::TableEntry(int i, uint8_t bgr[3]) {
  const int32_t y = (i * 255) << 10;
  const int32_t cb = -20889, cr = 18540;
  const int32_t r = (y + cr * 1436) / (1 << 20);
  const int32_t g = (y - cb * 353 - cr * 728) / (1 << 20);
  const int32_t b = (y + cb * 1775) / (1 << 20);
  bgr[0] = uint8_t(std::clamp(b, 0, 255));
  bgr[1] = uint8_t(std::clamp(g, 0, 255));
  bgr[2] = uint8_t(std::clamp(r, 0, 255));
}

void TSepiaColor::Process(QImage& Bitmap) {
  TCostScope cost(*this);
  Bitmap24::Ensure(Bitmap);
  // Built at every run; entries packed blue | green << 8 | red << 16.
  std::vector<uint32_t> table(TableSize);
  for (int i = 0; i < TableSize; ++i) {
    uint8_t e[3];
    TableEntry(i, e);
    table[i] = e[0] | uint32_t(e[1]) << 8 | uint32_t(e[2]) << 16;
  }
  const int w = Bitmap.width();
  EachRow(*this, Bitmap, [&](uint8_t* row) { FilterKernels::SepiaRow(row, w, table.data()); });
}

// --- Contrast --------------------------------------------------------------

TContrast::TContrast(QImage* WorkBitmap) : TCustomGraphicsFilter(WorkBitmap) {
  SetDefaultParams(QStringLiteral("Level=0"));
}

void TContrast::ValidateParams() { FLevel = ClampedIntParam(QStringLiteral("Level"), -100, 100); }

void TContrast::Process(QImage& Bitmap) {
  TCostScope cost(*this);
  Bitmap24::Ensure(Bitmap);
  const float c = float((long double)FLevel / 100);
  uint8_t lut[256];
  for (int v = 0; v < 256; ++v) lut[v] = Clamp8(double(((long double)v - 127.5L) * c + v));
  const size_t n = size_t(Bitmap.width()) * 3;
  EachRow(*this, Bitmap, [&](uint8_t* row) { FilterKernels::ApplyLut(row, n, lut); });
}

// --- Gamma (brightness) ----------------------------------------------------

TGamma::TGamma(QImage* WorkBitmap) : TCustomGraphicsFilter(WorkBitmap) {
  SetDefaultParams(QStringLiteral("Level=0"));
}

void TGamma::ValidateParams() { FLevel = ClampedIntParam(QStringLiteral("Level"), -100, 100); }

void TGamma::Process(QImage& Bitmap) {
  TCostScope cost(*this);
  Bitmap24::Ensure(Bitmap);
  const double offset = double((long double)FLevel / 100 * 255);
  uint8_t lut[256];
  for (int v = 0; v < 256; ++v) lut[v] = Clamp8(double((long double)v + offset));
  const size_t n = size_t(Bitmap.width()) * 3;
  EachRow(*this, Bitmap, [&](uint8_t* row) { FilterKernels::ApplyLut(row, n, lut); });
}

// --- Median ----------------------------------------------------------------

TMedian::TMedian(QImage* WorkBitmap) : TCustomGraphicsFilter(WorkBitmap) {
  SetDefaultParams(QStringLiteral("Threshold=1"));
}

void TMedian::ValidateParams() { FThreshold = ClampedIntParam(QStringLiteral("Threshold"), 1, 9); }

void TMedian::Process(QImage& Bitmap) {
  TCostScope cost(*this);
  Bitmap24::Ensure(Bitmap);
  QImage local;
  QImage& scratch = WorkBitmap() ? *WorkBitmap() : local;
  // A picture narrower or lower than 3 pixels has no whole block: it
  // becomes empty.
  const int w = std::max(0, Bitmap.width() - 2), h = std::max(0, Bitmap.height() - 2);
  Bitmap24::SetSize(scratch, w, h);
  if (w > 0 && h > 0) {
    const int rank = std::clamp(FThreshold, 1, 9);
    const int sw = Bitmap.width();
    const uint8_t* source = Bitmap.constBits();
    const qsizetype stride = Bitmap.bytesPerLine();
    const TRows out(scratch);
    ParallelRows::For(Threads(), h, qint64(sw) * 9, [&](int begin, int end) {
      // Each source row is packed once; three packed rows are in use at a time.
      std::vector<uint32_t> packed(size_t(sw) * 3), ranked(static_cast<size_t>(w));
      uint32_t* rows[3] = {packed.data(), packed.data() + sw, packed.data() + 2 * sw};
      FilterKernels::PackRow(source + begin * stride, sw, rows[0]);
      FilterKernels::PackRow(source + (begin + 1) * stride, sw, rows[1]);
      for (int y = begin; y < end; ++y) {
        FilterKernels::PackRow(source + (y + 2) * stride, sw, rows[2]);
        FilterKernels::RankRow(rows[0], rows[1], rows[2], w, rank, ranked.data());
        FilterKernels::UnpackRow(ranked.data(), w, out[y]);
        std::rotate(rows, rows + 1, rows + 3);
      }
    });
  }
  std::swap(Bitmap, scratch);
}
