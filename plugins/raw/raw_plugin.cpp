// Picture plug-in for camera RAW photos, through libraw.
//
// The whole picture is developed from the sensor data (camera white
// balance, sRGB, 8 bits). A caller that needs only a small picture gets
// the JPEG preview the camera stored in the file, decoded at a reduced
// scale, or a development at half size, whichever is the cheapest that
// still fills its box. A host that decodes JPEG data itself may take the
// preview's data instead. A file whose sensor data cannot be developed shows
// its preview.
#include <libraw/libraw.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "preview.h"
#include "zel_picture_plugin.h"

namespace {

// Files larger than this are not read into memory for developing.
constexpr int64_t MaxFileBytes = int64_t(1) << 30;
// Sensor data libraw may hold, in megabytes (the host's bitmap limit).
constexpr unsigned MaxRawMemoryMB = 1024;
// Embedded previews larger than this are not read.
constexpr unsigned MaxPreviewBytes = 256u << 20;

const char* const OwnExtensions[] = {"3fr", "ari", "arw", "bay", "cr2", "cr3", "crw", "dcr", "dng", "erf",
                                     "fff", "iiq", "k25", "kdc", "mdc", "mef", "mos", "mrw", "nef", "nrw",
                                     "orf", "pef", "raf", "rw2", "rwl", "sr2", "srf", "srw", "x3f"};

bool HasOwnExtension(const char* name) {
  return std::any_of(std::begin(OwnExtensions), std::end(OwnExtensions),
                     [&](const char* e) { return ZelHasExtension(name, e); });
}

// --- Recognising RAW data -----------------------------------------------------

// TIFF-based RAW files (most cameras, DNG) differ from plain TIFF pictures
// in their first directory: it names the camera (Make) or a DNG version.
// The stream test walks there in two windows: the entry count, then the
// entries. The host never runs two tests at once, so the walk's state can
// live here.
struct TTiffWalk {
  bool BigEndian = false;
  int32_t CountAt = -1;    // window of the entry count
  int32_t EntriesAt = -1;  // window of the entries
  int32_t EntriesSize = 0;
} Walk;

uint32_t Get32(const uint8_t* p, bool bigEndian) {
  return bigEndian ? (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3])
                   : (uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
}

uint16_t Get16(const uint8_t* p, bool bigEndian) {
  return bigEndian ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
}

// True, false, or a further window asked for (answer false, continue).
enum class TVerdict { Yes, No, Ask };

TVerdict FirstLook(const uint8_t* b, int32_t* offset, int32_t* size) {
  // Formats with a signature of their own.
  static const struct {
    const char* Bytes;
    size_t Length;
  } signatures[] = {
      {"FUJIFILM", 8}, {"\0MRM", 4}, {"FOVb", 4}, {"ARRI\x12\x34\x56\x78", 8}, {"IIII", 4}, {"MMMM", 4},
      {"IIRO", 4},     {"IIRS", 4},  {"MMOR", 4}, {"IIU\0", 4},
  };
  for (const auto& s : signatures)
    if (std::memcmp(b, s.Bytes, s.Length) == 0) return TVerdict::Yes;
  if (std::memcmp(b, "II\x1a\0\0\0HE", 8) == 0) {  // heap-based files: "HEAPCCDR" at 6
    *offset = 0;
    *size = 14;
    return TVerdict::Ask;
  }
  if (std::memcmp(b + 4, "ftyp", 4) == 0) {  // ISO media: the brand tells
    *offset = 0;
    *size = 12;
    return TVerdict::Ask;
  }
  const bool little = std::memcmp(b, "II*\0", 4) == 0, big = std::memcmp(b, "MM\0*", 4) == 0;
  if (!little && !big) return TVerdict::No;
  const uint32_t first = Get32(b + 4, big);
  if (first < 8 || first > 0x7FFFFFF0u) return TVerdict::No;
  Walk = TTiffWalk{big, int32_t(first), -1, 0};
  *offset = int32_t(first);
  *size = 2;
  return TVerdict::Ask;
}

TVerdict LaterLook(const uint8_t* b, int32_t* offset, int32_t* size) {
  if (*offset == 0 && *size == 14) return std::memcmp(b + 6, "HEAPCCDR", 8) == 0 ? TVerdict::Yes : TVerdict::No;
  if (*offset == 0 && *size == 12) return std::memcmp(b + 8, "crx ", 4) == 0 ? TVerdict::Yes : TVerdict::No;
  if (*offset == Walk.CountAt && *size == 2) {
    const int count = Get16(b, Walk.BigEndian);
    if (count == 0 || count > 1024) return TVerdict::No;
    Walk.EntriesAt = Walk.CountAt + 2;
    Walk.EntriesSize = count * 12;
    *offset = Walk.EntriesAt;
    *size = Walk.EntriesSize;
    return TVerdict::Ask;
  }
  if (*offset == Walk.EntriesAt && *size == Walk.EntriesSize) {
    for (int32_t k = 0; k + 12 <= *size; k += 12) {
      const uint16_t tag = Get16(b + k, Walk.BigEndian);
      if (tag == 0x010F || tag == 0xC612) return TVerdict::Yes;  // Make, DNGVersion
    }
    return TVerdict::No;
  }
  return TVerdict::No;
}

// --- The host's stream as libraw's data source ----------------------------------

// Reads through the host's stream with a buffer of its own, so that looking
// at a file's structure and its preview reads only those parts of it.
class THostDatastream final : public LibRaw_abstract_datastream {
public:
  explicit THostDatastream(ZelHostStream* stream) : FStream(stream), FSize(stream->size(stream)) {}

  int valid() override { return FSize > 0; }
  int read(void* ptr, size_t size, size_t count) override {
    if (size == 0 || count == 0 || !ptr || count > SIZE_MAX / size) return 0;
    return int(ReadBytes(static_cast<uint8_t*>(ptr), size * count) / size);
  }
  int seek(INT64 offset, int whence) override {
    INT64 base = 0;
    if (whence == SEEK_CUR) base = FPos;
    else if (whence == SEEK_END) base = FSize;
    else if (whence != SEEK_SET) return -1;
    INT64 target = offset > 0 && base > INT64_MAX - offset ? FSize : base + offset;
    FPos = std::clamp<INT64>(target, 0, FSize);
    return 0;
  }
  INT64 tell() override { return FPos; }
  INT64 size() override { return FSize; }
  int get_char() override {
    if (FPos >= FBufStart && FPos < FBufStart + INT64(FBuf.size())) return FBuf[size_t(FPos++ - FBufStart)];
    uint8_t c = 0;
    return ReadBytes(&c, 1) == 1 ? c : -1;
  }
  char* gets(char* text, int size) override {
    if (!text || size <= 0) return nullptr;
    int n = 0;
    while (n < size - 1) {
      const int c = get_char();
      if (c < 0) break;
      text[n++] = char(c);
      if (c == '\n') break;
    }
    text[n] = 0;
    return n > 0 ? text : nullptr;
  }
  int scanf_one(const char* format, void* value) override {
    // One number, as libraw's own memory stream reads it.
    char token[32] = {};
    const INT64 start = FPos;
    const size_t got = ReadBytes(reinterpret_cast<uint8_t*>(token), sizeof(token) - 1);
    token[got] = 0;
    const int result = std::sscanf(token, format, value);
    size_t used = 0;
    if (result > 0)
      while (used < got && used < 24 && token[used] != ' ' && token[used] != '\t' && token[used] != '\n' &&
             token[used] != 0)
        ++used;
    FPos = start + INT64(result > 0 ? std::max<size_t>(used, 1) : 0);
    return result;
  }
  int eof() override { return FPos >= FSize; }
  void* make_jas_stream() override { return nullptr; }
  const char* fname() override { return "picture"; }

private:
  static constexpr size_t BufferSize = 64 * 1024;

  size_t ReadBytes(uint8_t* out, size_t count) {
    size_t done = 0;
    while (done < count && FPos < FSize) {
      const INT64 end = FBufStart + INT64(FBuf.size());
      if (FPos >= FBufStart && FPos < end) {
        const size_t n = std::min(count - done, size_t(end - FPos));
        std::memcpy(out + done, FBuf.data() + (FPos - FBufStart), n);
        done += n;
        FPos += INT64(n);
      } else if (count - done >= BufferSize) {
        // Large reads (the preview) go straight to the caller.
        const int64_t n = HostRead(out + done, std::min<INT64>(INT64(count - done), FSize - FPos));
        if (n <= 0) break;
        done += size_t(n);
        FPos += n;
      } else {
        FBuf.resize(BufferSize);
        const int64_t n = HostRead(FBuf.data(), std::min<INT64>(INT64(BufferSize), FSize - FPos));
        FBuf.resize(size_t(std::max<int64_t>(n, 0)));
        FBufStart = FPos;
        if (n <= 0) break;
      }
    }
    return done;
  }

  int64_t HostRead(uint8_t* out, int64_t count) {
    if (FStream->seek(FStream, FPos, ZEL_SEEK_SET) != FPos) return -1;
    return FStream->read(FStream, out, count);
  }

  ZelHostStream* FStream;
  INT64 FSize;
  INT64 FPos = 0;
  std::vector<uint8_t> FBuf;
  INT64 FBufStart = 0;
};

// --- Developing ------------------------------------------------------------

struct TRawFile {
  std::unique_ptr<THostDatastream> Source;  // outlives Raw, which reads it
  std::vector<uint8_t> Data;
  std::unique_ptr<LibRaw> Raw;
  int DataErrors = 0;

  static void OnDataError(void* self, const char*, const int) { ++static_cast<TRawFile*>(self)->DataErrors; }
  static void OnMemoryError(void*, const char*, const char*) {}

  TRawFile() : Raw(std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE)) {
    Raw->set_dataerror_handler(&OnDataError, this);
    Raw->set_memerror_handler(&OnMemoryError, this);
    libraw_output_params_t& p = Raw->imgdata.params;
    p.use_camera_wb = 1;
    p.output_color = 1;  // sRGB
    p.output_bps = 8;
    p.gamm[0] = 1 / 2.4;  // the sRGB curve
    p.gamm[1] = 12.92;
    p.max_raw_memory_mb = MaxRawMemoryMB;
  }
  ~TRawFile() { Raw.reset(); }

  // Structure and preview only: the sensor data is not read.
  bool OpenStream(ZelHostStream* stream) {
    Source = std::make_unique<THostDatastream>(stream);
    return Source->valid() && Raw->open_datastream(Source.get()) == LIBRAW_SUCCESS;
  }

  // The whole file in memory, for developing.
  bool OpenWhole(ZelHostStream* stream) {
    const int64_t size = stream->size(stream);
    if (size <= 0 || size > MaxFileBytes) return false;
    Data.resize(size_t(size));
    if (stream->seek(stream, 0, ZEL_SEEK_SET) != 0 || stream->read(stream, Data.data(), size) != size) return false;
    return Raw->open_buffer(Data.data(), Data.size()) == LIBRAW_SUCCESS;
  }

  // The size the development will have, turned as the camera was held.
  TSize Developed(bool half) const {
    const libraw_image_sizes_t& s = Raw->imgdata.sizes;
    int w = s.width, h = s.height;
    if (s.pixel_aspect > 0.001 && s.pixel_aspect < 0.995) h = int(h / s.pixel_aspect + 0.5);
    if (s.pixel_aspect > 1.005) w = int(w * s.pixel_aspect + 0.5);
    if (half) {
      w = (w + 1) / 2;
      h = (h + 1) / 2;
    }
    return s.flip & 4 ? TSize{h, w} : TSize{w, h};
  }

  // Develops into a host bitmap. Refuses before reading the sensor data
  // when the picture would be too large for the host.
  ZelBitmap* Develop(ZelHostStream* stream, bool half) {
    Raw->imgdata.params.half_size = half ? 1 : 0;
    const TSize expected = Developed(half);
    ZelBitmapRows rows{};
    ZelBitmap* target = stream->new_bitmap(stream, expected.Width, expected.Height, &rows);
    if (!target) return nullptr;
    if (Raw->unpack() != LIBRAW_SUCCESS || DataErrors > 0) return nullptr;
    if (Raw->dcraw_process() != LIBRAW_SUCCESS) return nullptr;
    int w = 0, h = 0, colors = 0, bps = 0;
    Raw->get_mem_image_format(&w, &h, &colors, &bps);
    if (w <= 0 || h <= 0 || bps != 8 || (colors != 3 && colors != 1)) return nullptr;
    if (w != rows.width || h != rows.height) {
      target = stream->new_bitmap(stream, w, h, &rows);
      if (!target) return nullptr;
    }
    if (colors == 3) {
      if (Raw->copy_mem_image(rows.bits, rows.bytes_per_line, 1) != LIBRAW_SUCCESS) return nullptr;
    } else {
      std::vector<uint8_t> grey(size_t(w) * size_t(h));
      if (Raw->copy_mem_image(grey.data(), w, 0) != LIBRAW_SUCCESS) return nullptr;
      CopyOriented(grey.data(), w, h, w, TPixels::Grey, 0, rows);
    }
    return target;
  }

  // The preview the camera stored, if any; its pixels are turned as the
  // sensor data is. It refers to memory of this file.
  bool LoadPreview(TPreview& preview) {
    if (Raw->imgdata.thumbnail.tlength == 0 || Raw->imgdata.thumbnail.tlength > MaxPreviewBytes) return false;
    if (Raw->unpack_thumb() != LIBRAW_SUCCESS) return false;
    const libraw_thumbnail_t& t = Raw->imgdata.thumbnail;
    if (!t.thumb || t.tlength == 0) return false;
    preview.Flip = Raw->imgdata.sizes.flip;
    if (t.tformat == LIBRAW_THUMBNAIL_JPEG) return preview.SetJpeg(reinterpret_cast<const uint8_t*>(t.thumb), t.tlength);
    if (t.tformat == LIBRAW_THUMBNAIL_BITMAP && (t.tcolors == 3 || t.tcolors == 1) &&
        uint64_t(t.twidth) * t.theight * unsigned(t.tcolors) <= t.tlength)
      return preview.SetBitmap(reinterpret_cast<const uint8_t*>(t.thumb), t.twidth, t.theight,
                               t.tcolors == 3 ? TPixels::Rgb : TPixels::Grey);
    return false;
  }
};

// The preview fills the need and shows the same picture (not a frame with
// bars around it, as small thumbnails of some cameras are).
bool PreviewFills(const TSize& preview, const TSize& need, const TSize& whole) {
  if (preview.Width < need.Width || preview.Height < need.Height) return false;
  const double a = double(preview.Width) * whole.Height, b = double(preview.Height) * whole.Width;
  return std::abs(a - b) <= 0.02 * std::max(a, b);
}

// The preview of a file whose sensor data cannot be developed.
ZelBitmap* PreviewInstead(ZelHostStream* stream, const TSize& need, ZelPictureSize* picture) {
  TRawFile file;
  TPreview preview;
  if (!file.OpenStream(stream) || !file.LoadPreview(preview)) return nullptr;
  if (picture) *picture = ZelPictureSize{preview.Size().Width, preview.Size().Height};
  return preview.Deliver(stream, need);
}

// The whole picture; a file that cannot be developed gives its preview.
ZelBitmap* DecodeWhole(ZelHostStream* stream) {
  {
    TRawFile file;
    if (file.OpenWhole(stream))
      if (ZelBitmap* developed = file.Develop(stream, false)) return developed;
  }
  return PreviewInstead(stream, TSize{0, 0}, nullptr);
}

// The cheapest rendition that fills the box: the preview, a development at
// half size, or the whole picture.
ZelBitmap* DecodeFilling(ZelHostStream* stream, int32_t boxWidth, int32_t boxHeight, ZelPictureSize* picture) {
  TRawFile look;
  if (!look.OpenStream(stream)) return nullptr;
  const TSize whole = look.Developed(false);
  if (picture) *picture = ZelPictureSize{whole.Width, whole.Height};
  const ZelPictureSize n = ZelSizeFilling(whole.Width, whole.Height, boxWidth, boxHeight);
  const TSize need{n.width, n.height};
  TPreview preview;
  const bool hasPreview = look.LoadPreview(preview);
  if (hasPreview && PreviewFills(preview.Size(), need, whole)) {
    if (ZelBitmap* shown = preview.Deliver(stream, need)) return shown;
  }
  const TSize half = look.Developed(true);
  {
    TRawFile file;
    if (file.OpenWhole(stream)) {
      const bool halfDoes = half.Width >= need.Width && half.Height >= need.Height;
      if (ZelBitmap* developed = file.Develop(stream, halfDoes)) return developed;
    }
  }
  if (!hasPreview) return nullptr;
  if (picture) *picture = ZelPictureSize{preview.Size().Width, preview.Size().Height};
  return preview.Deliver(stream, need);
}

// The stored JPEG preview, for a host that decodes it itself; kept here
// until the next call (the host never calls two at a time).
std::vector<uint8_t> HandedOut;

// The host copied the preview before making another call: its memory (a few
// MB for a camera's full-size preview) goes back at once instead of staying
// with the process.
void LetGoOfHandedOut() {
  if (HandedOut.capacity()) std::vector<uint8_t>().swap(HandedOut);
}

bool JpegPreviewFilling(ZelHostStream* stream, int32_t boxWidth, int32_t boxHeight, ZelJpegPreview* out) {
  TRawFile look;
  if (!look.OpenStream(stream)) return false;
  const TSize whole = look.Developed(false);
  const ZelPictureSize n = ZelSizeFilling(whole.Width, whole.Height, boxWidth, boxHeight);
  TPreview preview;
  size_t size = 0;
  if (!look.LoadPreview(preview) || !preview.JpegData(&size) || !PreviewFills(preview.Size(), {n.width, n.height}, whole))
    return false;
  const uint8_t* data = preview.JpegData(&size);
  HandedOut.assign(data, data + size);
  *out = ZelJpegPreview{HandedOut.data(), int64_t(HandedOut.size()), OrientationOfFlip(preview.Flip),
                        ZelPictureSize{whole.Width, whole.Height}};
  return true;
}

}  // namespace

extern "C" {

ZEL_PICTURE_PLUGIN_EXPORT void PreparePlugin(void) {}

ZEL_PICTURE_PLUGIN_EXPORT void UnPreparePlugin(void) {}

ZEL_PICTURE_PLUGIN_EXPORT const char* GetFileExtentions(void) {
  static const std::string list = [] {
    std::string text;
    for (const char* e : OwnExtensions) {
      if (!text.empty()) text += ',';
      text += '"';
      text += e;
      text += std::strcmp(e, "dng") == 0 ? ":Digital negative\"" : ":Camera RAW photo\"";
    }
    return text;
  }();
  return list.c_str();
}

ZEL_PICTURE_PLUGIN_EXPORT ZelBool32 FileNameNotify(const char* file_name) {
  return HasOwnExtension(file_name) ? 1 : 0;
}

ZEL_PICTURE_PLUGIN_EXPORT ZelBool32 LoadTestEx(const uint8_t* buffer, int32_t* offset, int32_t* size,
                                               uint8_t* continue_test) {
  LetGoOfHandedOut();
  if (!buffer || !offset || !size || !continue_test) return 0;
  try {
    const TVerdict v = *offset == 0 && *size == 8 ? FirstLook(buffer, offset, size) : LaterLook(buffer, offset, size);
    if (v == TVerdict::Ask) return 0;
    *continue_test = 0;
    return v == TVerdict::Yes ? 1 : 0;
  } catch (...) {
    *continue_test = 0;
    return 0;
  }
}

ZEL_PICTURE_PLUGIN_EXPORT void DrawBitmap(ZelBitmap** bitmap, ZelHostStream* stream) {
  LetGoOfHandedOut();
  if (!bitmap || !stream) return;
  *bitmap = nullptr;
  try {
    *bitmap = DecodeWhole(stream);
  } catch (...) {
    *bitmap = nullptr;
  }
}

ZEL_PICTURE_PLUGIN_EXPORT ZelBool32 GetJpegPreview(ZelHostStream* stream, int32_t box_width, int32_t box_height,
                                                   ZelJpegPreview* preview) {
  LetGoOfHandedOut();
  if (!stream || !preview || box_width <= 0 || box_height <= 0) return 0;
  try {
    return JpegPreviewFilling(stream, box_width, box_height, preview) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

ZEL_PICTURE_PLUGIN_EXPORT void DrawBitmapAtLeast(ZelBitmap** bitmap, ZelHostStream* stream, int32_t box_width,
                                                 int32_t box_height, ZelPictureSize* picture) {
  LetGoOfHandedOut();
  if (picture) *picture = ZelPictureSize{0, 0};
  if (!bitmap || !stream) return;
  *bitmap = nullptr;
  try {
    *bitmap = DecodeFilling(stream, box_width, box_height, picture);
  } catch (...) {
    *bitmap = nullptr;
  }
}
}
