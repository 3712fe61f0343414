#include <gtest/gtest.h>

#include "frame_rectangle.h"

namespace {

QImage Canvas(int w, int h) {
  QImage c(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) c.setPixel(x, y, qRgb(x * 7 % 256, y * 5 % 256, 90));
  return c;
}

int Differing(const QImage& a, const QImage& b) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
  return n;
}

}  // namespace

TEST(FrameRectangle, MovesAccumulateFractionsAndFollowTheDragDirection) {
  struct Step {
    double dx, dy;
    TZelRect after;
  };
  struct Case {
    TZelRect band;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      // 0.6 waits, a second 0.6 makes 1.2 and moves by Round(1.2).
      {{10, 10, 50, 30}, {{0.6, 0, {10, 10, 50, 30}}, {0.6, 0, {11, 10, 51, 30}}}},
      // Exactly 1 is not more than one unit.
      {{10, 10, 50, 30}, {{0, 1.0, {10, 10, 50, 30}}, {0, 0.5, {10, 12, 50, 32}}}},
      // A band dragged up and to the left is sorted first; the move keeps
      // its direction: +2.5 to 12.5 (to even: 12), -1.5 to 8.5 (8).
      {{50, 30, 10, 10}, {{2.5, -1.5, {12, 8, 52, 28}}}},
      // Move(0, 0), as on release, only sorts.
      {{50, 30, 10, 10}, {{0, 0, {10, 10, 50, 30}}}},
  };
  for (const Case& c : cases) {
    TFrameRectangle f;
    f.Band = c.band;
    for (const Step& s : c.steps) {
      f.Move(s.dx, s.dy);
      EXPECT_EQ(f.Band, s.after) << s.dx << "," << s.dy;
    }
  }
}

TEST(FrameRectangle, ResizeAndTheWheel) {
  struct Case {
    const char* what;
    TZelRect band;
    std::vector<int> wheel;  // Wheel() deltas, or Resize() where noted
    bool direct;
    TZelRect after;
  };
  const Case cases[] = {
      // A notch of +120 shrinks by 12 % of the width on each side.
      {"notch", {0, 0, 100, 50}, {120}, false, {12, 6, 88, 44}},
      // 5 is doubled to 10, 9 to 18; 10 is taken as it is.
      {"small", {0, 0, 1000, 1000}, {5}, false, {10, 10, 990, 990}},
      {"nine", {0, 0, 1000, 1000}, {9}, false, {18, 18, 982, 982}},
      {"ten", {0, 0, 1000, 1000}, {10}, false, {10, 10, 990, 990}},
      // 400 is clamped to 150, -400 to -150 (enlarging).
      {"clamped", {0, 0, 1000, 1000}, {400}, false, {150, 150, 850, 850}},
      {"enlarge", {0, 0, 1000, 1000}, {-400}, false, {-150, -150, 1150, 1150}},
      // On a band 5 wide +120 adds 0.6 and waits. A turn back starts from
      // zero: -0.6, then -1.2, which moves the sides out by one.
      {"turn", {0, 0, 5, 5}, {120, -120, -120}, false, {-1, -1, 6, 6}},
      // Wider than twice the view (1000): put back as it was.
      {"too wide", {0, 0, 1900, 10}, {-150}, true, {0, 0, 1900, 10}},
      // Ctrl-drag by 10 pixels is Resize(1): 0.1 % of a tenth adds up slowly.
      {"ctrl", {0, 0, 100, 100}, {1}, true, {0, 0, 100, 100}},
  };
  for (const Case& c : cases) {
    TFrameRectangle f;
    f.SetSizes(2000, 2000, 1000, 1000);
    f.Band = c.band;
    for (int d : c.wheel) c.direct ? f.Resize(d) : f.Wheel(d);
    EXPECT_EQ(f.Band, c.after) << c.what;
  }
}

TEST(FrameRectangle, ZoomFigureAndLabelText) {
  TFrameRectangle f;
  f.SetSizes(400, 200, 100, 200);
  f.Band = {0, 0, 200, 100};  // half the picture each way
  f.Resize(0);
  EXPECT_FLOAT_EQ(f.Zoom, 4.0f);
  // 200 x 100 pixels of 24 bits are 58.6 KB.
  EXPECT_EQ(f.LabelText(), "4.00 /59KB");
  for (auto [value, text] : {std::pair{0.0, "Zero"}, {4.0, "4.00"}, {0.004, "0.00"}, {1234.567, "1,234.57"},
                             {1234567.891, "1,234,567.89"}, {999.999, "1,000.00"}})
    EXPECT_EQ(TFrameRectangle::FormatZoom(value), QString::fromLatin1(text));
}

TEST(FrameRectangle, ViewToPictureTakesOffTheLetterboxAndTheScale) {
  struct Case {
    QSize picture, view;
    TZelRect band, expected;
  };
  const Case cases[] = {
      // 1200 x 600 in 600 x 400: scale 0.5, 50 pixels of black above.
      {{1200, 600}, {600, 400}, {100, 100, 300, 200}, {200, 100, 600, 300}},
      // 600 x 1200 in 600 x 400: scale 1/3, 200 pixels at the left.
      {{600, 1200}, {600, 400}, {250, 0, 350, 400}, {150, 0, 450, 1200}},
      // 1000 x 500 in 600 x 355: the offset -27.5 rounds to -28.
      {{1000, 500}, {600, 355}, {0, 28, 600, 328}, {0, 0, 1000, 500}},
  };
  for (const Case& c : cases) {
    TFrameRectangle f;
    f.Band = c.band;
    EXPECT_EQ(f.ViewToPicture(c.picture.width(), c.picture.height(), c.view.height(), c.view.width()), c.expected);
  }
  // A zero picture side gives the band back instead of raising.
  TFrameRectangle f;
  f.Band = {1, 2, 3, 4};
  EXPECT_EQ(f.ViewToPicture(0, 0, 10, 10), f.Band);
}

TEST(FrameRectangle, FramesMapTheBandIntoTheClippedView) {
  TFrameRectangle f;
  f.SetSizes(1200, 800, 400, 600);
  // The clip shown is 200 x 100 of the unclipped view: fitted into 600 x 400
  // at three times, 50 pixels below the top.
  f.Band = {100, 100, 300, 200};
  f.ResetOverlay();
  EXPECT_EQ(f.MappedBand(), (TZelRect{0, 50, 600, 350}));
  f.Move(20, -10);
  EXPECT_EQ(f.MappedBand(), (TZelRect{60, 20, 660, 320}));
  EXPECT_EQ(TFrameRectangle::ScaleAround({0, 0, 100, 80}, 0.125), (TZelRect{38, 30, 62, 50}));
}

TEST(FrameRectangle, ShapesAreInvertedSoDrawingTwiceErases) {
  const QImage original = Canvas(300, 200);
  QImage canvas = original;
  TFrameRectangle::DrawFrameStyle(canvas, {20, 30, 220, 170});
  EXPECT_GT(Differing(canvas, original), 500);
  // Inverted: a pixel of the outline.
  EXPECT_EQ(canvas.pixel(100, 30) & 0xFFFFFF, ~original.pixel(100, 30) & 0xFFFFFF);
  TFrameRectangle::DrawFrameStyle(canvas, {20, 30, 220, 170});
  EXPECT_EQ(Differing(canvas, original), 0);

  // The band: each draw takes the last one away.
  TFrameRectangle f;
  f.StartBand(50, 50);
  f.EndBand(10, 20);
  f.DrawBand(canvas);
  f.EndBand(80, 90);
  f.DrawBand(canvas);
  QImage only = original;
  TFrameRectangle::DrawOutline(only, {50, 50, 80, 90});
  EXPECT_EQ(Differing(canvas, only), 0);

  // After a full redraw nothing is on the canvas to erase any more.
  f.ResetOverlay();
  EXPECT_FALSE(f.BandShown);
  f.DrawBand(canvas);
  EXPECT_EQ(Differing(canvas, original), 0);  // the old outline is drawn again, that is, erased
}

TEST(FrameRectangle, LabelPutsBackADarkenedCopyOfWhatLayUnderItsFirstPlace) {
  const QImage original = Canvas(300, 200);
  QImage canvas = original;
  TTextOutWithBackBuffer label;
  label.Draw(canvas, 10, 10, "4.00 /59KB");
  ASSERT_TRUE(label.Drawn());
  const TZelRect first = label.LastRect();
  EXPECT_EQ(first.Left, 10);
  EXPECT_GT(first.Width(), 20);
  // The saved copy is the area under the first label, every byte halved.
  EXPECT_EQ(label.Saved().pixel(0, 0) & 0xFFFFFF, qRgb(qRed(original.pixel(10, 10)) / 2,
                                                       qGreen(original.pixel(10, 10)) / 2, 45) & 0xFFFFFFu);
  label.Draw(canvas, 150, 100, "5.00 /1KB");
  // The first place now shows the darkened copy (its top-left pixel is
  // never touched by the glyphs).
  EXPECT_EQ(canvas.pixel(10, 10), label.Saved().pixel(0, 0) | 0xFF000000u);
  label.Reset();
  EXPECT_FALSE(label.Drawn());
}
