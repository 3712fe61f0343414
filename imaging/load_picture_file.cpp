/*
 * Turns a picture file into a 24-bit bitmap: icon and bitmap files go straight through a Qt reader
 * named by their extension, every other file through the picture formats, and each result has its
 * transparency composed over black. Any std::exception thrown while reading, or a picture with no
 * width and no height, leaves the bitmap null, and the caller's placeholder is then asked to fill
 * it. StandardPlaceholder is one such placeholder, drawing a blue card or the desktop's icon for
 * the extension.
 */
#include "load_picture_file.h"

#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QIcon>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>

#include "bitmap24.h"
#include "imaging_errors.h"
#include "picture_file.h"
#include "picture_formats.h"

// Premultiplying scales each colour by its alpha, so dropping alpha afterwards is exactly
// composing over black: a red pixel at alpha 128 becomes red 128, as it would look on black. Each
// output pixel is written as three bytes, blue, green, red.
QImage ComposeOverBlack(const QImage& Picture) {
  if (Picture.isNull()) return {};
  if (!Picture.hasAlphaChannel()) return Bitmap24::As24(Picture);
  const QImage premultiplied = Picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QImage out = Bitmap24::New(premultiplied.width(), premultiplied.height());
  for (int y = 0; y < out.height(); ++y) {
    const QRgb* s = reinterpret_cast<const QRgb*>(premultiplied.constScanLine(y));
    uint8_t* d = out.scanLine(y);
    for (int x = 0; x < out.width(); ++x, d += 3) {
      d[0] = uint8_t(qBlue(s[x]));
      d[1] = uint8_t(qGreen(s[x]));
      d[2] = uint8_t(qRed(s[x]));
    }
  }
  return out;
}

namespace {

// Failures to open the file or to decode it are thrown as EInvalidGraphicOperation, carrying the
// opener's reason or the reader's errorString.
QImage ReadWith(const QString& path, const char* format) {
  QFile file;
  QString why;
  if (!OpenPictureFile(path, file, &why)) throw EInvalidGraphicOperation(why);
  QImageReader reader(&file, format);
  QImage image;
  if (!reader.read(&image)) throw EInvalidGraphicOperation(reader.errorString());
  return image;
}

}  // namespace

QImage LoadPictureFile(const QString& Path, const TPlaceholder& Placeholder) {
  return LoadPictureFile(Path, Placeholder, QSize());
}

// whole stays empty unless the picture formats report the full size, as they do when they hand
// back a smaller rendition; otherwise the bitmap's own size is used.
QImage LoadPictureFile(const QString& Path, const TPlaceholder& Placeholder, const QSize& Box, QSize* WholeSize) {
  QImage bitmap;
  QSize whole;
  try {
    const QString ext = QFileInfo(Path).suffix().toLower();
    if (ext == QLatin1String("ico")) {
      bitmap = ComposeOverBlack(ReadWith(Path, "ico"));
    } else if (ext == QLatin1String("bmp")) {
      bitmap = ComposeOverBlack(ReadWith(Path, "bmp"));
    } else {
      const QImage picture = PictureFormats::LoadPicture(Path, Box, &whole);
      // A picture with neither width nor height leaves bitmap null, so it ends in the placeholder
      // like a failed read.
      if (picture.width() > 0 || picture.height() > 0) bitmap = ComposeOverBlack(picture);
    }
    if (!bitmap.isNull() && whole.isEmpty()) whole = bitmap.size();
  } catch (const std::exception&) {
    // A partly read result is thrown away, so every failure takes the placeholder path.
    bitmap = QImage();
  }
  if (bitmap.isNull()) {
    // An empty WholeSize is how the caller learns that the placeholder was used.
    whole = QSize();
    if (Placeholder) Placeholder(bitmap, Path);
  }
  if (WholeSize) *WholeSize = whole;
  Bitmap24::Ensure(bitmap);
  return bitmap;
}

void StandardPlaceholder(QImage& Bitmap, const QString& Path) {
  const QString ext = QFileInfo(Path).suffix();
  if (ext.isEmpty()) {
    QImage canvas(200, 200, QImage::Format_RGB32);
    canvas.fill(QColor(0, 0, 255));
    QPainter painter(&canvas);
    const QFontMetrics metrics(painter.font());
    const int w = metrics.horizontalAdvance(QStringLiteral("UNKNOWN"));
    const int h = metrics.height();
    // The text's top-left is centred in the 200 x 200 card, with x kept at least 1.
    const int x = std::max(1, (200 - w) / 2), y = (200 - h) / 2;
    painter.setPen(QColor(255, 255, 255));
    // drawText takes a baseline, so the ascent is added to the top edge.
    painter.drawText(x, y + metrics.ascent(), QStringLiteral("-UNKNOWN-"));
    painter.end();
    Bitmap = Bitmap24::As24(canvas);
    return;
  }
  // The icon of the file type, found by name alone: the file is not read.
  const QMimeType mime = QMimeDatabase().mimeTypeForFile(QStringLiteral("*.") + ext, QMimeDatabase::MatchExtension);
  QIcon icon = QIcon::fromTheme(mime.iconName());
  // Each fallback is tried in order, but only while no icon has been found yet.
  for (const QString& fallback : {mime.genericIconName(), QStringLiteral("text-x-generic"),
                                  QStringLiteral("application-x-generic"), QStringLiteral("unknown")})
    if (icon.isNull()) icon = QIcon::fromTheme(fallback);
  QImage image;
  if (!icon.isNull()) image = icon.pixmap(QSize(32, 32)).toImage();
  // With no themed icon at all, the placeholder is 32 x 32 black.
  if (image.isNull()) {
    Bitmap = Bitmap24::New(32, 32);
    Bitmap24::Fill(Bitmap, qRgb(0, 0, 0));
    return;
  }
  Bitmap = ComposeOverBlack(image);
}
