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
// red << 16). Only the block's own bytes are written.
void RotateTile(int64_t nx0, int64_t ny0, int64_t cn, int64_t sn, int k, int64_t cx, int64_t cy, int64_t sampledWidth,
                int64_t sampledHeight, int64_t stride, int cols, int rows, const uint8_t* src, uint32_t fill,
                uint8_t* dst, ptrdiff_t dstStride);

// A block of a picture turned by a quarter: pixel (x, y) of the block,
// x < cols, y < rows, becomes a copy of the source pixel at
// src + x * colStep + y * rowStep, where colStep is plus or minus the
// source's row length in bytes and rowStep plus or minus 3. Every source row
// the block reads must be followed by another row (the last row of a
// picture is never one), and the bytes right of the block in dst up to the
// end of its row may be overwritten unless `rowEnd` says the block ends
// its rows.
void TurnBlock(const uint8_t* src, ptrdiff_t colStep, ptrdiff_t rowStep, uint8_t* dst, ptrdiff_t dstStride,
               int cols, int rows, bool rowEnd);

// out[k] = a[k] + floor((b[k] - a[k]) * weight / 2^16) for k < count, weight
// in 0..65535: two rows blended with a 16-bit weight.
void BlendRows(const uint8_t* a, const uint8_t* b, int32_t weight, size_t count, uint8_t* out);

}  // namespace ResampleKernels
