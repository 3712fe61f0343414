#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>

#include "bound_relater.h"
#include "colors.h"
#include "dng_writer.h"
#include "heif_encode.h"
#include "image_bound.h"
#include "jxl_encode.h"
#include "picture_loader.h"
#include "project_manager.h"
#include "prompt_service.h"
#include "temp_world.h"

namespace {

bool AddRawAndJxlPlugins(const TTempWorld& w) {
  for (const char* plugin : {ZEL_RAW_PLUGIN, ZEL_JXL_PLUGIN})
    if (!QFile::copy(QString::fromUtf8(plugin), w.ProgramFolder() + u'/' + QFileInfo(plugin).fileName())) return false;
  return true;
}

// A camera's photo of the gradient, with a preview of the given size or none.
QByteArray GradientDng(int width, int height, QSize preview = QSize()) {
  TestDng::TDng dng;
  dng.Width = width;
  dng.Height = height;
  dng.Mosaic = TestDng::MosaicOf(TestHeif::Gradient(width, height), dng.AsShotNeutral);
  if (preview.isValid()) {
    dng.PreviewSize = preview;
    dng.Preview = TestDng::Jpeg(TestHeif::Gradient(preview.width(), preview.height()));
  }
  return TestDng::Encode(dng);
}

}  // namespace

// A phone photo dropped on the window becomes an image object that shows it
// through the HEIF plug-in beside the program.
TEST(PhonePhoto, HeicDropShowsThePicture) {
  TTempWorld w;
  TScopedScriptedPrompts prompts;
  heif_init(nullptr);
  ASSERT_TRUE(QFile::copy(QStringLiteral(ZEL_HEIF_PLUGIN), w.ProgramFolder() + QStringLiteral("/heif.so")));
  const QString photo = w.Root() + QStringLiteral("/IMG_0001.HEIC");
  if (!TestHeif::EncodeWithLibheif(TestHeif::Gradient(64, 48), heif_compression_HEVC, photo)) {
    heif_deinit();
    GTEST_SKIP() << "this libheif cannot encode HEVC";
  }
  {
    TProjectManager m(w.ProgramFolder());
    ASSERT_NE(m.PictureLoader(), nullptr);
    EXPECT_TRUE(m.PictureLoader()->IsSupportedExtension(QStringLiteral(".heic")));
    m.DropFiles({photo});
    ASSERT_EQ(m.Placement().List()->Count(), 1);
    auto* image = qobject_cast<TImageBound*>(m.Placement().List()->Item(0));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->FileName(), photo);
    EXPECT_EQ(image->PictureWidth, 64);
    EXPECT_EQ(image->PictureHeight, 48);
    EXPECT_EQ(image->DumpMemo(), nullptr);
  }
  heif_deinit();
}

// A camera's RAW photo and a JPEG XL picture with transparency dropped on
// the window: the photo is developed whole; the picture's clear part shows
// the picture area's colour.
TEST(PhonePhoto, RawAndJpegXlDropsShowThePictures) {
  TTempWorld w;
  TScopedScriptedPrompts prompts;
  ASSERT_TRUE(AddRawAndJxlPlugins(w));
  const QString raw = w.Write(QStringLiteral("DSC_0001.NEF"), GradientDng(60, 40, QSize(30, 20)));
  QImage clear(24, 16, QImage::Format_ARGB32);
  clear.fill(qRgba(0, 200, 0, 255));
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 12; ++x) clear.setPixel(x, y, qRgba(0, 200, 0, 0));
  const QString jxl = w.Write(QStringLiteral("logo.jxl"), TestJxl::Encode({clear}, {.Alpha = true}));

  TProjectManager m(w.ProgramFolder());
  m.DropFiles({raw, jxl});
  ASSERT_EQ(m.Placement().List()->Count(), 2);
  auto* photo = qobject_cast<TImageBound*>(m.Placement().List()->Item(0));
  auto* logo = qobject_cast<TImageBound*>(m.Placement().List()->Item(1));
  ASSERT_TRUE(photo && logo);
  EXPECT_EQ(QSize(photo->PictureWidth, photo->PictureHeight), QSize(60, 40));
  EXPECT_EQ(photo->DumpMemo(), nullptr);
  EXPECT_EQ(QSize(logo->PictureWidth, logo->PictureHeight), QSize(24, 16));
  const QImage shown = logo->Rendered();
  ASSERT_FALSE(shown.isNull());
  EXPECT_EQ(shown.pixelColor(2, shown.height() / 2), ColorToQColor(logo->DumpBackColor));
  EXPECT_EQ(shown.pixelColor(shown.width() - 3, shown.height() / 2), QColor(0, 200, 0));
}

// The picture dialog previews pictures of the plug-ins' formats, which Qt's
// readers cannot show: a RAW photo without a stored preview (developed at
// a reduced size) and a JPEG XL picture.
TEST(PhonePhoto, ThePictureDialogPreviewsPluginFormats) {
  TTempWorld w;
  ASSERT_TRUE(AddRawAndJxlPlugins(w));
  const QStringList files{w.Write(QStringLiteral("photos/DSC_0002.dng"), GradientDng(600, 400)),
                          w.Write(QStringLiteral("photos/chart.jxl"), TestJxl::Encode({TestHeif::Gradient(600, 400)}))};

  TProjectManager m(w.ProgramFolder());
  QList<QImage> shown;
  QTimer::singleShot(0, [&] {
    QFileDialog* dialog = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QFileDialog*>(top); d && d->isVisible()) dialog = d;
    if (!dialog) return;
    for (const QString& file : files) {
      emit dialog->currentChanged(file);
      if (auto* preview = dialog->findChild<QLabel*>(QStringLiteral("PicturePreview")))
        shown << preview->pixmap().toImage();
    }
    dialog->reject();
  });
  TQtPromptService().OpenFileName(QStringLiteral("File"), QString(), w.Root() + QStringLiteral("/photos"), true);
  ASSERT_EQ(shown.size(), 2);
  for (const QImage& image : shown) {
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 212);
    EXPECT_NEAR(image.height(), 141, 1);
    EXPECT_GT(image.pixelColor(205, 5).red(), 200);  // red rises to the right
  }
}
