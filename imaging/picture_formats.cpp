#include "picture_formats.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QReadWriteLock>

#include "compatible_bitmap_stream.h"
#include "imaging_errors.h"
#include "jpeg_scaled.h"
#include "picture_file.h"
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
  if (Find(ext)) {
    TCompatibleBitmapStream graphic;
    graphic.SetBox(Box);
    graphic.LoadFromFile(FileName);
    if (WholeSize) *WholeSize = graphic.WholeSize();
    return graphic.Bitmap();
  }
  if (!IsBuiltIn(ext))
    throw EInvalidGraphicOperation(QStringLiteral("Unknown picture file extension (.%1)").arg(ext));
  QFile file;
  QString why;
  if (!OpenPictureFile(FileName, file, &why)) throw EInvalidGraphicOperation(why);
  QImageReader reader(&file, ext.toLatin1());
  QImage image;
  if (!ReadFilling(reader, Box, image, WholeSize)) throw EInvalidGraphicOperation(reader.errorString());
  return image;
}

bool ReadFilling(QImageReader& Reader, const QSize& Box, QImage& Picture, QSize* WholeSize) {
  Reader.setAutoTransform(true);
  const QSize stored = Reader.size();  // before orientation is applied
  const bool turned = Reader.transformation() & QImageIOHandler::TransformationRotate90;
  const QSize whole = turned ? stored.transposed() : stored;
  const QByteArray format = Reader.format().toLower();
  const bool jpeg = format == "jpeg" || format == "jpg";
  // JPEG pictures are decoded by libjpeg itself, straight into 24 bits, where
  // Qt's reader would give 32 for the caller to convert back: the same
  // pixels, in about half the time for a large photo. With a box they come
  // at a half, a quarter or an eighth of their size where that still fills
  // it, for little more than the price of the entropy data (the other
  // eighths take the decoder's slower general path); asking for such a size
  // exactly spares a second pass that would smooth the picture down to the
  // box, which the caller fits anyway. 0: Qt's reader scales instead.
  int eighths = jpeg ? 8 : 0;
  if (Box.width() > 0 && Box.height() > 0 && whole.width() > 0 && whole.height() > 0 &&
      Reader.supportsOption(QImageIOHandler::ScaledSize)) {
    const ZelPictureSize need = ZelSizeFilling(whole.width(), whole.height(), Box.width(), Box.height());
    if (need.width < whole.width() || need.height < whole.height()) {
      // The reader scales the picture as stored, before turning it.
      QSize scaled = turned ? QSize(need.height, need.width) : QSize(need.width, need.height);
      if (jpeg) {
        eighths = 0;
        for (int e = 1; e < 8; e *= 2)
          if (stored.width() * e / 8 >= scaled.width() && stored.height() * e / 8 >= scaled.height()) {
            eighths = e;
            break;
          }
        if (eighths > 0) scaled = QSize(stored.width() * eighths / 8, stored.height() * eighths / 8);
      }
      if (eighths == 0 && scaled != stored) Reader.setScaledSize(scaled);
    }
  }
  bool tooLarge = false;
  const QByteArray data = jpeg ? ReaderData(Reader, &tooLarge) : QByteArray();
  // Over a gigabyte of JPEG data: no photograph; its header may claim any
  // size, and nothing here reads it to check.
  if (tooLarge) return false;
  if (eighths > 0) {
    QImage decoded;
    if (JpegScaled::Decode(data, eighths, decoded)) {
      Picture = JpegScaled::Oriented(std::move(decoded), Reader.transformation());
      if (WholeSize) *WholeSize = whole;
      return true;
    }
  }
  // Qt's reader stays for what libjpeg here does not read (CMYK) and for
  // sizes it does not give, but never gets a picture refused for the memory
  // its decoding would take: it checks the size of what it gives alone.
  if (jpeg && JpegScaled::BeyondMemoryLimit(data)) return false;
  if (eighths > 0 && eighths < 8) Reader.setScaledSize(QSize(stored.width() * eighths / 8, stored.height() * eighths / 8));
  if (!Reader.read(&Picture)) return false;
  if (WholeSize) *WholeSize = whole.isValid() && !whole.isEmpty() ? whole : Picture.size();
  return true;
}

}  // namespace PictureFormats
