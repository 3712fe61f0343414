#pragma once

#include <optional>

#include <QImage>
#include <QImageReader>
#include <QList>
#include <QString>

// The picture object's table of file formats: which graphic class reads a
// file, chosen by its extension. Qt's image readers are the built-in
// classes; plug-in extensions are registered here for
// TCompatibleBitmapStream and take precedence over a built-in reader of the
// same extension. Process-wide, like the toolkit's own table.
enum class TGraphicClass { CompatibleBitmapStream };

struct TFileFormat {
  QString Extension;  // lower case, without the dot
  QString Description;
  TGraphicClass GraphicClass;
};

namespace PictureFormats {

// An extension as the table keeps it: lower case, without its dot.
QString NormalisedExtension(const QString& Extension);
// Registers (or re-registers) an extension; the latest registration wins.
void RegisterFileFormat(const QString& Extension, const QString& Description, TGraphicClass GraphicClass);
// Removes every extension registered for a graphic class.
void UnregisterGraphicClass(TGraphicClass GraphicClass);
// The registered format of an extension (with or without its dot).
std::optional<TFileFormat> Find(const QString& Extension);
QList<TFileFormat> Registered();
// True when Qt has a reader for the extension.
bool IsBuiltIn(const QString& Extension);

// Loads a picture file by its extension: a registered format through its
// graphic class, else Qt's reader for the extension. Raises
// EInvalidGraphicOperation for an extension nothing reads ("Unknown picture
// file extension (.xyz)") and for a file the reader cannot decode. The
// picture may be empty (a plug-in format whose name no plug-in accepts).
//
// With a box (a thumbnail cell, a window), the caller will show the picture
// fitted into it, and a smaller rendition that still fills it
// (ZelSizeFilling) will do where the decoder gives one for less work: JPEG
// pictures decode at a half, a quarter or an eighth of their size, a RAW
// photo gives its stored preview (decoded here like a JPEG picture), a
// plug-in with DrawBitmapAtLeast its rendition. Every other picture comes
// whole, never resampled here, so a caller's own reduction of it is exactly
// the reduction of the picture. This is the one way a picture is decoded
// for a box: the viewer's first paint, the image pane and the thumbnails.
// Transparency is kept. WholeSize, when given, gets the size of the whole
// picture (empty when it is unknown).
QImage LoadPicture(const QString& FileName, const QSize& Box = QSize(), QSize* WholeSize = nullptr);

// Reads with Qt's reader, orientation applied, for a box as LoadPicture
// does (JPEG data by libjpeg at the scale that fills the box). WholeSize
// gets the size of the whole picture. False when the reader fails.
bool ReadFilling(QImageReader& Reader, const QSize& Box, QImage& Picture, QSize* WholeSize);

}  // namespace PictureFormats
