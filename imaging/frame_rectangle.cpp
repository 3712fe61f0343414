/*
 * Implements the zoom overlay: band editing with fractional accumulators, mapping between view and
 * picture coordinates, and inverted drawing in which each shape is erased by drawing it again. The
 * Last* rectangles and *Shown flags record what is on the canvas now; each Draw method first
 * redraws the previous shape to remove it, then draws and records the new one. ResetOverlay must
 * follow every full redraw, or the next draw would paint a wiped shape instead of erasing it.
 * DrawClipFrame and DrawZoomFrame draw nothing until SetSizes has been called.
 */
#include "frame_rectangle.h"

#include <cmath>

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include "bitmap24.h"
#include "imaging_math.h"
#include "visuals.h"

using namespace ImagingMath;

namespace {

// Throws EInvalidOp when the rounded value leaves the int range.
int RoundInt(long double x) {
  const int64_t v = Round(x);
  if (v < INT_MIN || v > INT_MAX) throw EInvalidOp();
  return int(v);
}

// A painter that inverts what it draws over: drawing the same shape twice
// leaves the canvas as it was.
class TInvertingPainter : public QPainter {
public:
  explicit TInvertingPainter(QImage* canvas) : QPainter(canvas) {
    // Each pixel drawn becomes the complement of the one below, whatever the pen colour, so a
    // second identical draw restores it; antialiasing is off so every pixel is fully inverted.
    setCompositionMode(QPainter::RasterOp_NotDestination);
    setRenderHint(QPainter::Antialiasing, false);
    setBrush(Qt::NoBrush);
    SetWidth(1);
  }
  void SetWidth(int w) {
    QPen pen(Qt::white, w);
    // Flat caps keep line ends from reaching half the pen width past their end points.
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    setPen(pen);
  }
  // The outline of a rectangle whose right and bottom edges lie outside it.
  void Outline(const TZelRect& r) {
    // A band one pixel wide or high becomes a line: Left=5, Right=6 draws only column 5.
    if (r.Width() <= 1 || r.Height() <= 1) {
      drawLine(r.Left, r.Top, std::max(r.Left, r.Right - 1), std::max(r.Top, r.Bottom - 1));
      return;
    }
    // With a one-pixel pen, drawRect of width w-1 covers columns Left..Right-1, so {0,0,10,10}
    // outlines columns 0 to 9.
    drawRect(QRect(r.Left, r.Top, r.Width() - 1, r.Height() - 1));
  }
};

}  // namespace

// --- Label --------------------------------------------------------------------

void TTextOutWithBackBuffer::Draw(QImage& Canvas, int x, int y, const QString& Text) {
  QFont font;
  font.setPixelSize(TVisuals::FontPixels(22));
  const QFontMetrics metrics(font);
  const int w = metrics.horizontalAdvance(Text) + 5, h = metrics.height() + 5;
  QPainter p(&Canvas);
  // A later draw first puts the darkened copy back over the last rectangle, which also darkens the
  // new text's background; the copy is captured again only after Reset.
  if (FDrawn) {
    p.drawImage(FRect.ToQRect(), FSaved);  // stretched when the sizes differ
  } else {
    // Outside the canvas the copy is black.
    FSaved = Bitmap24::As24(Canvas.copy(x, y, w, h));
    for (int row = 0; row < FSaved.height(); ++row) {
      uint8_t* bytes = FSaved.scanLine(row);
      for (int i = 0; i < FSaved.width() * 3; ++i) bytes[i] = uint8_t(bytes[i] / 2);
    }
  }
  p.setFont(font);
  p.setPen(Qt::black);
  // A black copy one pixel down and right gives the white text its shadow.
  p.drawText(QRect(x + 1, y + 1, w, h), Qt::AlignLeft | Qt::AlignTop, Text);
  p.setPen(Qt::white);
  p.drawText(QRect(x, y, w, h), Qt::AlignLeft | Qt::AlignTop, Text);
  FRect = {x, y, x + w, y + h};
  FDrawn = true;
}

// --- Band and frames ----------------------------------------------------------

void TFrameRectangle::StartBand(int x, int y) {
  Band.Left = x;
  Band.Top = y;
}

void TFrameRectangle::EndBand(int x, int y) {
  Band.Right = x;
  Band.Bottom = y;
  // Leftover fractions of an earlier band must not move or resize the new one.
  MoveAccX = MoveAccY = SizeAccX = SizeAccY = 0;
  LastWheelSign = 0;
}

void TFrameRectangle::SetDragging(bool Value) {
  Dragging = Value;
  // The shapes are forgotten, not erased.
  if (!Value) BandShown = ClipFrameShown = ZoomFrameShown = false;
}

void TFrameRectangle::Move(double dx, double dy) {
  // The signs cancel: sign times sign times dx leaves dx, so an unsorted band (Left=10, Right=0,
  // dx=2) ends as {2..12}. Band stays sorted afterwards.
  const int signX = Band.Left > Band.Right ? -1 : 1, signY = Band.Top > Band.Bottom ? -1 : 1;
  Band = Band.Sorted();
  MoveAccX += signX * dx;
  MoveAccY += signY * dy;
  // Only more than one whole unit moves the band; the rounded amount is applied and the remainder
  // dropped, so 0.6 twice moves by 1.
  if (std::fabs(MoveAccX) > 1) {
    Band.Left = RoundInt(Band.Left + signX * MoveAccX);
    Band.Right = RoundInt(Band.Right + signX * MoveAccX);
    MoveAccX = 0;
  }
  if (std::fabs(MoveAccY) > 1) {
    Band.Top = RoundInt(Band.Top + signY * MoveAccY);
    Band.Bottom = RoundInt(Band.Bottom + signY * MoveAccY);
    MoveAccY = 0;
  }
}

void TFrameRectangle::Resize(int Delta) {
  const int s = Delta > 0 ? 1 : Delta < 0 ? -1 : 0;
  // Reversing the wheel starts from zero instead of first cancelling what was stored.
  if (s != LastWheelSign) SizeAccX = SizeAccY = 0;
  LastWheelSign = s;
  const TZelRect saved = Band;
  try {
    const int signX = Band.Left > Band.Right ? -1 : 1, signY = Band.Top > Band.Bottom ? -1 : 1;
    Band = Band.Sorted();
    const double o = Delta / 100.0;
    // A 200-wide band with Delta 120 gives 20 * 1.2 = 24, so each side moves in by 24 and the
    // width falls to 152.
    SizeAccX += (Band.Width() * 0.1) * o;
    SizeAccY += o * (Band.Height() * 0.1);
    if (std::fabs(SizeAccX) > 1) {
      Band.Left = RoundInt(Band.Left + signX * SizeAccX);
      Band.Right = RoundInt(Band.Right - signX * SizeAccX);
      SizeAccX = 0;
    }
    if (std::fabs(SizeAccY) > 1) {
      Band.Top = RoundInt(Band.Top + signY * SizeAccY);
      Band.Bottom = RoundInt(Band.Bottom - signY * SizeAccY);
      SizeAccY = 0;
    }
    // A band that collapses, grows past twice the view, or overflows is put back as it was.
    if (Band.Width() < 1 || Band.Height() < 1 || Band.Width() > 2 * ViewWidth || Band.Height() > 2 * ViewHeight)
      Band = saved;
  } catch (const std::exception&) {
    Band = saved;
  }
  const float bw = Band.Width() == 0 ? 1.0f : float(Band.Width());
  const float bh = Band.Height() == 0 ? 1.0f : float(Band.Height());
  // Zoom is the square of the fit ratio: picture 1000x800 and band 250x200 give z=4, Zoom=16.
  const float z = std::min(float(PictureHeight) / bh, float(PictureWidth) / bw);
  Zoom = z * z;
}

void TFrameRectangle::Wheel(int Delta) {
  const int d = std::clamp(Delta, -150, 150);
  // Delta 5 becomes 10; 300 is clamped to 150.
  Resize(std::abs(d) > 9 ? d : 2 * d);
}

TZelRect TFrameRectangle::MapBand(const TZelRect& Band, int a, int b, int c, int d) {
  try {
    // The smaller of the two ratios is the fit scale. With a=1000, b=500, c=600, d=800: m=1.2,
    // r=0.8, u=round((400-600)/2)=-100, so a band top of 100 maps to 0. If anything throws a
    // std::exception, the band comes back unchanged.
    const float m = float(Divide(c, b));
    float r = float(Divide(d, a));
    long double t = 0, u = 0;
    if (m > r) {
      u = Round((Round(d * Divide(b, a)) - c) / 2.0L);
    } else {
      t = Round((Round(c * Divide(a, b)) - d) / 2.0L);
      r = m;
    }
    const long double v = r == 0.0f ? 1.0L : (long double)r;
    return {RoundInt((Band.Left + t) / v), RoundInt((Band.Top + u) / v), RoundInt((Band.Right + t) / v),
            RoundInt((Band.Bottom + u) / v)};
  } catch (const std::exception&) {
    return Band;
  }
}

TZelRect TFrameRectangle::ScaleAround(const TZelRect& R, double s) {
  // The result spans the centre plus and minus w*s: {0,0,80,40} with s=0.125 gives {30,15,50,25},
  // a quarter of the size.
  const int w = std::max(1, R.Right - R.Left), h = std::max(1, R.Bottom - R.Top);
  const int cx = R.Left + w / 2, cy = R.Top + h / 2;
  const long double ss = s;
  return {RoundInt(cx - w * ss), RoundInt(cy - h * ss), RoundInt(cx + w * ss), RoundInt(cy + h * ss)};
}

TZelRect TFrameRectangle::ViewToPicture(int PictureW, int PictureH, int ViewH, int ViewW) const {
  // The view height comes before the width, as MapBand's c and d.
  return MapBand(Band, PictureW, PictureH, ViewH, ViewW);
}

void TFrameRectangle::SetSizes(int PictureW, int PictureH, int ViewH, int ViewW) {
  PictureWidth = PictureW;
  PictureHeight = PictureH;
  ViewHeight = ViewH;
  ViewWidth = ViewW;
  SizesKnown = true;
}

void TFrameRectangle::ResetOverlay() {
  // MappedBand fits this snapshot into the view.
  Snapshot = Band;
  MoveAccX = MoveAccY = SizeAccX = SizeAccY = 0;
  LastWheelSign = 0;
  Label.Reset();
  // The redraw has wiped whatever was drawn; drawing it "again" would now
  // paint it instead of erasing it.
  BandShown = ClipFrameShown = ZoomFrameShown = false;
}

TZelRect TFrameRectangle::MappedBand() const {
  // The clipped view shows the snapshot fitted into the view, centred: the
  // band maps by the same scale and letterbox.
  const TZelRect shown = Snapshot.Normalised();
  const TZelRect band = Band.Sorted();
  try {
    // Snapshot 100x50 at (20,10) in a 400x300 view gives s=4, lx=0, ly=50, so the band corner
    // (20,10) maps to (0,50).
    const float s = std::min(float(Divide(ViewWidth, shown.Width())), float(Divide(ViewHeight, shown.Height())));
    const long double lx = (ViewWidth - shown.Width() * (long double)s) / 2;
    const long double ly = (ViewHeight - shown.Height() * (long double)s) / 2;
    return {RoundInt((band.Left - shown.Left) * (long double)s + lx), RoundInt((band.Top - shown.Top) * (long double)s + ly),
            RoundInt((band.Right - shown.Left) * (long double)s + lx),
            RoundInt((band.Bottom - shown.Top) * (long double)s + ly)};
  } catch (const std::exception&) {
    return band;
  }
}

QString TFrameRectangle::FormatZoom(double Value) {
  // Only exactly zero gives the word; 12345.678 becomes "12,345.68".
  if (Value == 0.0) return QStringLiteral("Zero");
  QString digits = QString::number(std::fabs(Value), 'f', 2);
  const qsizetype point = digits.indexOf(u'.');
  for (qsizetype i = point - 3; i > 0; i -= 3) digits.insert(i, u',');
  return Value < 0 ? u'-' + digits : digits;
}

QString TFrameRectangle::LabelText() const {
  const TZelRect b = NormalisedBand();
  // Three bytes per pixel over 1024: 1024x768 gives 2304.
  const int64_t kb = Round((long double)b.Width() * b.Height() * 24 / 8192);
  return FormatZoom(Zoom) + QStringLiteral(" /") + QString::number(kb) + QStringLiteral("KB");
}

void TFrameRectangle::DrawOutline(QImage& Canvas, const TZelRect& R) {
  TInvertingPainter p(&Canvas);
  p.Outline(R);
}

void TFrameRectangle::DrawFrameStyle(QImage& Canvas, const TZelRect& R) {
  TInvertingPainter p(&Canvas);
  p.Outline(R);
  const TZelRect s = ScaleAround(R, 0.125);
  // The brackets sit at the corners of the central quarter-size rectangle, their arms a tenth of
  // its sides but at least 2.
  const int lx = std::max(2, s.Width() / 10), ly = std::max(2, s.Height() / 10);
  p.SetWidth(4);
  p.drawLine(s.Left, s.Top, s.Left + lx, s.Top);
  p.drawLine(s.Left, s.Top, s.Left, s.Top + ly);
  p.drawLine(s.Right, s.Top, s.Right - lx, s.Top);
  p.drawLine(s.Right, s.Top, s.Right, s.Top + ly);
  p.drawLine(s.Left, s.Bottom, s.Left + lx, s.Bottom);
  p.drawLine(s.Left, s.Bottom, s.Left, s.Bottom - ly);
  p.drawLine(s.Right, s.Bottom, s.Right - lx, s.Bottom);
  p.drawLine(s.Right, s.Bottom, s.Right, s.Bottom - ly);
  p.SetWidth(1);
  p.Outline(ScaleAround(R, 0.025));
  p.drawLine(R.Left, R.Top, R.Right, R.Bottom);
  p.drawLine(R.Right, R.Top, R.Left, R.Bottom);
}

void TFrameRectangle::DrawBand(QImage& Canvas) {
  // The old band is erased before the new one is drawn and recorded.
  if (BandShown) DrawOutline(Canvas, LastBand);
  LastBand = NormalisedBand();
  DrawOutline(Canvas, LastBand);
  BandShown = true;
}

void TFrameRectangle::DrawClipFrame(QImage& Canvas) {
  if (!SizesKnown) return;
  const TZelRect r = MappedBand();
  // Both earlier frames are erased, since both were drawn at the mapped band.
  if (ClipFrameShown) DrawFrameStyle(Canvas, LastClipFrame);
  if (ZoomFrameShown) DrawFrameStyle(Canvas, LastZoomFrame);
  ZoomFrameShown = false;
  DrawFrameStyle(Canvas, r);
  LastClipFrame = r;
  ClipFrameShown = true;
}

void TFrameRectangle::DrawZoomFrame(QImage& Canvas) {
  if (!SizesKnown) return;
  const TZelRect r = MappedBand();
  if (ZoomFrameShown) DrawFrameStyle(Canvas, LastZoomFrame);
  // The old frame is erased before the label puts its saved pixels back, so the restore never
  // writes over inverted frame pixels.
  Label.Draw(Canvas, r.Left + std::max(1, r.Width()) / 2 + 40, r.Top + std::max(1, r.Height()) / 2 - 20, LabelText());
  DrawFrameStyle(Canvas, r);
  LastZoomFrame = r;
  ZoomFrameShown = true;
}
