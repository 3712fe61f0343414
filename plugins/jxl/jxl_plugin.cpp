// Picture plug-in for JPEG XL pictures, through libjxl.
//
// Pictures come in sRGB where the file leaves the choice to the decoder,
// turned as stored in the file; an animation shows its first frame.
// Transparent pictures go to the host with their alpha, which composes them
// over its background as it does for every other transparent picture.
#include <jxl/decode.h>
#include <jxl/decode_cxx.h>
#include <jxl/thread_parallel_runner.h>
#include <jxl/thread_parallel_runner_cxx.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "zel_picture_plugin.h"

namespace {

// Files larger than this are not read into memory.
constexpr int64_t MaxFileBytes = int64_t(1) << 30;
// The container's signature box is 12 bytes; a bare codestream starts FF 0A.
constexpr int32_t SignatureWindow = 12;

// The decoded rows are red, green, blue (and alpha); the host's are blue
// first.
void SwapRedAndBlue(const ZelBitmapRows& rows, int channels) {
  for (int y = 0; y < rows.height; ++y) {
    uint8_t* p = rows.bits + size_t(y) * size_t(rows.bytes_per_line);
    for (int x = 0; x < rows.width; ++x, p += channels) std::swap(p[0], p[2]);
  }
}

// For hosts without bitmaps with transparency: straight alpha over black,
// row by row from a 4-channel buffer into the 3-channel rows.
void ComposeOverBlack(const std::vector<uint8_t>& rgba, size_t stride, const ZelBitmapRows& rows) {
  for (int y = 0; y < rows.height; ++y) {
    const uint8_t* s = rgba.data() + size_t(y) * stride;
    uint8_t* d = rows.bits + size_t(y) * size_t(rows.bytes_per_line);
    for (int x = 0; x < rows.width; ++x, s += 4, d += 3) {
      const unsigned a = s[3];
      d[0] = uint8_t((s[2] * a + 127) / 255);
      d[1] = uint8_t((s[1] * a + 127) / 255);
      d[2] = uint8_t((s[0] * a + 127) / 255);
    }
  }
}

ZelBitmap* Decode(ZelHostStream* stream) {
  const int64_t size = stream->size(stream);
  if (size <= 0 || size > MaxFileBytes) return nullptr;
  std::vector<uint8_t> data(static_cast<size_t>(size));
  if (stream->seek(stream, 0, ZEL_SEEK_SET) != 0 || stream->read(stream, data.data(), size) != size) return nullptr;

  JxlDecoderPtr decoder = JxlDecoderMake(nullptr);
  JxlThreadParallelRunnerPtr runner =
      JxlThreadParallelRunnerMake(nullptr, JxlThreadParallelRunnerDefaultNumWorkerThreads());
  if (!decoder || !runner) return nullptr;
  JxlDecoder* dec = decoder.get();
  if (JxlDecoderSubscribeEvents(dec, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE) !=
          JXL_DEC_SUCCESS ||
      JxlDecoderSetParallelRunner(dec, JxlThreadParallelRunner, runner.get()) != JXL_DEC_SUCCESS ||
      JxlDecoderSetUnpremultiplyAlpha(dec, JXL_TRUE) != JXL_DEC_SUCCESS ||
      JxlDecoderSetInput(dec, data.data(), data.size()) != JXL_DEC_SUCCESS)
    return nullptr;
  JxlDecoderCloseInput(dec);

  JxlBasicInfo info{};
  bool alpha = false, hostAlpha = false;
  ZelBitmap* target = nullptr;
  ZelBitmapRows rows{};
  std::vector<uint8_t> rgba;  // for hosts without transparent bitmaps
  size_t rgbaStride = 0;
  for (;;) {
    switch (JxlDecoderProcessInput(dec)) {
      case JXL_DEC_BASIC_INFO: {
        if (JxlDecoderGetBasicInfo(dec, &info) != JXL_DEC_SUCCESS) return nullptr;
        // The size as shown: orientations 5 to 8 exchange rows and columns.
        const bool turned = info.orientation >= JXL_ORIENT_TRANSPOSE;
        const uint32_t w = turned ? info.ysize : info.xsize, h = turned ? info.xsize : info.ysize;
        if (w == 0 || h == 0 || w > INT32_MAX || h > INT32_MAX) return nullptr;
        alpha = info.alpha_bits > 0;
        hostAlpha = alpha && ZEL_HOST_STREAM_HAS(stream, new_bitmap_alpha);
        // Ask for the bitmap before decoding: a picture too large to show is
        // refused without decoding it.
        target = hostAlpha ? stream->new_bitmap_alpha(stream, int32_t(w), int32_t(h), &rows)
                           : stream->new_bitmap(stream, int32_t(w), int32_t(h), &rows);
        if (!target) return nullptr;
        break;
      }
      case JXL_DEC_COLOR_ENCODING: {
        if (!info.uses_original_profile) {
          JxlColorEncoding srgb{};
          srgb.color_space = info.num_color_channels == 1 ? JXL_COLOR_SPACE_GRAY : JXL_COLOR_SPACE_RGB;
          srgb.white_point = JXL_WHITE_POINT_D65;
          srgb.primaries = JXL_PRIMARIES_SRGB;
          srgb.transfer_function = JXL_TRANSFER_FUNCTION_SRGB;
          srgb.rendering_intent = JXL_RENDERING_INTENT_PERCEPTUAL;
          JxlDecoderSetPreferredColorProfile(dec, &srgb);
        }
        break;
      }
      case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
        if (!target) return nullptr;
        const uint32_t channels = alpha ? 4 : 3;
        // Rows as the host lays them out (each a multiple of 4 bytes).
        const JxlPixelFormat format{channels, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 4};
        size_t needed = 0;
        if (JxlDecoderImageOutBufferSize(dec, &format, &needed) != JXL_DEC_SUCCESS) return nullptr;
        if (alpha && !hostAlpha) {
          rgbaStride = (size_t(rows.width) * 4 + 3) / 4 * 4;
          if (needed != rgbaStride * size_t(rows.height)) return nullptr;
          rgba.resize(needed);
          if (JxlDecoderSetImageOutBuffer(dec, &format, rgba.data(), rgba.size()) != JXL_DEC_SUCCESS) return nullptr;
        } else {
          if (needed != size_t(rows.bytes_per_line) * size_t(rows.height)) return nullptr;
          if (JxlDecoderSetImageOutBuffer(dec, &format, rows.bits, needed) != JXL_DEC_SUCCESS) return nullptr;
        }
        break;
      }
      case JXL_DEC_FULL_IMAGE:
        // The first frame is the picture; the rest of an animation is not
        // decoded.
        if (alpha && !hostAlpha)
          ComposeOverBlack(rgba, rgbaStride, rows);
        else
          SwapRedAndBlue(rows, alpha ? 4 : 3);
        return target;
      default:
        // An error, data that ends too early, or the end without a frame.
        return nullptr;
    }
  }
}

}  // namespace

extern "C" {

ZEL_PICTURE_PLUGIN_EXPORT void PreparePlugin(void) {}

ZEL_PICTURE_PLUGIN_EXPORT void UnPreparePlugin(void) {}

ZEL_PICTURE_PLUGIN_EXPORT const char* GetFileExtentions(void) { return "\"jxl:JPEG XL picture\""; }

ZEL_PICTURE_PLUGIN_EXPORT ZelBool32 FileNameNotify(const char* file_name) {
  return ZelHasExtension(file_name, "jxl") ? 1 : 0;
}

ZEL_PICTURE_PLUGIN_EXPORT ZelBool32 LoadTestEx(const uint8_t* buffer, int32_t* offset, int32_t* size,
                                               uint8_t* continue_test) {
  if (!buffer || !offset || !size || !continue_test || *offset != 0 || *size <= 0) {
    if (continue_test) *continue_test = 0;
    return 0;
  }
  const JxlSignature signature = JxlSignatureCheck(buffer, size_t(*size));
  if (signature == JXL_SIG_NOT_ENOUGH_BYTES && *size < SignatureWindow) {
    *size = SignatureWindow;
    return 0;
  }
  *continue_test = 0;
  return signature == JXL_SIG_CODESTREAM || signature == JXL_SIG_CONTAINER ? 1 : 0;
}

ZEL_PICTURE_PLUGIN_EXPORT void DrawBitmap(ZelBitmap** bitmap, ZelHostStream* stream) {
  if (!bitmap || !stream) return;
  *bitmap = nullptr;
  try {
    *bitmap = Decode(stream);
  } catch (...) {
    *bitmap = nullptr;
  }
}
}
