// Compiled once per instruction set: Highway includes this file again for
// each target through foreach_target.h.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "filter_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/cache_control.h>
#include <hwy/highway.h>

#include <algorithm>
#include <vector>

#include "filter_kernels.h"

// Compiled once: the lookup every target without a wide byte permute uses.
#ifndef ZEL_FILTER_KERNELS_PLAIN
#define ZEL_FILTER_KERNELS_PLAIN
namespace FilterKernels {
inline void ApplyLutPlain(uint8_t* bytes, size_t count, const uint8_t* lut) {
  size_t k = 0;
  for (; k + 8 <= count; k += 8) {
    const uint8_t v0 = lut[bytes[k]], v1 = lut[bytes[k + 1]], v2 = lut[bytes[k + 2]],
                  v3 = lut[bytes[k + 3]], v4 = lut[bytes[k + 4]], v5 = lut[bytes[k + 5]],
                  v6 = lut[bytes[k + 6]], v7 = lut[bytes[k + 7]];
    bytes[k] = v0;
    bytes[k + 1] = v1;
    bytes[k + 2] = v2;
    bytes[k + 3] = v3;
    bytes[k + 4] = v4;
    bytes[k + 5] = v5;
    bytes[k + 6] = v6;
    bytes[k + 7] = v7;
  }
  for (; k < count; ++k) bytes[k] = lut[bytes[k]];
}
}  // namespace FilterKernels
#endif

HWY_BEFORE_NAMESPACE();
namespace FilterKernels {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void InvertImpl(uint8_t* bytes, size_t count) {
  const hn::ScalableTag<uint8_t> d;
  const size_t n = hn::Lanes(d);
  size_t k = 0;
  for (; k + n <= count; k += n) hn::StoreU(hn::Not(hn::LoadU(d, bytes + k)), d, bytes + k);
  for (; k < count; ++k) bytes[k] = uint8_t(~bytes[k]);
}

#if HWY_TARGET == HWY_AVX3_DL
// Highway has no byte lookup in a 256-entry table; this target's byte
// permute does it 64 bytes at a time: each of the table's four quarters is
// looked up by the index's low six bits, bit 6 picks within a half and bit 7
// the half. (Two 128-entry permutes of two tables each, fewer instructions,
// took half as long again on an Intel processor, where each is three
// operations on the one port that permutes.)
void ApplyLutImpl(uint8_t* bytes, size_t count, const uint8_t* lut) {
  const hn::ScalableTag<uint8_t> d;
  const auto t0 = hn::LoadU(d, lut), t1 = hn::LoadU(d, lut + 64);
  const auto t2 = hn::LoadU(d, lut + 128), t3 = hn::LoadU(d, lut + 192);
  const auto bit6 = hn::Set(d, 0x40);
  const auto lookup = [&](hn::Vec<decltype(d)> idx) {
    const __m512i q0 = _mm512_permutexvar_epi8(idx.raw, t0.raw), q1 = _mm512_permutexvar_epi8(idx.raw, t1.raw);
    const __m512i q2 = _mm512_permutexvar_epi8(idx.raw, t2.raw), q3 = _mm512_permutexvar_epi8(idx.raw, t3.raw);
    const __mmask64 upper = _mm512_test_epi8_mask(idx.raw, bit6.raw), high = _mm512_movepi8_mask(idx.raw);
    const __m512i lo = _mm512_mask_blend_epi8(upper, q0, q1), hi = _mm512_mask_blend_epi8(upper, q2, q3);
    return hn::Vec<decltype(d)>{_mm512_mask_blend_epi8(high, lo, hi)};
  };
  const size_t n = hn::Lanes(d);
  size_t k = 0;
  for (; k + n <= count; k += n) hn::StoreU(lookup(hn::LoadU(d, bytes + k)), d, bytes + k);
  if (k < count) {
    uint8_t tail[64] = {};
    std::copy(bytes + k, bytes + count, tail);
    hn::StoreU(lookup(hn::LoadU(d, tail)), d, tail);
    std::copy(tail, tail + (count - k), bytes + k);
  }
}
bool LutIsWideImpl() { return true; }
#else
// Without a byte permute over 64 entries, sixteen in-block byte shuffles
// per vector cost more than the plain loop's loads.
void ApplyLutImpl(uint8_t* bytes, size_t count, const uint8_t* lut) { ApplyLutPlain(bytes, count, lut); }
bool LutIsWideImpl() { return false; }
#endif

void SepiaRowImpl(uint8_t* row, int width, const uint32_t* table) {
  const hn::ScalableTag<uint32_t> d32;
  const hn::RebindToSigned<decltype(d32)> di32;
  const hn::Rebind<float, decltype(d32)> df;
  const hn::Rebind<uint8_t, decltype(d32)> d8;
  const int n = int(hn::Lanes(d32));
  const auto wr = hn::Set(d32, 306), wg = hn::Set(d32, 601), wb = hn::Set(d32, 117);
  const auto half = hn::Set(df, 0.5f), inv255 = hn::Set(df, 1.0f / 255.0f);
  const auto luma = hn::Set(di32, 255 << 10);
  const auto blueTerm = hn::Set(di32, -20889 * 1775), greenTerm = hn::Set(di32, 20889 * 353 - 18540 * 728),
             redTerm = hn::Set(di32, 18540 * 1436);
  int x = 0;
  for (; x + n <= width; x += n) {
    uint8_t* p = row + 3 * x;
    hn::Vec<decltype(d8)> b, g, r;
    hn::LoadInterleaved3(d8, p, b, g, r);
    const auto sum = hn::PromoteTo(d32, r) * wr + hn::PromoteTo(d32, g) * wg + hn::PromoteTo(d32, b) * wb;
    // sum / 255 for sums up to 261120: (sum + 0.5) / 255 lies at least
    // 1/510 from an integer, far more than the single-precision error.
    const auto f = (hn::ConvertTo(df, hn::BitCast(di32, sum)) + half) * inv255;
    // The table's entry computed instead of gathered: the luminance
    // i * 255 << 10 plus each channel's fixed chroma term, over 2^20
    // (rounded down, like the table's division wherever the entry is not
    // clamped to 0), clamped to 0..255 by the saturating narrowing.
    const auto y = hn::Mul(hn::ConvertTo(di32, f), luma);
    const auto ob = hn::DemoteTo(d8, hn::ShiftRight<20>(hn::Add(y, blueTerm)));
    const auto og = hn::DemoteTo(d8, hn::ShiftRight<20>(hn::Add(y, greenTerm)));
    const auto orr = hn::DemoteTo(d8, hn::ShiftRight<20>(hn::Add(y, redTerm)));
    hn::StoreInterleaved3(ob, og, orr, d8, p);
  }
  for (; x < width; ++x) {
    uint8_t* p = row + 3 * x;
    const uint32_t index = (uint32_t(p[2]) * 306 + uint32_t(p[1]) * 601 + uint32_t(p[0]) * 117) / 255;
    const uint32_t e = table[index];
    p[0] = uint8_t(e);
    p[1] = uint8_t(e >> 8);
    p[2] = uint8_t(e >> 16);
  }
}

// Column by column, exactly as the smoothing is defined: column x reads
// columns x, x+1, x+2 (clamped to the last) of the live row twice and of
// the row below once, and writes column x+1 (clamped). Used for short rows
// and for the last row, where `below` is the row itself.
void SoftGeneric(uint8_t* a, const uint8_t* c, int w) {
  for (int x = 0; x < w; ++x) {
    const int c0 = x, c1 = std::min(x + 1, w - 1), c2 = std::min(c1 + 1, w - 1);
    for (int ch = 0; ch < 3; ++ch) {
      const uint32_t sum = 2 * (uint32_t(a[3 * c0 + ch]) + a[3 * c1 + ch] + a[3 * c2 + ch]) +
                           c[3 * c0 + ch] + c[3 * c1 + ch] + c[3 * c2 + ch];
      a[3 * c1 + ch] = uint8_t(sum / 9);
    }
  }
}

// Column w - 2 reads the last column twice; column w - 1 reads only the
// last column, which it has just written. `tail` holds the last two
// columns of the row below as they were.
void SoftEnd(uint8_t* a, const uint8_t* tail, int w) {
  uint8_t* l = a + 3 * (w - 1);
  const uint8_t* prev = a + 3 * (w - 2);
  for (int ch = 0; ch < 3; ++ch) {
    const uint32_t n = tail[3 + ch];
    const uint32_t v = (2 * (uint32_t(prev[ch]) + 2 * uint32_t(l[ch])) + tail[ch] + 2 * n) / 9;
    l[ch] = uint8_t((6 * v + 3 * n) / 9);
  }
}

#if HWY_TARGET == HWY_SCALAR

void SoftRowsImpl(uint8_t* const* rows, int count, const uint8_t* belowLast, int w) {
  // Top to bottom, each row reading the row below before it changes.
  for (int r = 0; r < count; ++r) SoftGeneric(rows[r], r + 1 < count ? rows[r + 1] : belowLast, w);
}

#else

// Byte k of a row (k = 3x + channel) is written by step k - 3 of its chain,
// p = (2 p + inputs) / 9, p being what step k - 6 wrote: the steps of one
// row depend on each other, those of different rows do not. So the rows
// run side by side, one row in each byte lane: sixteen rows per 128-bit
// block, transposed in 16 x 16 byte tiles so that a vector holds one byte
// column of all of them. The sixteenth row of a block is the row below
// its fifteenth, only read: a block smooths fifteen rows, and the row
// below a lane's row is the next lane.

// x / 9 as the high half of x * 7282 for every x below 32768: x * 7282 /
// 65536 exceeds x / 9 by x / 294912, which stays below 1/9, the least
// distance from x / 9 up to the next integer. The sums here reach 9 * 255.
constexpr uint16_t kNinth = 7282;
constexpr bool NinthIsExact() {
  for (uint32_t x = 0; x <= 9 * 255; ++x)
    if (x * kNinth >> 16 != x / 9) return false;
  return true;
}
static_assert(NinthIsExact());

// Lane i of the transposed tile is the row fed in as vector
// kBitReversed[i] (the interleaving stages pick rows in that order).
constexpr int kBitReversed[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};

// Block b of the vector from p[16 b] + column (16 bytes each).
template <class D>
HWY_INLINE hn::Vec<D> LoadBlocks(D d, const uint8_t* const* p, size_t column) {
  if constexpr (hn::MaxLanes(d) <= 16) {
    return hn::LoadU(d, p[0] + column);
  } else {
    const hn::Half<D> dh;
    return hn::Combine(d, LoadBlocks(dh, p + hn::MaxLanes(dh), column), LoadBlocks(dh, p, column));
  }
}

template <class D>
HWY_INLINE void StoreBlocks(D d, hn::Vec<D> v, uint8_t* const* p, size_t column) {
  if constexpr (hn::MaxLanes(d) <= 16) {
    hn::StoreU(v, d, p[0] + column);
  } else {
    const hn::Half<D> dh;
    StoreBlocks(dh, hn::LowerHalf(dh, v), p, column);
    StoreBlocks(dh, hn::UpperHalf(dh, v), p + hn::MaxLanes(dh), column);
  }
}

// Sixteen vectors, within each 128-bit block a 16 x 16 byte tile: vector
// j becomes the j-th bytes of the inputs kBitReversed[0..15], in that order.
template <class D>
HWY_INLINE void TransposeTiles(D d, hn::Vec<D>* v) {
  const auto stage = [&](auto dt) HWY_ATTR {
    hn::Vec<D> out[16];
    HWY_UNROLL(8)
    for (int i = 0; i < 8; ++i) {
      const auto a = hn::BitCast(dt, v[i]), b = hn::BitCast(dt, v[i + 8]);
      out[2 * i] = hn::BitCast(d, hn::InterleaveLower(dt, a, b));
      out[2 * i + 1] = hn::BitCast(d, hn::InterleaveUpper(dt, a, b));
    }
    HWY_UNROLL(16)
    for (int i = 0; i < 16; ++i) v[i] = out[i];
  };
  stage(hn::Repartition<uint8_t, D>());
  stage(hn::Repartition<uint16_t, D>());
  stage(hn::Repartition<uint32_t, D>());
  stage(hn::Repartition<uint64_t, D>());
}

// Fifteen rows per block of D, rows[0..n-1] (n at most that), `below` the
// row below rows[n - 1], not changed here. `sink` takes the results of
// lanes that hold no row of the group, 3 w bytes.
template <class D>
void SoftGroup(D d, uint8_t* const* rows, int n, const uint8_t* below, int w, uint8_t* sink) {
  using V = hn::Vec<D>;
  const hn::Repartition<uint16_t, D> d16;
  using V16 = hn::Vec<decltype(d16)>;
  constexpr int kLanes = int(hn::MaxLanes(d));
  const size_t length = size_t(w) * 3, steps = size_t(w - 2) * 3;
  constexpr size_t kAhead = 512;  // 256 and 1024 measured slower

  // Lane 16 b + i holds row 15 b + i; lanes past the group read `below`.
  const uint8_t* src[kLanes];
  uint8_t* dst[kLanes];
  uint8_t tails[kLanes][6];
  for (int lane = 0; lane < kLanes; ++lane) {
    const int i = lane % 16, q = 15 * (lane / 16) + i;
    src[lane] = q < n ? rows[q] : below;
    dst[lane] = i < 15 && q < n ? rows[q] : sink;
    std::copy(src[lane] + length - 6, src[lane] + length, tails[lane]);
  }

  // The sixteen byte columns from `column` of every lane's row, transposed;
  // past the row's end, zeros.
  const auto load = [&](size_t column, V* x) HWY_ATTR {
    if (column + 16 <= length) {
      HWY_UNROLL(16)
      for (int i = 0; i < 16; ++i) x[i] = LoadBlocks(d, src + kBitReversed[i], column);
    } else {
      uint8_t copies[kLanes][16] = {};
      const uint8_t* from[kLanes];
      const size_t have = column < length ? length - column : 0;
      for (int lane = 0; lane < kLanes; ++lane) {
        if (have) std::copy(src[lane] + column, src[lane] + column + have, copies[lane]);
        from[lane] = copies[lane];
      }
      for (int i = 0; i < 16; ++i) x[i] = LoadBlocks(d, from + kBitReversed[i], 0);
    }
    TransposeTiles(d, x);
  };
  // Sixteen results (vector j: step `step` + j) into the rows at byte
  // step + 3, the first `count` of them.
  const auto store = [&](size_t step, size_t count, V* y) HWY_ATTR {
    V out[16];
    HWY_UNROLL(16)
    for (int i = 0; i < 16; ++i) out[i] = y[kBitReversed[i]];
    TransposeTiles(d, out);
    if (count == 16) {
      HWY_UNROLL(16)
      for (int j = 0; j < 16; ++j) StoreBlocks(d, out[j], dst + j, step + 3);
    } else {
      uint8_t copies[kLanes][16];
      uint8_t* to[kLanes];
      for (int lane = 0; lane < kLanes; ++lane) to[lane] = copies[lane];
      for (int j = 0; j < 16; ++j) StoreBlocks(d, out[j], to + j, 0);
      for (int lane = 0; lane < kLanes; ++lane) std::copy(copies[lane], copies[lane] + count, dst[lane] + step + 3);
    }
  };

  // Per byte column c, in 16-bit lanes split into even rows (e) and odd
  // rows (o): the row below t (for an even row the odd lane beside it, for
  // an odd row the next even lane) and u = 2 s + t, so that step k takes
  // inputs t[k] + u[k + 3] + u[k + 6].
  struct Columns {
    V16 te[16], to[16], ue[16], uo[16];
  };
  const auto low = hn::Set(d16, 0xFF);
  const auto prepare = [&](const V* x, Columns& c) HWY_ATTR {
    HWY_UNROLL(16)
    for (int j = 0; j < 16; ++j) {
      const V16 s = hn::BitCast(d16, x[j]);
      const V16 e = hn::And(s, low), o = hn::ShiftRight<8>(s);
      const V16 te = o, to = hn::ShiftRightBytes<2>(d16, e);
      c.te[j] = te;
      c.to[j] = to;
      c.ue[j] = hn::Add(hn::Add(e, e), te);
      c.uo[j] = hn::Add(hn::Add(o, o), to);
    }
  };

  Columns columns[2];
  V x[16];
  load(0, x);
  prepare(x, columns[0]);
  // The last three results of each lane, oldest first; to start with, the
  // first pixel, never written.
  V16 pe[3], po[3];
  for (int m = 0; m < 3; ++m) {
    const V16 s = hn::BitCast(d16, x[m]);
    pe[m] = hn::And(s, low);
    po[m] = hn::ShiftRight<8>(s);
  }
  const auto ninth = hn::Set(d16, kNinth);
  for (size_t step = 0, cur = 0; step < steps; step += 16, cur ^= 1) {
    // The group reads its rows in more streams at once than the processor
    // follows by itself: each tile asks for the line kAhead bytes on of a
    // quarter of the lanes, so every row's next lines come in time.
    if (step + kAhead < length) {
      const int first = int(step / 16 % 4) * (kLanes / 4);
      for (int lane = first; lane < first + kLanes / 4; ++lane) hwy::Prefetch(src[lane] + step + kAhead);
    }
    // The next tile is read before this one's results go back: they
    // overwrite its first three bytes of every row.
    load(step + 16, x);
    prepare(x, columns[cur ^ 1]);
    const Columns& a = columns[cur];
    const Columns& b = columns[cur ^ 1];
    V y[16];
    HWY_UNROLL(16)
    for (int j = 0; j < 16; ++j) {
      const V16 ue3 = j + 3 < 16 ? a.ue[j + 3] : b.ue[j + 3 - 16], ue6 = j + 6 < 16 ? a.ue[j + 6] : b.ue[j + 6 - 16];
      const V16 uo3 = j + 3 < 16 ? a.uo[j + 3] : b.uo[j + 3 - 16], uo6 = j + 6 < 16 ? a.uo[j + 6] : b.uo[j + 6 - 16];
      const V16 ie = hn::Add(a.te[j], hn::Add(ue3, ue6)), io = hn::Add(a.to[j], hn::Add(uo3, uo6));
      const V16 ne = hn::MulHigh(hn::Add(hn::Add(pe[0], pe[0]), ie), ninth);
      const V16 no = hn::MulHigh(hn::Add(hn::Add(po[0], po[0]), io), ninth);
      pe[0] = pe[1];
      pe[1] = pe[2];
      pe[2] = ne;
      po[0] = po[1];
      po[1] = po[2];
      po[2] = no;
      y[j] = hn::BitCast(d, hn::Or(ne, hn::ShiftLeft<8>(no)));
    }
    store(step, std::min<size_t>(16, steps - step), y);
  }
  for (int lane = 0; lane < kLanes; ++lane)
    if (dst[lane] != sink) SoftEnd(dst[lane], tails[lane + 1], w);
}

void SoftRowsImpl(uint8_t* const* rows, int count, const uint8_t* belowLast, int w) {
  if (w < 3) {
    for (int r = 0; r < count; ++r) SoftGeneric(rows[r], r + 1 < count ? rows[r + 1] : belowLast, w);
    return;
  }
  const hn::ScalableTag<uint8_t> d;
  const hn::CappedTag<uint8_t, 32> d32;
  const hn::CappedTag<uint8_t, 16> d16;
  constexpr int kRows = int(hn::MaxLanes(d)) / 16 * 15;
  std::vector<uint8_t> sink(size_t(w) * 3);
  // Groups as wide as the vectors; the last, if lower, in narrower ones.
  for (int r0 = 0; r0 < count;) {
    const int n = std::min(kRows, count - r0);
    const uint8_t* below = r0 + n < count ? rows[r0 + n] : belowLast;
    if (n <= 15)
      SoftGroup(d16, rows + r0, n, below, w, sink.data());
    else if (n <= 30)
      SoftGroup(d32, rows + r0, n, below, w, sink.data());
    else
      SoftGroup(d, rows + r0, n, below, w, sink.data());
    r0 += n;
  }
}

#endif  // HWY_TARGET == HWY_SCALAR

void SoftLastRowImpl(uint8_t* row, int width) { SoftGeneric(row, row, width); }

void PackRowImpl(const uint8_t* row, int width, uint32_t* packed) {
  const hn::ScalableTag<uint32_t> d32;
  const hn::Rebind<uint8_t, decltype(d32)> d8;
  const int n = int(hn::Lanes(d32));
  int x = 0;
  for (; x + n <= width; x += n) {
    hn::Vec<decltype(d8)> b, g, r;
    hn::LoadInterleaved3(d8, row + 3 * x, b, g, r);
    const auto v = hn::PromoteTo(d32, r) | hn::ShiftLeft<8>(hn::PromoteTo(d32, g)) |
                   hn::ShiftLeft<16>(hn::PromoteTo(d32, b));
    hn::StoreU(v, d32, packed + x);
  }
  for (; x < width; ++x)
    packed[x] = uint32_t(row[3 * x + 2]) | uint32_t(row[3 * x + 1]) << 8 | uint32_t(row[3 * x]) << 16;
}

void UnpackRowImpl(const uint32_t* packed, int width, uint8_t* row) {
  const hn::ScalableTag<uint32_t> d32;
  const hn::RebindToSigned<decltype(d32)> di32;
  const hn::Rebind<uint8_t, decltype(d32)> d8;
  const int n = int(hn::Lanes(d32));
  const auto low = hn::Set(d32, 0xFF);
  int x = 0;
  for (; x + n <= width; x += n) {
    const auto v = hn::LoadU(d32, packed + x);
    const auto b = hn::DemoteTo(d8, hn::BitCast(di32, hn::ShiftRight<16>(v)));
    const auto g = hn::DemoteTo(d8, hn::BitCast(di32, hn::And(hn::ShiftRight<8>(v), low)));
    const auto r = hn::DemoteTo(d8, hn::BitCast(di32, hn::And(v, low)));
    hn::StoreInterleaved3(b, g, r, d8, row + 3 * x);
  }
  for (; x < width; ++x) {
    const uint32_t v = packed[x];
    row[3 * x] = uint8_t(v >> 16);
    row[3 * x + 1] = uint8_t(v >> 8);
    row[3 * x + 2] = uint8_t(v);
  }
}

// Rank selection in 3x3 blocks. Every column of three is sorted once and
// shared by the three blocks that contain it; then each block's rows are
// sorted, which keeps its columns sorted, and seven more comparators finish
// the sort (the tail of a 25-comparator network for nine values that sorts
// rows first, then columns). For a fixed rank the compiler drops what
// cannot reach it.
template <class V>
HWY_INLINE void Exchange(V& a, V& b) {
  const V lo = hn::Min(a, b);
  b = hn::Max(a, b);
  a = lo;
}

template <int Rank, class V>
HWY_INLINE V RankOfSortedColumns(V v0, V v1, V v2, V v3, V v4, V v5, V v6, V v7, V v8) {
  // Rows (v0 v1 v2), (v3 v4 v5), (v6 v7 v8); columns (v0 v3 v6) ... sorted.
  Exchange(v0, v1); Exchange(v3, v4); Exchange(v6, v7);
  Exchange(v1, v2); Exchange(v4, v5); Exchange(v7, v8);
  Exchange(v0, v1); Exchange(v3, v4); Exchange(v6, v7);
  Exchange(v1, v3); Exchange(v5, v7); Exchange(v2, v6);
  Exchange(v4, v6); Exchange(v2, v4); Exchange(v2, v3);
  Exchange(v5, v6);
  const V sorted[9] = {v0, v1, v2, v3, v4, v5, v6, v7, v8};
  return sorted[Rank - 1];
}

template <int Rank>
void RankRowT(const uint32_t* r0, const uint32_t* r1, const uint32_t* r2, int width, uint32_t* out) {
  const hn::ScalableTag<uint32_t> d;
  const int n = int(hn::Lanes(d));
  // The sorted columns of a stretch of the row, on the stack.
  constexpr int Chunk = 512;
  HWY_ALIGN uint32_t lo[Chunk + 2 + 64], mid[Chunk + 2 + 64], hi[Chunk + 2 + 64];
  for (int x0 = 0; x0 < width; x0 += Chunk) {
    const int count = std::min(Chunk, width - x0), columns = count + 2;
    int c = 0;
    for (; c + n <= columns; c += n) {
      auto a = hn::LoadU(d, r0 + x0 + c), b = hn::LoadU(d, r1 + x0 + c), e = hn::LoadU(d, r2 + x0 + c);
      Exchange(a, b);
      Exchange(b, e);
      Exchange(a, b);
      hn::Store(a, d, lo + c);
      hn::Store(b, d, mid + c);
      hn::Store(e, d, hi + c);
    }
    for (; c < columns; ++c) {
      uint32_t a = r0[x0 + c], b = r1[x0 + c], e = r2[x0 + c];
      if (a > b) std::swap(a, b);
      if (b > e) std::swap(b, e);
      if (a > b) std::swap(a, b);
      lo[c] = a;
      mid[c] = b;
      hi[c] = e;
    }
    int x = 0;
    for (; x + n <= count; x += n) {
      const auto v = RankOfSortedColumns<Rank>(hn::LoadU(d, lo + x), hn::LoadU(d, lo + x + 1), hn::LoadU(d, lo + x + 2),
                                               hn::LoadU(d, mid + x), hn::LoadU(d, mid + x + 1), hn::LoadU(d, mid + x + 2),
                                               hn::LoadU(d, hi + x), hn::LoadU(d, hi + x + 1), hn::LoadU(d, hi + x + 2));
      hn::StoreU(v, d, out + x0 + x);
    }
    if (x < count) {
      // The last lanes, through a padded copy of the columns.
      for (int k = columns; k < x + n + 2; ++k) lo[k] = mid[k] = hi[k] = 0;
      HWY_ALIGN uint32_t rest[64];
      const auto v = RankOfSortedColumns<Rank>(hn::LoadU(d, lo + x), hn::LoadU(d, lo + x + 1), hn::LoadU(d, lo + x + 2),
                                               hn::LoadU(d, mid + x), hn::LoadU(d, mid + x + 1), hn::LoadU(d, mid + x + 2),
                                               hn::LoadU(d, hi + x), hn::LoadU(d, hi + x + 1), hn::LoadU(d, hi + x + 2));
      hn::Store(v, d, rest);
      std::copy(rest, rest + (count - x), out + x0 + x);
    }
  }
}

void RankRowImpl(const uint32_t* r0, const uint32_t* r1, const uint32_t* r2, int width, int rank, uint32_t* out) {
  switch (rank) {
    case 1: RankRowT<1>(r0, r1, r2, width, out); break;
    case 2: RankRowT<2>(r0, r1, r2, width, out); break;
    case 3: RankRowT<3>(r0, r1, r2, width, out); break;
    case 4: RankRowT<4>(r0, r1, r2, width, out); break;
    case 5: RankRowT<5>(r0, r1, r2, width, out); break;
    case 6: RankRowT<6>(r0, r1, r2, width, out); break;
    case 7: RankRowT<7>(r0, r1, r2, width, out); break;
    case 8: RankRowT<8>(r0, r1, r2, width, out); break;
    default: RankRowT<9>(r0, r1, r2, width, out); break;
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace FilterKernels
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace FilterKernels {

HWY_EXPORT(InvertImpl);
HWY_EXPORT(ApplyLutImpl);
HWY_EXPORT(LutIsWideImpl);
HWY_EXPORT(SepiaRowImpl);
HWY_EXPORT(SoftRowsImpl);
HWY_EXPORT(SoftLastRowImpl);
HWY_EXPORT(PackRowImpl);
HWY_EXPORT(UnpackRowImpl);
HWY_EXPORT(RankRowImpl);

void Invert(uint8_t* bytes, size_t count) { HWY_DYNAMIC_DISPATCH(InvertImpl)(bytes, count); }

void ApplyLut(uint8_t* bytes, size_t count, const uint8_t lut[256], bool allowWide) {
  if (allowWide)
    HWY_DYNAMIC_DISPATCH(ApplyLutImpl)(bytes, count, lut);
  else
    ApplyLutPlain(bytes, count, lut);
}

bool LutUsesVbmi() { return HWY_DYNAMIC_DISPATCH(LutIsWideImpl)(); }

void SepiaRow(uint8_t* row, int width, const uint32_t* table) { HWY_DYNAMIC_DISPATCH(SepiaRowImpl)(row, width, table); }

void SoftRows(uint8_t* const* rows, int count, const uint8_t* belowLast, int width) {
  HWY_DYNAMIC_DISPATCH(SoftRowsImpl)(rows, count, belowLast, width);
}

void SoftRow(uint8_t* row, const uint8_t* below, int width) { SoftRows(&row, 1, below, width); }

void SoftLastRow(uint8_t* row, int width) { HWY_DYNAMIC_DISPATCH(SoftLastRowImpl)(row, width); }

void PackRow(const uint8_t* row, int width, uint32_t* packed) { HWY_DYNAMIC_DISPATCH(PackRowImpl)(row, width, packed); }

void UnpackRow(const uint32_t* packed, int width, uint8_t* row) { HWY_DYNAMIC_DISPATCH(UnpackRowImpl)(packed, width, row); }

void RankRow(const uint32_t* r0, const uint32_t* r1, const uint32_t* r2, int width, int rank, uint32_t* out) {
  HWY_DYNAMIC_DISPATCH(RankRowImpl)(r0, r1, r2, width, std::clamp(rank, 1, 9), out);
}

std::vector<int64_t> AvailableTargets() {
  std::vector<int64_t> out;
  const int64_t mask = HWY_TARGETS & hwy::SupportedTargets();
  for (int64_t bit = 1; bit != 0 && bit <= mask; bit <<= 1)
    if (mask & bit) out.push_back(bit);
  return out;  // Highway's lower bits are the better targets
}

std::string TargetName(int64_t target) { return hwy::TargetName(target); }

int64_t CurrentTarget() {
  const int64_t mask = HWY_TARGETS & hwy::SupportedTargets();
  return mask & -mask;
}

void RestrictTarget(int64_t target) { hwy::SetSupportedTargetsForTest(target); }

}  // namespace FilterKernels
#endif
