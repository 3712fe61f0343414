/*
 * Manages picture plug-ins and runs the stream test. TestStream gives a plug-in 8 header bytes,
 * then the windows it asks for. LoadStream, JpegPreview and CanLoadFile walk FPlugins in order
 * under FLock, with the default plug-in first when present. TPictureLoader claims the single
 * current slot with an atomic compare-exchange and fills FPlugins from PluginDir's *.so files in
 * name order. FreePlugins empties the list and drops the registered formats when a plug-in had
 * been prepared.
 */
#include "picture_loader.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

#include "bitmap24.h"
#include "compatible_bitmap_stream.h"
#include "errors.h"
#include "picture_formats.h"

namespace {

// A plug-in that keeps asking for windows without ever answering is cut
// off after this many.
constexpr int MaxTestWindows = 256;

}  // namespace

bool TestStream(TCustomPlugin& Plugin, QIODevice& Stream) {
  bool result = false;
  try {
    if (!Stream.seek(0)) return false;
    int32_t offset = 0, size = 8;
    bool cont = true;
    QByteArray buffer = Stream.read(8);
    if (buffer.size() == 8) {
      result = Plugin.LoadTest(reinterpret_cast<const uint8_t*>(buffer.constData()), offset, size, cont);
      // The window loop starts only when the plug-in refused, asked to continue and gave a
      // positive size; LoadTest updates offset and size through its references. If it asks for
      // offset 100 and size 16, bytes 100..115 are read, provided 116 does not exceed the stream's
      // size.
      if (!result && cont && size > 0) {
        const qint64 total = Stream.size();
        for (int round = 0; !result && cont; ++round) {
          // A window that does not lie inside the data cannot be read in
          // full, which ends the test; it is never allocated.
          if (round >= MaxTestWindows || offset < 0 || size <= 0 || qint64(offset) + size > total ||
              !Stream.seek(offset)) {
            cont = false;
            break;
          }
          buffer = Stream.read(size);
          // A short read also ends the test, so the plug-in never sees a partial window.
          if (buffer.size() < size) {
            cont = false;
            break;
          }
          result = Plugin.LoadTest(reinterpret_cast<const uint8_t*>(buffer.constData()), offset, size, cont);
        }
      }
    }
  } catch (...) {
    // An exception from the stream or the plug-in counts as a failed test.
    result = false;
  }
  // The rewind runs whatever the outcome, so the next plug-in or decoder starts at 0.
  try {
    Stream.seek(0);
  } catch (...) {
  }
  return result;
}

// --- TCustomPictureLoader --------------------------------------------------

TCustomPictureLoader::~TCustomPictureLoader() = default;

void TCustomPictureLoader::SetPluginDir(const QString& Dir) {
  FPluginDir = Dir;
  Rescan();
}

void TCustomPictureLoader::AddDefaultPlugin() {
  if (HasDefaultPlugin()) return;
  auto plugin = std::make_unique<TDefaultPlugin>(this);
  plugin->Open(TDefaultPlugin::DefaultName());
  FPlugins.insert(FPlugins.begin(), std::move(plugin));
}

bool TCustomPictureLoader::HasDefaultPlugin() const {
  for (const auto& p : FPlugins)
    if (dynamic_cast<const TDefaultPlugin*>(p.get())) return true;
  return false;
}

bool TCustomPictureLoader::LoadStream(TCompatibleBitmapStream& Bitmap, QIODevice& Stream) {
  QMutexLocker lock(&FLock);
  const QSize box = Bitmap.Box();
  const bool reduced = box.width() > 0 && box.height() > 0;
  for (const auto& plugin : FPlugins) {
    if (!TestStream(*plugin, Stream)) continue;
    QImage delivered;
    QSize whole;
    bool decoded = false;
    try {
      decoded = reduced ? plugin->DecodeAtLeast(delivered, Stream, box, whole) : plugin->Decode(delivered, Stream);
    } catch (...) {
      decoded = false;
    }
    // Without a box the whole size is the delivered picture's, or empty when decoding failed.
    if (!reduced) whole = decoded ? delivered.size() : QSize();
    // Transparency stays, to be composed over whatever the caller shows
    // the picture on.
    Bitmap.Adopt(delivered.hasAlphaChannel() ? delivered : Bitmap24::As24(delivered));
    Bitmap.SetWholeSize(decoded ? whole : QSize());
    if (decoded) return true;
  }
  return false;
}

bool TCustomPictureLoader::JpegPreview(QIODevice& Stream, const QSize& Box, QByteArray& Jpeg, int& Orientation,
                                       QSize& Picture) {
  QMutexLocker lock(&FLock);
  // The plug-ins are tried in their usual order, so the one that would read
  // the file is asked; none is tested once no later one hands out previews.
  size_t last = FPlugins.size();
  while (last > 0 && !(FPlugins[last - 1]->Prepared() && FPlugins[last - 1]->HandsOutJpegPreviews())) --last;
  for (size_t i = 0; i < last; ++i) {
    TCustomPlugin& plugin = *FPlugins[i];
    if (!TestStream(plugin, Stream)) continue;
    // The first plug-in whose test accepts the stream decides: its answer is returned even when
    // false, and later plug-ins are not tried.
    try {
      return plugin.JpegPreview(Stream, Box, Jpeg, Orientation, Picture);
    } catch (...) {
      return false;
    }
  }
  return false;
}

bool TCustomPictureLoader::MayHandOutJpegPreview(const QString& FileName) {
  const QString ext = QFileInfo(FileName).suffix();
  QMutexLocker lock(&FLock);
  for (const auto& plugin : FPlugins)
    if (plugin->Prepared() && plugin->HandsOutJpegPreviews() && plugin->Announced(ext)) return true;
  return false;
}

bool TCustomPictureLoader::CanLoadFile(const QString& FileName) {
  QMutexLocker lock(&FLock);
  for (const auto& plugin : FPlugins) {
    try {
      // An exception from one plug-in's name check is swallowed, and the next plug-in is asked.
      if (plugin->CanLoadFileName(FileName)) return true;
    } catch (...) {
    }
  }
  return false;
}

bool TCustomPictureLoader::DefaultPluginReads(const QString& FileName) const {
  // The extension check runs before the lock is taken, so files of other extensions never wait on
  // it.
  if (!TDefaultPlugin::IsOwnExtension(QFileInfo(FileName).suffix())) return false;
  // Asked by the threads that read pictures, as the plug-ins' other questions are.
  QMutexLocker lock(&FLock);
  for (const auto& p : FPlugins)
    if (dynamic_cast<const TDefaultPlugin*>(p.get()) && p->Prepared()) return true;
  return false;
}

bool TCustomPictureLoader::IsSupportedExtension(const QString& Ext) const {
  if (Ext.isEmpty()) return false;
  const QString e = (Ext.startsWith(u'.') ? Ext.mid(1) : Ext).toLower();
  for (int i = 0; i < FExtensions.Count(); ++i)
    if (FExtensions.Get(i).compare(e, Qt::CaseInsensitive) == 0) return true;
  return false;
}

const char* TCustomPictureLoader::NotifyNameCopy(const QString& FileName) {
  FNotifyName = QByteArray();
  FNotifyName = FileName.toUtf8();
  return FNotifyName.constData();
}

void TCustomPictureLoader::FreePlugins() {
  bool anyPrepared = false;
  while (!FPlugins.empty()) {
    // Plug-ins are freed from the back, and formats are unregistered only when at least one of
    // them had been prepared.
    anyPrepared = anyPrepared || FPlugins.back()->Prepared();
    FPlugins.pop_back();
  }
  FExtensions.Clear();
  if (anyPrepared) PictureFormats::UnregisterGraphicClass(TGraphicClass::CompatibleBitmapStream);
}

// --- TPictureLoader --------------------------------------------------------

std::atomic<TPictureLoader*> TPictureLoader::FCurrent{nullptr};

TPictureLoader::TPictureLoader() {
  TPictureLoader* expected = nullptr;
  // The exchange succeeds only while no loader is current, so a second construction throws before
  // the allocation limit is applied.
  if (!FCurrent.compare_exchange_strong(expected, this)) throw EZelError(QStringLiteral("duplicate instance."));
  Bitmap24::ApplyAllocationLimit();
}

TPictureLoader::~TPictureLoader() {
  FreePlugins();
  TPictureLoader* self = this;
  // The current pointer is cleared only if it still names this loader.
  FCurrent.compare_exchange_strong(self, nullptr);
}

void TPictureLoader::Rescan() {
  FreePlugins();
  QDir dir(PluginDir());
  // An empty or missing directory leaves no plug-ins at all, not even the default one, since
  // FreePlugins has already run.
  if (PluginDir().isEmpty() || !dir.exists()) return;
  // In name order, so the order in which plug-ins are tried does not depend
  // on the file system.
  const QFileInfoList entries = dir.entryInfoList({QStringLiteral("*.so")},
                                                  QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  for (const QFileInfo& entry : entries) {
    auto plugin = std::make_unique<TPlugin>(this);
    if (plugin->Open(entry.absoluteFilePath())) FPlugins.push_back(std::move(plugin));
  }
}
