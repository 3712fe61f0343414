#pragma once

#include <cstddef>
#include <cstdint>

// The inner loops of the resampling and rotating filters, compiled once per
// instruction set like FilterKernels and chosen at run time (the same
// FilterKernels::RestrictTarget applies).
namespace ResampleKernels {

// The source of each pixel of a run of `count` pixels of a turned picture:
// pixel j's sums are nx0 + j * cn and ny0 + j * sn (exact 64-bit integers
// over 2^k, k in 1..62); sx = cx + Trunc(nx / 2^k), sy = cy + Trunc(ny / 2^k).
// Writes the byte offset sy * stride + sx * 3 of each pixel whose source
// lies within 0 <= sx < sampledWidth, 0 <= sy < sampledHeight, else -1.
void RotateOffsets(int64_t nx0, int64_t ny0, int64_t cn, int64_t sn, int k, int64_t cx, int64_t cy,
                   int64_t sampledWidth, int64_t sampledHeight, int64_t stride, int count, int64_t* out);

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

}  // namespace ResampleKernels
