/*
 * Provides the viewer's picture sources. The base loads nothing, TMultiVisual loads any existing
 * file through LoadPictureFile, and TUnknownVisual reads only BMP/DIB files. When such a file
 * cannot be read, TUnknownVisual shows a drawn "unknown format." picture instead.
 */
#include "custom_visual.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include "bitmap24.h"
#include "load_picture_file.h"
#include "picture_file.h"

bool TCustomVisual::Load(const QString&) { return false; }
bool TCustomVisual::CanLoad(const QString&) const { return false; }

void TCustomVisual::SetBitmap(const QImage& Bitmap) { FBitmap = Bitmap24::As24(Bitmap); }

bool TMultiVisual::CanLoad(const QString& Path) const { return !Path.isEmpty() && QFileInfo::exists(Path); }

bool TMultiVisual::Load(const QString& Path) {
  try {
    FBitmap = LoadPictureFile(Path, StandardPlaceholder);
    return true;
  } catch (const std::exception&) {
    Reset();
    return false;
  }
}

bool TUnknownVisual::CanLoad(const QString&) const { return true; }

QImage TUnknownVisual::UnknownFormatPicture() {
  QImage canvas(256, 256, QImage::Format_RGB32);
  canvas.fill(Qt::black);
  QPainter painter(&canvas);
  painter.setPen(Qt::white);
  // The baseline sits one ascent below y = 10, so the text's top is about 10 pixels down.
  painter.drawText(10, 10 + painter.fontMetrics().ascent(), QStringLiteral("unknown format."));
  painter.end();
  return Bitmap24::As24(canvas);
}

bool TUnknownVisual::Load(const QString& Path) {
  // The suffix is compared in upper case, so .bmp and .Bmp both pass.
  const QString ext = QFileInfo(Path).suffix().toUpper();
  if (ext != QLatin1String("BMP") && ext != QLatin1String("DIB")) return false;
  QFile file;
  QImage image;
  if (OpenPictureFile(Path, file) && QImageReader(&file, "bmp").read(&image) && !image.isNull()) {
    FBitmap = Bitmap24::As24(image);
    return true;
  }
  // The placeholder is shown, yet false still reports that the file was not read.
  FBitmap = UnknownFormatPicture();
  return false;
}
