// A picture plug-in that hands out JPEG previews, for the loader's checks of
// what such a plug-in answers. It accepts data starting "ZPRV" and the name
// *.zpv; the byte at offset 4 says what GetJpegPreview answers:
//   'k' a sound preview: 4 bytes of JPEG markers, turned right, 300 x 200
//   'n' no data        '3' 3 bytes        'g' more than 1 GiB
//   '0' orientation 0  '9' orientation 9
//   'w' picture width 0                   'h' picture height -1
//   'r' no preview     'z' 0x100 (low byte 0: no)   'x' throws
// It never delivers a bitmap.
#include <cstring>
#include <stdexcept>

#include "zel_picture_plugin.h"

namespace {
const uint8_t Jpeg[] = {0xFF, 0xD8, 0xFF, 0xD9};
}

extern "C" {

ZEL_PICTURE_PLUGIN_EXPORT void PreparePlugin(void) {}
ZEL_PICTURE_PLUGIN_EXPORT void UnPreparePlugin(void) {}
ZEL_PICTURE_PLUGIN_EXPORT const char* GetFileExtentions(void) { return "zpv:Preview test picture"; }

ZEL_PICTURE_PLUGIN_EXPORT ZelBool32 FileNameNotify(const char* file_name) {
  const size_t n = file_name ? std::strlen(file_name) : 0;
  return n >= 4 && std::strcmp(file_name + n - 4, ".zpv") == 0 ? 1 : 0;
}

ZEL_PICTURE_PLUGIN_EXPORT ZelBool32 LoadTestEx(const uint8_t* buffer, int32_t* offset, int32_t* size,
                                               uint8_t* continue_test) {
  *continue_test = 0;
  return *offset == 0 && *size >= 4 && std::memcmp(buffer, "ZPRV", 4) == 0 ? 1 : 0;
}

ZEL_PICTURE_PLUGIN_EXPORT void DrawBitmap(ZelBitmap**, ZelHostStream*) {}

ZEL_PICTURE_PLUGIN_EXPORT ZelBool32 GetJpegPreview(ZelHostStream* stream, int32_t, int32_t, ZelJpegPreview* preview) {
  uint8_t head[5] = {};
  if (stream->read(stream, head, 5) != 5) return 0;
  ZelJpegPreview p{Jpeg, int64_t(sizeof Jpeg), 6, ZelPictureSize{300, 200}};
  switch (head[4]) {
    case 'k': break;
    case 'n': p.data = nullptr; break;
    case '3': p.size = 3; break;
    case 'g': p.size = (int64_t(1) << 30) + 1; break;
    case '0': p.orientation = 0; break;
    case '9': p.orientation = 9; break;
    case 'w': p.picture.width = 0; break;
    case 'h': p.picture.height = -1; break;
    case 'z': *preview = p; return 0x100;
    case 'x': throw std::runtime_error("no preview");
    default: return 0;
  }
  *preview = p;
  return 1;
}
}
