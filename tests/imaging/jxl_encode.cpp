/*
 * Turns one or more Qt images into a JPEG XL file in memory through libjxl. Basic info comes from
 * the first frame and the options, colour is declared as sRGB, and the frame settings choose
 * lossless coding or distance 1.0. Each frame is packed as 8-bit RGB or RGBA and added. Once input
 * is closed, output is drained into a buffer that doubles until the encoder is done. Any failing
 * libjxl step checked here gives an empty array.
 */
#include "jxl_encode.h"

#include <jxl/encode.h>
#include <jxl/encode_cxx.h>

#include <vector>

namespace TestJxl {

QByteArray Encode(const QList<QImage>& frames, const TOptions& options) {
  if (frames.isEmpty()) return {};
  const QImage& first = frames.first();
  JxlEncoderPtr encoder = JxlEncoderMake(nullptr);
  JxlEncoder* enc = encoder.get();
  JxlBasicInfo info;
  JxlEncoderInitBasicInfo(&info);
  info.xsize = uint32_t(first.width());
  info.ysize = uint32_t(first.height());
  info.bits_per_sample = 8;
  info.num_color_channels = 3;
  info.alpha_bits = options.Alpha ? 8 : 0;
  info.num_extra_channels = options.Alpha ? 1 : 0;
  info.uses_original_profile = options.Lossless ? JXL_TRUE : JXL_FALSE;
  info.orientation = JxlOrientation(options.Orientation);
  if (frames.size() > 1) {
    info.have_animation = JXL_TRUE;
    // Ten ticks a second, with each frame lasting one tick (set below), shows every frame for 100
    // ms.
    info.animation.tps_numerator = 10;
    info.animation.tps_denominator = 1;
  }
  if (JxlEncoderSetBasicInfo(enc, &info) != JXL_ENC_SUCCESS) return {};
  JxlColorEncoding srgb;
  JxlColorEncodingSetToSRGB(&srgb, JXL_FALSE);
  if (JxlEncoderSetColorEncoding(enc, &srgb) != JXL_ENC_SUCCESS) return {};
  JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(enc, nullptr);
  if (options.Lossless)
    JxlEncoderSetFrameLossless(settings, JXL_TRUE);
  else
    JxlEncoderSetFrameDistance(settings, 1.0f);
  const uint32_t channels = options.Alpha ? 4 : 3;
  // Alignment 0 means rows follow with no padding. QImage pads rows to 4 bytes, so scanlines are
  // copied out one by one: a 6-pixel RGB row is 18 bytes of pixels in a 20-byte line.
  const JxlPixelFormat format{channels, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  for (const QImage& frame : frames) {
    if (frames.size() > 1) {
      JxlFrameHeader header;
      JxlEncoderInitFrameHeader(&header);
      header.duration = 1;
      JxlEncoderSetFrameHeader(settings, &header);
    }
    const QImage pixels = frame.convertToFormat(options.Alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    std::vector<uint8_t> packed;
    for (int y = 0; y < pixels.height(); ++y)
      packed.insert(packed.end(), pixels.constScanLine(y), pixels.constScanLine(y) + pixels.width() * channels);
    if (JxlEncoderAddImageFrame(settings, &format, packed.data(), packed.size()) != JXL_ENC_SUCCESS) return {};
  }
  // Tells the encoder no more frames follow, so processing can finish the stream.
  JxlEncoderCloseInput(enc);
  QByteArray out(64 * 1024, '\0');
  uint8_t* next = reinterpret_cast<uint8_t*>(out.data());
  size_t available = size_t(out.size());
  for (;;) {
    const JxlEncoderStatus status = JxlEncoderProcessOutput(enc, &next, &available);
    if (status == JXL_ENC_SUCCESS) break;
    if (status != JXL_ENC_NEED_MORE_OUTPUT) return {};
    // Resizing may move the buffer, so the written count is kept and the write pointer is rebuilt
    // from it.
    const qsizetype used = qsizetype(next - reinterpret_cast<uint8_t*>(out.data()));
    out.resize(out.size() * 2);
    next = reinterpret_cast<uint8_t*>(out.data()) + used;
    available = size_t(out.size() - used);
  }
  // Trims the unused tail to the bytes actually written.
  out.resize(qsizetype(next - reinterpret_cast<uint8_t*>(out.data())));
  return out;
}

}  // namespace TestJxl
