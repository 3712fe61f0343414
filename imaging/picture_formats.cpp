#include "picture_formats.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QReadWriteLock>

#include "bitmap24.h"
#include "compatible_bitmap_stream.h"
#include "imaging_errors.h"
#include "jpeg_scaled.h"
#include "picture_loader.h"
#include "regular_file.h"
#include "zel_picture_plugin.h"

namespace {

struct TFormatTable {
  QReadWriteLock Lock;
  QList<TFileFormat> Formats;  // newest last
};

TFormatTable& Table() {
  static TFormatTable table;
  return table;
}


// The bytes a reader reads, without moving it: its buffer's, or its file's
// read once more from the start, the file left where the reader had it.
// Empty when neither can be had.
QByteArray ReaderData(const QImageReader& Reader, bool* TooLarge) {
  *TooLarge = false;
  QIODevice* device = Reader.device();
  if (auto* buffer = qobject_cast<QBuffer*>(device)) return buffer->data();
  if (!device || device->isSequential()) return {};
  if (device->size() > (qint64(1) << 30)) {
    *TooLarge = true;
    return {};
  }
  const qint64 at = device->pos();
  if (!device->seek(0)) return {};
  QByteArray data = device->readAll();
  if (!device->seek(at)) return {};
  return data;
}

// The smallest size, as stored, a picture may come at for a caller that
// shows it fitted into Box: the whole picture fitted into the box, its
// limiting side the box's and the other rounded up (ZelSizeFilling). The
// stored size itself without a box, or for a picture the box holds whole.
QSize FillingAsStored(const QSize& Stored, QImageIOHandler::Transformations Turn, const QSize& Box) {
  if (Box.width() <= 0 || Box.height() <= 0 || Stored.isEmpty()) return Stored;
  const bool turned = Turn & QImageIOHandler::TransformationRotate90;
  const QSize whole = turned ? Stored.transposed() : Stored;
  const ZelPictureSize need = ZelSizeFilling(whole.width(), whole.height(), Box.width(), Box.height());
  return turned ? QSize(need.height, need.width) : QSize(need.width, need.height);
}

// JPEG data decoded by libjpeg itself, straight into 24 bits (where Qt's
// reader would give 32 for the caller to convert back: the same pixels, in
// about half the time for a large photo), at the scale that fills the box,
// then turned. Null when libjpeg here cannot (CMYK, beyond the limit).
QImage DecodeJpegFilling(const QByteArray& Data, QImageIOHandler::Transformations Turn, const QSize& Box) {
  const QSize stored = JpegScaled::StoredSize(Data);
  if (stored.isEmpty()) return {};
  QImage decoded;
  if (!JpegScaled::Decode(Data, JpegScaled::EighthsFilling(stored, FillingAsStored(stored, Turn, Box)), decoded))
    return {};
  return JpegScaled::Oriented(std::move(decoded), Turn);
}

// The JPEG preview a RAW photo stores, for a box, from plug-ins that hand
// it out: the loader's lock is held only while the plug-in finds the data,
// and the preview decodes here like any JPEG picture, on as many threads as
// ask at once. Only plug-ins that hand out previews are asked: any other
// format would open the file and run the stream tests under the loader's
// lock just to come back empty.
bool ReadStoredPreview(const QString& FileName, const QSize& Box, QImage& Picture, QSize* WholeSize) {
  TPictureLoader* loader = TPictureLoader::Current();
  if (Box.width() <= 0 || Box.height() <= 0 || !loader || !loader->MayHandOutJpegPreview(FileName)) return false;
  QFile file;
  if (!OpenRegularFile(FileName, file)) return false;
  QByteArray jpeg;
  int orientation = 1;
  QSize whole;
  if (!loader->JpegPreview(file, Box, jpeg, orientation, whole)) return false;
  QImage decoded = DecodeJpegFilling(jpeg, JpegScaled::TransformationOf(orientation), Box);
  if (decoded.isNull()) return false;
  Picture = std::move(decoded);
  if (WholeSize) *WholeSize = whole;
  return true;
}

// Whether a file holds JPEG data that the default plug-in would read: it
// goes first, takes its own extensions and reads JPEG data by content, with
// ReadFilling, as a built-in reader would.
bool DefaultPluginJpeg(const QString& FileName, QFile& File) {
  const TPictureLoader* loader = TPictureLoader::Current();
  if (!loader || !loader->DefaultPluginReads(FileName) || !OpenRegularFile(FileName, File)) return false;
  const QByteArray head = File.peek(3);
  return head.size() == 3 && uchar(head[0]) == 0xFF && uchar(head[1]) == 0xD8 && uchar(head[2]) == 0xFF;
}

}  // namespace

namespace PictureFormats {

QString NormalisedExtension(const QString& Extension) {
  return (Extension.startsWith(u'.') ? Extension.mid(1) : Extension).toLower();
}

void RegisterFileFormat(const QString& Extension, const QString& Description, TGraphicClass GraphicClass) {
  TFormatTable& t = Table();
  QWriteLocker lock(&t.Lock);
  t.Formats.append({NormalisedExtension(Extension), Description, GraphicClass});
}

void UnregisterGraphicClass(TGraphicClass GraphicClass) {
  TFormatTable& t = Table();
  QWriteLocker lock(&t.Lock);
  t.Formats.removeIf([&](const TFileFormat& f) { return f.GraphicClass == GraphicClass; });
}

std::optional<TFileFormat> Find(const QString& Extension) {
  const QString e = NormalisedExtension(Extension);
  TFormatTable& t = Table();
  QReadLocker lock(&t.Lock);
  for (qsizetype i = t.Formats.size() - 1; i >= 0; --i)
    if (t.Formats.at(i).Extension == e) return t.Formats.at(i);
  return std::nullopt;
}

QList<TFileFormat> Registered() {
  TFormatTable& t = Table();
  QReadLocker lock(&t.Lock);
  return t.Formats;
}

bool IsBuiltIn(const QString& Extension) {
  const QByteArray e = NormalisedExtension(Extension).toLatin1();
  return !e.isEmpty() && QImageReader::supportedImageFormats().contains(e);
}

QImage LoadPicture(const QString& FileName, const QSize& Box, QSize* WholeSize) {
  if (WholeSize) *WholeSize = QSize();
  const QString ext = QFileInfo(FileName).suffix().toLower();
  QFile file;
  QString why;
  if (Find(ext)) {
    QImage preview;
    if (ReadStoredPreview(FileName, Box, preview, WholeSize)) return preview;
    // Read here as the default plug-in would, without the loader's lock, so
    // that JPEG thumbnails decode on every core with the plug-in on too.
    if (DefaultPluginJpeg(FileName, file)) {
      QImageReader reader(&file, "jpeg");
      if (!ReadFilling(reader, Box, preview, WholeSize)) throw EInvalidGraphicOperation(reader.errorString());
      return Bitmap24::As24(preview);
    }
    TCompatibleBitmapStream graphic;
    graphic.SetBox(Box);
    graphic.LoadFromFile(FileName);
    if (WholeSize) *WholeSize = graphic.WholeSize();
    return graphic.Bitmap();
  }
  if (!IsBuiltIn(ext))
    throw EInvalidGraphicOperation(QStringLiteral("Unknown picture file extension (.%1)").arg(ext));
  if (!OpenRegularFile(FileName, file, &why)) throw EInvalidGraphicOperation(why);
  QImageReader reader(&file, ext.toLatin1());
  QImage image;
  if (!ReadFilling(reader, Box, image, WholeSize)) throw EInvalidGraphicOperation(reader.errorString());
  return image;
}

bool ReadFilling(QImageReader& Reader, const QSize& Box, QImage& Picture, QSize* WholeSize) {
  Reader.setAutoTransform(true);
  const QSize stored = Reader.size();  // before orientation is applied
  const QImageIOHandler::Transformations turn = Reader.transformation();
  const QSize whole = turn & QImageIOHandler::TransformationRotate90 ? stored.transposed() : stored;
  const QByteArray format = Reader.format().toLower();
  if (format == "jpeg" || format == "jpg") {
    bool tooLarge = false;
    const QByteArray data = ReaderData(Reader, &tooLarge);
    // Over a gigabyte of JPEG data: no photograph; its header may claim any
    // size, and nothing here reads it to check.
    if (tooLarge) return false;
    QImage decoded = DecodeJpegFilling(data, turn, Box);
    if (!decoded.isNull()) {
      Picture = std::move(decoded);
      if (WholeSize) *WholeSize = whole;
      return true;
    }
    // Qt's reader stays for what libjpeg here does not read (CMYK) and for a
    // picture too large to decode whole (it checks the size of what it gives
    // alone), but never gets a picture refused for the memory its decoding
    // would take.
    if (JpegScaled::BeyondMemoryLimit(data)) return false;
    const QSize need = FillingAsStored(stored, turn, Box);
    const int eighths = JpegScaled::EighthsFilling(stored, need);
    const QSize scaled = eighths < 8 ? QSize(stored.width() * eighths / 8, stored.height() * eighths / 8) : need;
    if (scaled.isValid() && scaled != stored) Reader.setScaledSize(scaled);
  }
  if (!Reader.read(&Picture)) return false;
  if (WholeSize) *WholeSize = whole.isValid() && !whole.isEmpty() ? whole : Picture.size();
  return true;
}

}  // namespace PictureFormats
