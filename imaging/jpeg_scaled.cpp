#include "jpeg_scaled.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <QList>
#include <QTransform>

#include <jpeglib.h>

#include "bitmap24.h"
#include "jpeg_coefficients.h"

namespace JpegScaled {

namespace {

// libjpeg reports fatal errors through error_exit, which must not return:
// it jumps back to the decoding function. Warnings (a truncated file, which
// decodes grey where its blocks are missing, and from what came of them
// where only their later scans are) are dropped, as Qt's reader does.
// Each decoding function sets its own jump point (setjmp) right after
// attaching these to its decompressor.
[[noreturn]] void JumpOut(j_common_ptr info);
void Quiet(j_common_ptr) {}

struct TErrors {
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;

  void Attach(jpeg_decompress_struct& info) {
    info.err = jpeg_std_error(&Manager);
    Manager.error_exit = &JumpOut;
    Manager.output_message = &Quiet;
  }
};

void JumpOut(j_common_ptr info) { std::longjmp(reinterpret_cast<TErrors*>(info->err)->Jump, 1); }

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

// The position in the block (row * 8 + column) of each coefficient in the
// zigzag order a file sends them in, which is also the order of libjpeg's
// coef_bits.
constexpr int kNaturalOrder[DCTSIZE2] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Whether every coefficient the scaled decoding reads is complete, to its
// last bit (at one eighth the block's average alone).
bool UsedCoefficientsComplete(const jpeg_decompress_struct& info) {
  if (!info.coef_bits) return false;
  for (int c = 0; c < info.num_components; ++c) {
    const int s = qBound(1, info.comp_info[c].DCT_scaled_size, DCTSIZE);
    for (int k = 0; k < DCTSIZE2; ++k) {
      const int at = kNaturalOrder[k];
      if (Reads(s, at / DCTSIZE, at % DCTSIZE) && info.coef_bits[c][k] != 0) return false;
    }
  }
  return true;
}

qint64 AllocationLimitBytes() { return qint64(Bitmap24::AllocationLimitMB) * 1024 * 1024; }

// Whether a picture's coefficients, where libjpeg holds them all at once,
// exceed the limit: a few bytes of header may claim a size that asks for
// gigabytes, whatever the scale it is decoded at. Some room is left below
// the limit for libjpeg's other buffers, so that a picture let through here
// is never failed by libjpeg's own cap for its memory (and then handed to
// a reader without one).
bool CoefficientsBeyondLimit(const jpeg_decompress_struct& info) {
  constexpr qint64 otherBuffers = qint64(32) << 20;
  return JpegHoldsWholeCoefficients(info) && JpegWholeCoefficientBytes(info) > AllocationLimitBytes() - otherBuffers;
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

// What read makes of data's header; otherwise when data has none libjpeg
// can read.
template <typename T, typename F>
T FromHeader(const QByteArray& data, T otherwise, F read) {
  jpeg_decompress_struct info;
  TErrors errors;
  errors.Attach(info);
  if (setjmp(errors.Jump)) {
    jpeg_destroy_decompress(&info);
    return otherwise;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.constData()), static_cast<unsigned long>(data.size()));
  const T result = jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK ? read(info) : otherwise;
  jpeg_destroy_decompress(&info);
  return result;
}

}  // namespace

QSize StoredSize(const QByteArray& data) {
  return FromHeader(data, QSize(), [](const jpeg_decompress_struct& info) {
    return QSize(int(info.image_width), int(info.image_height));
  });
}

int EighthsFilling(const QSize& Stored, const QSize& Need) {
  for (int e = 1; e < 8; e *= 2)
    if (Stored.width() * e / 8 >= Need.width() && Stored.height() * e / 8 >= Need.height()) return e;
  return 8;
}

bool BeyondMemoryLimit(const QByteArray& data) {
  return FromHeader(data, false, &CoefficientsBeyondLimit);
}

namespace {

// Sets up a decompressor for data at eighths/8; false for data it cannot
// decode. Nothing here may be changed between setjmp and a jump back, so the
// callers keep their own objects out of it.
bool Start(jpeg_decompress_struct& info, const QByteArray& data, int eighths) {
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.constData()), static_cast<unsigned long>(data.size()));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
  // Refused like any picture beyond the limit; libjpeg itself fails what
  // would still ask for more (its memory manager then wants a backing
  // store, which it has none of).
  if (CoefficientsBeyondLimit(info)) return false;
  info.mem->max_memory_to_use = long(AllocationLimitBytes());
  if (info.num_components != 1 && info.jpeg_color_space != JCS_YCbCr && info.jpeg_color_space != JCS_RGB) return false;
  info.out_color_space = info.num_components == 1 ? JCS_GRAYSCALE : JCS_EXT_BGR;
  info.scale_num = unsigned(eighths);
  info.scale_denom = 8;
  jpeg_calc_output_dimensions(&info);
  return true;
}

// The size and kind of the decoded picture, and for a progressive picture
// (Huffman-coded) the components decoded from their averages alone; an
// empty size when it cannot be had.
QSize OutputSize(const QByteArray& data, int eighths, bool* grey, QList<int>* averageOnly) {
  jpeg_decompress_struct info;
  TErrors errors;
  errors.Attach(info);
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
  errors.Attach(info);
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
  // Reading every scan keeps libjpeg's block smoothing, which fills in what
  // a file cut short (or never refined to the last bit) lacks, as Qt's
  // reader does. Stopping early, or leaving scans out, the higher
  // frequencies no block reads are incomplete on purpose: smoothing would
  // take them for missing and change the low ones the blocks do read.
  if (early) info.do_block_smoothing = FALSE;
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
