/*
 * A widget showing one picture. Load asks a background TPictureReader for the file, shows it at
 * once if it is already decoded, and otherwise shows a quick render of the current picture.
 * PictureReady, run through a queued connection from the reader's Ready signal, then either shows
 * the result or replaces a preview with the whole picture. Show and Upgrade hand the bitmap to
 * FVisuals, Redraw renders it into FPicture, and paintEvent only copies FPicture to the screen.
 * With the right button, a drag draws a band and releasing it sets the clip; while clipped, a drag
 * moves the frame (or resizes it with Ctrl) and the wheel zooms. OnStage reports stage 1 for
 * loading, 2 for redrawing and 3 for clipping.
 */
#include "object_draw.h"

#include <utility>

#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "load_picture_file.h"

TCustomObjectDraw::TCustomObjectDraw(QWidget* parent, TPictureReader::TDecoder Decoder)
    : QWidget(parent),
      FLookMaker(std::make_shared<TLookMaker>()),
      FReader(std::make_unique<TPictureReader>(std::move(Decoder))) {
  // paintEvent covers every exposed pixel itself, so Qt need not clear the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::ClickFocus);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::black);
  setPalette(p);
  setAutoFillBackground(false);
  // The queued connection makes PictureReady run in this widget's event loop, whichever thread
  // emits Ready.
  connect(FReader.get(), &TPictureReader::Ready, this, &TCustomObjectDraw::PictureReady, Qt::QueuedConnection);
}

TCustomObjectDraw::~TCustomObjectDraw() = default;

void TCustomObjectDraw::Stage(int StageNumber, bool& Continue, int Percent) {
  if (OnStage) OnStage(this, StageNumber, Continue, Percent);
}

bool TCustomObjectDraw::Load(const QString& Path) {
  bool go = true;
  Stage(1, go, 0);
  if (!go) return false;
  // A missing or empty path is loaded synchronously by FVisuals. Clearing FLoadingPath makes
  // PictureReady drop any late result for an earlier path.
  if (Path.isEmpty() || !QFileInfo::exists(Path)) {
    FLoadingPath.clear();
    FShowingPreview = false;
    FShownPath = Path;
    const bool loaded = FVisuals.Load(Path);
    AfterLoad();
    return loaded;
  }
  FLoadingPath = Path;
  // The pictures read from now on come rendered for this surface as it is
  // now; a redraw takes such a picture only while that still holds.
  TPictureReader::TRenderAhead renderAhead;
  // The look maker, the pipeline text and the surface size are captured by value now, so a look
  // rendered ahead matches the surface as it was when Load was called.
  if (FVisuals.CanRenderAhead())
    renderAhead = [maker = FLookMaker, pipeline = FVisuals.Filters().PipelineText(),
                   surface = size().expandedTo(QSize(1, 1))](TDecodedPicture& picture) {
      picture.Look = maker->Make(picture.Bitmap, pipeline, surface);
    };
  FReader->Want(Path, size(), FReadAhead, std::move(renderAhead));
  // A picture the reader already holds (read ahead earlier) is shown without waiting for Ready.
  if (const auto picture = FReader->Find(Path)) {
    Show(*picture);
    return true;
  }
  // The previous picture stays, with " SEEK " over it, until this one is in.
  QuickRender();
  return true;
}

void TCustomObjectDraw::AfterLoad() {
  bool go = true;
  Stage(1, go, 50);
  // After each load the clip is reset to the whole picture and switched off.
  if (go && FVisuals.Current()) {
    const QSize s = FVisuals.PictureSize();
    FVisuals.SetClip({0, 0, s.width(), s.height()}, false);
  }
  go = true;
  Stage(1, go, 100);
  if (go) SafeRedraw(FShownPath);
}

void TCustomObjectDraw::PictureReady(const QString& Path) {
  if (Path != FLoadingPath) return;  // read ahead, or no longer wanted
  const auto picture = FReader->Find(Path);
  if (!picture) return;
  // While a preview of this same path is on screen, only the whole picture replaces it, through
  // Upgrade so that the clip is kept; a second preview is ignored.
  if (FShownPath == Path && FShowingPreview) {
    if (!picture->Preview) Upgrade(*picture);
  } else {
    Show(*picture);
  }
}

void TCustomObjectDraw::Show(const TDecodedPicture& Picture) {
  // FLoadingPath is kept while a preview is shown, so the whole picture that follows still passes
  // the check in PictureReady.
  if (!Picture.Preview) FLoadingPath.clear();
  // On failure the previous bitmap stays on screen and the error goes to OnError.
  if (Picture.Failed) {
    FShowingPreview = false;
    if (OnError) OnError(this, Picture.Path, Picture.Error);
    return;
  }
  QImage bitmap = Picture.Bitmap;
  if (Picture.NeedsPlaceholder) StandardPlaceholder(bitmap, Picture.Path);
  FVisuals.Adopt(bitmap);
  FLook = Picture.Look;
  FShownPath = Picture.Path;
  FShowingPreview = Picture.Preview;
  AfterLoad();
}

void TCustomObjectDraw::Upgrade(const TDecodedPicture& Picture) {
  FLoadingPath.clear();
  FShowingPreview = false;
  if (Picture.Failed || Picture.NeedsPlaceholder) return;  // the smaller rendition stays
  const QSize before = FVisuals.PictureSize(), after = Picture.Bitmap.size();
  FVisuals.Adopt(Picture.Bitmap);
  FLook = Picture.Look;
  // The clip is scaled from preview pixels to whole-picture pixels. For example, a 400 x 300
  // preview becoming 1600 x 1200 gives fx = fy = 4, so Left 10 becomes 40 and Right 100 becomes
  // int(400.5) = 400. Left and Top are truncated, while Right and Bottom are rounded.
  if (before.width() > 0 && before.height() > 0 && before != after) {
    // A clip taken on the smaller rendition, in the whole picture's pixels.
    const double fx = double(after.width()) / before.width(), fy = double(after.height()) / before.height();
    const TZelRect c = FVisuals.Clip();
    FVisuals.SetClip({int(c.Left * fx), int(c.Top * fy), int(c.Right * fx + 0.5), int(c.Bottom * fy + 0.5)},
                     FVisuals.Clipped());
    if (FFrame.SizesKnown) {
      FFrame.PictureWidth = after.width();
      FFrame.PictureHeight = after.height();
    }
  }
  SafeRedraw(FShownPath);
}

// An exception from Redraw is reported to OnError instead of propagating, and update shows
// whatever was drawn before it.
void TCustomObjectDraw::SafeRedraw(QString Path) {
  try {
    Redraw();
  } catch (const std::exception& e) {
    update();
    if (OnError) OnError(this, Path, QString::fromUtf8(e.what()));
  }
}

void TCustomObjectDraw::Redraw() {
  bool go = true;
  Stage(2, go, 0);
  const QSize s = size().expandedTo(QSize(1, 1));
  // The buffer is reallocated only when the widget's size or the buffer's format has changed.
  if (FPicture.size() != s || FPicture.format() != QImage::Format_RGB32) FPicture = QImage(s, QImage::Format_RGB32);
  go = true;
  Stage(2, go, 25);
  go = true;
  Stage(2, go, 50);
  try {
    // A look rendered ahead is taken only when it is what Render would
    // draw now; otherwise the picture is rendered here.
    const auto look = std::exchange(FLook, nullptr);
    if (!look || !FVisuals.TakeLook(*look, FPicture)) FVisuals.Render(FPicture.rect(), FPicture);
  } catch (...) {
    // Nothing is painted while a redraw runs, so the " SEEK " of the quick
    // render would only ever be seen where rendering fails: it is drawn then.
    FVisuals.QuickRender(FPicture.rect(), FPicture);
    FFrame.ResetOverlay();
    update();
    throw;
  }
  FFrame.ResetOverlay();
  update();
  go = true;
  Stage(2, go, 100);
  if (OnRedrawn) OnRedrawn(this);
}

void TCustomObjectDraw::QuickRender() {
  const QSize s = size().expandedTo(QSize(1, 1));
  // Unlike Redraw, only the size is checked here, not the format.
  if (FPicture.size() != s) FPicture = QImage(s, QImage::Format_RGB32);
  FVisuals.QuickRender(FPicture.rect(), FPicture);
  FFrame.ResetOverlay();
  update();
}

void TCustomObjectDraw::SetClipped(bool Clipped) {
  FVisuals.SetClip(FVisuals.Clip(), Clipped);
  Redraw();
}

void TCustomObjectDraw::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  const QRect area = event->rect();
  // Only the exposed rectangle is copied from FPicture.
  p.drawImage(area.topLeft(), FPicture, area);
  // Whatever the picture does not cover yet (the surface grew) is black.
  const QRect covered = FPicture.rect();
  if (!covered.contains(area)) {
    const QRegion rest = QRegion(area).subtracted(covered);
    for (const QRect& r : rest) p.fillRect(r, Qt::black);
  }
}

void TCustomObjectDraw::SetZoomText() {
  FZoomText = QStringLiteral("z:") + TFrameRectangle::FormatZoom(FFrame.Zoom);
  setToolTip(FZoomText);
}

void TCustomObjectDraw::mousePressEvent(QMouseEvent* event) {
  window()->activateWindow();
  setFocus(Qt::MouseFocusReason);
  const QPoint at = event->position().toPoint();
  if (event->button() == Qt::RightButton) {
    // While clipped, a right-button press records an anchor for moving the frame; otherwise it
    // starts a new band at the cursor.
    if (FVisuals.Clipped())
      FAnchor = at;
    else
      FFrame.StartBand(at.x(), at.y());
    FFrame.SetDragging(true);
  } else if (event->button() == Qt::LeftButton) {
    FLeftDown = true;
  }
}

void TCustomObjectDraw::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::RightButton) || !FFrame.Dragging || FPicture.isNull()) return;
  const QPoint at = event->position().toPoint();
  if (!FVisuals.Clipped()) {
    FFrame.EndBand(at.x(), at.y());
    FFrame.DrawBand(FPicture);
  } else {
    const TZelRect band = FFrame.NormalisedBand();
    // g is the number of screen pixels per band unit. For a widget of 800 x 600 and a band of 400
    // x 200, g = min(600/200, 800/400) = 2, so a 20-pixel drag moves the frame by 10.
    double g = std::min(double(height()) / band.Height(), double(width()) / band.Width());
    if (g == 0) g = 1;
    double dx = (at.x() - FAnchor.x()) / g, dy = (at.y() - FAnchor.y()) / g;
    // Shift doubles only positive movement, to the right or downwards.
    if (event->modifiers() & Qt::ShiftModifier) {
      if (dx > 0) dx *= 2;
      if (dy > 0) dy *= 2;
    }
    if (event->modifiers() & Qt::ControlModifier) {
      // Ctrl resizes the frame by the vertical movement divided by 10, using integer division.
      FFrame.Resize((at.y() - FAnchor.y()) / 10);
      FFrame.DrawZoomFrame(FPicture);
      SetZoomText();
    } else {
      FFrame.Move(dx, dy);
      FFrame.DrawClipFrame(FPicture);
      FFrame.DrawBand(FPicture);
    }
    FAnchor = at;
  }
  update();
}

void TCustomObjectDraw::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton && FFrame.Dragging) {
    FFrame.SetDragging(false);
    const QSize picture = FVisuals.PictureSize();
    if (!picture.isEmpty()) {
      // On release the frame is converted to picture pixels and becomes the clip, between stage
      // 3's two reports.
      FFrame.Move(0, 0);
      const TZelRect r = FFrame.ViewToPicture(picture.width(), picture.height(), height(), width());
      FFrame.SetSizes(picture.width(), picture.height(), height(), width());
      bool go = true;
      Stage(3, go, 0);
      FVisuals.SetClip(r, true);
      go = true;
      Stage(3, go, 100);
    }
    SafeRedraw(FShownPath);
  } else if (event->button() == Qt::LeftButton && FLeftDown) {
    FLeftDown = false;
    // Only a left click without Shift counts as a plain click.
    if (!(event->modifiers() & Qt::ShiftModifier) && OnPlainClick) OnPlainClick(this);
  }
}

void TCustomObjectDraw::wheelEvent(QWheelEvent* event) {
  if (!FVisuals.Clipped()) {
    // When nothing is clipped, the wheel event is ignored so it passes on to the parent widget.
    event->ignore();
    return;
  }
  WheelTurned(event->angleDelta().y());
  event->accept();
}

void TCustomObjectDraw::WheelTurned(int Delta) {
  if (!FVisuals.Clipped() || FPicture.isNull()) return;
  FFrame.Wheel(Delta);
  FFrame.DrawZoomFrame(FPicture);
  SetZoomText();
  update();
}
