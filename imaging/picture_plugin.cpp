/*
 * Wraps picture decoders behind one interface that the loader tries in turn. TCustomPlugin is the
 * base: Open records the name and runs Prepare, which announces extensions through AddFormat.
 * TDefaultPlugin recognises JPEG and GIF by their leading bytes and decodes them with Qt's
 * readers. TPlugin loads a shared library, resolves its exports, and decodes through a C stream
 * struct whose callbacks read the QIODevice and allocate the bitmaps the library fills. Once the
 * call returns, the host takes back the one bitmap the library delivered.
 */
#include "picture_plugin.h"

#include <algorithm>
#include <cstring>

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>

#include "bitmap24.h"
#include "picture_formats.h"
#include "picture_loader.h"
#include "string_list_ex.h"

// --- TCustomPlugin ---------------------------------------------------------

TCustomPlugin::TCustomPlugin(TCustomPictureLoader* Loader) : FLoader(Loader) {}

TCustomPlugin::~TCustomPlugin() = default;

// Only clears the flag; overrides release their own resources and then call this.
void TCustomPlugin::Unprepare() { FPrepared = false; }

bool TCustomPlugin::Prepare() { return false; }

bool TCustomPlugin::LoadTest(const uint8_t*, int32_t&, int32_t&, bool&) { return true; }

bool TCustomPlugin::CanLoadFileName(const QString&) { return false; }

bool TCustomPlugin::Decode(QImage&, QIODevice&) { return false; }

bool TCustomPlugin::JpegPreview(QIODevice&, const QSize&, QByteArray&, int&, QSize&) { return false; }

// The fallback for a box-aware decode: it decodes the whole picture, so Picture is the bitmap's
// size, or an empty size when decoding fails.
bool TCustomPlugin::DecodeAtLeast(QImage& Bitmap, QIODevice& Stream, const QSize&, QSize& Picture) {
  const bool decoded = Decode(Bitmap, Stream);
  Picture = decoded ? Bitmap.size() : QSize();
  return decoded;
}

// The announced list is cleared before Prepare, so reopening under another name does not keep the
// old extensions. An exception from Prepare counts as not prepared.
bool TCustomPlugin::Open(const QString& Name) {
  FName = Name;
  FAnnounced.clear();
  try {
    FPrepared = Prepare();
  } catch (...) {
    FPrepared = false;
  }
  return FPrepared;
}

// Both sides are normalised, so "CR2" and ".cr2" find the same entry; an empty extension never
// matches.
bool TCustomPlugin::Announced(const QString& Extension) const {
  return !Extension.isEmpty() && FAnnounced.contains(PictureFormats::NormalisedExtension(Extension));
}

// Each extension goes to three places: the plug-in's own list, the global format registry and the
// loader's extension list. The loader part is skipped when there is no loader.
void TCustomPlugin::AddFormat(const QString& Extension, const QString& Description) {
  FAnnounced << PictureFormats::NormalisedExtension(Extension);
  PictureFormats::RegisterFileFormat(Extension, Description, TGraphicClass::CompatibleBitmapStream);
  if (FLoader) FLoader->ExtensionsRef().Add(Extension);
}

// --- TDefaultPlugin --------------------------------------------------------

namespace {

const struct {
  const char* Extension;
  const char* Description;
} DefaultFormats[] = {
    {"gif", "Graphic Information Format/Compuserve graphic"},
    {"jpg", "Joint Photographic Experts Group"},
    {"jfif", "JPEG File Interchange Format"},
    {"exif", "Exchangeable Image File Format"},
};

}  // namespace

TDefaultPlugin::~TDefaultPlugin() { Unprepare(); }

bool TDefaultPlugin::IsOwnExtension(const QString& Extension) {
  // Strips one leading dot and lowercases, so ".JPG" becomes "jpg" and matches.
  const QString e = (Extension.startsWith(u'.') ? Extension.mid(1) : Extension).toLower();
  return std::any_of(std::begin(DefaultFormats), std::end(DefaultFormats),
                     [&](const auto& f) { return e == QLatin1String(f.Extension); });
}

// Cannot fail: the formats come from the fixed table above.
bool TDefaultPlugin::Prepare() {
  for (const auto& f : DefaultFormats)
    AddFormat(QString::fromLatin1(f.Extension), QString::fromLatin1(f.Description));
  return true;
}

bool TDefaultPlugin::LoadTest(const uint8_t* Buffer, int32_t& Offset, int32_t& Size, bool& Continue) {
  if (!Buffer) return false;
  // Fewer than 5 bytes cannot hold either signature, and no further window is asked for.
  if (Size < 5) {
    Continue = false;
    return false;
  }
  Continue = false;
  // Only the window at the start of the stream is judged. Continue is cleared first, so no other
  // window is requested.
  if (Offset != 0) return false;
  // A JPEG starts with the bytes FF D8 and a GIF with "GIF8"; at least five bytes are present
  // here.
  return (Buffer[0] == 0xFF && Buffer[1] == 0xD8) || std::memcmp(Buffer, "GIF8", 4) == 0;
}

bool TDefaultPlugin::Decode(QImage& Bitmap, QIODevice& Stream) {
  QSize picture;
  // An empty box asks for the whole picture.
  return DecodeAtLeast(Bitmap, Stream, QSize(), picture);
}

bool TDefaultPlugin::DecodeAtLeast(QImage& Bitmap, QIODevice& Stream, const QSize& Box, QSize& Picture) {
  // The whole stream in memory, read by Qt's reader for what it holds.
  QByteArray data = Stream.readAll();
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  QImage image;
  // ReadFilling gets the box and reports the whole size into Picture. The result is converted to
  // 24 bits, and an empty conversion counts as failure.
  if (!PictureFormats::ReadFilling(reader, Box, image, &Picture)) return false;
  Bitmap = Bitmap24::As24(image);
  return !Bitmap.isNull();
}

// --- TPlugin ---------------------------------------------------------------

namespace {

// What DrawBitmap's stream stands for: the device and the bitmaps the
// plug-in allocated during the call.
struct THostStream {
  ZelHostStream Stream;  // first, so the C pointer leads back here
  QIODevice* Device;
  // Owns every image allocated during one library call; whatever is not taken is freed with the
  // host stream.
  std::vector<std::unique_ptr<QImage>> Bitmaps;

  static THostStream* Of(ZelHostStream* s) { return reinterpret_cast<THostStream*>(s); }

  static int64_t Read(ZelHostStream* s, void* buffer, int64_t count) noexcept {
    try {
      // A negative count, or a null buffer with bytes requested, is refused with -1 instead of
      // reaching the device.
      if (!s || (!buffer && count > 0) || count < 0) return -1;
      return Of(s)->Device->read(static_cast<char*>(buffer), count);
    } catch (...) {
      return -1;
    }
  }

  static int64_t Seek(ZelHostStream* s, int64_t offset, int32_t origin) noexcept {
    try {
      if (!s) return -1;
      QIODevice* d = Of(s)->Device;
      int64_t base = 0;
      // The offset is relative to the start, the current position or the end. Any other origin is
      // an error, and the new absolute position is returned. Example: at end with size 100 and
      // offset -150, the target is -50 and the call fails.
      if (origin == ZEL_SEEK_CUR) base = d->pos();
      else if (origin == ZEL_SEEK_END) base = d->size();
      else if (origin != ZEL_SEEK_SET) return -1;
      // Guards the addition against signed overflow before it happens.
      if (offset > 0 && base > INT64_MAX - offset) return -1;
      const int64_t target = base + offset;
      if (target < 0 || !d->seek(target)) return -1;
      return target;
    } catch (...) {
      return -1;
    }
  }

  static int64_t Size(ZelHostStream* s) noexcept {
    try {
      return s ? Of(s)->Device->size() : -1;
    } catch (...) {
      return -1;
    }
  }

  static ZelBitmap* NewBitmap(ZelHostStream* s, int32_t width, int32_t height, ZelBitmapRows* rows) noexcept {
    return Allocate(s, width, height, rows, Bitmap24::Format, 3);
  }

  static ZelBitmap* NewBitmapAlpha(ZelHostStream* s, int32_t width, int32_t height, ZelBitmapRows* rows) noexcept {
    // Bytes blue, green, red, alpha in memory on this little-endian machine.
    return Allocate(s, width, height, rows, QImage::Format_ARGB32, 4);
  }

  static ZelBitmap* Allocate(ZelHostStream* s, int32_t width, int32_t height, ZelBitmapRows* rows,
                             QImage::Format format, int bytesPerPixel) noexcept {
    // Rows are zeroed first, so the plug-in sees an empty description on every failure path.
    if (rows) *rows = ZelBitmapRows{0, 0, 0, nullptr};
    try {
      if (!s || width <= 0 || height <= 0 || !Bitmap24::SizeAllowed(width, height, bytesPerPixel)) return nullptr;
      auto image = std::make_unique<QImage>(width, height, format);
      if (image->isNull()) return nullptr;
      image->fill(0);
      // Gives the plug-in width, height, stride and the pixel memory to write into. The image
      // stays owned by Bitmaps.
      if (rows) *rows = ZelBitmapRows{width, height, int32_t(image->bytesPerLine()), image->bits()};
      // The handle is the QImage's address, which Delivered later matches against.
      ZelBitmap* handle = reinterpret_cast<ZelBitmap*>(image.get());
      Of(s)->Bitmaps.push_back(std::move(image));
      return handle;
    } catch (...) {
      return nullptr;
    }
  }

  // Fills the C table so that each callback can find this object again through its stream pointer.
  explicit THostStream(QIODevice& device) : Device(&device) {
    Stream.struct_size = sizeof(ZelHostStream);
    Stream.host = this;
    Stream.read = &Read;
    Stream.seek = &Seek;
    Stream.size = &Size;
    Stream.new_bitmap = &NewBitmap;
    Stream.new_bitmap_alpha = &NewBitmapAlpha;
  }

  // The bitmap behind a delivered handle, or null for a handle the host
  // never gave out.
  QImage* Delivered(ZelBitmap* handle) const {
    // A linear search suffices: a call allocates only a few bitmaps.
    for (const auto& b : Bitmaps)
      if (reinterpret_cast<ZelBitmap*>(b.get()) == handle) return b.get();
    return nullptr;
  }
};

// Takes the bitmap a plug-in delivered. No handle delivers an empty
// picture; a handle the host did not allocate is garbage: never touched,
// and the decode counts as failed.
bool TakeDelivered(THostStream& host, ZelBitmap* handle, QImage& Bitmap) {
  if (!handle) {
    Bitmap = QImage();
    return true;
  }
  QImage* delivered = host.Delivered(handle);
  if (!delivered) return false;
  // Moves the pixels out; the emptied QImage is freed with the host.
  Bitmap = std::move(*delivered);
  return true;
}

// The text a plug-in returned, read up to its NUL but no further than a
// sane length.
QString PluginText(const char* text) {
  if (!text) return {};
  // The scan stops after 64 KiB even if no NUL is found.
  return QString::fromUtf8(text, qsizetype(strnlen(text, 64 * 1024)));
}

}  // namespace

TPlugin::~TPlugin() { Unprepare(); }

void TPlugin::Unprepare() {
  TCustomPlugin::Unprepare();
  // UnPreparePlugin is called while the library is still loaded; after unload its code is gone.
  if (FLibrary) {
    if (FUnPreparePlugin) {
      try {
        FUnPreparePlugin();
      } catch (...) {
      }
    }
    FLibrary->unload();
    FLibrary.reset();
  }
  // Every pointer is cleared even without a library, so no later call reaches unloaded code.
  FPreparePlugin = nullptr;
  FUnPreparePlugin = nullptr;
  FGetFileExtentions = nullptr;
  FFileNameNotify = nullptr;
  FDrawBitmap = nullptr;
  FLoadTestEx = nullptr;
  FDrawBitmapAtLeast = nullptr;
  FGetJpegPreview = nullptr;
}

bool TPlugin::Prepare() {
  // Releases any previously loaded library before loading again.
  Unprepare();
  if (!QFileInfo(Name()).isFile()) return false;
  FLibrary = std::make_unique<QLibrary>(Name());
  // Every symbol resolved at load, so a library with missing dependencies
  // is refused here instead of failing at a later call.
  FLibrary->setLoadHints(QLibrary::ResolveAllSymbolsHint);
  if (!FLibrary->load()) {
    FLibrary.reset();
    return false;
  }
  FPreparePlugin = reinterpret_cast<ZelPreparePluginFn>(FLibrary->resolve("PreparePlugin"));
  FUnPreparePlugin = reinterpret_cast<ZelUnPreparePluginFn>(FLibrary->resolve("UnPreparePlugin"));
  FGetFileExtentions = reinterpret_cast<ZelGetFileExtentionsFn>(FLibrary->resolve("GetFileExtentions"));
  FFileNameNotify = reinterpret_cast<ZelFileNameNotifyFn>(FLibrary->resolve("FileNameNotify"));
  FDrawBitmap = reinterpret_cast<ZelDrawBitmapFn>(FLibrary->resolve("DrawBitmap"));
  FLoadTestEx = reinterpret_cast<ZelLoadTestExFn>(FLibrary->resolve("LoadTestEx"));
  FDrawBitmapAtLeast = reinterpret_cast<ZelDrawBitmapAtLeastFn>(FLibrary->resolve("DrawBitmapAtLeast"));
  FGetJpegPreview = reinterpret_cast<ZelGetJpegPreviewFn>(FLibrary->resolve("GetJpegPreview"));
  // Six exports are required; DrawBitmapAtLeast and GetJpegPreview are optional.
  if (!FPreparePlugin || !FUnPreparePlugin || !FGetFileExtentions || !FFileNameNotify || !FDrawBitmap ||
      !FLoadTestEx) {
    Unprepare();
    return false;
  }
  // The plug-in is initialised before its extension text is requested.
  FPreparePlugin();
  const QStringList items = SplitCommaText(PluginText(FGetFileExtentions()));
  for (int i = 0; i < items.size(); ++i) {
    const QString& item = items.at(i);
    const qsizetype colon = item.indexOf(u':');
    const QString ext = colon >= 0 ? item.left(colon) : item;
    // Each item splits at its first colon. For example, "cr2:Canon RAW" gives cr2 with that
    // description, while a bare "nef" at index 1 gets "unknown1". An item starting with a colon
    // has an empty extension and is skipped.
    const QString description = colon >= 0 ? item.mid(colon + 1) : QStringLiteral("unknown%1").arg(i);
    if (!ext.isEmpty()) AddFormat(ext, description);
  }
  return true;
}

bool TPlugin::LoadTest(const uint8_t* Buffer, int32_t& Offset, int32_t& Size, bool& Continue) {
  if (!FLoadTestEx) return false;
  // Continue crosses the C boundary as one byte in each direction, so the plug-in can ask for
  // another window.
  uint8_t cont = Continue ? 1 : 0;
  const ZelBool32 answer = FLoadTestEx(Buffer, &Offset, &Size, &cont);
  Continue = cont != 0;
  // Only the low byte of the 32-bit answer decides.
  return (answer & 0xFF) != 0;
}

bool TPlugin::CanLoadFileName(const QString& FileName) {
  // Needs the loader to make the copy of the name handed to the library.
  if (!FFileNameNotify || !Loader()) return false;
  try {
    return (FFileNameNotify(Loader()->NotifyNameCopy(FileName)) & 0xFF) != 0;
  } catch (...) {
    return false;
  }
}

bool TPlugin::Decode(QImage& Bitmap, QIODevice& Stream) {
  if (!FDrawBitmap) return false;
  // The host lives only for this call; every bitmap not delivered is freed on return.
  THostStream host(Stream);
  ZelBitmap* handle = nullptr;
  try {
    FDrawBitmap(&handle, &host.Stream);
  } catch (...) {
    return false;
  }
  // A null handle yields an empty bitmap but still reports success.
  return TakeDelivered(host, handle, Bitmap);
}

bool TPlugin::DecodeAtLeast(QImage& Bitmap, QIODevice& Stream, const QSize& Box, QSize& Picture) {
  // Without the export or with an empty box, the base decodes everything through this class's
  // Decode.
  if (!FDrawBitmapAtLeast || Box.width() <= 0 || Box.height() <= 0)
    return TCustomPlugin::DecodeAtLeast(Bitmap, Stream, Box, Picture);
  Picture = QSize();
  THostStream host(Stream);
  ZelBitmap* handle = nullptr;
  ZelPictureSize whole{0, 0};
  try {
    FDrawBitmapAtLeast(&handle, &host.Stream, Box.width(), Box.height(), &whole);
  } catch (...) {
    return false;
  }
  if (!TakeDelivered(host, handle, Bitmap)) return false;
  // A plug-in that cannot tell the whole size delivered at least the
  // rendition.
  Picture = whole.width > 0 && whole.height > 0 ? QSize(whole.width, whole.height) : Bitmap.size();
  return true;
}

bool TPlugin::JpegPreview(QIODevice& Stream, const QSize& Box, QByteArray& Jpeg, int& Orientation, QSize& Picture) {
  // The preview is looked up from the start of the stream; a device that cannot seek gives no
  // preview.
  if (!FGetJpegPreview || Box.width() <= 0 || Box.height() <= 0 || !Stream.seek(0)) return false;
  THostStream host(Stream);
  ZelJpegPreview preview{};
  try {
    if ((FGetJpegPreview(&host.Stream, Box.width(), Box.height(), &preview) & 0xFF) == 0) return false;
  } catch (...) {
    return false;
  }
  // What the plug-in hands out is checked before it is copied: JPEG data of
  // a sane size, an orientation of the tag, a picture size.
  if (!preview.data || preview.size < 4 || preview.size > (qint64(1) << 30) || preview.orientation < 1 ||
      preview.orientation > 8 || preview.picture.width <= 0 || preview.picture.height <= 0)
    return false;
  // The plug-in's bytes are copied into Jpeg only after the checks above have passed.
  Jpeg = QByteArray(reinterpret_cast<const char*>(preview.data), qsizetype(preview.size));
  Orientation = preview.orientation;
  Picture = QSize(preview.picture.width, preview.picture.height);
  return true;
}
