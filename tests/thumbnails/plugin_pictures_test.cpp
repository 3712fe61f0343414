#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QMutexLocker>

#include "custom_thumbnail_panel.h"
#include "dng_writer.h"
#include "jxl_encode.h"
#include "picture_loader.h"
#include "temp_world.h"
#include "thumb_world.h"

namespace {

// left and right halves of a picture of 240 x 160 in two colours.
QImage Halves(QRgb left, QRgb right) {
  QImage image(240, 160, QImage::Format_ARGB32);
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 240; ++x) image.setPixel(x, y, x < 120 ? left : right);
  return image;
}

bool Near(QRgb shown, QRgb expected, int tolerance = 40) {
  return qAbs(qRed(shown) - qRed(expected)) <= tolerance && qAbs(qGreen(shown) - qGreen(expected)) <= tolerance &&
         qAbs(qBlue(shown) - qBlue(expected)) <= tolerance;
}

}  // namespace

// A sheet over a folder of a camera's RAW photo and JPEG XL pictures shows
// each as its picture, through the plug-ins in the program folder, never as
// the placeholder of its file type.
TEST(ThumbnailSheet, ShowsRawAndJpegXlPicturesThroughThePlugins) {
  TTempWorld world;
  ASSERT_TRUE(QFile::copy(QStringLiteral(ZEL_RAW_PLUGIN), world.ProgramFolder() + QStringLiteral("/raw.so")));
  ASSERT_TRUE(QFile::copy(QStringLiteral(ZEL_JXL_PLUGIN), world.ProgramFolder() + QStringLiteral("/jxl.so")));
  TPictureLoader loader;
  loader.SetPluginDir(world.ProgramFolder());
  ASSERT_EQ(loader.PluginCount(), 2);

  const QRgb red = qRgb(220, 30, 30), blue = qRgb(30, 30, 220), green = qRgb(20, 180, 40), yellow = qRgb(230, 220, 20);
  TestDng::TDng dng;
  dng.Width = 240;
  dng.Height = 160;
  dng.AsShotNeutral = {0.5, 1.0, 0.7};
  dng.Mosaic = TestDng::MosaicOf(Halves(red, blue), dng.AsShotNeutral);
  const struct {
    const char* name;
    QByteArray data;
    QRgb left, right;  // what the cell shows of each half
  } cases[] = {
      {"IMG_0001.dng", TestDng::Encode(dng), red, blue},
      // Transparent pixels show the sheet's black.
      {"logo.jxl", TestJxl::Encode({Halves(green, qRgba(0, 0, 0, 0))}, {.Alpha = true}), green, qRgb(0, 0, 0)},
      // An animation shows its first frame.
      {"moving.jxl", TestJxl::Encode({Halves(yellow, blue), Halves(blue, yellow)}), yellow, blue},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.data.isEmpty()) << c.name;
    world.Write(QStringLiteral("pics/") + QLatin1String(c.name), c.data);
  }

  TCustomThumbnailPanel sheet;
  sheet.resize(500, 300);
  sheet.show();
  sheet.SetCacheFolder(world.Temp());
  int completions = 0;
  const auto complete = sheet.Keeper()->OnComplete;
  sheet.Keeper()->OnComplete = [&](TThumbnailKeeper* k) {
    complete(k);
    ++completions;
  };
  sheet.SetDirectory(world.Root() + QStringLiteral("/pics"));
  ASSERT_TRUE(Eventually([&] { return completions > 0 && sheet.Done == sheet.Count && sheet.Count == 3; }));
  sheet.Render();

  QList<QRect> cells;
  {
    QMutexLocker lock(&sheet.Keeper()->ListLock());
    for (const TThumbnailRef& t : sheet.Keeper()->ListUnderLock()) cells << t->Cell;
  }
  ASSERT_EQ(cells.size(), 3);
  const QImage& shown = sheet.BackBuffer();
  for (int i = 0; i < 3; ++i) {
    // The picture of 240 x 160 fills the 100 x 100 thumbnail's width, centred.
    const QPoint origin = cells[i].topLeft() + QPoint(sheet.Margins.left(), sheet.Margins.top());
    const QRgb left = shown.pixel(origin + QPoint(25, 50)), right = shown.pixel(origin + QPoint(75, 50));
    EXPECT_TRUE(Near(left, cases[i].left)) << cases[i].name << " left " << QColor(left).name().toStdString();
    EXPECT_TRUE(Near(right, cases[i].right)) << cases[i].name << " right " << QColor(right).name().toStdString();
    EXPECT_EQ(shown.pixel(origin + QPoint(50, 5)), qRgb(0, 0, 0)) << cases[i].name << ": above the picture";
  }
}
