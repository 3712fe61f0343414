#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The inner loops of the tone filters, on raw row memory (pixels as bytes
// blue, green, red). Compiled once per instruction set (Google Highway) and
// chosen at run time, so one build runs on any x86-64 and uses AVX2 or
// AVX-512 where the processor has them.
namespace FilterKernels {

// Every byte complemented.
void Invert(uint8_t* bytes, size_t count);
// Every byte replaced through a 256-entry table; with allowWide, through
// the vector kernel of the chosen instruction set (AVX-512 VBMI's byte
// permutes where the processor has them), else through the plain loop.
void ApplyLut(uint8_t* bytes, size_t count, const uint8_t lut[256], bool allowWide = true);
bool LutUsesVbmi();
// Every pixel replaced by the sepia table entry its luminance indexes;
// entries packed blue | green << 8 | red << 16. The vector kernels compute
// the entries as TSepiaColor::TableEntry does instead of reading them.
void SepiaRow(uint8_t* row, int width, const uint32_t* table);
// The running smoothing of `count` consecutive rows of a picture, top
// first; rows[r + 1] is the row below rows[r], and `belowLast` (not yet
// processed) the row below the last one. Each row reads only its own
// values and those of the row below as they were before this call.
void SoftRows(uint8_t* const* rows, int count, const uint8_t* belowLast, int width);
// One row of it, reading `below` (not yet processed).
void SoftRow(uint8_t* row, const uint8_t* below, int width);
// The same for the last row of a picture, which is its own row below.
void SoftLastRow(uint8_t* row, int width);
// Pixels packed into red + green * 256 + blue * 65536, and back.
void PackRow(const uint8_t* row, int width, uint32_t* packed);
void UnpackRow(const uint32_t* packed, int width, uint8_t* row);
// For x in 0..width-1, the value of rank `rank` (1 = smallest, 9 = largest)
// among the 3x3 block of packed values at columns x..x+2 of the three rows.
void RankRow(const uint32_t* r0, const uint32_t* r1, const uint32_t* r2, int width, int rank,
             uint32_t* out);

// The instruction sets the kernels (these and the resampling and rotation
// kernels) were compiled for that this processor runs, best first.
std::vector<int64_t> AvailableTargets();
std::string TargetName(int64_t target);
// The instruction set the kernels use now.
int64_t CurrentTarget();
// Restricts every kernel to one of AvailableTargets (0: the best again),
// so that tests and the benchmark reach the paths this processor would not
// take by itself. Not to be called while filters run on other threads.
void RestrictTarget(int64_t target);

}  // namespace FilterKernels
