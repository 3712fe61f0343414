/*
 * Loads a bitmap through the current picture loader's plug-ins or, when there is no loader, with
 * Qt's BMP reader. A file name is first checked against the loader, then opened and handed to the
 * stream path.
 */
#include "compatible_bitmap_stream.h"

#include <QFile>
#include <QImageReader>

#include "imaging_errors.h"
#include "picture_file.h"
#include "picture_loader.h"

namespace {

QImage ReadBitmapFile(QIODevice& device) {
  QImageReader reader(&device, "bmp");
  QImage image;
  if (!reader.read(&image)) throw EInvalidGraphicOperation(QStringLiteral("Bitmap image is not valid"));
  return image;
}

}  // namespace

void TCompatibleBitmapStream::LoadFromFile(const QString& FileName) {
  TPictureLoader* loader = TPictureLoader::Current();
  // When no plug-in takes the name, the call returns quietly and the graphic keeps its previous
  // state.
  if (loader && !loader->CanLoadFile(FileName) && !loader->DefaultPluginReads(FileName)) return;
  QFile file;
  QString why;
  if (!OpenPictureFile(FileName, file, &why))
    throw EInvalidGraphicOperation(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, why));
  LoadFromStream(file);
}

void TCompatibleBitmapStream::LoadFromStream(QIODevice& Stream) {
  TPictureLoader* loader = TPictureLoader::Current();
  if (!loader) {
    FBitmap = ReadBitmapFile(Stream);
    // Without a loader no smaller rendition exists, so the whole size is the decoded size.
    FWholeSize = FBitmap.size();
    return;
  }
  if (!loader->LoadStream(*this, Stream)) throw EInvalidGraphicOperation(QStringLiteral("not supported."));
}
