#include "jpeg_scaled.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <QTransform>

#include <jpeglib.h>

#include "bitmap24.h"

namespace JpegScaled {

namespace {

// libjpeg reports fatal errors through error_exit, which must not return:
// it jumps back to the decoding function. Warnings (a truncated file, which
// decodes grey where data is missing) are dropped, as Qt's reader does.
struct TErrors {
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
};

[[noreturn]] void JumpOut(j_common_ptr info) { std::longjmp(reinterpret_cast<TErrors*>(info->err)->Jump, 1); }
void Quiet(j_common_ptr) {}

// Whether every coefficient the scaled decoding uses is complete, to its last
// bit: a component decoded at s x s per block uses the s x s lowest
// frequencies (at one eighth the block's average alone, or the lowest four
// for chroma stored at half resolution).
bool UsedCoefficientsComplete(const jpeg_decompress_struct& info) {
  if (!info.coef_bits) return false;
  for (int c = 0; c < info.num_components; ++c) {
    const int s = qBound(1, info.comp_info[c].DCT_scaled_size, DCTSIZE);
    for (int row = 0; row < s; ++row)
      for (int col = 0; col < s; ++col)
        if (info.coef_bits[c][row * DCTSIZE + col] != 0) return false;
  }
  return true;
}

}  // namespace

QSize StoredSize(const QByteArray& data) {
  jpeg_decompress_struct info;
  TErrors errors;
  info.err = jpeg_std_error(&errors.Manager);
  errors.Manager.error_exit = &JumpOut;
  errors.Manager.output_message = &Quiet;
  if (setjmp(errors.Jump)) {
    jpeg_destroy_decompress(&info);
    return {};
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.constData()), static_cast<unsigned long>(data.size()));
  QSize size;
  if (jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK) size = QSize(int(info.image_width), int(info.image_height));
  jpeg_destroy_decompress(&info);
  return size;
}

namespace {

// Sets up a decompressor for data at eighths/8; false for data it cannot
// decode. Nothing here may be changed between setjmp and a jump back, so the
// callers keep their own objects out of it.
bool Start(jpeg_decompress_struct& info, const QByteArray& data, int eighths) {
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.constData()), static_cast<unsigned long>(data.size()));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
  if (info.num_components != 1 && info.jpeg_color_space != JCS_YCbCr && info.jpeg_color_space != JCS_RGB) return false;
  info.out_color_space = info.num_components == 1 ? JCS_GRAYSCALE : JCS_EXT_BGR;
  info.scale_num = unsigned(eighths);
  info.scale_denom = 8;
  // Smoothing would guess missing detail from the averages; decoding every
  // scan never uses it either.
  info.do_block_smoothing = FALSE;
  jpeg_calc_output_dimensions(&info);
  return true;
}

// The size and kind of the decoded picture; an empty size when it cannot be had.
QSize OutputSize(const QByteArray& data, int eighths, bool* grey) {
  jpeg_decompress_struct info;
  TErrors errors;
  info.err = jpeg_std_error(&errors.Manager);
  errors.Manager.error_exit = &JumpOut;
  errors.Manager.output_message = &Quiet;
  if (setjmp(errors.Jump)) {
    jpeg_destroy_decompress(&info);
    return {};
  }
  jpeg_create_decompress(&info);
  QSize size;
  if (Start(info, data, eighths)) {
    size = QSize(int(info.output_width), int(info.output_height));
    *grey = info.num_components == 1;
  }
  jpeg_destroy_decompress(&info);
  return size;
}

// Decodes into rows made beforehand: bits, bytesPerLine per row.
bool DecodeInto(const QByteArray& data, int eighths, bool allScans, uchar* bits, qsizetype bytesPerLine) {
  jpeg_decompress_struct info;
  TErrors errors;
  info.err = jpeg_std_error(&errors.Manager);
  errors.Manager.error_exit = &JumpOut;
  errors.Manager.output_message = &Quiet;
  if (setjmp(errors.Jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  if (!Start(info, data, eighths)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  const bool early = info.progressive_mode && eighths < 8 && !allScans;
  info.buffered_image = early ? TRUE : FALSE;
  jpeg_start_decompress(&info);
  if (early) {
    for (;;) {
      const int status = jpeg_consume_input(&info);
      if (status == JPEG_REACHED_EOI || status == JPEG_SUSPENDED) break;
      if (status == JPEG_SCAN_COMPLETED && UsedCoefficientsComplete(info)) break;
    }
    jpeg_start_output(&info, info.input_scan_number);
  }
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = bits + qsizetype(info.output_scanline) * bytesPerLine;
    jpeg_read_scanlines(&info, &row, 1);
  }
  if (early) jpeg_finish_output(&info);
  // The rest of the file (later scans, the trailer) is of no use here.
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

bool Decode(const QByteArray& data, int eighths, QImage& out, bool allScans) {
  if (eighths < 1 || eighths > 8 || data.size() < 4) return false;
  bool grey = false;
  const QSize size = OutputSize(data, eighths, &grey);
  if (size.isEmpty() || !Bitmap24::SizeAllowed(size.width(), size.height())) return false;
  QImage image(size, grey ? QImage::Format_Grayscale8 : Bitmap24::Format);
  if (image.isNull() || !DecodeInto(data, eighths, allScans, image.bits(), image.bytesPerLine())) return false;
  out = grey ? image.convertToFormat(Bitmap24::Format) : image;
  return true;
}

QImage Oriented(QImage image, QImageIOHandler::Transformations t) {
  if (t == QImageIOHandler::TransformationNone) return image;
  if (t == QImageIOHandler::TransformationRotate270) return image.transformed(QTransform().rotate(270));
  image = std::move(image).mirrored(t & QImageIOHandler::TransformationMirror, t & QImageIOHandler::TransformationFlip);
  if (t & QImageIOHandler::TransformationRotate90) image = image.transformed(QTransform().rotate(90));
  return image;
}

}  // namespace JpegScaled
