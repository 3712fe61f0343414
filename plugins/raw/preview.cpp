#include "preview.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "jpeg_coefficients.h"

namespace {

// libjpeg reports fatal errors through error_exit, which must not return:
// it jumps back to the decoding function. Warnings are dropped.
struct TJpegErrors {
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
};

[[noreturn]] void JumpOut(j_common_ptr info) { std::longjmp(reinterpret_cast<TJpegErrors*>(info->err)->Jump, 1); }

void Quiet(j_common_ptr) {}

void Prepare(jpeg_decompress_struct& info, TJpegErrors& errors) {
  info.err = jpeg_std_error(&errors.Manager);
  errors.Manager.error_exit = &JumpOut;
  errors.Manager.output_message = &Quiet;
}

// What libjpeg may take for one preview. A progressive picture (or one in
// several scans) keeps every coefficient of its stored size while its scans
// are read, whatever the scale it is decoded at.
constexpr long MaxPreviewMemory = 1024L << 20;

TSize Turned(int width, int height, int flip) { return flip & 4 ? TSize{height, width} : TSize{width, height}; }

}  // namespace

void CopyOriented(const uint8_t* source, int width, int height, size_t stride, TPixels pixels, int flip,
                  const ZelBitmapRows& rows) {
  const TSize out = Turned(width, height, flip);
  if (out.Width != rows.width || out.Height != rows.height) return;
  const size_t step = pixels == TPixels::Grey ? 1 : 3;
  for (int r = 0; r < out.Height; ++r) {
    uint8_t* d = rows.bits + size_t(r) * size_t(rows.bytes_per_line);
    for (int c = 0; c < out.Width; ++c, d += 3) {
      int sr = r, sc = c;
      if (flip & 4) std::swap(sr, sc);
      if (flip & 2) sr = height - 1 - sr;
      if (flip & 1) sc = width - 1 - sc;
      const uint8_t* s = source + size_t(sr) * stride + size_t(sc) * step;
      switch (pixels) {
        case TPixels::Bgr:
          d[0] = s[0], d[1] = s[1], d[2] = s[2];
          break;
        case TPixels::Rgb:
          d[0] = s[2], d[1] = s[1], d[2] = s[0];
          break;
        case TPixels::Grey:
          d[0] = d[1] = d[2] = s[0];
          break;
      }
    }
  }
}

bool TPreview::SetJpeg(const uint8_t* data, size_t size) {
  if (!data || size < 4 || size > (size_t(1) << 31)) return false;
  jpeg_decompress_struct info;
  TJpegErrors errors;
  Prepare(info, errors);
  if (setjmp(errors.Jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  const bool ok = jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK && info.image_width > 0 && info.image_height > 0 &&
                  info.image_width < 65536 && info.image_height < 65536 &&
                  !(JpegHoldsWholeCoefficients(info) && JpegWholeCoefficientBytes(info) > MaxPreviewMemory);
  FWidth = ok ? int(info.image_width) : 0;
  FHeight = ok ? int(info.image_height) : 0;
  jpeg_destroy_decompress(&info);
  if (!ok) return false;
  FData = data;
  FSize = size;
  FJpeg = true;
  return true;
}

bool TPreview::SetBitmap(const uint8_t* data, int width, int height, TPixels pixels) {
  if (!data || width <= 0 || height <= 0) return false;
  FData = data;
  FSize = size_t(width) * size_t(height) * (pixels == TPixels::Grey ? 1 : 3);
  FJpeg = false;
  FPixels = pixels;
  FWidth = width;
  FHeight = height;
  return true;
}

int OrientationOfFlip(int flip) {
  // libraw reads the tag o as the flip code "50132467"[o & 7]; this is the
  // way back.
  static const int orientation[8] = {1, 2, 4, 3, 5, 8, 6, 7};
  return orientation[flip & 7];
}

TSize TPreview::Size() const { return Turned(FWidth, FHeight, Flip); }

ZelBitmap* TPreview::Deliver(ZelHostStream* stream, const TSize& Need) const {
  if (!FData || FSize == 0) return nullptr;
  if (FJpeg) return DeliverJpeg(stream, Need);
  const TSize out = Size();
  ZelBitmapRows rows{};
  ZelBitmap* target = stream->new_bitmap(stream, out.Width, out.Height, &rows);
  if (!target) return nullptr;
  CopyOriented(FData, FWidth, FHeight, size_t(FWidth) * (FPixels == TPixels::Grey ? 1 : 3), FPixels, Flip,
               rows);
  return target;
}

ZelBitmap* TPreview::DeliverJpeg(ZelHostStream* stream, const TSize& Need) const {
  // What is needed, in the preview's stored orientation.
  const TSize need = Flip & 4 ? TSize{Need.Height, Need.Width} : Need;
  jpeg_decompress_struct info;
  TJpegErrors errors;
  Prepare(info, errors);
  std::vector<uint8_t> turned;
  ZelBitmap* volatile target = nullptr;
  volatile bool complete = false;
  if (setjmp(errors.Jump)) {
    jpeg_destroy_decompress(&info);
    // A fault after the last row (in the trailer) leaves a whole picture.
    return complete ? target : nullptr;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, FData, static_cast<unsigned long>(FSize));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&info);
    return nullptr;
  }
  // Beyond this libjpeg fails instead of allocating (it has no backing store).
  info.mem->max_memory_to_use = MaxPreviewMemory;
  info.out_color_space = JCS_EXT_BGR;
  // The smallest of the decoder's own scales that still gives enough.
  for (unsigned denominator : {8u, 4u, 2u, 1u}) {
    info.scale_num = 1;
    info.scale_denom = denominator;
    jpeg_calc_output_dimensions(&info);
    if (int(info.output_width) >= need.Width && int(info.output_height) >= need.Height) break;
  }
  // Far below the preview's size the simple chroma upsampling is as good
  // as the smooth one: the caller reduces the picture further.
  if (info.scale_denom >= 4) info.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&info);
  const int w = int(info.output_width), h = int(info.output_height);
  const TSize out = Turned(w, h, Flip);
  ZelBitmapRows rows{};
  target = stream->new_bitmap(stream, out.Width, out.Height, &rows);
  if (!target || info.output_components != 3) {
    jpeg_destroy_decompress(&info);
    return nullptr;
  }
  if (Flip == 0) {
    while (info.output_scanline < info.output_height) {
      JSAMPROW row = rows.bits + size_t(info.output_scanline) * size_t(rows.bytes_per_line);
      jpeg_read_scanlines(&info, &row, 1);
    }
  } else {
    turned.resize(size_t(w) * size_t(h) * 3);
    while (info.output_scanline < info.output_height) {
      JSAMPROW row = turned.data() + size_t(info.output_scanline) * size_t(w) * 3;
      jpeg_read_scanlines(&info, &row, 1);
    }
    CopyOriented(turned.data(), w, h, size_t(w) * 3, TPixels::Bgr, Flip, rows);
  }
  complete = true;
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return target;
}
