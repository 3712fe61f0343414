// Compiled once per instruction set: Highway includes this file again for
// each target through foreach_target.h.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "resample_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/cache_control.h>
#include <hwy/highway.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "resample_kernels.h"

HWY_BEFORE_NAMESPACE();
namespace ResampleKernels {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET != HWY_SCALAR
// floor(v * 256 * m / 2^shift), low byte, in 32-bit lanes, for v < 2^16:
// the area average's division by its window. The products need 64 bits,
// so even and odd lanes are multiplied apart.
template <class D32>
hn::Vec<D32> AreaQuotient(D32 d32, hn::Vec<D32> v, hn::Vec<D32> m, int shift) {
  const hn::Repartition<uint64_t, D32> d64;
  const auto scaled = hn::ShiftLeft<8>(v);
  const auto even = hn::ShiftRightSame(hn::MulEven(scaled, m), shift);
  const auto oddIn = hn::BitCast(d32, hn::ShiftRight<32>(hn::BitCast(d64, scaled)));
  const auto odd = hn::ShiftRightSame(hn::MulEven(oddIn, m), shift);
  return hn::And(hn::Or(hn::BitCast(d32, even), hn::BitCast(d32, hn::ShiftLeft<32>(odd))), hn::Set(d32, 0xFFu));
}

// Stores lanes of four bytes a pixel (the fourth spare) as the three bytes a
// pixel of the picture has: kept within each 16-byte block, then the
// blocks' twelve bytes side by side. A whole vector is stored where the
// bytes after its pixels are the run's own, written next; the run's last
// pixels go through a copy.
template <class D32>
class TPackedStore {
public:
  explicit TPackedStore(D32 d32) : FD32(d32), FPack(hn::LoadDup128(FD8, kPack)), FJoin(Join(d32)) {}
  void Store(hn::Vec<D32> words, int done, int total, uint8_t* to) {
    const int n = int(hn::Lanes(FD32));
    auto packed = hn::BitCast(FD32, hn::TableLookupBytes(hn::BitCast(FD8, words), FPack));
    if (n > 4) packed = hn::TableLookupLanes(packed, FJoin);
    if (done + n + n / 3 + 1 <= total) {
      hn::StoreU(hn::BitCast(FD8, packed), FD8, to);
    } else {
      hn::Store(hn::BitCast(FD8, packed), FD8, FRest);
      std::memcpy(to, FRest, size_t(std::min(n, total - done)) * 3);
    }
  }

private:
  using D8 = hn::Repartition<uint8_t, D32>;
  alignas(16) static constexpr uint8_t kPack[16] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 15, 15, 15, 15};
  static auto Join(D32 d32) {
    alignas(64) static constexpr int32_t kJoin4[4] = {0, 1, 2, 3};
    alignas(64) static constexpr int32_t kJoin8[8] = {0, 1, 2, 4, 5, 6, 7, 7};
    alignas(64) static constexpr int32_t kJoin16[16] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 15, 15, 15, 15};
    const size_t n = hn::Lanes(d32);
    return hn::SetTableIndices(d32, n == 8 ? kJoin8 : n == 16 ? kJoin16 : kJoin4);
  }
  D32 FD32;
  D8 FD8;
  hn::Vec<D8> FPack;
  decltype(Join(D32())) FJoin;
  HWY_ALIGN uint8_t FRest[hn::MaxLanes(D8())];
};
#endif

// The rotation's blocks pixel by pixel: the portable target's way, and
// any other's for a block its vectors cannot take.
void RotatePixels(int64_t nx0, int64_t ny0, int64_t cn, int64_t sn, int k, int64_t cx, int64_t cy,
                  int64_t sampledWidth, int64_t sampledHeight, int64_t stride, int cols, int rows, const uint8_t* src,
                  uint32_t fill, uint8_t* dst, ptrdiff_t dstStride) {
  const auto towardZero = [k](int64_t v) {
    const int64_t s = v >> 63;
    return ((((v ^ s) - s) >> k) ^ s) - s;
  };
  const uint8_t fillBytes[3] = {uint8_t(fill), uint8_t(fill >> 8), uint8_t(fill >> 16)};
  for (int y = 0; y < rows; ++y, nx0 -= sn, ny0 += cn) {
    uint8_t* out = dst + y * dstStride;
    int64_t nx = nx0, ny = ny0;
    for (int x = 0; x < cols; ++x, nx += cn, ny += sn) {
      const int64_t sx = cx + towardZero(nx), sy = cy + towardZero(ny);
      const bool inside = uint64_t(sx) < uint64_t(sampledWidth) && uint64_t(sy) < uint64_t(sampledHeight);
      std::memcpy(out + 3 * x, inside ? src + sy * stride + sx * 3 : fillBytes, 3);
    }
  }
}

#if HWY_TARGET != HWY_SCALAR
// n bytes of a row out to memory past the cache: its whole 64-byte lines
// as streaming stores, the parts of lines at either end as usual (a
// neighbouring block writes the rest of those lines).
void StreamRow(const uint8_t* from, uint8_t* to, size_t n) {
  const hn::ScalableTag<uint8_t> d;
  const size_t lanes = hn::Lanes(d);
  const size_t head = std::min(n, size_t(-reinterpret_cast<uintptr_t>(to) & 63));
  std::memcpy(to, from, head);
  size_t k = head;
  for (; k + 64 <= n; k += 64)
    for (size_t j = 0; j < 64; j += lanes) hn::Stream(hn::LoadU(d, from + k + j), d, to + k + j);
  std::memcpy(to + k, from + k, n - k);
}

// A vector of pixels at a time in 32-bit lanes. Each sum is kept as its
// floor quotient by 2^k (plus the centre) and its remainder, both stepped
// along a row by the quotient and remainder of the step, the remainder's
// carry added to the quotient; Trunc is the floor quotient, plus one for a
// negative sum that leaves a remainder. Each pixel's four bytes (the
// fourth is the next pixel's, and the source's last column is never one)
// gathered from its byte offset, three kept. Only where every quotient,
// the centre added, stays within 2^30, the remainders within 2^30
// (k <= 30) and the offsets from the first source row the block may read
// within 31 bits; false (nothing written) otherwise.
bool RotateTileVectors(int64_t nx0, int64_t ny0, int64_t cn, int64_t sn, int k, int64_t cx, int64_t cy,
                       int64_t sampledWidth, int64_t sampledHeight, int64_t stride, int cols, int rows,
                       const uint8_t* src, uint32_t fill, uint8_t* dst, ptrdiff_t dstStride,
                       const uint8_t* const* ahead, int aheadCount, bool stream) {
  const hn::ScalableTag<int32_t> d;
  const hn::RebindToUnsigned<decltype(d)> du;
  const int n = int(hn::Lanes(d));
  constexpr int64_t kLimit = int64_t(1) << 30;
  if (k > 30) return false;
  // Sums are linear in the column and row, so the block's extremes are at
  // its corners (the last vector of a row may run up to n - 1 columns on).
  const int64_t lastCol = int64_t(cols - 1 + n), lastRow = rows - 1;
  int64_t top = INT64_MAX, bottom = INT64_MIN;
  for (const int64_t col : {int64_t(0), lastCol})
    for (const int64_t row : {int64_t(0), lastRow}) {
      const int64_t x = (nx0 + col * cn - row * sn) >> k, y = (ny0 + col * sn + row * cn) >> k;
      if (std::max(std::abs(x + cx), std::abs(y + cy)) >= kLimit - 2) return false;
      top = std::min(top, y + cy);
      bottom = std::max(bottom, y + cy + 1);
    }
  // Byte offsets from the first source row the block may read.
  const int64_t firstRow = std::clamp<int64_t>(top, 0, sampledHeight);
  const int64_t lastSourceRow = std::clamp<int64_t>(bottom, 0, sampledHeight);
  if ((lastSourceRow - firstRow + 1) * stride + 3 * sampledWidth >= kLimit * 2) return false;
  const int64_t mask = (int64_t(1) << k) - 1;
  // Lane j of a row's first vector, j columns on.
  HWY_ALIGN int32_t quotientX[hn::MaxLanes(d)], remainderX[hn::MaxLanes(d)], quotientY[hn::MaxLanes(d)],
      remainderY[hn::MaxLanes(d)];
  for (int j = 0; j < n; ++j) {
    const int64_t x = nx0 + j * cn, y = ny0 + j * sn;
    quotientX[j] = int32_t((x >> k) + cx);
    remainderX[j] = int32_t(x & mask);
    quotientY[j] = int32_t((y >> k) + cy);
    remainderY[j] = int32_t(y & mask);
  }
  struct TSum {
    hn::Vec<decltype(d)> Quotient, Remainder;
  };
  const auto split = [&](int64_t v) { return TSum{hn::Set(d, int32_t(v >> k)), hn::Set(d, int32_t(v & mask))}; };
  const TSum alongX = split(n * cn), alongY = split(n * sn), downX = split(-sn), downY = split(cn);
  const auto largest = hn::Set(d, int32_t(mask)), whole = hn::Set(d, int32_t(mask + 1));
  const auto step = [&](TSum& v, const TSum& by) {
    v.Remainder = hn::Add(v.Remainder, by.Remainder);
    const auto carry = hn::Gt(v.Remainder, largest);
    v.Remainder = hn::Sub(v.Remainder, hn::IfThenElseZero(carry, whole));
    v.Quotient = hn::Sub(hn::Add(v.Quotient, by.Quotient), hn::VecFromMask(d, carry));
  };
  const auto zero = hn::Zero(d), vcx = hn::Set(d, int32_t(cx)), vcy = hn::Set(d, int32_t(cy));
  const auto rowBase = hn::Set(d, int32_t(firstRow));
  const auto towardZero = [&](const TSum& v, hn::Vec<decltype(d)> centre) {
    return hn::Sub(v.Quotient, hn::VecFromMask(d, hn::And(hn::Lt(v.Quotient, centre), hn::Ne(v.Remainder, zero))));
  };
  const auto width = hn::Set(du, uint32_t(sampledWidth)), height = hn::Set(du, uint32_t(sampledHeight));
  const auto rowBytes = hn::Set(d, int32_t(stride));
  const auto fillWord = hn::Set(d, int32_t(fill));
  const uint8_t* const from = src + firstRow * stride;
  const auto* base = reinterpret_cast<const int32_t*>(from);
  TPackedStore store(d);
  // A large picture's lines are not in the cache, and the processor's
  // prefetcher does not follow a slanting walk through them: the lines the
  // caller names (the next block's) are asked for a few a vector, spread
  // over the block.
  const int vectors = rows * ((cols + n - 1) / n);
  const int perVector = vectors > 0 ? (aheadCount + vectors - 1) / vectors : 0;
  int asked = 0;
  const auto offsetOf = [&](const TSum& x, const TSum& y, hn::Mask<decltype(d)>& inside) {
    const auto sx = towardZero(x, vcx), sy = towardZero(y, vcy);
    // Outside the sampled part (negative as unsigned too): the fill.
    inside = hn::RebindMask(d, hn::And(hn::Lt(hn::BitCast(du, sx), width), hn::Lt(hn::BitCast(du, sy), height)));
    const auto x3 = hn::Add(hn::ShiftLeft<1>(sx), sx);
    return hn::IfThenElseZero(inside, hn::Add(hn::Mul(hn::Sub(sy, rowBase), rowBytes), x3));
  };
  TSum rowX{hn::Load(d, quotientX), hn::Load(d, remainderX)}, rowY{hn::Load(d, quotientY), hn::Load(d, remainderY)};
  // Streamed, a row is put together in a buffer (its stores may run on
  // past the row there) and goes out while the next one is made, so that
  // its lines are read back after their stores are done.
  constexpr int kBufferCols = 512;
  constexpr size_t kBufferPitch = kBufferCols * 3 + 128;
  const bool buffered = stream && cols <= kBufferCols;
  alignas(64) uint8_t rowBuffer[2][kBufferPitch];
  const int total = buffered ? cols + 2 * n : cols;
  for (int y = 0; y < rows; ++y) {
    uint8_t* out = buffered ? rowBuffer[y & 1] : dst + y * dstStride;
    if (buffered && y > 0) StreamRow(rowBuffer[(y - 1) & 1], dst + (y - 1) * dstStride, size_t(cols) * 3);
    TSum x = rowX, yy = rowY;
    for (int col = 0; col < cols; col += n) {
      for (int j = 0; j < perVector && asked < aheadCount; ++j) hwy::Prefetch(ahead[asked++]);
      hn::Mask<decltype(d)> inside;
      const auto offset = offsetOf(x, yy, inside);
      const auto pixels = hn::IfThenElse(inside, hn::GatherOffset(d, base, offset), fillWord);
      store.Store(pixels, col, total, out + 3 * size_t(col));
      step(x, alongX);
      step(yy, alongY);
    }
    step(rowX, downX);
    step(rowY, downY);
  }
  if (buffered) {
    StreamRow(rowBuffer[(rows - 1) & 1], dst + (rows - 1) * dstStride, size_t(cols) * 3);
    hwy::FlushStream();
  }
  return true;
}
#endif

void RotateTileImpl(int64_t nx0, int64_t ny0, int64_t cn, int64_t sn, int k, int64_t cx, int64_t cy,
                    int64_t sampledWidth, int64_t sampledHeight, int64_t stride, int cols, int rows,
                    const uint8_t* src, uint32_t fill, uint8_t* dst, ptrdiff_t dstStride,
                    const uint8_t* const* ahead, int aheadCount, bool stream) {
#if HWY_TARGET != HWY_SCALAR
  if (RotateTileVectors(nx0, ny0, cn, sn, k, cx, cy, sampledWidth, sampledHeight, stride, cols, rows, src, fill, dst,
                        dstStride, ahead, aheadCount, stream))
    return;
#else
  (void)ahead;
  (void)aheadCount;
  (void)stream;
#endif
  RotatePixels(nx0, ny0, cn, sn, k, cx, cy, sampledWidth, sampledHeight, stride, cols, rows, src, fill, dst, dstStride);
}

void BlendRowsImpl(const uint8_t* a, const uint8_t* b, int32_t weight, size_t count, uint8_t* out) {
  size_t k = 0;
#if HWY_TARGET != HWY_SCALAR
  // (b - a) * weight >> 16 with a 16-bit high multiply: a weight of 2^15 or
  // more is taken as weight - 2^16, and the difference added back once.
  const hn::ScalableTag<int16_t> d16;
  const hn::Rebind<uint8_t, decltype(d16)> d8;
  const size_t n = hn::Lanes(d16);
  const auto w = hn::Set(d16, int16_t(uint16_t(weight)));
  const bool high = weight >= 0x8000;
  for (; k + n <= count; k += n) {
    const auto va = hn::PromoteTo(d16, hn::LoadU(d8, a + k));
    const auto diff = hn::Sub(hn::PromoteTo(d16, hn::LoadU(d8, b + k)), va);
    auto r = hn::Add(va, hn::MulHigh(diff, w));
    if (high) r = hn::Add(r, diff);
    hn::StoreU(hn::DemoteTo(d8, r), d8, out + k);
  }
#endif
  for (; k < count; ++k) out[k] = uint8_t(a[k] + (((b[k] - a[k]) * weight) >> 16));
}

#if HWY_TARGET != HWY_SCALAR
// The byte shuffle that sorts the bytes of a 16-byte block into its blue
// bytes (to the block's first eight) and its red bytes (to the last eight),
// for a block starting with channel `phase`; 0x80 takes none.
constexpr uint8_t SortedByte(int phase, int j) {
  const int channel = j < 8 ? 0 : 2;
  int seen = 0;
  for (int k = 0; k < 16; ++k)
    if ((phase + k) % 3 == channel && seen++ == j % 8) return uint8_t(k);
  return 0x80;
}

// Blocks of a vector loaded at a pixel start 16 bytes apart, so their
// phases go 0, 1, 2, 0.
struct TSortTable {
  uint8_t Bytes[64];
  constexpr TSortTable() : Bytes() {
    for (int b = 0; b < 4; ++b)
      for (int j = 0; j < 16; ++j) Bytes[16 * b + j] = SortedByte(b % 3, j);
  }
};

// Destination pixels first .. count - 1 of a row, for runs of any length
// (the longer, the more it gains over gathering every pixel): the whole
// pixels of a run are contiguous bytes, read in full vectors. Each load
// takes the whole pixels that fit a vector, so that it starts on a pixel
// and every block of it on the same channel each time: a byte shuffle
// sorts each block's blue and red bytes into its two halves, whose sums
// (SumsOf8) are then the block's blue and red; the sums of the unsorted
// bytes give the block's total, and green is the rest. Only the first and
// the last pixel of a run are gathered, for their weights. A run's last
// load ends on its last whole pixel and leaves out what the one before
// took (a run with fewer whole pixels than a load takes loads only that
// one), so no load reaches past the first bytes of the run's last pixel,
// nor before the row; a short run at the row's start reads forward, as
// far as `readable` allows, else byte by byte.
void AverageRuns(const uint8_t* src, uint8_t* dst, const int32_t* head, const int32_t* headWeight,
                 const int32_t* last, const int32_t* lastWeight, int first, int count, uint64_t multiplier,
                 int shift, size_t readable) {
  const hn::ScalableTag<int32_t> d;
  const hn::RebindToUnsigned<decltype(d)> du;
  const hn::Repartition<uint16_t, decltype(d)> d16;
  const hn::Repartition<uint64_t, decltype(d)> d64;
  const hn::Repartition<uint8_t, decltype(d)> d8;
  const int n = int(hn::Lanes(d));
  const size_t span = hn::Lanes(d8) / 3 * 3;
  static constexpr TSortTable kSort;
  const auto sort = hn::LoadU(d8, kSort.Bytes);
  const auto inSpan = hn::FirstN(d8, span);
  // The bytes of a load the mask keeps (Highway's masked load of bytes
  // wants aligned memory below AVX-512).
  const auto kept = [&](hn::Mask<decltype(d8)> keep, const uint8_t* at) {
    return hn::IfThenElseZero(keep, hn::LoadU(d8, at));
  };
  // A run's whole pixels summed into 16 bytes at `to`: blue | total << 32
  // and red | total' << 32, the two totals adding up to all three channels
  // (each sum below 2^16: at most 255 whole pixels).
  const auto wholeSum = [&](int i, uint64_t* to) {
    const int wholes = last[i] - 1;
    const uint8_t* p = src + 3 * (size_t(head[i]) + 1);
    const uint8_t* const end = p + 3 * size_t(std::max(wholes, 0));
    const size_t bytes = size_t(end - p);
    auto sorted = hn::Zero(d64), all = hn::Zero(d64);
    const auto add = [&](hn::Vec<decltype(d8)> v) {
      sorted = hn::Add(sorted, hn::SumsOf8(hn::TableLookupBytes(v, sort)));
      all = hn::Add(all, hn::SumsOf8(v));
    };
    if (bytes >= span) {
      for (; p + span <= end; p += span) add(kept(inSpan, p));
      if (p < end) add(kept(hn::AndNot(hn::FirstN(d8, span - size_t(end - p)), inSpan), end - span));
    } else if (bytes > 0 && size_t(end - src) >= span) {
      add(kept(hn::AndNot(hn::FirstN(d8, span - bytes), inSpan), end - span));
    } else if (bytes > 0 && size_t(p - src) + hn::Lanes(d8) <= readable) {
      add(kept(hn::FirstN(d8, bytes), p));
    } else if (bytes > 0) {
      uint64_t blue = 0, green = 0, red = 0;
      for (; p < end; p += 3) {
        blue += p[0];
        green += p[1];
        red += p[2];
      }
      to[0] = blue | (blue + green + red) << 32;
      to[1] = red;
      return;
    }
    // The blocks added up.
    auto acc = hn::Add(sorted, hn::ShiftLeft<32>(all));
#if HWY_MAX_BYTES >= 32
    const hn::Half<decltype(d64)> dh;
    const auto half = hn::Add(hn::LowerHalf(dh, acc), hn::UpperHalf(dh, acc));
#if HWY_MAX_BYTES == 32
    const auto block = half;
#else
    const hn::Half<decltype(dh)> dq;
    const auto block = hn::Add(hn::LowerHalf(dq, half), hn::UpperHalf(dq, half));
#endif
    hn::Store(block, hn::Full128<uint64_t>(), to);
#else
    hn::Store(acc, d64, to);
#endif
  };
  const auto* base = reinterpret_cast<const int32_t*>(src);
  const auto pairs = hn::Set(du, 0x00FF00FFu), low16 = hn::Set(du, 0xFFFFu);
  const auto m = hn::Set(du, uint32_t(multiplier));
  const auto divide = [&](hn::Vec<decltype(du)> v) { return AreaQuotient(du, v, m, shift); };
  // Blue | red << 16 and green | spare << 16 of the gathered pixels, each
  // byte times its weight / 256.
  const auto weighted = [&](hn::Vec<decltype(du)> pixels, hn::Vec<decltype(d)> w, hn::Vec<decltype(du)>& blueRed,
                            hn::Vec<decltype(du)>& green) {
    const auto w2 = hn::BitCast(d16, hn::Or(w, hn::ShiftLeft<16>(w)));
    blueRed = hn::BitCast(du, hn::ShiftRight<8>(hn::Mul(hn::BitCast(d16, hn::And(pixels, pairs)), w2)));
    const auto odd = hn::BitCast(d16, hn::And(hn::ShiftRight<8>(pixels), pairs));
    green = hn::BitCast(du, hn::ShiftRight<8>(hn::Mul(odd, w2)));
  };
  TPackedStore store(du);
  // The whole sums of a stretch of runs first, then the stretch a vector
  // of destination pixels at a time.
  constexpr int kStretch = 64;
  HWY_ALIGN uint64_t runSums[2 * kStretch];
  for (int from = first; from < count; from += kStretch) {
    const int to = std::min(count, from + kStretch);
    for (int i = from; i < to; ++i) wholeSum(i, runSums + 2 * (i - from));
    // Lanes past the row's last destination pixel take nothing.
    const int vectors = (to - from + n - 1) / n * n;
    std::fill(runSums + 2 * (to - from), runSums + 2 * vectors, 0);
    for (int i = from; i < to; i += n) {
      // Four 32-bit words a run (blue, total, red, total'), sorted into a
      // vector of each.
      const uint32_t* words = reinterpret_cast<const uint32_t*>(runSums + 2 * (i - from));
      const auto w0 = hn::Load(du, words), w1 = hn::Load(du, words + n), w2 = hn::Load(du, words + 2 * n),
                 w3 = hn::Load(du, words + 3 * n);
      const auto evenLo = hn::ConcatEven(du, w1, w0), evenHi = hn::ConcatEven(du, w3, w2);
      const auto oddLo = hn::ConcatOdd(du, w1, w0), oddHi = hn::ConcatOdd(du, w3, w2);
      const auto wholeBlue = hn::ConcatEven(du, evenHi, evenLo), wholeRed = hn::ConcatOdd(du, evenHi, evenLo);
      const auto wholeTotal = hn::Add(hn::ConcatEven(du, oddHi, oddLo), hn::ConcatOdd(du, oddHi, oddLo));
      const auto wholeGreen = hn::Sub(wholeTotal, hn::Add(wholeBlue, wholeRed));
      const auto h = hn::LoadU(d, head + i), lastTap = hn::LoadU(d, last + i);
      const auto start = hn::Add(hn::ShiftLeft<1>(h), h);
      const auto end = hn::Add(start, hn::Add(hn::ShiftLeft<1>(lastTap), lastTap));
      hn::Vec<decltype(du)> blueRed, green, lastBlueRed, lastGreen;
      weighted(hn::BitCast(du, hn::GatherOffset(d, base, start)), hn::LoadU(d, headWeight + i), blueRed, green);
      // A run of one pixel has no last pixel apart from its first.
      const auto lw = hn::IfThenZeroElse(hn::Eq(lastTap, hn::Zero(d)), hn::LoadU(d, lastWeight + i));
      weighted(hn::BitCast(du, hn::GatherOffset(d, base, end)), lw, lastBlueRed, lastGreen);
      blueRed = hn::Add(hn::Add(blueRed, lastBlueRed), hn::Or(wholeBlue, hn::ShiftLeft<16>(wholeRed)));
      green = hn::Add(hn::Add(green, lastGreen), wholeGreen);
      const auto word = hn::Or(hn::Or(divide(hn::And(blueRed, low16)), hn::ShiftLeft<8>(divide(hn::And(green, low16)))),
                               hn::ShiftLeft<16>(divide(hn::ShiftRight<16>(blueRed))));
      store.Store(word, i, count, dst + 3 * size_t(i));
    }
  }
}
#endif

void AverageRowImpl(const uint8_t* src, uint8_t* dst, const int32_t* head, const int32_t* headWeight,
                    const int32_t* last, const int32_t* lastWeight, int count, int taps, uint64_t multiplier,
                    int shift, const uint64_t* windows, size_t plane, size_t readable) {
#if HWY_TARGET == HWY_SCALAR
  (void)windows;
  (void)plane;
  (void)readable;
  for (int i = 0; i < count; ++i, dst += 3) {
    const uint8_t* p = src + 3 * size_t(head[i]);
    const uint32_t hw = uint32_t(headWeight[i]);
    uint32_t s[3] = {(p[0] * hw) >> 8, (p[1] * hw) >> 8, (p[2] * hw) >> 8};
    for (int j = 1; j < last[i]; ++j)
      for (int c = 0; c < 3; ++c) s[c] += p[3 * j + c];
    if (last[i] > 0) {
      const uint8_t* e = p + 3 * size_t(last[i]);
      for (int c = 0; c < 3; ++c) s[c] += (e[c] * uint32_t(lastWeight[i])) >> 8;
    }
    for (int c = 0; c < 3; ++c) dst[c] = uint8_t((uint64_t(s[c] * 256) * multiplier) >> shift);
  }
  (void)taps;
#else
  const hn::ScalableTag<int32_t> d;
  const hn::RebindToUnsigned<decltype(d)> du;
  const hn::Repartition<uint16_t, decltype(d)> d16;
  const hn::Repartition<uint64_t, decltype(d)> d64;
  const int n = int(hn::Lanes(d));
  const auto m = hn::Set(du, uint32_t(multiplier));
  TPackedStore store(du);
  int i = 0;
  if (windows && taps <= 5) {
    // Short runs (reductions by up to four): each run's sixteen bytes from
    // its first pixel gathered as two 64-bit lanes, split into even and odd
    // bytes in the high halves of 16-bit slots and weighted by a high
    // multiply (p * 256 * w / 2^16 = p * w / 256, rounded down like every
    // other term); then each lane's slots are added up by channel. Two
    // gathers of eight bytes instead of five of four for a run.
    const hn::Repartition<int64_t, decltype(d)> dq;
    const hn::Half<decltype(d)> dh;
    const int n64 = n / 2;
    const auto* quads = reinterpret_cast<const int64_t*>(src);
    const auto oddBytes = hn::Set(d16, uint16_t(0xFF00));
    const auto secondSlot = hn::Set(d64, 0xFFFF0000ull), scaledSum = hn::Set(d64, 0xFFFF00ull);
    const auto lowByte = hn::Set(d64, 0xFFull);
    const auto eight = hn::Set(dq, 8);
    // floor(v * 256 * m / 2^shift), low byte, from v * 256 in a lane's low
    // 32 bits.
    const auto quotient = [&](hn::Vec<decltype(d64)> scaled) {
      return hn::And(hn::ShiftRightSame(hn::MulEven(hn::BitCast(du, scaled), m), shift), lowByte);
    };
    const auto pixels = [&](int at) {
      const auto h64 = hn::PromoteTo(dq, hn::LoadU(dh, head + at));
      const auto first = hn::Add(hn::ShiftLeft<1>(h64), h64);
      const auto a = hn::BitCast(d16, hn::GatherOffset(dq, quads, first));
      const auto b = hn::BitCast(d16, hn::GatherOffset(dq, quads, hn::Add(first, eight)));
      const auto weight = [&](int g) { return hn::BitCast(d16, hn::LoadU(d64, windows + size_t(g) * plane + at)); };
      // Slots of each lane (bytes: b0 g0 r0 b1 g1 r1 b2 g2 r2 b3 g3 r3 b4 g4 r4 -):
      // evenA b0 r0 g1 b2, oddA g0 b1 r1 g2, evenB r2 g3 b4 r4, oddB b3 r3 g4 -.
      const auto evenA = hn::BitCast(d64, hn::MulHigh(hn::ShiftLeft<8>(a), weight(0)));
      const auto oddA = hn::BitCast(d64, hn::MulHigh(hn::And(a, oddBytes), weight(1)));
      const auto evenB = hn::BitCast(d64, hn::MulHigh(hn::ShiftLeft<8>(b), weight(2)));
      const auto oddB = hn::BitCast(d64, hn::MulHigh(hn::And(b, oddBytes), weight(3)));
      // Blue, red, green, blue in the four slots; then the last blue, the
      // last red and the first green added in: blue, red, green.
      auto sums = hn::Add(hn::Add(evenA, oddB), hn::Add(hn::ShiftRight<16>(oddA), hn::ShiftLeft<16>(evenB)));
      sums = hn::Add(hn::Add(sums, hn::ShiftRight<48>(sums)),
                     hn::Add(hn::And(hn::ShiftRight<32>(evenB), secondSlot), hn::ShiftLeft<32>(oddA)));
      const auto blue = quotient(hn::And(hn::ShiftLeft<8>(sums), scaledSum));
      const auto red = quotient(hn::And(hn::ShiftRight<8>(sums), scaledSum));
      const auto green = quotient(hn::And(hn::ShiftRight<24>(sums), scaledSum));
      return hn::BitCast(du, hn::Or(blue, hn::Or(hn::ShiftLeft<8>(green), hn::ShiftLeft<16>(red))));
    };
    for (; i < count; i += n) {
      // Runs start in order: the vector's last run reads furthest.
      if (3 * size_t(head[std::min(i + n, count) - 1]) + 16 > readable) break;
      // The gathers alone leave the row's stream to the hardware's
      // prefetcher, which does not keep up: a kilobyte ahead, the three
      // cache lines a vector of runs moves on by at most (a fifth faster).
      const uint8_t* ahead = src + 3 * size_t(head[i]) + 1024;
      __builtin_prefetch(ahead);
      __builtin_prefetch(ahead + 64);
      __builtin_prefetch(ahead + 128);
      const auto lo = pixels(i), hi = pixels(i + n64);
      store.Store(hn::ConcatEven(du, hi, lo), i, count, dst + 3 * size_t(i));
    }
  }
  // Longer runs, and what the short runs' windows could not read.
  AverageRuns(src, dst, head, headWeight, last, lastWeight, i, count, multiplier, shift, readable);
#endif
}

void AverageColumnImpl(const uint8_t* head, ptrdiff_t stride, int whole, int32_t headWeight, int32_t tailWeight,
                       size_t count, uint64_t multiplier, int shift, uint8_t* out) {
  const uint8_t* tail = head + (whole + 1) * stride;
  size_t k = 0;
#if HWY_TARGET != HWY_SCALAR
  // A vector of bytes at a time, summed in 16-bit lanes down the rows; the
  // division in 32-bit lanes, even and odd apart for the 64-bit products.
  const hn::ScalableTag<uint16_t> d16;
  const hn::Rebind<uint8_t, decltype(d16)> d8;
  const hn::Half<decltype(d16)> dh16;
  const hn::Repartition<uint32_t, decltype(d16)> d32;
  const size_t n = hn::Lanes(d16);
  const auto hw = hn::Set(d16, uint16_t(headWeight)), tw = hn::Set(d16, uint16_t(tailWeight));
  const auto m = hn::Set(d32, uint32_t(multiplier));
  const auto divide = [&](hn::Vec<decltype(d32)> v) { return AreaQuotient(d32, v, m, shift); };
  for (; k + n <= count; k += n) {
    auto acc = hn::ShiftRight<8>(hn::Mul(hn::PromoteTo(d16, hn::LoadU(d8, head + k)), hw));
    const uint8_t* row = head + k;
    for (int y = 0; y < whole; ++y) {
      row += stride;
      acc = hn::Add(acc, hn::PromoteTo(d16, hn::LoadU(d8, row)));
    }
    if (tailWeight) acc = hn::Add(acc, hn::ShiftRight<8>(hn::Mul(hn::PromoteTo(d16, hn::LoadU(d8, tail + k)), tw)));
    const auto lo = divide(hn::PromoteTo(d32, hn::LowerHalf(dh16, acc)));
    const auto hi = divide(hn::PromoteTo(d32, hn::UpperHalf(dh16, acc)));
    const hn::RebindToSigned<decltype(d16)> di16;
    const auto bytes = hn::ConcatEven(di16, hn::BitCast(di16, hi), hn::BitCast(di16, lo));
    hn::StoreU(hn::DemoteTo(d8, bytes), d8, out + k);
  }
#endif
  for (; k < count; ++k) {
    uint32_t sum = (uint32_t(head[k]) * uint32_t(headWeight)) >> 8;
    for (int y = 1; y <= whole; ++y) sum += head[y * stride + ptrdiff_t(k)];
    if (tailWeight) sum += (uint32_t(tail[k]) * uint32_t(tailWeight)) >> 8;
    out[k] = uint8_t((uint64_t(sum * 256) * multiplier) >> shift);
  }
}

void TurnPixels(const uint8_t* src, ptrdiff_t colStep, ptrdiff_t rowStep, uint8_t* dst, ptrdiff_t dstStride,
                int x0, int x1, int y0, int y1) {
  for (int y = y0; y < y1; ++y) {
    const uint8_t* p = src + x0 * colStep + y * rowStep;
    uint8_t* o = dst + y * dstStride;
    for (int x = x0; x < x1; ++x, p += colStep) std::memcpy(o + 3 * x, p, 3);
  }
}

#if HWY_TARGET != HWY_SCALAR
void TurnInto(const uint8_t* src, ptrdiff_t colStep, ptrdiff_t rowStep, uint8_t* dst, ptrdiff_t dstStride, int cols,
              int rows, bool rowEnd, bool prefetch) {
  // Four by four pixels at a time: four source rows loaded, each pixel
  // widened to a 32-bit lane, the lanes transposed, narrowed back and
  // stored as four rows of the block.
  const hn::Full128<uint8_t> d8;
  const hn::Full128<uint32_t> d32;
  const hn::Full128<uint64_t> d64;
  alignas(16) static constexpr uint8_t kWiden[16] = {0, 1, 2, 3, 3, 4, 5, 6, 6, 7, 8, 9, 9, 10, 11, 12};
  alignas(16) static constexpr uint8_t kNarrow[16] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 15, 15, 15, 15};
  const auto widen = hn::Load(d8, kWiden), narrow = hn::Load(d8, kNarrow);
  // Source rows run left to right when rowStep is +3; otherwise the four
  // pixels of a load belong to the block's rows from the bottom up.
  const bool forward = rowStep > 0;
  const int wideCols = cols / 4 * 4, wideRows = rows / 4 * 4;
  // Four source rows at a time, each read along for the block's height:
  // the rows stream through the cache, and the block's rows of the result
  // (few) stay in it and in the TLB until their columns are complete.
  for (int x = 0; x < wideCols; x += 4) {
    // A block reads each source row for a few lines only, too short a run
    // for the processor's prefetcher: from memory, the next four rows' runs
    // are asked for one group ahead.
    if (prefetch && x + 4 < cols) {
      const uint8_t* next = src + (x + 4) * colStep + (forward ? 0 : (rows - 1) * rowStep);
      const ptrdiff_t bytes = ptrdiff_t(rows) * 3;
      for (int r = 0; r < 4 && x + 4 + r < cols; ++r)
        for (ptrdiff_t b = 0; b < bytes + 63; b += 64) hwy::Prefetch(next + r * colStep + std::min(b, bytes - 1));
    }
    for (int y = 0; y < wideRows; y += 4) {
      uint8_t* o = dst + y * dstStride;
      const uint8_t* p = src + x * colStep + (forward ? y : y + 3) * rowStep;
      const auto v0 = hn::BitCast(d32, hn::TableLookupBytes(hn::LoadU(d8, p), widen));
      const auto v1 = hn::BitCast(d32, hn::TableLookupBytes(hn::LoadU(d8, p + colStep), widen));
      const auto v2 = hn::BitCast(d32, hn::TableLookupBytes(hn::LoadU(d8, p + 2 * colStep), widen));
      const auto v3 = hn::BitCast(d32, hn::TableLookupBytes(hn::LoadU(d8, p + 3 * colStep), widen));
      const auto t0 = hn::BitCast(d64, hn::InterleaveLower(d32, v0, v1));
      const auto t1 = hn::BitCast(d64, hn::InterleaveLower(d32, v2, v3));
      const auto t2 = hn::BitCast(d64, hn::InterleaveUpper(d32, v0, v1));
      const auto t3 = hn::BitCast(d64, hn::InterleaveUpper(d32, v2, v3));
      hn::Vec<decltype(d8)> r[4] = {
          hn::TableLookupBytes(hn::BitCast(d8, hn::InterleaveLower(d64, t0, t1)), narrow),
          hn::TableLookupBytes(hn::BitCast(d8, hn::InterleaveUpper(d64, t0, t1)), narrow),
          hn::TableLookupBytes(hn::BitCast(d8, hn::InterleaveLower(d64, t2, t3)), narrow),
          hn::TableLookupBytes(hn::BitCast(d8, hn::InterleaveUpper(d64, t2, t3)), narrow)};
      const bool exact = rowEnd && x + 4 == cols;
      for (int k = 0; k < 4; ++k) {
        uint8_t* to = o + (forward ? k : 3 - k) * dstStride + 3 * x;
        if (!exact) {
          hn::StoreU(r[k], d8, to);
        } else {
          alignas(16) uint8_t bytes[16];
          hn::Store(r[k], d8, bytes);
          std::memcpy(to, bytes, 12);
        }
      }
    }
  }
  TurnPixels(src, colStep, rowStep, dst, dstStride, wideCols, cols, 0, wideRows);
  TurnPixels(src, colStep, rowStep, dst, dstStride, 0, cols, wideRows, rows);
}
#endif

void ReversePixelsImpl(const uint8_t* src, uint8_t* out, int n) {
  int k = 0;
#if HWY_TARGET != HWY_SCALAR
  // Five pixels a load, from the fifth back up to a byte past the first;
  // each store's sixteenth byte is the next store's first.
  const hn::Full128<uint8_t> d8;
  alignas(16) static constexpr uint8_t kBackwards[16] = {12, 13, 14, 9, 10, 11, 6, 7, 8, 3, 4, 5, 0, 1, 2, 15};
  const auto order = hn::Load(d8, kBackwards);
  for (; k + 6 <= n; k += 5)
    hn::StoreU(hn::TableLookupBytes(hn::LoadU(d8, src - 3 * (k + 4)), order), d8, out + 3 * k);
#endif
  for (; k < n; ++k) std::memcpy(out + 3 * k, src - 3 * k, 3);
}

void TurnBlockImpl(const uint8_t* src, ptrdiff_t colStep, ptrdiff_t rowStep, uint8_t* dst, ptrdiff_t dstStride,
                   int cols, int rows, bool rowEnd, bool stream) {
#if HWY_TARGET == HWY_SCALAR
  TurnPixels(src, colStep, rowStep, dst, dstStride, 0, cols, 0, rows);
#else
  if (!stream) return TurnInto(src, colStep, rowStep, dst, dstStride, cols, rows, rowEnd, false);
  // Written straight into a result larger than the cache, every line of
  // it would be read from memory first, for the few bytes each pass of the
  // kernel puts in it. The block's rows are put together in a buffer that
  // stays in the cache instead and go out as whole lines.
  constexpr int kCols = 128, kRows = 64;
  constexpr ptrdiff_t kPitch = kCols * 3 + 16;  // the kernel's last store runs 4 bytes over
  alignas(64) uint8_t buffer[kRows * kPitch];
  for (int c0 = 0; c0 < cols; c0 += kCols)
    for (int r0 = 0; r0 < rows; r0 += kRows) {
      const int nc = std::min(kCols, cols - c0), nr = std::min(kRows, rows - r0);
      TurnInto(src + c0 * colStep + r0 * rowStep, colStep, rowStep, buffer, kPitch, nc, nr, false, true);
      for (int r = 0; r < nr; ++r) StreamRow(buffer + r * kPitch, dst + (r0 + r) * dstStride + 3 * c0, size_t(nc) * 3);
    }
  hwy::FlushStream();
#endif
}

}  // namespace HWY_NAMESPACE
}  // namespace ResampleKernels
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace ResampleKernels {

HWY_EXPORT(RotateTileImpl);
HWY_EXPORT(TurnBlockImpl);
HWY_EXPORT(ReversePixelsImpl);
HWY_EXPORT(BlendRowsImpl);
HWY_EXPORT(AverageRowImpl);
HWY_EXPORT(AverageColumnImpl);

void AverageColumn(const uint8_t* head, ptrdiff_t stride, int whole, int32_t headWeight, int32_t tailWeight,
                   size_t count, uint64_t multiplier, int shift, uint8_t* out) {
  HWY_DYNAMIC_DISPATCH(AverageColumnImpl)(head, stride, whole, headWeight, tailWeight, count, multiplier, shift, out);
}

void AverageRow(const uint8_t* src, uint8_t* dst, const int32_t* head, const int32_t* headWeight,
                const int32_t* last, const int32_t* lastWeight, int count, int taps, uint64_t multiplier, int shift,
                const uint64_t* windows, size_t plane, size_t readable) {
  HWY_DYNAMIC_DISPATCH(AverageRowImpl)(src, dst, head, headWeight, last, lastWeight, count, taps, multiplier, shift,
                                       windows, plane, readable);
}

void AverageWindows(const int32_t* headWeight, const int32_t* last, const int32_t* lastWeight, int count,
                    size_t plane, uint64_t* windows) {
  std::fill(windows, windows + 4 * plane, 0);
  for (int i = 0; i < count; ++i)
    for (int byte = 0; byte < 16; ++byte) {
      const int pixel = byte / 3;
      const uint64_t w = pixel == 0            ? uint64_t(headWeight[i])
                         : pixel < last[i]     ? 256
                         : pixel == last[i]    ? uint64_t(lastWeight[i])
                                               : 0;
      // Planes: bytes 0..7 even, odd; bytes 8..15 even, odd.
      const int g = (byte / 8) * 2 + (byte & 1), slot = (byte % 8) / 2;
      windows[size_t(g) * plane + size_t(i)] |= w << (16 * slot);
    }
}

void BlendRows(const uint8_t* a, const uint8_t* b, int32_t weight, size_t count, uint8_t* out) {
  HWY_DYNAMIC_DISPATCH(BlendRowsImpl)(a, b, weight, count, out);
}

void TurnBlock(const uint8_t* src, ptrdiff_t colStep, ptrdiff_t rowStep, uint8_t* dst, ptrdiff_t dstStride,
               int cols, int rows, bool rowEnd, bool stream) {
  HWY_DYNAMIC_DISPATCH(TurnBlockImpl)(src, colStep, rowStep, dst, dstStride, cols, rows, rowEnd, stream);
}

void ReversePixels(const uint8_t* src, uint8_t* out, int n) { HWY_DYNAMIC_DISPATCH(ReversePixelsImpl)(src, out, n); }

void RotateTile(int64_t nx0, int64_t ny0, int64_t cn, int64_t sn, int k, int64_t cx, int64_t cy, int64_t sampledWidth,
                int64_t sampledHeight, int64_t stride, int cols, int rows, const uint8_t* src, uint32_t fill,
                uint8_t* dst, ptrdiff_t dstStride, const uint8_t* const* ahead, int aheadCount, bool stream) {
  HWY_DYNAMIC_DISPATCH(RotateTileImpl)(nx0, ny0, cn, sn, k, cx, cy, sampledWidth, sampledHeight, stride, cols, rows, src,
                                       fill, dst, dstStride, ahead, aheadCount, stream);
}

}  // namespace ResampleKernels
#endif
