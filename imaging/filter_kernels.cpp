// Compiled once per instruction set: Highway includes this file again for
// each target through foreach_target.h.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "filter_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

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
// permutes do it 64 bytes at a time: two 128-entry permutes pick from the
// table's halves, bit 7 of each index chooses between them.
void ApplyLutImpl(uint8_t* bytes, size_t count, const uint8_t* lut) {
  const hn::ScalableTag<uint8_t> d;
  const hn::RebindToSigned<decltype(d)> di;
  const auto t0 = hn::LoadU(d, lut), t1 = hn::LoadU(d, lut + 64);
  const auto t2 = hn::LoadU(d, lut + 128), t3 = hn::LoadU(d, lut + 192);
  const auto lookup = [&](hn::Vec<decltype(d)> idx) {
    const hn::Vec<decltype(d)> lo{_mm512_permutex2var_epi8(t0.raw, idx.raw, t1.raw)};
    const hn::Vec<decltype(d)> hi{_mm512_permutex2var_epi8(t2.raw, idx.raw, t3.raw)};
    return hn::IfThenElse(hn::RebindMask(d, hn::Lt(hn::BitCast(di, idx), hn::Zero(di))), hi, lo);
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

// For byte k = 3x + channel, x in 0..w-3: everything column x's sum takes
// that is not the running value, 2 (s[x+1] + s[x+2]) + t[x] + t[x+1] +
// t[x+2], from the row and the row below before either changes.
void SoftInputs(const uint8_t* s, const uint8_t* t, int w, uint16_t* out) {
  const hn::ScalableTag<uint16_t> d16;
  const hn::Rebind<uint8_t, decltype(d16)> d8;
  const size_t n = hn::Lanes(d16), count = size_t(w - 2) * 3;
  const auto load = [&](const uint8_t* p) { return hn::PromoteTo(d16, hn::LoadU(d8, p)); };
  size_t k = 0;
  for (; k + n <= count; k += n) {
    const auto v = hn::ShiftLeft<1>(load(s + k + 3) + load(s + k + 6)) + load(t + k) + load(t + k + 3) + load(t + k + 6);
    hn::StoreU(v, d16, out + k);
  }
  for (; k < count; ++k) out[k] = uint16_t(2 * (s[k + 3] + s[k + 6]) + t[k] + t[k + 3] + t[k + 6]);
}

// Column x's result is (2 * p + inputs) / 9, p being the result written for
// column x - 1: a chain of dependent steps along each row. Up to four rows
// run side by side so their chains overlap.
template <int Rows>
void SoftChains(uint8_t* const* rows, const uint16_t* const* inputs, int w) {
  uint32_t p[Rows][3];
  for (int r = 0; r < Rows; ++r)
    for (int ch = 0; ch < 3; ++ch) p[r][ch] = rows[r][ch];
  for (int x = 0; x + 2 < w; ++x)
    for (int r = 0; r < Rows; ++r)
      for (int ch = 0; ch < 3; ++ch) {
        p[r][ch] = (2 * p[r][ch] + inputs[r][3 * x + ch]) / 9;
        rows[r][3 * x + 3 + ch] = uint8_t(p[r][ch]);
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

void SoftRowsImpl(uint8_t* const* rows, int count, const uint8_t* belowLast, int w) {
  if (w < 3) {
    for (int r = 0; r < count; ++r) SoftGeneric(rows[r], r + 1 < count ? rows[r + 1] : belowLast, w);
    return;
  }
  constexpr int Group = 4;
  const size_t stride = size_t(w - 2) * 3;
  std::vector<uint16_t> inputs(stride * Group);
  for (int r0 = 0; r0 < count; r0 += Group) {
    const int k = std::min(Group, count - r0);
    const uint16_t* in[Group];
    uint8_t tails[Group][6];
    // Everything a row reads of the row below is taken before any row of
    // the group changes.
    for (int r = 0; r < k; ++r) {
      const uint8_t* below = r0 + r + 1 < count ? rows[r0 + r + 1] : belowLast;
      uint16_t* mine = inputs.data() + stride * size_t(r);
      SoftInputs(rows[r0 + r], below, w, mine);
      in[r] = mine;
      std::copy(below + 3 * (w - 2), below + 3 * w, tails[r]);
    }
    switch (k) {
      case 4: SoftChains<4>(rows + r0, in, w); break;
      case 3: SoftChains<3>(rows + r0, in, w); break;
      case 2: SoftChains<2>(rows + r0, in, w); break;
      default: SoftChains<1>(rows + r0, in, w); break;
    }
    for (int r = 0; r < k; ++r) SoftEnd(rows[r0 + r], tails[r], w);
  }
}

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
