#pragma once

#include <QByteArray>
#include <QImage>
#include <QImageIOHandler>
#include <QSize>

// JPEG pictures decoded at a reduced scale by libjpeg itself: eighths/8 of
// the stored size (the decoder's scaled inverse transform), in the stored
// orientation. A reduced block uses only its lowest frequencies (at one
// eighth its average colour alone), which a progressive picture carries in
// its first scans: the scans are read only until those are complete, which
// skips the rest of the file and gives exactly what decoding every scan
// would give. allScans reads them all regardless (to compare).
namespace JpegScaled {

// The stored size from the header; an empty size when data is no JPEG.
QSize StoredSize(const QByteArray& data);
// A 24-bit picture (grey pictures too); false for data it cannot decode
// (CMYK, a broken header, a size beyond the allocation limit, a picture
// whose coefficients held whole would take more than the limit).
bool Decode(const QByteArray& data, int eighths, QImage& out, bool allScans = false);
// The scale a picture of the stored size is decoded at to come at least at
// Need (both as stored): the first of an eighth, a quarter and a half that
// is not smaller, else 8, the whole. Those are the decoder's quick scales,
// for little more than the price of the entropy data; the other eighths take
// its slower general path, and any size between costs a smoothing pass that
// the caller's own fit into its box makes anyway.
int EighthsFilling(const QSize& Stored, const QSize& Need);
// Whether data is a JPEG whose coefficients, held whole while its scans are
// read (progressive, or in several scans), would take more memory than the
// allocation limit at any scale: no decoder should be given it.
bool BeyondMemoryLimit(const QByteArray& data);

// A picture turned as its file says, the way Qt's readers apply it.
QImage Oriented(QImage image, QImageIOHandler::Transformations t);
// The turn of a TIFF (and EXIF) orientation, 1 to 8, as Qt's readers take it.
QImageIOHandler::Transformations TransformationOf(int orientation);

}  // namespace JpegScaled
