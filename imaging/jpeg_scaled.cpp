#include "jpeg_scaled.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <QList>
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

// Whether a block decoded at s x s reads the coefficient in the given row
// and column. libjpeg's reduced transforms at one half and one quarter
// (jidctred) read the odd frequencies up to the last and skip some even
// ones; the others read the s lowest of each row and column.
bool Reads(int s, int row, int col) {
  const auto used = [s](int k) {
    switch (s) {
      case 1: return k == 0;
      case 2: return k == 0 || (k & 1);
      case 4: return k != 4;
      default: return k < s;
    }
  };
  return used(row) && used(col);
}

// Whether every coefficient the scaled decoding reads is complete, to its
// last bit (at one eighth the block's average alone).
bool UsedCoefficientsComplete(const jpeg_decompress_struct& info) {
  if (!info.coef_bits) return false;
  for (int c = 0; c < info.num_components; ++c) {
    const int s = qBound(1, info.comp_info[c].DCT_scaled_size, DCTSIZE);
    for (int row = 0; row < DCTSIZE; ++row)
      for (int col = 0; col < DCTSIZE; ++col)
        if (Reads(s, row, col) && info.coef_bits[c][row * DCTSIZE + col] != 0) return false;
  }
  return true;
}

// A progressive picture without the scans of frequencies no block reads:
// those of a component decoded at one eighth, whose blocks are their
// averages alone. Such a scan holds one component's higher frequencies
// only, so leaving it out changes nothing decoded, and its data, often most
// of the file, is never entropy-decoded. The data as it is when its markers
// cannot be followed.
QByteArray WithoutUnreadScans(const QByteArray& data, const QList<int>& averageOnly) {
  if (averageOnly.isEmpty()) return data;
  const auto* b = reinterpret_cast<const uchar*>(data.constData());
  const qsizetype n = data.size();
  QByteArray kept;
  kept.reserve(n);
  qsizetype at = 2, copied = 0;  // past the start of image
  bool dropped = false;
  while (at + 4 <= n) {
    if (b[at] != 0xFF) return data;
    const uchar marker = b[at + 1];
    if (marker == 0xFF) {  // a fill byte
      ++at;
      continue;
    }
    if (marker == 0xD9) break;  // end of image
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // markers without a length
      at += 2;
      continue;
    }
    const qsizetype length = (qsizetype(b[at + 2]) << 8) | b[at + 3];
    if (length < 2 || at + 2 + length > n) return data;
    qsizetype next = at + 2 + length;
    if (marker != 0xDA) {
      at = next;
      continue;
    }
    // A scan: its entropy-coded data runs to the next marker that is
    // neither a stuffed zero nor a restart.
    for (;;) {
      const void* mark = next < n ? std::memchr(b + next, 0xFF, size_t(n - next)) : nullptr;
      if (!mark) {
        next = n;
        break;
      }
      next = static_cast<const uchar*>(mark) - b;
      if (next + 1 >= n) {
        next = n;
        break;
      }
      const uchar follows = b[next + 1];
      if (follows != 0x00 && (follows < 0xD0 || follows > 0xD7)) break;
      next += 2;
    }
    if (length < 6) return data;
    const int components = b[at + 4];
    if (length < 6 + 2 * components) return data;
    const int first = b[at + 5 + 2 * components];
    if (components == 1 && first > 0 && averageOnly.contains(b[at + 5])) {
      kept.append(data.constData() + copied, at - copied);
      copied = next;
      dropped = true;
    }
    at = next;
  }
  if (!dropped) return data;
  kept.append(data.constData() + copied, n - copied);
  return kept;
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

// The size and kind of the decoded picture, and for a progressive picture
// (Huffman-coded) the components decoded from their averages alone; an
// empty size when it cannot be had.
QSize OutputSize(const QByteArray& data, int eighths, bool* grey, QList<int>* averageOnly) {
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
    if (info.progressive_mode && !info.arith_code)
      for (int c = 0; c < info.num_components; ++c)
        if (info.comp_info[c].DCT_scaled_size == 1) averageOnly->append(info.comp_info[c].component_id);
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
  QList<int> averageOnly;
  const QSize size = OutputSize(data, eighths, &grey, &averageOnly);
  if (size.isEmpty() || !Bitmap24::SizeAllowed(size.width(), size.height())) return false;
  QImage image(size, grey ? QImage::Format_Grayscale8 : Bitmap24::Format);
  const QByteArray read = allScans ? data : WithoutUnreadScans(data, averageOnly);
  if (image.isNull() || !DecodeInto(read, eighths, allScans, image.bits(), image.bytesPerLine())) return false;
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

QImageIOHandler::Transformations TransformationOf(int orientation) {
  switch (orientation) {
    case 2: return QImageIOHandler::TransformationMirror;
    case 3: return QImageIOHandler::TransformationRotate180;
    case 4: return QImageIOHandler::TransformationFlip;
    case 5: return QImageIOHandler::TransformationFlipAndRotate90;
    case 6: return QImageIOHandler::TransformationRotate90;
    case 7: return QImageIOHandler::TransformationMirrorAndRotate90;
    case 8: return QImageIOHandler::TransformationRotate270;
    default: return QImageIOHandler::TransformationNone;
  }
}

}  // namespace JpegScaled
