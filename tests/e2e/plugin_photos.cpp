/*
 * Copies both plug-ins from the build's program folder into the world's and returns nothing if
 * either copy fails; QFile::copy also fails when the target already exists. It then writes a DNG
 * made from a red and blue picture, and a JPEG XL picture with alpha, under photos.
 */
#include "plugin_photos.h"

#include <QColor>
#include <QFile>
#include <QImage>

#include "dng_writer.h"
#include "harness.h"
#include "jxl_encode.h"

QStringList WriteRawAndJxl(const TE2eWorld& w, const QString& rawName) {
  for (const char* plugin : {"raw.so", "jxl.so"})
    if (!QFile::copy(QStringLiteral(ZEL_PROGRAM_DIR "/") + plugin, w.ProgramFolder() + "/" + plugin)) return {};
  QImage halves(240, 160, QImage::Format_RGB32);
  // Columns 0 to 119 are red and 120 to 239 are blue.
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 240; ++x) halves.setPixelColor(x, y, x < 120 ? QColor(220, 30, 30) : QColor(30, 30, 220));
  TestDng::TDng dng;
  dng.Width = 240;
  dng.Height = 160;
  dng.AsShotNeutral = {0.5, 1.0, 0.7};
  dng.Mosaic = TestDng::MosaicOf(halves, dng.AsShotNeutral);
  w.WriteFile(QStringLiteral("photos/") + rawName, TestDng::Encode(dng));
  QImage logo(240, 160, QImage::Format_ARGB32);
  logo.fill(qRgba(20, 180, 40, 255));
  for (int y = 0; y < 160; ++y)
    for (int x = 120; x < 240; ++x) logo.setPixel(x, y, qRgba(20, 180, 40, 0));
  w.WriteFile(QStringLiteral("photos/logo.jxl"), TestJxl::Encode({logo}, {.Alpha = true}));
  const QString folder = w.Root() + QStringLiteral("/photos/");
  return {folder + rawName, folder + QStringLiteral("logo.jxl")};
}
