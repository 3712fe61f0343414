// The preview a camera stores in a RAW file, turned as the photo was taken
// and decoded no larger than a caller needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "zel_picture_plugin.h"

struct TSize {
  int Width = 0;
  int Height = 0;
};

// Byte order of the pixels handed to CopyOriented.
enum class TPixels { Bgr, Rgb, Grey };

// Copies a picture stored as width x height pixels into the host's rows,
// turned by libraw's flip code (bit 4: rows and columns exchanged, then
// 2: upside down, 1: mirrored). The rows must have the turned size.
void CopyOriented(const uint8_t* source, int width, int height, size_t stride, TPixels pixels, int flip,
                  const ZelBitmapRows& rows);
// libraw's flip code as the TIFF Orientation tag it was read from (1 to 8).
int OrientationOfFlip(int flip);

class TPreview {
public:
  // libraw's flip code of the photo.
  int Flip = 0;

  // JPEG data; false when its header cannot be read. The data is not
  // copied: it must outlive the preview.
  bool SetJpeg(const uint8_t* data, size_t size);
  // Pixels of one or three bytes, row after row; not copied either.
  bool SetBitmap(const uint8_t* data, int width, int height, TPixels pixels);

  // The size of the preview, turned.
  TSize Size() const;
  // The JPEG data of a JPEG preview; null for a bitmap.
  const uint8_t* JpegData(size_t* Size) const {
    *Size = FJpeg ? FSize : 0;
    return FJpeg ? FData : nullptr;
  }
  // Decodes into a new host bitmap at the smallest scale at which it is
  // still at least Need (turned; 0 x 0 for the whole preview). Null when the
  // host refuses the bitmap or the data is broken.
  ZelBitmap* Deliver(ZelHostStream* stream, const TSize& Need) const;

private:
  ZelBitmap* DeliverJpeg(ZelHostStream* stream, const TSize& Need) const;

  const uint8_t* FData = nullptr;
  size_t FSize = 0;
  bool FJpeg = false;
  TPixels FPixels = TPixels::Rgb;
  int FWidth = 0, FHeight = 0;  // as stored
};
