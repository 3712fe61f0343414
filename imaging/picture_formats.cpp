#include "picture_formats.h"

#include <QFileInfo>
#include <QImageReader>
#include <QReadWriteLock>

#include "compatible_bitmap_stream.h"
#include "imaging_errors.h"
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

QString Normalised(const QString& extension) {
  QString e = extension.startsWith(u'.') ? extension.mid(1) : extension;
  return e.toLower();
}

}  // namespace

namespace PictureFormats {

void RegisterFileFormat(const QString& Extension, const QString& Description, TGraphicClass GraphicClass) {
  TFormatTable& t = Table();
  QWriteLocker lock(&t.Lock);
  t.Formats.append({Normalised(Extension), Description, GraphicClass});
}

void UnregisterGraphicClass(TGraphicClass GraphicClass) {
  TFormatTable& t = Table();
  QWriteLocker lock(&t.Lock);
  t.Formats.removeIf([&](const TFileFormat& f) { return f.GraphicClass == GraphicClass; });
}

std::optional<TFileFormat> Find(const QString& Extension) {
  const QString e = Normalised(Extension);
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
  const QByteArray e = Normalised(Extension).toLatin1();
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
  QImageReader reader(FileName, ext.toLatin1());
  QImage image;
  if (!ReadFilling(reader, Box, image, WholeSize)) throw EInvalidGraphicOperation(reader.errorString());
  return image;
}

bool ReadFilling(QImageReader& Reader, const QSize& Box, QImage& Picture, QSize* WholeSize) {
  Reader.setAutoTransform(true);
  const QSize stored = Reader.size();  // before orientation is applied
  const bool turned = Reader.transformation() & QImageIOHandler::TransformationRotate90;
  const QSize whole = turned ? stored.transposed() : stored;
  if (Box.width() > 0 && Box.height() > 0 && whole.width() > 0 && whole.height() > 0 &&
      Reader.supportsOption(QImageIOHandler::ScaledSize)) {
    const ZelPictureSize need = ZelSizeFilling(whole.width(), whole.height(), Box.width(), Box.height());
    if (need.width < whole.width() || need.height < whole.height()) {
      // The reader scales the picture as stored, before turning it.
      QSize scaled = turned ? QSize(need.height, need.width) : QSize(need.width, need.height);
      const QByteArray format = Reader.format().toLower();
      if (format == "jpeg" || format == "jpg") {
        // JPEG decodes at a half, a quarter or an eighth of its size for
        // little more than the price of the entropy data (the other eighths
        // take the decoder's slower general path). Asking for such a size
        // exactly spares a second pass that would smooth the picture down
        // to the box; the caller fits it anyway.
        for (int eighths = 1; eighths <= 8; eighths *= 2) {
          const QSize dct(stored.width() * eighths / 8, stored.height() * eighths / 8);
          if (dct.width() >= scaled.width() && dct.height() >= scaled.height()) {
            scaled = dct;
            break;
          }
        }
      }
      if (scaled != stored) Reader.setScaledSize(scaled);
    }
  }
  if (!Reader.read(&Picture)) return false;
  if (WholeSize) *WholeSize = whole.isValid() && !whole.isEmpty() ? whole : Picture.size();
  return true;
}

}  // namespace PictureFormats
