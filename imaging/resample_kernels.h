#pragma once

#include <cstddef>
#include <cstdint>

// The inner loops of the resampling and rotating filters, compiled once per
// instruction set like FilterKernels and chosen at run time (the same
// FilterKernels::RestrictTarget applies).
namespace ResampleKernels {

// A block of `rows` runs of `cols` pixels of a turned picture, run r
// written at dst + r * dstStride: pixel j of run r has the sums
// nx0 - r * sn + j * cn and ny0 + r * cn + j * sn (exact 64-bit integers over
// 2^k, k in 1..62); sx = cx + Trunc(nx / 2^k), sy = cy + Trunc(ny / 2^k). A
// pixel whose source lies within 0 <= sx < sampledWidth,
// 0 <= sy < sampledHeight (never the source's last column) copies it from
// src (rows of `stride` bytes); any other takes `fill` (blue | green << 8 |
// red << 16). Only the block's own bytes are written. The aheadCount
// addresses at `ahead` (the lines the next block will read) are prefetched
// while the block is made; with `stream` its rows go past the cache (for a
// result larger than it).
void RotateTile(int64_t nx0, int64_t ny0, int64_t cn, int64_t sn, int k, int64_t cx, int64_t cy, int64_t sampledWidth,
                int64_t sampledHeight, int64_t stride, int cols, int rows, const uint8_t* src, uint32_t fill,
                uint8_t* dst, ptrdiff_t dstStride, const uint8_t* const* ahead = nullptr, int aheadCount = 0,
                bool stream = false);

// A block of a picture turned by a quarter: pixel (x, y) of the block,
// x < cols, y < rows, becomes a copy of the source pixel at
// src + x * colStep + y * rowStep, where colStep is plus or minus the
// source's row length in bytes and rowStep plus or minus 3. Every source row
// the block reads must be followed by another row (the last row of a
// picture is never one), and the bytes right of the block in dst up to the
// end of its row may be overwritten unless `rowEnd` says the block ends
// its rows. With `stream` the result's lines go past the cache (for a
// result larger than it) and only the block's own bytes are written.
void TurnBlock(const uint8_t* src, ptrdiff_t colStep, ptrdiff_t rowStep, uint8_t* dst, ptrdiff_t dstStride,
               int cols, int rows, bool rowEnd, bool stream = false);

// n pixels of a source row read backwards: pixel k of out is a copy of the
// pixel at src - 3 k. The three bytes after src are read too (the last
// column of a picture is never src); only out's n pixels are written.
void ReversePixels(const uint8_t* src, uint8_t* out, int n);

// The reducing area average of one row across, destination pixel i from
// source pixels head[i] .. head[i] + last[i] (pixel indexes): the first taken
// as floor(p * headWeight[i] / 256), the whole ones between as they are, the
// last (when last[i] > 0) as floor(p * lastWeight[i] / 256), per channel;
// weights 0..256. The sum s of each channel becomes the low byte of
// floor(s * 256 * multiplier / 2^shift), the exact division of
// ImagingMath::TExactDivider. The tables hold `count` entries, padded with
// zeros to a multiple of 16; taps is the largest last[i] + 1, at most 257
// (so that sums fit 16 bits). A run's first and last pixels are read as
// four bytes, so the byte after the row's last pixel must be readable; the
// whole pixels between are read in vectors that stay within the run's
// pixels, except that a short run within a vector of the row's start may
// be read on as far as `readable` bytes from src.
//
// Runs of at most five pixels (taps <= 5) may instead be read as the
// sixteen bytes from their first pixel, as far as `readable` bytes from src
// allow, when `windows` gives each byte of those sixteen its weight:
// windows[g * plane + i] holds four 16-bit weights of run i, g = 0 for its
// bytes 0, 2, 4, 6, 1 for 1, 3, 5, 7, 2 for 8, 10, 12, 14 and 3 for 9, 11,
// 13, 15 (headWeight for the first pixel's bytes, 256 for whole pixels,
// lastWeight for the last, 0 beyond), plane being the padded length of the
// tables. AverageWindows builds them.
void AverageRow(const uint8_t* src, uint8_t* dst, const int32_t* head, const int32_t* headWeight,
                const int32_t* last, const int32_t* lastWeight, int count, int taps, uint64_t multiplier, int shift,
                const uint64_t* windows = nullptr, size_t plane = 0, size_t readable = 0);

// The byte weights AverageRow takes for runs of at most five pixels, in
// four planes of `plane` entries (the tables' padded length), the entries
// after `count` 0.
void AverageWindows(const int32_t* headWeight, const int32_t* last, const int32_t* lastWeight, int count,
                    size_t plane, uint64_t* windows);

// The reducing area average of one destination row down: `count` bytes of
// the row at `head` taken as floor(v * headWeight / 256), of the `whole`
// rows after it as they are and, when tailWeight is not 0, of the row after
// those as floor(v * tailWeight / 256) (rows `stride` bytes apart); each
// byte's sum s becomes the low byte of floor(s * 256 * multiplier /
// 2^shift). Sums must fit 16 bits (at most 257 rows).
void AverageColumn(const uint8_t* head, ptrdiff_t stride, int whole, int32_t headWeight, int32_t tailWeight,
                   size_t count, uint64_t multiplier, int shift, uint8_t* out);

// out[k] = a[k] + floor((b[k] - a[k]) * weight / 2^16) for k < count, weight
// in 0..65535: two rows blended with a 16-bit weight.
void BlendRows(const uint8_t* a, const uint8_t* b, int32_t weight, size_t count, uint8_t* out);

}  // namespace ResampleKernels
