/*
 * Exercises TObjectDraw as a viewer. It covers loading with stage reports, fitting with black
 * bands, read-ahead pictures shown at once, and the old picture kept through a slow decode. It
 * also covers error reports, right-drag clipping, the wheel, moving the band, a reduced first
 * decode of large photos, and whether the reader's rendered canvas equals what the surface would
 * draw. Events are built by hand and sent with sendEvent, so each takes effect before its helper
 * returns. The fixture records each stage as "stage:percent", counts redraws and collects error
 * paths.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QThread>
#include <QWheelEvent>

#include "bitmap24.h"
#include "eventually.h"
#include "bitmaps.h"
#include "object_draw.h"

using namespace TestBitmaps;

namespace {

// Builds the event with its global position mapped from the widget and delivers it synchronously.
void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QMouseEvent e(type, at, w->mapToGlobal(at), button, buttons, modifiers);
  QCoreApplication::sendEvent(w, &e);
}

// A press, a move to the midpoint, a move to the end and a release, all with the right button held
// and the same modifiers.
void RightDrag(QWidget* w, QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  Mouse(w, QEvent::MouseButtonPress, from, Qt::RightButton, Qt::RightButton, modifiers);
  Mouse(w, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::RightButton, modifiers);
  Mouse(w, QEvent::MouseMove, to, Qt::NoButton, Qt::RightButton, modifiers);
  Mouse(w, QEvent::MouseButtonRelease, to, Qt::RightButton, Qt::NoButton, modifiers);
}

void Wheel(QWidget* w, int delta) {
  // An angle delta of 120 is one wheel notch, given at view point (10, 10).
  QWheelEvent e(QPointF(10, 10), w->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, delta), Qt::NoButton,
                Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(w, &e);
}

// Masks off the alpha byte so pixels compare by colour alone.
QRgb Px(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

struct TSurfaceFixture : ::testing::Test {
  QTemporaryDir dir;
  TObjectDraw surface;
  QStringList stages;
  int redrawn = 0;
  QStringList errors;

  TSurfaceFixture() {
    surface.resize(600, 400);
    surface.OnStage = [this](TCustomObjectDraw*, int stage, bool&, int percent) {
      stages << QStringLiteral("%1:%2").arg(stage).arg(percent);
    };
    surface.OnRedrawn = [this](TCustomObjectDraw*) { ++redrawn; };
    surface.OnError = [this](TCustomObjectDraw*, const QString& path, const QString&) { errors << path; };
  }
  QString Picture(const QString& name, int w, int h, Bgr colour) {
    const QString path = dir.filePath(name);
    EXPECT_TRUE(Make(w, h, colour).save(path));
    return path;
  }
  void LoadAndWait(const QString& path) {
    // Counting from the total before Load keeps a redraw left from an earlier load from ending the
    // wait.
    const int before = redrawn;
    surface.Load(path);
    ASSERT_TRUE(Eventually([&] { return redrawn > before; }));
  }
};

}  // namespace

TEST_F(TSurfaceFixture, LoadingReportsItsStagesAndShowsThePictureFitted) {
  const QString a = Picture("a.png", 1200, 600, {0, 0, 200});
  LoadAndWait(a);
  // One load: stage 1 at 0, 50 and 100, then stage 2 at 0, 25, 50 and 100.
  EXPECT_EQ(stages.join(' '), "1:0 1:50 1:100 2:0 2:25 2:50 2:100");
  EXPECT_EQ(surface.Picture().size(), QSize(600, 400));
  EXPECT_EQ(surface.ShownPath(), a);
  EXPECT_EQ(surface.Visuals().Clip(), (TZelRect{0, 0, 1200, 600}));
  EXPECT_FALSE(surface.Visuals().Clipped());
  // 600 x 300 at (0, 50) with black bands.
  EXPECT_EQ(Px(surface.Picture(), 300, 49), 0u);
  EXPECT_NE(Px(surface.Picture(), 300, 50), 0u);
  EXPECT_NE(Px(surface.Picture(), 300, 349), 0u);
  EXPECT_EQ(Px(surface.Picture(), 300, 350), 0u);
}

TEST_F(TSurfaceFixture, APictureReadAheadIsShownAtOnce) {
  const QString a = Picture("a.png", 40, 20, {0, 0, 200}), b = Picture("b.png", 20, 40, {200, 0, 0});
  // Set before loading, so b is decoded after a without being shown.
  surface.SetReadAhead({b});
  LoadAndWait(a);
  // Waits until the reader holds b, so the next Load finds it ready.
  ASSERT_TRUE(Eventually([&] { return surface.Reader().Find(b).has_value(); }));
  const int before = redrawn;
  surface.Load(b);
  EXPECT_EQ(redrawn, before + 1);  // before Load returned
  EXPECT_EQ(surface.ShownPath(), b);
  EXPECT_TRUE(surface.LoadingPath().isEmpty());
}

TEST_F(TSurfaceFixture, WhileAPictureIsReadThePreviousOneShowsSeek) {
  const QString a = Picture("a.png", 60, 40, {0, 200, 0});
  LoadAndWait(a);
  // A decode that does not come back until told.
  std::atomic<bool> release{false};
  // The second constructor argument replaces the decoding function; this one spins until release
  // is set, holding the load open.
  TObjectDraw slow(nullptr, [&](const QString& path, const QSize& box) {
    while (!release) QThread::msleep(1);
    return TPictureReader::DecodeFile(path, box);
  });
  slow.resize(300, 200);
  // The adopted, redrawn bitmap is the previous picture that stays visible while a is read.
  slow.Visuals().Adopt(Make(30, 20, {0, 200, 0}));
  slow.Redraw();
  int redraws = 0;
  // Set after Redraw, so only the redraw that ends the load is counted.
  slow.OnRedrawn = [&](TCustomObjectDraw*) { ++redraws; };
  slow.Load(a);
  // Load returns while the decode is blocked, leaving a as the pending path.
  EXPECT_EQ(slow.LoadingPath(), a);
  // Black around the old picture, white letters in the middle.
  int white = 0;
  // Scans the middle of row 100 of the 300 x 200 canvas for pure white.
  for (int x = 100; x < 200; ++x) white += Px(slow.Picture(), x, 100) == 0xFFFFFFu;
  EXPECT_GT(white, 0);
  release = true;
  ASSERT_TRUE(Eventually([&] { return redraws == 1; }));
  EXPECT_TRUE(slow.LoadingPath().isEmpty());
}

TEST_F(TSurfaceFixture, FailuresAreReportedAndAnEmptyPathShowsNothing) {
  // Always reports failure with the message "broken", which OnError receives with the path.
  TObjectDraw failing(nullptr, [](const QString& path, const QSize&) {
    TDecodedPicture p;
    p.Path = path;
    p.Failed = true;
    p.Error = "broken";
    return p;
  });
  QStringList failed;
  failing.OnError = [&](TCustomObjectDraw*, const QString& path, const QString& message) {
    failed << path + u':' + message;
  };
  const QString a = Picture("a.png", 10, 10, {1, 2, 3});
  failing.Load(a);
  ASSERT_TRUE(Eventually([&] { return !failed.isEmpty(); }));
  EXPECT_EQ(failed, QStringList{a + ":broken"});

  LoadAndWait(a);
  // An empty path drops the picture: no size is held and the canvas centre is black.
  surface.Load(QString());
  EXPECT_TRUE(surface.Visuals().PictureSize().isEmpty());
  EXPECT_EQ(Px(surface.Picture(), 300, 200), 0u);
}

TEST_F(TSurfaceFixture, RightDragClipsAndAPlainLeftClickAsksForTheWhole) {
  const QString a = Picture("a.png", 1200, 600, {0, 0, 200});
  LoadAndWait(a);
  int plain = 0;
  surface.OnPlainClick = [&](TCustomObjectDraw* s) {
    ++plain;
    s->SetClipped(false);
  };
  // Cleared so only the stages the drag causes are compared.
  stages.clear();
  // Dragged up and to the left; 50 pixels of black above the picture.
  RightDrag(&surface, {300, 200}, {100, 100});
  EXPECT_TRUE(surface.Visuals().Clipped());
  // The drag sorts to (100, 100)–(300, 200) in view pixels. At scale 2, x maps to 200–600. With
  // the picture 50 rows down, y maps to (100 − 50) × 2 = 100 and (200 − 50) × 2 = 300.
  EXPECT_EQ(surface.Visuals().Clip(), (TZelRect{200, 100, 600, 300}));
  // Stage 3 for the clip, then a full stage-2 pass for the redraw.
  EXPECT_EQ(stages.join(' '), "3:0 3:100 2:0 2:25 2:50 2:100");
  EXPECT_EQ(surface.Frame().Band, (TZelRect{100, 100, 300, 200}));  // sorted on release
  EXPECT_EQ(surface.Frame().Snapshot, surface.Frame().Band);

  // The wheel acts while clipped: a notch shrinks the band by 12 % a side.
  Wheel(&surface, 120);
  // On the 200 x 100 band, 12 % is 24 pixels off each side in x (100 + 24, 300 − 24) and 12 off
  // each side in y (100 + 12, 200 − 12).
  EXPECT_EQ(surface.Frame().Band, (TZelRect{124, 112, 276, 188}));
  EXPECT_EQ(surface.ZoomText(), "z:"+ TFrameRectangle::FormatZoom(surface.Frame().Zoom));

  // A shift-click is not plain; a left click is, and shows the whole.
  Mouse(&surface, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
  Mouse(&surface, QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier);
  EXPECT_EQ(plain, 0);
  Mouse(&surface, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
  Mouse(&surface, QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(plain, 1);
  EXPECT_FALSE(surface.Visuals().Clipped());

  // Not clipped, the wheel does nothing.
  const TZelRect band = surface.Frame().Band;
  Wheel(&surface, 120);
  EXPECT_EQ(surface.Frame().Band, band);
}

TEST_F(TSurfaceFixture, DraggingWhileClippedMovesOrWithCtrlResizesTheBand) {
  const QString a = Picture("a.png", 1200, 600, {0, 0, 200});
  LoadAndWait(a);
  RightDrag(&surface, {100, 100}, {300, 200});
  ASSERT_TRUE(surface.Visuals().Clipped());
  // The clip shows 200 x 100 band units at three times: 30 view pixels are
  // 10 units.
  Mouse(&surface, QEvent::MouseButtonPress, {300, 200}, Qt::RightButton, Qt::RightButton);
  Mouse(&surface, QEvent::MouseMove, {330, 200}, Qt::NoButton, Qt::RightButton);
  EXPECT_EQ(surface.Frame().Band, (TZelRect{110, 100, 310, 200}));
  // The anchor follows the last move, so later moves count from (330, 200).
  EXPECT_EQ(surface.Anchor(), QPoint(330, 200));
  // With Ctrl: Resize((250 - 200) div 10) = Resize(5).
  Mouse(&surface, QEvent::MouseMove, {330, 250}, Qt::NoButton, Qt::RightButton, Qt::ControlModifier);
  EXPECT_EQ(surface.Frame().Band, (TZelRect{110, 100, 310, 200}));  // 1 and 0.5 wait
  EXPECT_TRUE(surface.ZoomText().startsWith("z:"));
  Mouse(&surface, QEvent::MouseButtonRelease, {330, 250}, Qt::RightButton, Qt::NoButton);
  // On release the moved band becomes the clip: 110 × 2 = 220 and 310 × 2 = 620 in x, with y
  // mapped as before to 100–300.
  EXPECT_EQ(surface.Visuals().Clip(), (TZelRect{220, 100, 620, 300}));
}

TEST_F(TSurfaceFixture, ALargePhotoShowsFirstFromASmallerDecodeThenWhole) {
  const QString photo = dir.filePath("photo.jpg");
  ASSERT_TRUE(Make(3200, 2400, {40, 120, 200}).save(photo, "jpg", 90));
  surface.resize(300, 200);
  QList<QSize> shown;
  surface.OnRedrawn = [&](TCustomObjectDraw* s) { shown << s->Visuals().PictureSize(); };
  surface.Load(photo);
  // Waits for the full-size rendition, which comes after the reduced one.
  ASSERT_TRUE(Eventually([&] { return !shown.isEmpty() && shown.last() == QSize(3200, 2400); }));
  ASSERT_EQ(shown.size(), 2);
  EXPECT_LT(shown.first().width(), 3200);  // read at a fraction of its size
  // The 4:3 photo fits the 300 x 200 view by height, making it 200 × 4 / 3 ≈ 266.7 pixels wide, so
  // a reduced decode must reach that width.
  EXPECT_GE(shown.first().width(), 266);    // still filling the 300 x 200 view
  EXPECT_TRUE(surface.LoadingPath().isEmpty());
}

namespace {

// What the surface's own Render draws for the picture it holds now.
QImage RenderedHere(TCustomObjectDraw& s) {
  // A fresh TVisuals with the same filter pipeline and bitmap, rendered into a canvas of the
  // surface's size, apart from anything the reader produced.
  TVisuals v;
  v.Filters().SetPipelineText(s.Visuals().Filters().PipelineText());
  v.Adopt(s.Visuals().Current()->Bitmap());
  QImage canvas(s.Picture().size(), QImage::Format_RGB32);
  v.Render(canvas.rect(), canvas);
  return canvas;
}

}  // namespace

TEST_F(TSurfaceFixture, PicturesComeRenderedByTheReaderExactlyAsTheSurfaceRendersThem) {
  const QString photo = dir.filePath("photo.jpg"), next = dir.filePath("next.png");
  ASSERT_TRUE(Random(1600, 1200, 5).save(photo, "jpg", 90));
  ASSERT_TRUE(Random(300, 500, 6).save(next));
  surface.resize(300, 200);
  surface.SetReadAhead({next});
  QList<QImage> shown, expected;
  surface.OnRedrawn = [&](TCustomObjectDraw* s) {
    shown << s->Picture();
    expected << RenderedHere(*s);
  };
  surface.Load(photo);
  // Loading over, reader idle and next held: only then are both pictures fully processed.
  ASSERT_TRUE(Eventually([&] {
    return surface.LoadingPath().isEmpty() && surface.Reader().Idle() && surface.Reader().Find(next).has_value();
  }));
  ASSERT_EQ(shown.size(), 2);  // a first look from a smaller decode, then the whole picture
  // Stage 2 appears twice, matching the reduced and whole redraws of photo.
  EXPECT_EQ(stages.join(' '), "1:0 1:50 1:100 2:0 2:25 2:50 2:100 2:0 2:25 2:50 2:100");
  for (int i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i], expected[i]) << i;
  // The whole picture on screen is the one the reader rendered: taken, not drawn again.
  EXPECT_EQ(shown.last().cacheKey(), surface.Reader().Find(photo)->Look->Canvas.cacheKey());

  // The neighbour read ahead comes rendered as well.
  surface.Load(next);
  // A read-ahead picture is shown within Load, so the third redraw is already counted.
  ASSERT_EQ(shown.size(), 3);
  EXPECT_EQ(shown.last(), expected.last());
  EXPECT_EQ(shown.last().cacheKey(), surface.Reader().Find(next)->Look->Canvas.cacheKey());
}

TEST_F(TSurfaceFixture, APipelineChangedWhileAPictureIsReadIsTheOneShown) {
  const QString a = dir.filePath("a.png");
  ASSERT_TRUE(Random(200, 120, 9).save(a));
  std::atomic<bool> release{false};
  TObjectDraw slow(nullptr, [&](const QString& path, const QSize& box) {
    while (!release) QThread::msleep(1);
    return TPictureReader::DecodeFile(path, box);
  });
  slow.resize(150, 100);
  QImage shown, expected;
  int redraws = 0;
  slow.OnRedrawn = [&](TCustomObjectDraw* s) {
    ++redraws;
    shown = s->Picture();
    expected = RenderedHere(*s);
  };
  slow.Load(a);  // asks for a picture rendered through "Complement"
  // Changed after Load has asked the reader for a rendition under the old pipeline.
  slow.Visuals().Filters().SetPipelineText("Complement,NegaPosiReverse");
  release = true;
  // A smaller rendition may come first; the whole picture ends the loading.
  ASSERT_TRUE(Eventually([&] { return redraws >= 1 && slow.LoadingPath().isEmpty(); }));
  EXPECT_EQ(shown, expected);
  // The reader's canvas, made under the old pipeline, is not the one shown.
  EXPECT_NE(shown.cacheKey(), slow.Reader().Find(a)->Look->Canvas.cacheKey());
}
