#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>

// JPEG XL pictures made with libjxl's own encoder, as other programs make
// them.
namespace TestJxl {

struct TOptions {
  bool Lossless = true;
  bool Alpha = false;  // keep the pictures' alpha
  int Orientation = 1;
};

// One picture, or the frames of an animation (each shown 100 ms). Empty
// when the encoder fails.
QByteArray Encode(const QList<QImage>& frames, const TOptions& options = {});

}  // namespace TestJxl
