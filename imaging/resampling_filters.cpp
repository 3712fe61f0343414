#include "resampling_filters.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "bitmap24.h"
#include "imaging_math.h"
#include "parallel_rows.h"
#include "resample_kernels.h"

using namespace ImagingMath;

namespace {

// Rows are about to be read from a bitmap that has none.
[[noreturn]] void NoRows() {
  throw EInvalidGraphicOperation(QStringLiteral("Scan line index out of range"));
}

QImage* ScratchOr(QImage* work, QImage& local) { return work ? work : &local; }

// The rows of a bitmap as raw memory, taken once on the calling thread:
// QImage's own row access may detach and counts detaches, which the worker
// threads of a pass must not do at the same time.
struct TRows {
  uint8_t* Bits;
  qsizetype Stride;
  explicit TRows(QImage& bitmap) : Bits(bitmap.bits()), Stride(bitmap.bytesPerLine()) {}
  uint8_t* operator[](qsizetype y) const { return Bits + y * Stride; }
};

struct TConstRows {
  const uint8_t* Bits;
  qsizetype Stride;
  explicit TConstRows(const QImage& bitmap) : Bits(bitmap.constBits()), Stride(bitmap.bytesPerLine()) {}
  const uint8_t* operator[](qsizetype y) const { return Bits + y * Stride; }
};

// Per-column (or per-row) tables of the area average: destination pixel i
// starts in source pixel Head[i] at weight HeadWeight[i] (in 1/256), takes
// the whole pixels Head[i]+1 .. Tail[i]-1 and ends in Tail[i] at weight
// TailWeight[i] (0: not at all).
struct TAverageTables {
  std::vector<int32_t> Head, HeadWeight, Tail, TailWeight;
  uint32_t Scale = 0;
  int MaxWhole = 0;
  bool Enlarging = false;

  TAverageTables(int sourceCount, int destCount) {
    const long double r = Divide(sourceCount, destCount);
    std::vector<int32_t> start(size_t(destCount) + 1), weight(size_t(destCount) + 1);
    for (int k = 0; k <= destCount; ++k) {
      const double p = double(r * k);
      start[k] = int32_t(Trunc(p));
      weight[k] = int32_t(Trunc(Frac(p) * 256));
    }
    Scale = uint32_t(Trunc(r * 256));
    Enlarging = destCount > sourceCount;
    Head.resize(destCount);
    HeadWeight.resize(destCount);
    Tail.resize(destCount);
    TailWeight.resize(destCount);
    for (int i = 0; i < destCount; ++i) {
      Head[i] = start[i];
      HeadWeight[i] = 256 - weight[i];
      Tail[i] = start[i + 1];
      // The last edge lands exactly on the source's end; a tail there
      // would weigh nothing, and is never read.
      TailWeight[i] = start[i + 1] < sourceCount ? weight[i + 1] : 0;
      MaxWhole = std::max(MaxWhole, Tail[i] - Head[i] - 1);
    }
  }

  // The largest numerator (sum x 256) a reducing pass divides.
  uint64_t MaxNumerator() const { return uint64_t(255) * uint64_t(MaxWhole + 2) * 256; }
};

// One output value of an enlarging area average: the destination pixel
// lies inside one source pixel (take it) or straddles two (their mean,
// weighted by the part of each it covers).
inline uint8_t EnlargedValue(uint32_t a, uint32_t b, int32_t head, int32_t headWeight,
                             int32_t tail, int32_t tailWeight) {
  if (tail == head || tailWeight == 0) return uint8_t(a);
  const uint32_t total = uint32_t(headWeight + tailWeight);
  return uint8_t((a * uint32_t(headWeight) + b * uint32_t(tailWeight) + total / 2) / total);
}

template <typename Sum, typename Divide>
void AverageRowReduce(const uint8_t* s, uint8_t* d, const TAverageTables& t, int count, Divide div) {
  for (int i = 0; i < count; ++i) {
    const uint8_t* p = s + size_t(t.Head[i]) * 3;
    const Sum hw = Sum(t.HeadWeight[i]);
    Sum b = (p[0] * hw) >> 8, g = (p[1] * hw) >> 8, r = (p[2] * hw) >> 8;
    const uint8_t* end = s + size_t(t.Tail[i]) * 3;
    for (p += 3; p < end; p += 3) {
      b += p[0];
      g += p[1];
      r += p[2];
    }
    if (const Sum tw = Sum(t.TailWeight[i])) {
      b += (end[0] * tw) >> 8;
      g += (end[1] * tw) >> 8;
      r += (end[2] * tw) >> 8;
    }
    d[0] = uint8_t(div(b * 256));
    d[1] = uint8_t(div(g * 256));
    d[2] = uint8_t(div(r * 256));
    d += 3;
  }
}

// The tables of the vector kernel (ResampleKernels::AverageRow): each
// destination pixel's run as a first pixel and a count, padded to whole
// vectors.
struct TAverageRuns {
  std::vector<int32_t> Head, HeadWeight, Last, LastWeight;
  int Taps = 0;
  bool Usable = true;

  explicit TAverageRuns(const TAverageTables& t) {
    const size_t count = t.Head.size(), padded = (count + 15) / 16 * 16;
    Head.assign(padded, 0);
    HeadWeight.assign(padded, 0);
    Last.assign(padded, 0);
    LastWeight.assign(padded, 0);
    for (size_t i = 0; i < count; ++i) {
      const int32_t wholeTo = t.Tail[i] - 1;  // the last pixel taken whole
      Head[i] = t.Head[i];
      HeadWeight[i] = t.HeadWeight[i];
      if (t.TailWeight[i]) {
        Last[i] = t.Tail[i] - t.Head[i];
        LastWeight[i] = t.TailWeight[i];
        // A run that ends in the pixel it starts in would take it twice.
        if (Last[i] == 0) Usable = false;
      } else {
        Last[i] = std::max(0, wholeTo - t.Head[i]);
        LastWeight[i] = 256;
      }
      Taps = std::max(Taps, Last[i] + 1);
    }
    // Sums of 16 bits.
    if (Taps > 257) Usable = false;
    // Runs of up to five pixels are read sixteen bytes at a time.
    if (Usable && Taps <= 5) {
      Windows.resize(4 * padded);
      ResampleKernels::AverageWindows(HeadWeight.data(), Last.data(), LastWeight.data(), int(count), padded,
                                      Windows.data());
    }
  }

  std::vector<uint64_t> Windows;
};

void AverageRowEnlarge(const uint8_t* s, uint8_t* d, const TAverageTables& t, int count) {
  for (int i = 0; i < count; ++i) {
    const uint8_t* a = s + size_t(t.Head[i]) * 3;
    const uint8_t* b = t.TailWeight[i] ? s + size_t(t.Tail[i]) * 3 : a;
    for (int ch = 0; ch < 3; ++ch)
      d[ch] = EnlargedValue(a[ch], b[ch], t.Head[i], t.HeadWeight[i], t.Tail[i], t.TailWeight[i]);
    d += 3;
  }
}

// Vertical area average of one destination row over whole scratch rows.
void AverageColumnReduce(const QImage& src, const TAverageTables& t, int j, uint8_t* out,
                         std::vector<uint32_t>& acc, const TExactDivider& div) {
  const size_t n = size_t(src.width()) * 3;
  const uint32_t hw = uint32_t(t.HeadWeight[j]);
  const uint8_t* head = src.constScanLine(t.Head[j]);
  uint32_t* a = acc.data();
  for (size_t k = 0; k < n; ++k) a[k] = (head[k] * hw) >> 8;
  for (int y = t.Head[j] + 1; y < t.Tail[j]; ++y) {
    const uint8_t* row = src.constScanLine(y);
    for (size_t k = 0; k < n; ++k) a[k] += row[k];
  }
  if (const uint32_t tw = uint32_t(t.TailWeight[j])) {
    const uint8_t* tail = src.constScanLine(t.Tail[j]);
    for (size_t k = 0; k < n; ++k) a[k] += (tail[k] * tw) >> 8;
  }
  if (div.Plain()) {
    const uint64_t d = div.Divisor();
    for (size_t k = 0; k < n; ++k) out[k] = uint8_t((uint64_t(a[k]) * 256) / d);
  } else {
    const uint32_t m = div.Multiplier();
    const int shift = div.Shift();
    for (size_t k = 0; k < n; ++k) out[k] = uint8_t((uint64_t(a[k] * 256) * m) >> shift);
  }
}

}  // namespace

// --- Nearest ---------------------------------------------------------------

bool TNearest::Interpolate(const QImage* Source, QImage* Dest) {
  if (!Source || !Dest) return true;
  TCostScope cost(*this);
  Bitmap24::Ensure(*Dest);
  const QImage src = Bitmap24::As24(*Source);
  const int wd = Dest->width(), hd = Dest->height(), ws = src.width(), hs = src.height();
  if (wd == 0 || hd == 0) return true;
  if (ws == 0 || hs == 0) NoRows();
  std::vector<int32_t> sx(wd);
  for (int i = 0; i < wd; ++i) sx[i] = int32_t(Trunc((long double)i / wd * (ws - 1) + 0.5L)) * 3;
  std::vector<int32_t> sy(static_cast<size_t>(hd));
  for (int j = 0; j < hd; ++j) sy[size_t(j)] = int32_t(Trunc((long double)j / hd * (hs - 1) + 0.5L));
  const TConstRows from(src);
  const TRows to(*Dest);
  ParallelRows::For(Threads(), hd, qint64(wd) * 3, [&](int begin, int end) {
    for (int j = begin; j < end; ++j) {
      const uint8_t* s = from[sy[size_t(j)]];
      uint8_t* d = to[j];
      for (int i = 0; i < wd; ++i, d += 3) {
        const uint8_t* p = s + sx[size_t(i)];
        d[0] = p[0];
        d[1] = p[1];
        d[2] = p[2];
      }
    }
  });
  return true;
}

// --- Bilinear --------------------------------------------------------------

void TBiLinear::HorizontalPass(const QImage& Source, int DestWidth, QImage& Dest, int Threads) {
  const int ws = Source.width(), hs = Source.height(), wd = DestWidth;
  // Column i samples x = i / (wd - 1) * (ws - 1); a destination width of 1
  // divides zero by zero.
  std::vector<int32_t> x0(wd), x1(wd), f(wd);
  for (int i = 0; i < wd; ++i) {
    const double x = double(Divide(i, wd - 1) * (ws - 1));
    const int64_t i0 = Trunc(x);
    const int32_t fi = int32_t(Trunc(Frac(x) * 65536));
    x0[i] = int32_t(i0) * 3;
    f[i] = fi;
    x1[i] = fi == 0 ? x0[i] : x0[i] + 3;
  }
  Bitmap24::SetSize(Dest, wd, hs);
  if (wd == 0 || hs == 0) return;
  if (ws == 0) NoRows();
  const TConstRows from(Source);
  const TRows to(Dest);
  ParallelRows::For(Threads, hs, qint64(std::max(ws, wd)) * 3, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      const uint8_t* s = from[y];
      uint8_t* d = to[y];
      for (int i = 0; i < wd; ++i, d += 3) {
        const uint8_t* a = s + x0[size_t(i)];
        const uint8_t* b = s + x1[size_t(i)];
        const int32_t w = f[size_t(i)];
        d[0] = uint8_t(a[0] + (((b[0] - a[0]) * w) >> 16));
        d[1] = uint8_t(a[1] + (((b[1] - a[1]) * w) >> 16));
        d[2] = uint8_t(a[2] + (((b[2] - a[2]) * w) >> 16));
      }
    }
  });
}

void TBiLinear::VerticalPass(const QImage& Source, QImage& Dest, int Threads) {
  const int hs = Source.height(), wd = Dest.width(), hd = Dest.height();
  if (wd == 0 || hd == 0) return;
  if (Source.width() == 0 || hs == 0) NoRows();
  const size_t n = size_t(wd) * 3;
  // Per destination row: the row above, its weight and the next row. The
  // divisor is hd, not hd - 1: row j samples j * (hs - 1) / hd. The last
  // row blends with the row fetched as "next" for the row before it. A
  // one-row source has no next row; its weight is 0 then.
  std::vector<int32_t> y0(static_cast<size_t>(hd)), f(static_cast<size_t>(hd)), next(static_cast<size_t>(hd));
  int fetched = 0;
  for (int j = 0; j < hd; ++j) {
    const long double y = (long double)j / hd * (hs - 1);
    y0[size_t(j)] = int32_t(Trunc(y));
    f[size_t(j)] = int32_t(Trunc(Frac(y) * 65536));
    if (j < hd - 1) fetched = std::min(y0[size_t(j)] + 1, hs - 1);
    next[size_t(j)] = fetched;
  }
  const TConstRows from(Source);
  const TRows to(Dest);
  ParallelRows::For(Threads, hd, qint64(n), [&](int begin, int end) {
    for (int j = begin; j < end; ++j) {
      const uint8_t* a = from[y0[size_t(j)]];
      uint8_t* d = to[j];
      const int32_t w = f[size_t(j)];
      if (w == 0) {
        std::memcpy(d, a, n);
        continue;
      }
      const uint8_t* b = from[next[size_t(j)]];
      ResampleKernels::BlendRows(a, b, w, n, d);
    }
  });
}

// Both separable filters: across into the scratch bitmap (Wd x Hs), then
// down into the destination.
template <class TFilter>
bool TwoPasses(TFilter& filter, const QImage* Source, QImage* Dest) {
  if (!Source || !Dest) return true;
  TCostScope cost(filter);
  Bitmap24::Ensure(*Dest);
  const QImage src = Bitmap24::As24(*Source);
  QImage local;
  QImage* scratch = ScratchOr(filter.WorkBitmap(), local);
  TFilter::HorizontalPass(src, Dest->width(), *scratch, filter.Threads());
  TFilter::VerticalPass(*scratch, *Dest, filter.Threads());
  return true;
}

bool TBiLinear::Interpolate(const QImage* Source, QImage* Dest) { return TwoPasses(*this, Source, Dest); }

// --- Area average ----------------------------------------------------------

void TAverageOperation::HorizontalPass(const QImage& Source, int DestWidth, QImage& Dest, int Threads) {
  const int ws = Source.width(), hs = Source.height(), wd = DestWidth;
  const TAverageTables t(ws, wd);
  Bitmap24::SetSize(Dest, wd, hs);
  if (wd == 0 || hs == 0) return;
  if (ws == 0) NoRows();
  const TConstRows from(Source);
  const TRows to(Dest);
  const auto rows = [&](const auto& row) {
    ParallelRows::For(Threads, hs, qint64(ws) * 3, [&](int begin, int end) {
      for (int y = begin; y < end; ++y) row(y, from[y], to[y]);
    });
  };
  if (t.Enlarging) {
    rows([&](int, const uint8_t* s, uint8_t* d) { AverageRowEnlarge(s, d, t, wd); });
    return;
  }
  const TExactDivider div(t.Scale, t.MaxNumerator());
  if (div.Plain()) {
    auto plain = [d = uint64_t(t.Scale)](uint64_t n) { return n / d; };
    rows([&](int, const uint8_t* s, uint8_t* d) { AverageRowReduce<uint64_t>(s, d, t, wd, plain); });
    return;
  }
  auto fast = [m = uint64_t(div.Multiplier()), k = div.Shift()](uint32_t n) {
    return uint32_t((uint64_t(n) * m) >> k);
  };
  const TAverageRuns runs(t);
  if (runs.Usable && div.Multiplier() <= UINT32_MAX) {
    // Four-byte pixel loads may read one byte past a row's last pixel:
    // padding when the row has some, the next row otherwise, so only the
    // last row of an unpadded picture goes the plain way.
    // Sixteen-byte windows read as far as the row's padding, and on into the
    // next row where there is one.
    const bool padded = Source.bytesPerLine() > qsizetype(ws) * 3;
    rows([&](int y, const uint8_t* s, uint8_t* d) {
      const size_t readable = size_t(from.Stride) + (y + 1 < hs ? size_t(ws) * 3 : 0);
      if (padded || y + 1 < hs)
        ResampleKernels::AverageRow(s, d, runs.Head.data(), runs.HeadWeight.data(), runs.Last.data(),
                                    runs.LastWeight.data(), wd, runs.Taps, div.Multiplier(), div.Shift(),
                                    runs.Windows.empty() ? nullptr : runs.Windows.data(), runs.Head.size(), readable);
      else
        AverageRowReduce<uint32_t>(s, d, t, wd, fast);
    });
    return;
  }
  rows([&](int, const uint8_t* s, uint8_t* d) { AverageRowReduce<uint32_t>(s, d, t, wd, fast); });
}

void TAverageOperation::VerticalPass(const QImage& Source, QImage& Dest, int Threads) {
  const int hs = Source.height(), wd = Dest.width(), hd = Dest.height();
  const TAverageTables t(hs, hd);
  if (wd == 0 || hd == 0) return;
  if (Source.width() == 0 || hs == 0) NoRows();
  const size_t n = size_t(wd) * 3;
  const TConstRows from(Source);
  const TRows to(Dest);
  // Each destination row reads the source rows its tables name.
  const auto rows = [&](const auto& band) { ParallelRows::For(Threads, hd, qint64(n) * hs / hd, band); };
  if (t.Enlarging) {
    rows([&](int begin, int end) {
      for (int j = begin; j < end; ++j) {
        const uint8_t* a = from[t.Head[j]];
        const uint8_t* b = t.TailWeight[j] ? from[t.Tail[j]] : a;
        uint8_t* d = to[j];
        for (size_t k = 0; k < n; ++k)
          d[k] = EnlargedValue(a[k], b[k], t.Head[j], t.HeadWeight[j], t.Tail[j], t.TailWeight[j]);
      }
    });
    return;
  }
  const TExactDivider div(t.Scale, t.MaxNumerator());
  if (!div.Plain() && t.MaxWhole + 2 <= 257 && div.Multiplier() <= UINT32_MAX) {
    rows([&](int begin, int end) {
      for (int j = begin; j < end; ++j)
        ResampleKernels::AverageColumn(from[t.Head[j]], from.Stride, t.Tail[j] - t.Head[j] - 1, t.HeadWeight[j],
                                       t.TailWeight[j], n, div.Multiplier(), div.Shift(), to[j]);
    });
    return;
  }
  rows([&](int begin, int end) {
    std::vector<uint32_t> acc(n);
    for (int j = begin; j < end; ++j) AverageColumnReduce(Source, t, j, to[j], acc, div);
  });
}

bool TAverageOperation::Interpolate(const QImage* Source, QImage* Dest) { return TwoPasses(*this, Source, Dest); }

// --- Complement ------------------------------------------------------------

TComplement::TComplement(QImage* WorkBitmap)
    : TCustomGraphicsFilter(WorkBitmap),
      FBiLinear(std::make_unique<TBiLinear>(WorkBitmap)),
      FAverageOperation(std::make_unique<TAverageOperation>(WorkBitmap)) {}

TComplement::~TComplement() = default;

bool TComplement::Interpolate(const QImage* Source, QImage* Dest) {
  if (!Source || !Dest) return true;
  TCostScope cost(*this);
  try {
    Bitmap24::Ensure(*Dest);
    const QImage src = Bitmap24::As24(*Source);
    QImage local;
    QImage* scratch = ScratchOr(WorkBitmap(), local);
    const int wd = Dest->width(), hd = Dest->height();
    if (wd < src.width())
      TAverageOperation::HorizontalPass(src, wd, *scratch, Threads());
    else
      TBiLinear::HorizontalPass(src, wd, *scratch, Threads());
    if (hd < src.height())
      TAverageOperation::VerticalPass(*scratch, *Dest, Threads());
    else
      TBiLinear::VerticalPass(*scratch, *Dest, Threads());
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// --- Resize ----------------------------------------------------------------

TResizeFilter::TResizeFilter(QImage* WorkBitmap)
    : TCustomGraphicsFilter(WorkBitmap), FComplement(std::make_unique<TComplement>(WorkBitmap)) {
  SetDefaultParams(QStringLiteral("Rate=100, Limit=1"));
}

TResizeFilter::~TResizeFilter() = default;

void TResizeFilter::ValidateParams() {
  const qint32 limit = ParamsRef().IndexOfName(QStringLiteral("Limit")) >= 0 ? IntParam(QStringLiteral("Limit")) : 1;
  const qint32 rate = IntParam(QStringLiteral("Rate"));
  FLimit = StoreClamped(QStringLiteral("Limit"), limit, 0, 1);
  // Without the limit any rate goes.
  FRate = FLimit == 1 ? StoreClamped(QStringLiteral("Rate"), rate, 1, 1000) : rate;
}

void TResizeFilter::Process(QImage& Bitmap) {
  TCostScope cost(*this);
  if (FRate == 100) return;
  Bitmap24::Ensure(Bitmap);
  const int64_t w = std::max<int64_t>(1, Trunc((long double)Bitmap.width() / 100 * FRate));
  const int64_t h = std::max<int64_t>(1, Trunc((long double)Bitmap.height() / 100 * FRate));
  QImage temporary = Bitmap24::New(w, h);
  FComplement->SetThreads(Threads());
  // A resampling that fails leaves the picture as it was rather than
  // replacing it with an unfilled bitmap.
  if (FComplement->Interpolate(&Bitmap, &temporary)) Bitmap = std::move(temporary);
}

// --- Rotate ----------------------------------------------------------------

TRotate::TRotate(QImage* WorkBitmap) : TCustomGraphicsFilter(WorkBitmap) {
  const long double twoPi = 2.0L * std::numbers::pi_v<long double>;
  for (int d = 0; d < TableSize; ++d) {
    const long double a = (long double)d * twoPi / 360.0L;
    FSinTable[d] = float(std::sin(a));
    FCosTable[d] = float(std::cos(a));
  }
  SetDefaultParams(QStringLiteral("Degree=90"));
}

void TRotate::ValidateParams() { FDegree = ClampedIntParam(QStringLiteral("Degree"), 0, 360); }

namespace {

// A single-precision value as an integer times a power of two, exactly.
struct TScaled {
  int64_t Mantissa = 0;
  int Exponent = 0;
};

TScaled Decompose(float f) {
  if (f == 0.0f) return {};
  int e = 0;
  const float fr = std::frexp(f, &e);  // f = fr * 2^e, 0.5 <= |fr| < 1
  return {int64_t(std::ldexp(fr, 24)), e - 24};
}

// Trunc(n / 2^k) for k >= 1, toward zero.
inline int64_t ShiftTowardZero(int64_t n, int k) {
  if (k >= 63) return 0;
  const int64_t s = n >> 63;
  return ((((n ^ s) - s) >> k) ^ s) - s;
}

// Trunc of the 64-bit-mantissa rounding of big + j * t, where big is an
// integer below 2^31 and t = tiny.Mantissa * 2^tiny.Exponent is so small that
// |j * t| < 1/2. The sum keeps big's integer part unless j * t pulls it below
// big's magnitude by more than half the spacing of the extended format there.
inline int64_t TruncNearInteger(int64_t big, int64_t j, const TScaled& tiny) {
  if (big == 0 || j == 0 || tiny.Mantissa == 0) return big;
  const bool smallPositive = (j > 0) == (tiny.Mantissa > 0);
  if (smallPositive == (big > 0)) return big;
  const uint64_t a = uint64_t(big < 0 ? -big : big);
  const int p = 63 - __builtin_clzll(a);
  // Below a power of two the spacing halves.
  const int gapExponent = (a & (a - 1)) == 0 ? p - 64 : p - 63;
  // |j * t| <= 2^(gapExponent - 1), in integers: |j| * |m| <= 2^q. A tie
  // rounds to even, which is big itself.
  const int q = gapExponent - 1 - tiny.Exponent;
  bool keeps;
  if (q >= 63)
    keeps = true;
  else if (q < 0)
    keeps = false;
  else
    keeps = uint64_t(j < 0 ? -j : j) * uint64_t(tiny.Mantissa < 0 ? -tiny.Mantissa : tiny.Mantissa) <= (uint64_t(1) << q);
  if (keeps) return big;
  return big > 0 ? big - 1 : big + 1;
}

}  // namespace

void TRotate::Process(QImage& Bitmap) {
  TCostScope cost(*this);
  Bitmap24::Ensure(Bitmap);
  QImage local;
  QImage& scratch = *ScratchOr(WorkBitmap(), local);
  const int w = Bitmap.width(), h = Bitmap.height();
  Bitmap24::SetSize(scratch, w, h);
  if (w == 0 || h == 0) {
    std::swap(Bitmap, scratch);
    return;
  }
  const int cx = w / 2, cy = h / 2;
  const int d = std::clamp(FDegree, 0, 360);
  const float cf = FCosTable[d], sf = FSinTable[d];
  const long double c = cf, s = sf;

  // sx = cx + Trunc(dx * cos - dy * sin) and sy = cy + Trunc(dx * sin +
  // dy * cos), each difference rounded once to the 64-bit mantissa of the
  // extended format. Both products are exact there, and so is their sum
  // whenever it fits 63 bits as an integer multiple of the smaller one's
  // last place: then whole rows run in integers, stepping by a constant per
  // pixel. At the quarter turns one factor is about 1e-20 beside an exact
  // 1: the rounding decides, and TruncNearInteger follows it exactly.
  // Every pixel of the result is written once, with its source or with the
  // fill colour.
  const uint8_t* const source = Bitmap.constBits();
  const TRows result(scratch);
  const qsizetype stride = Bitmap.bytesPerLine();
  const int64_t sampledWidth = w - 1, sampledHeight = h - 1;
  const uint8_t fill[3] = {uint8_t(qBlue(FFillColor)), uint8_t(qGreen(FFillColor)), uint8_t(qRed(FFillColor))};
  // Values, not references: the byte stores below could alias anything.
  const auto copyPixel = [=](uint8_t* out, int x, int64_t sx, int64_t sy) {
    // The last source column and row are never sampled.
    const uint8_t* p = uint64_t(sx) < uint64_t(sampledWidth) && uint64_t(sy) < uint64_t(sampledHeight)
                           ? source + sy * stride + sx * 3
                           : fill;
    out[3 * x] = p[0];
    out[3 * x + 1] = p[1];
    out[3 * x + 2] = p[2];
  };
  // The fill colour repeated: sixteen bytes at a time, the pattern
  // repeating every 48 bytes. Segments are often a block's width, too
  // short for a call of memset to pay.
  uint8_t fillPattern[64];
  for (int k = 0; k < 64; ++k) fillPattern[k] = fill[k % 3];
  const auto fillSegment = [&](uint8_t* out, int x0, int x1) {
    uint8_t* p = out + 3 * x0;
    const size_t bytes = size_t(x1 - x0) * 3;
    size_t k = 0;
    for (; k + 16 <= bytes; k += 16) std::memcpy(p + k, fillPattern + k % 48, 16);
    std::memcpy(p + k, fillPattern + k % 48, bytes - k);
  };
  const auto extendedSegment = [&](int y, int x0, int x1) {
    uint8_t* out = result[y];
    const long double dy = y - cy;
    const long double dySin = dy * s, dyCos = dy * c;
    for (int x = x0; x < x1; ++x) {
      const long double dx = x - cx;
      copyPixel(out, x, cx + Trunc(dx * c - dySin), cy + Trunc(dx * s + dyCos));
    }
  };
  // Square tiles keep the source a tile reads within a small part of the
  // picture (at the quarter turns a row of the result reads a column of
  // the source), so it stays in the cache and its pages in the TLB.
  constexpr int QuarterTile = 32;
  constexpr int QuarterStrip = 128, QuarterBand = 64, HalfBand = 16;
  // Rows of tiles in bands on the worker pool for a large picture; tiles
  // of one row left to right (a tile may write a byte into the next one's
  // first pixel before that tile writes it).
  const auto forTiles = [&](int size, const auto& tile) {
    const int tileRows = (h + size - 1) / size;
    ParallelRows::For(Threads(), tileRows, qint64(w) * 3 * size, [&](int begin, int end) {
      for (int y0 = begin * size; y0 < std::min(h, end * size); y0 += size)
        for (int x0 = 0; x0 < w; x0 += size) tile(x0, std::min(w, x0 + size), y0, std::min(h, y0 + size));
    });
  };

  const TScaled ct = Decompose(cf), st = Decompose(sf);
  const bool tinyCos = std::fabs(cf) < 0x1p-40f && std::fabs(sf) == 1.0f;
  const bool tinySin = std::fabs(sf) < 0x1p-40f && std::fabs(cf) == 1.0f;
  if (tinyCos || tinySin) {
    // The source is the picture turned by a quarter (or not at all, or
    // mirrored through the centre) with a shift of one pixel where the
    // tiny factor tips the rounding. That shift grows with the distance
    // along one axis and shrinks with the distance along the other, so in
    // a tile off the centre lines it is the same everywhere when it is the
    // same at the four corners: then the tile is a plain strided copy.
    const int64_t one = int64_t(tinyCos ? sf : cf);
    const TScaled& tiny = tinyCos ? ct : st;
    const auto exact = [&](int64_t x, int64_t y, int64_t& sx, int64_t& sy) {
      const int64_t dx = x - cx, dy = y - cy;
      if (tinyCos) {  // sin is +-1
        sx = cx + TruncNearInteger(-dy * one, dx, tiny);
        sy = cy + TruncNearInteger(dx * one, dy, tiny);
      } else {  // cos is +-1
        sx = cx + TruncNearInteger(dx * one, -dy, tiny);
        sy = cy + TruncNearInteger(dy * one, dx, tiny);
      }
    };
    // The plain turn, without the shift.
    const auto plain = [&](int64_t x, int64_t y, int64_t& sx, int64_t& sy) {
      const int64_t dx = x - cx, dy = y - cy;
      sx = cx + (tinyCos ? -dy * one : dx * one);
      sy = cy + (tinyCos ? dx * one : dy * one);
    };
    // Per pixel of the result, the source moves by this many bytes.
    const int64_t step = tinyCos ? one * stride : one * 3;
    // A result larger than the cache: the quarter turn's blocks are written
    // past it, rather than each of their lines read from memory first.
    const bool streamResult = tinyCos && qint64(h) * result.Stride >= (qint64(16) << 20);
    // A run of a row where the shift is the same throughout.
    const auto shiftedRun = [&](uint8_t* out, int y, int xa, int xb, int64_t shiftX, int64_t shiftY) {
      for (int x = xa; x < xb; ++x) {
        int64_t sx, sy;
        plain(x, y, sx, sy);
        copyPixel(out, x, sx + shiftX, sy + shiftY);
      }
    };
    // Along a row the shift changes at a few places only: halves are
    // taken until both ends of a run agree (on one side of the centre
    // column, where the shift only grows or only shrinks).
    const auto rowRun = [&](uint8_t* out, int y, int xa, int xb, const auto& self) -> void {
      if (xa >= xb) return;
      if (y == cy) return shiftedRun(out, y, xa, xb, 0, 0);  // no shift on the centre lines
      if (xa <= cx && cx < xb) {
        self(out, y, xa, cx, self);
        shiftedRun(out, y, cx, cx + 1, 0, 0);
        return self(out, y, cx + 1, xb, self);
      }
      int64_t sa, ta, sb, tb, pa, qa, pb, qb;
      exact(xa, y, sa, ta);
      plain(xa, y, pa, qa);
      exact(xb - 1, y, sb, tb);
      plain(xb - 1, y, pb, qb);
      if (sa - pa == sb - pb && ta - qa == tb - qb) return shiftedRun(out, y, xa, xb, sa - pa, ta - qa);
      const int mid = xa + (xb - xa) / 2;
      self(out, y, xa, mid, self);
      self(out, y, mid, xb, self);
    };
    // At the quarter turns a row of the result reads a column of the
    // source, a new page of memory every pixel: the result is taken in
    // bands of rows, each in narrow strips left to right, and every strip
    // is one block for the kernel. A strip then reads a few source rows for
    // the band's height, and the band writes the same few hundred rows of
    // the result throughout, so the pages in use stay few. (In square tiles
    // each row of tiles read every row of the source once more.) The
    // centre lines are cut out of bands and strips.
    const auto bandsOfStrips = [&](int band, int strip, const auto& tile) {
      const auto cuts = [](int n, int step, int centre) {
        std::vector<int> at;
        for (int v = 0; v < n; v += step) at.push_back(v);
        for (int v : {centre, centre + 1})
          if (v > 0 && v < n) at.push_back(v);
        at.push_back(n);
        std::sort(at.begin(), at.end());
        at.erase(std::unique(at.begin(), at.end()), at.end());
        return at;
      };
      const std::vector<int> ys = cuts(h, band, cy), xs = cuts(w, strip, cx);
      ParallelRows::For(Threads(), int(ys.size()) - 1, qint64(w) * 3 * band, [&](int begin, int end) {
        for (int b = begin; b < end; ++b)
          for (size_t i = 0; i + 1 < xs.size(); ++i) tile(xs[i], xs[i + 1], ys[size_t(b)], ys[size_t(b) + 1]);
      });
    };
    // At the half turn a row of the result reads a row of the source
    // backwards: whole rows (cut at the centre column) in bands, so that
    // each source row is read along once, which the processor's
    // prefetcher follows.
    const auto blocks = [&](const auto& tile) {
      if (tinyCos)
        bandsOfStrips(QuarterBand, QuarterStrip, tile);
      else if (one < 0)
        bandsOfStrips(HalfBand, w, tile);
      else
        forTiles(QuarterTile, tile);
    };
    const auto block = [&](int x0, int x1, int y0, int y1, const auto& self) -> void {
      const auto perPixel = [&] {
        for (int y = y0; y < y1; ++y) rowRun(result[y], y, x0, x1, rowRun);
      };
      // Tiles the centre lines cross go row by row.
      if ((x0 <= cx && cx < x1) || (y0 <= cy && cy < y1)) return perPixel();
      int64_t shifts[2][2][2], minX = INT64_MAX, maxX = INT64_MIN, minY = INT64_MAX, maxY = INT64_MIN;
      for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
          const int x = i ? x1 - 1 : x0, y = j ? y1 - 1 : y0;
          int64_t sx, sy, px, py;
          exact(x, y, sx, sy);
          plain(x, y, px, py);
          shifts[j][i][0] = sx - px;
          shifts[j][i][1] = sy - py;
          minX = std::min(minX, sx);
          maxX = std::max(maxX, sx);
          minY = std::min(minY, sy);
          maxY = std::max(maxY, sy);
        }
      const auto same = [&](int j0, int i0, int j1, int i1) {
        return shifts[j0][i0][0] == shifts[j1][i1][0] && shifts[j0][i0][1] == shifts[j1][i1][1];
      };
      const int64_t shiftX = shifts[0][0][0], shiftY = shifts[0][0][1];
      if (!same(0, 0, 0, 1) || !same(1, 0, 1, 1) || !same(0, 0, 1, 0)) {
        // The shift changes within the block, along lines of constant
        // column or row: halves are taken across the side it changes along.
        const bool acrossColumns = !same(0, 0, 0, 1) || !same(1, 0, 1, 1);
        if (acrossColumns && x1 - x0 > 1) {
          const int mid = x0 + (x1 - x0) / 2;
          self(x0, mid, y0, y1, self);
          return self(mid, x1, y0, y1, self);
        }
        if (!acrossColumns && y1 - y0 > 1) {
          const int mid = y0 + (y1 - y0) / 2;
          self(x0, x1, y0, mid, self);
          return self(x0, x1, mid, y1, self);
        }
        return perPixel();
      }
      if (maxX < 0 || minX >= sampledWidth || maxY < 0 || minY >= sampledHeight) {
        for (int y = y0; y < y1; ++y) fillSegment(result[y], x0, x1);
        return;
      }
      if (minX < 0 || maxX >= sampledWidth || minY < 0 || maxY >= sampledHeight) {
        // Partly beyond the source: with one shift throughout, one source
        // coordinate follows the column and the other the row, so the part
        // within the source is the rectangle of the columns and rows whose
        // own coordinate lies within it. The rest takes the fill colour
        // (right of the rectangle after it: the kernel may write past its
        // right edge). Pixel by pixel, the sources of a column would be read
        // a row of memory apart each.
        const auto columnInside = [&](int x) {
          int64_t sx, sy;
          exact(x, y0, sx, sy);
          return tinyCos ? sy >= 0 && sy < sampledHeight : sx >= 0 && sx < sampledWidth;
        };
        const auto rowInside = [&](int y) {
          int64_t sx, sy;
          exact(x0, y, sx, sy);
          return tinyCos ? sx >= 0 && sx < sampledWidth : sy >= 0 && sy < sampledHeight;
        };
        int xa = x0, xb = x1, ya = y0, yb = y1;
        while (xa < x1 && !columnInside(xa)) ++xa;
        while (xb > xa && !columnInside(xb - 1)) --xb;
        while (ya < y1 && !rowInside(ya)) ++ya;
        while (yb > ya && !rowInside(yb - 1)) --yb;
        if (xa == xb || ya == yb) {
          for (int y = y0; y < y1; ++y) fillSegment(result[y], x0, x1);
          return;
        }
        for (int y = y0; y < ya; ++y) fillSegment(result[y], x0, x1);
        for (int y = ya; y < yb; ++y) fillSegment(result[y], x0, xa);
        self(xa, xb, ya, yb, self);
        for (int y = ya; y < yb; ++y) fillSegment(result[y], xb, x1);
        for (int y = yb; y < y1; ++y) fillSegment(result[y], x0, x1);
        return;
      }
      if (tinyCos) {
        int64_t sx, sy;
        plain(x0, y0, sx, sy);
        ResampleKernels::TurnBlock(source + (sy + shiftY) * stride + (sx + shiftX) * 3, step, -one * 3,
                                   result[y0] + 3 * x0, result.Stride, x1 - x0, y1 - y0, x1 == w, streamResult);
        return;
      }
      for (int y = y0; y < y1; ++y) {
        uint8_t* out = result[y] + 3 * x0;
        int64_t sx, sy;
        plain(x0, y, sx, sy);
        const uint8_t* p = source + (sy + shiftY) * stride + (sx + shiftX) * 3;
        const int n = x1 - x0;
        if (step == 3) {
          std::memcpy(out, p, size_t(n) * 3);
          continue;
        }
        if (step == -3) {
          ResampleKernels::ReversePixels(p, out, n);
          continue;
        }
        // Four bytes a pixel where the fourth is overwritten next (never
        // past the row; the source never reads its last column).
        const int wide = x1 == w ? n - 1 : n;
        for (int k = 0; k < wide; ++k, p += step) std::memcpy(out + 3 * k, p, 4);
        if (wide < n) std::memcpy(out + 3 * wide, p, 3);
      }
    };
    blocks([&](int x0, int x1, int y0, int y1) { block(x0, x1, y0, y1, block); });
  } else {
    // Both factors as integers over one power of two.
    const int e = std::min(cf != 0.0f ? ct.Exponent : st.Exponent, sf != 0.0f ? st.Exponent : ct.Exponent);
    const int cShift = ct.Exponent - e, sShift = st.Exponent - e;
    const int k = -e;
    const bool integral = cShift <= 38 && sShift <= 38 && e <= -1 && k <= 62;
    const int64_t cn = integral ? ct.Mantissa << cShift : 0, sn = integral ? st.Mantissa << sShift : 0;
    // Rows whose sums stay within 62 bits at both ends (and so everywhere
    // between) run in integers.
    constexpr __int128 limit = __int128(1) << 62;
    const auto fits = [&](__int128 v) { return v > -limit && v < limit; };
    std::vector<uint8_t> rowIntegral(size_t(h), 0);
    const int64_t dxFirst = -cx, dxLast = int64_t(w - 1) - cx;
    for (int y = 0; integral && y < h; ++y) {
      const int64_t dy = y - cy;
      rowIntegral[size_t(y)] = fits(__int128(dxFirst) * cn - __int128(dy) * sn) &&
                               fits(__int128(dxLast) * cn - __int128(dy) * sn) &&
                               fits(__int128(dxFirst) * sn + __int128(dy) * cn) &&
                               fits(__int128(dxLast) * sn + __int128(dy) * cn);
    }
    // Tiles in the order of their sources: by bands of source rows, and
    // along each band by source column. Taken in the picture's order, the
    // tiles of one row would read a slanted band of the source thousands of
    // rows high, a new page of memory every few pixels; in the source's
    // order consecutive tiles read much the same rows.
    struct TTile {
      int64_t Band, Column;
      int X0, Y0;
    };
    // Wide, low tiles: a row's run long enough to pay for setting up the
    // kernel, few enough rows that the source lines a tile reads stay cached.
    constexpr int TileW = 256, TileH = 32, BandRows = 64;
    std::vector<TTile> tiles;
    tiles.reserve(size_t((w + TileW - 1) / TileW) * size_t((h + TileH - 1) / TileH));
    for (int y0 = 0; y0 < h; y0 += TileH)
      for (int x0 = 0; x0 < w; x0 += TileW) {
        const double dx = x0 + TileW / 2 - cx, dy = y0 + TileH / 2 - cy;
        const double sx = dx * cf - dy * sf, sy = dx * sf + dy * cf;
        tiles.push_back({int64_t(std::floor(sy / BandRows)), int64_t(std::floor(sx)), x0, y0});
      }
    std::sort(tiles.begin(), tiles.end(), [](const TTile& a, const TTile& b) {
      return a.Band != b.Band ? a.Band < b.Band : a.Column < b.Column;
    });
    // Each tile's rows a vector of pixels at a time: their sources
    // computed, loaded and stored together. A run writes only its own
    // pixels: its neighbours may be done already, or on another thread.
    const uint32_t fillWord = fill[0] | uint32_t(fill[1]) << 8 | uint32_t(fill[2]) << 16;
    // A large picture is not in the cache: while a tile is made, the source
    // lines of the next one are asked for.
    const bool prefetchTiles = qint64(h) * stride >= (qint64(16) << 20);
    const bool streamResult = qint64(h) * result.Stride >= (qint64(16) << 20);
    // The source lines a tile reads: per source row the columns whose
    // pixels turn into the tile (a pixel more at either side). Along a
    // source row the result's x moves by cos and its y by -sin a pixel; from
    // one source row to the next, the bounds of both move by constants.
    const bool slanted = std::fabs(cf) > 1e-3f && std::fabs(sf) > 1e-3f;
    const auto sourceLines = [&](int x0, int x1, int y0, int y1, std::vector<const uint8_t*>& lines) {
      lines.clear();
      if (!slanted) return;
      const double cd = cf, sd = sf, margin = 1.5;
      double top = 1e300, bottom = -1e300;
      for (const int x : {x0, x1})
        for (const int y : {y0, y1}) {
          const double v = cy + (x - cx) * sd + (y - cy) * cd;
          top = std::min(top, v);
          bottom = std::max(bottom, v);
        }
      const int64_t firstRow = std::max<int64_t>(0, int64_t(std::floor(top)) - 1);
      const int64_t lastRow = std::min<int64_t>(sampledHeight - 1, int64_t(std::ceil(bottom)) + 1);
      if (firstRow > lastRow) return;
      // Bounds of sx - cx on the first row, and their step a row.
      const double v0 = double(firstRow - cy);
      double xa = (x0 - margin - cx - v0 * sd) / cd, xb = (x1 + margin - cx - v0 * sd) / cd;
      double ya = (y0 - margin - cy - v0 * cd) / -sd, yb = (y1 + margin - cy - v0 * cd) / -sd;
      if (xa > xb) std::swap(xa, xb);
      if (ya > yb) std::swap(ya, yb);
      const double xStep = -sd / cd, yStep = cd / sd;
      const double widest = std::min((x1 - x0 + 2 * margin) / std::fabs(cd), (y1 - y0 + 2 * margin) / std::fabs(sd));
      lines.resize(size_t(lastRow - firstRow + 1) * size_t(widest * 3 / 64 + 4));
      size_t count = 0;
      const uint8_t* row = source + firstRow * stride;
      for (int64_t r = firstRow; r <= lastRow; ++r, row += stride, xa += xStep, xb += xStep, ya += yStep, yb += yStep) {
        const double a = std::max(xa, ya), b = std::min(xb, yb);
        if (a > b) continue;
        const int64_t from = std::max<int64_t>(0, int64_t(cx + a));
        const int64_t to = std::min<int64_t>(sampledWidth - 1, int64_t(cx + b) + 1);
        if (from > to) continue;
        uintptr_t line = reinterpret_cast<uintptr_t>(row + from * 3) & ~uintptr_t(63);
        const uintptr_t last = reinterpret_cast<uintptr_t>(row + to * 3 + 3);
        for (; line <= last; line += 64) lines[count++] = reinterpret_cast<const uint8_t*>(line);
      }
      lines.resize(count);
    };
    ParallelRows::For(Threads(), int(tiles.size()), qint64(TileW) * TileH * 3, [&](int begin, int end) {
      std::vector<const uint8_t*> lines;
      for (int i = begin; i < end; ++i) {
        const int x0 = tiles[size_t(i)].X0, y0 = tiles[size_t(i)].Y0;
        const int x1 = std::min(w, x0 + TileW), y1 = std::min(h, y0 + TileH);
        lines.clear();
        if (prefetchTiles && i + 1 < end) {
          const int nx0 = tiles[size_t(i) + 1].X0, ny0 = tiles[size_t(i) + 1].Y0;
          sourceLines(nx0, std::min(w, nx0 + TileW), ny0, std::min(h, ny0 + TileH), lines);
        }
        bool first = true;
        // Runs of rows in integers, each a block for the kernel.
        for (int y = y0; y < y1;) {
          if (!rowIntegral[size_t(y)]) {
            extendedSegment(y, x0, x1);
            ++y;
            continue;
          }
          int y2 = y + 1;
          while (y2 < y1 && rowIntegral[size_t(y2)]) ++y2;
          const int64_t dx = x0 - cx, dy = y - cy;
          ResampleKernels::RotateTile(dx * cn - dy * sn, dx * sn + dy * cn, cn, sn, k, cx, cy, sampledWidth,
                                      sampledHeight, stride, x1 - x0, y2 - y, source, fillWord, result[y] + 3 * x0,
                                      result.Stride, first && !lines.empty() ? lines.data() : nullptr,
                                      first ? int(lines.size()) : 0, streamResult);
          first = false;
          y = y2;
        }
      }
    });
  }
  std::swap(Bitmap, scratch);
}

// --- Fit -------------------------------------------------------------------

QSize CalcFitSize(int SourceWidth, int SourceHeight, int BoxWidth, int BoxHeight) {
  try {
    const float sx = float(Divide(BoxWidth, SourceWidth));
    const float sy = float(Divide(BoxHeight, SourceHeight));
    float s = std::min(sx, sy);
    if (s == 0.0f) s = 1.0f;
    const int64_t w = Round((long double)SourceWidth * s);
    const int64_t h = Round((long double)SourceHeight * s);
    if (w < INT_MIN || w > INT_MAX || h < INT_MIN || h > INT_MAX) throw EInvalidOp();
    return QSize(int(w), int(h));
  } catch (const EZelError&) {
    return QSize(1, 1);
  }
}
