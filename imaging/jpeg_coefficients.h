#pragma once

// Shared by the program's JPEG decoding and the picture plug-ins that
// decode JPEG data themselves (header only: plug-ins link no library of
// the program).

#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

// Whether libjpeg holds every coefficient of the picture at once while
// decoding it: for a progressive picture (each scan adds to them), for one
// whose first scan leaves out a component (baseline or not: the others come
// in later scans) and in buffered mode. Known once the header is read.
inline bool JpegHoldsWholeCoefficients(const jpeg_decompress_struct& info) {
  return info.progressive_mode || info.buffered_image || info.comps_in_scan < info.num_components;
}

// The memory libjpeg then takes for them: one block of 64 16-bit coefficients per 8 x 8 samples of
// each component, its rows and columns rounded up to whole units. Known
// once the header is read; a few bytes of header may claim any size.
inline int64_t JpegWholeCoefficientBytes(const jpeg_decompress_struct& info) {
  int64_t blocks = 0;
  for (int c = 0; c < info.num_components; ++c) {
    const jpeg_component_info& comp = info.comp_info[c];
    const auto roundedUp = [](int64_t n, int64_t unit) { return unit > 0 ? (n + unit - 1) / unit * unit : n; };
    blocks += roundedUp(comp.width_in_blocks, comp.h_samp_factor) * roundedUp(comp.height_in_blocks, comp.v_samp_factor);
  }
  return blocks * int64_t(sizeof(JBLOCK));
}
