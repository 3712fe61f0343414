#include <gtest/gtest.h>

#include <functional>

#include <QTemporaryDir>

#include "bitmap24.h"
#include "bitmaps.h"
#include "custom_visual.h"
#include "visuals.h"

using namespace TestBitmaps;

namespace {

QRgb Px(const QImage& canvas, int x, int y) { return canvas.pixel(x, y) & 0xFFFFFF; }

QImage Canvas(int w, int h) {
  QImage c(w, h, QImage::Format_RGB32);
  c.fill(qRgb(1, 2, 3));
  return c;
}

}  // namespace

TEST(Visuals, RenderFitsTheWholePictureCentredWithBlackMargins) {
  struct Case {
    QSize picture, view, result;
    int left, top;
  };
  const Case cases[] = {
      // A 1000 x 500 picture in 600 x 355: 600 x 300 at (0, 27).
      {{1000, 500}, {600, 355}, {600, 300}, 0, 27},
      // Upright: the height stays, W := Round(355 * 0.5) = 178 (177.5 to even).
      {{500, 1000}, {600, 355}, {178, 355}, 211, 0},
      // Small pictures are enlarged as well.
      {{10, 10}, {100, 50}, {50, 50}, 25, 0},
      // A line far narrower than the view keeps at least one pixel.
      {{1, 4000}, {600, 355}, {1, 355}, 299, 0},
  };
  for (const Case& c : cases) {
    TVisuals v;
    v.Filters().SetPipelineText("Nearest");
    v.Adopt(Make(c.picture.width(), c.picture.height(), Grey(200)));
    QImage canvas = Canvas(c.view.width(), c.view.height());
    v.Render(canvas.rect(), canvas);
    EXPECT_EQ(v.Result().size(), c.result) << c.picture.width() << "x" << c.picture.height();
    EXPECT_EQ(v.ResultLeft(), c.left);
    EXPECT_EQ(v.ResultTop(), c.top);
    // Corners of the result are picture, the pixels just outside are black.
    const int r = c.left + c.result.width() - 1, b = c.top + c.result.height() - 1;
    EXPECT_EQ(Px(canvas, c.left, c.top), 0xC8C8C8u);
    EXPECT_EQ(Px(canvas, r, b), 0xC8C8C8u);
    if (c.top > 0) EXPECT_EQ(Px(canvas, c.left, c.top - 1), 0u);
    if (b + 1 < c.view.height()) EXPECT_EQ(Px(canvas, r, b + 1), 0u);
    if (c.left > 0) EXPECT_EQ(Px(canvas, c.left - 1, c.top), 0u);
    if (r + 1 < c.view.width()) EXPECT_EQ(Px(canvas, r + 1, b), 0u);
  }
}

TEST(Visuals, StartsWithComplementAndRendersThroughThePipeline) {
  TVisuals v;
  EXPECT_EQ(v.Filters().PipelineText(), "Complement");
  v.Adopt(Make(4, 2, {10, 20, 30}));
  v.Filters().SetPipelineText("Complement,NegaPosiReverse");
  QImage canvas = Canvas(8, 4);
  v.Render(canvas.rect(), canvas);
  // NegaPosiReverse after the resampling: 255 - each byte.
  EXPECT_EQ(Px(canvas, 0, 0), qRgb(225, 235, 245) & 0xFFFFFFu);
  // Other canvases, and a rectangle inside one, get the same picture.
  for (const QImage::Format f : {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_RGB888}) {
    QImage other(10, 6, f);
    other.fill(Qt::white);
    v.Render(QRect(1, 1, 8, 4), other);
    EXPECT_EQ(other.copy(1, 1, 8, 4).convertToFormat(QImage::Format_RGB32), canvas) << f;
    EXPECT_EQ(Px(other, 0, 0), 0xFFFFFFu) << f;
  }
}

TEST(Visuals, ClipShowsThatPartOfThePictureAndOutsideIsBlack) {
  TVisuals v;
  QImage picture = Make(10, 10, Grey(50));
  Set(picture, 8, 8, Grey(250));
  v.Adopt(picture);
  v.Filters().SetPipelineText("Nearest");
  // Given backwards and empty in width: normalised to 8..9 x 8..12.
  v.SetClip({9, 12, 8, 8}, true);
  EXPECT_EQ(v.Clip(), (TZelRect{8, 8, 9, 12}));
  EXPECT_TRUE(v.Clipped());
  QImage canvas = Canvas(1, 4);
  v.Render(canvas.rect(), canvas);
  EXPECT_EQ(v.Result().size(), QSize(1, 4));
  EXPECT_EQ(Px(canvas, 0, 0), 0xFAFAFAu);  // picture pixel (8, 8)
  EXPECT_EQ(Px(canvas, 0, 1), 0x323232u);
  EXPECT_EQ(Px(canvas, 0, 3), 0u);  // row 11 lies below the picture
}

TEST(Visuals, NothingLoadedRendersBlackAndQuickRenderShowsSeek) {
  TVisuals v;
  QImage canvas = Canvas(200, 100);
  v.Render(canvas.rect(), canvas);
  EXPECT_EQ(Px(canvas, 0, 0), 0u);
  EXPECT_EQ(Px(canvas, 100, 50), 0u);

  // The last result, unscaled and centred, with " SEEK " in white over it.
  v.Adopt(Make(180, 90, {0, 0, 255}));
  QImage small = Canvas(180, 90);
  v.Render(small.rect(), small);
  v.QuickRender(canvas.rect(), canvas);
  EXPECT_EQ(Px(canvas, 5, 2), 0u);
  EXPECT_EQ(Px(canvas, 12, 7), 0xFF0000u);
  int white = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) white += Px(canvas, x, y) == 0xFFFFFFu;
  EXPECT_GT(white, 30);
}

TEST(Visuals, LoadTakesTheFirstSourceThatCan) {
  QTemporaryDir dir;
  const QString png = dir.filePath("a.png");
  ASSERT_TRUE(Make(30, 20, Grey(9)).save(png));
  const QString bmp = dir.filePath("b.bmp");
  ASSERT_TRUE(Make(3, 2, Grey(7)).save(bmp));

  TVisuals v;
  EXPECT_TRUE(v.Load(png));
  EXPECT_EQ(v.Current(), v.Sources()[0].get());
  EXPECT_EQ(v.PictureSize(), QSize(30, 20));
  // An existing bitmap file is read by the first source too.
  EXPECT_TRUE(v.Load(bmp));
  EXPECT_EQ(v.Current(), v.Sources()[0].get());

  // Paths that name no file go to the unknown source: only ".bmp" and
  // ".dib" are tried, and what cannot be read says so.
  EXPECT_FALSE(v.Load(dir.filePath("gone.BMP")));
  EXPECT_EQ(v.Current(), v.Sources()[1].get());
  EXPECT_EQ(v.PictureSize(), QSize(256, 256));
  EXPECT_FALSE(v.Load(dir.filePath("gone.jpg")));
  EXPECT_EQ(v.Current(), v.Sources()[1].get());
  EXPECT_TRUE(v.PictureSize().isEmpty());
  EXPECT_TRUE(v.Sources()[0]->Bitmap().isNull());  // every source was reset
  EXPECT_FALSE(v.Load(QString()));
}

TEST(Visuals, AFileThatIsNoPictureShowsThePlaceholder) {
  QTemporaryDir dir;
  const QString text = dir.filePath("notes.txt"), bare = dir.filePath("README");
  for (const QString& f : {text, bare}) {
    QFile file(f);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
  }
  TVisuals v;
  EXPECT_TRUE(v.Load(text));
  EXPECT_FALSE(v.PictureSize().isEmpty());  // the file type's icon
  EXPECT_TRUE(v.Load(bare));
  EXPECT_EQ(v.PictureSize(), QSize(200, 200));  // "-UNKNOWN-" on blue
  EXPECT_EQ(At(v.Current()->Bitmap(), 0, 0), (Bgr{255, 0, 0}));
}

TEST(Visuals, ALookRenderedAheadIsExactlyWhatRenderDraws) {
  struct Case {
    const char* pipeline;
    QSize picture, view;
  };
  const Case cases[] = {
      {"Complement", {1000, 500}, {600, 355}},           // reduced, bands above and below
      {"Complement,SepiaColor", {37, 23}, {300, 200}},   // enlarged, then toned
      {"NegaPosiReverse,BiLinear,SoftFilter", {500, 1000}, {600, 355}},
      {"AverageOperation", {1, 400}, {300, 200}},        // a line kept one pixel wide
      {"", {40, 30}, {120, 100}},                        // no resampling: drawn centred unscaled
  };
  TLookMaker maker;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pipeline);
    const QImage picture = Random(c.picture.width(), c.picture.height(), 7);
    TVisuals here, ahead;
    for (TVisuals* v : {&here, &ahead}) {
      v->Filters().SetPipelineText(c.pipeline);
      v->Adopt(picture);
    }
    QImage rendered = Canvas(c.view.width(), c.view.height());
    here.Render(rendered.rect(), rendered);

    ASSERT_TRUE(ahead.CanRenderAhead());
    const auto look = maker.Make(ahead.Current()->Bitmap(), ahead.Filters().PipelineText(), c.view);
    ASSERT_TRUE(look);
    QImage taken = Canvas(c.view.width(), c.view.height());
    ASSERT_TRUE(ahead.TakeLook(*look, taken));
    EXPECT_EQ(taken, rendered);
    EXPECT_TRUE(Same(ahead.Result(), here.Result()));
    EXPECT_EQ(ahead.ResultLeft(), here.ResultLeft());
    EXPECT_EQ(ahead.ResultTop(), here.ResultTop());
    for (const auto& [keyword, cost] : look->Costs) EXPECT_EQ(ahead.Filters().FindFilter(keyword)->Cost(), cost);
  }
}

TEST(Visuals, ALookIsRefusedWhenItNoLongerFits) {
  const QImage picture = Random(90, 60, 3);
  TLookMaker maker;
  struct Case {
    const char* what;
    std::function<void(TVisuals&, QImage&)> change;
  };
  const Case cases[] = {
      {"another picture with the same pixels", [&](TVisuals& v, QImage&) { v.Adopt(picture.copy()); }},
      {"clipped", [](TVisuals& v, QImage&) { v.SetClip({0, 0, 40, 40}, true); }},
      {"another pipeline", [](TVisuals& v, QImage&) { v.Filters().SetPipelineText("Complement,SepiaColor"); }},
      {"another surface size", [](TVisuals&, QImage& canvas) { canvas = Canvas(100, 80); }},
      // Filters with parameters keep state of their own: never rendered ahead.
      {"a filter holding parameters",
       [](TVisuals& v, QImage&) {
         v.Filters().SetPipelineText("Complement");
         v.Filters().FindFilter("Complement")->SetParamText("Odd=1");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TVisuals v;
    v.Adopt(picture);
    const auto look = maker.Make(v.Current()->Bitmap(), v.Filters().PipelineText(), {120, 90});
    ASSERT_TRUE(look);
    QImage canvas = Canvas(120, 90);
    c.change(v, canvas);
    const QImage before = canvas;
    EXPECT_FALSE(v.TakeLook(*look, canvas));
    EXPECT_EQ(canvas, before);
    EXPECT_TRUE(v.Result().isNull());
  }
  TVisuals v;
  v.Filters().SetPipelineText("Complement,Contrast,Level=20");
  EXPECT_FALSE(v.CanRenderAhead());
}
