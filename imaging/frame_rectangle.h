#pragma once

#include <QImage>
#include <QString>

#include "zel_rect.h"

// A text label drawn straight onto a canvas, which puts back a darkened copy
// of what lay under its first appearance wherever it was last drawn.
class TTextOutWithBackBuffer {
public:
  // Writes Text at (x, y) in white over a black shadow, 22-point.
  void Draw(QImage& Canvas, int x, int y, const QString& Text);
  void Reset() { FDrawn = false; }

  bool Drawn() const { return FDrawn; }
  const TZelRect& LastRect() const { return FRect; }
  const QImage& Saved() const { return FSaved; }

private:
  QImage FSaved;
  TZelRect FRect;
  bool FDrawn = false;
};

// The zoom overlay of a viewer surface: the rubber band drawn while a
// rectangle is picked with the right mouse button, the frames drawn while
// the zoom rectangle is moved or resized, their arithmetic, the zoom figure
// and its label, and the mapping from the view to picture pixels.
//
// Shapes are drawn inverted, so drawing one a second time removes it; the
// surface's next full redraw wipes them all (ResetOverlay follows it).
class TFrameRectangle {
public:
  // The rectangle being edited, in the coordinates of the unclipped view
  // (the whole picture fitted); not normalised while it is dragged.
  TZelRect Band;
  // Band as it was at the last full redraw: the clip shown now.
  TZelRect Snapshot;
  bool Dragging = false;
  int PictureWidth = 0, PictureHeight = 0, ViewWidth = 0, ViewHeight = 0;
  bool SizesKnown = false;
  float Zoom = 0;
  TTextOutWithBackBuffer Label;
  double MoveAccX = 0, MoveAccY = 0;
  double SizeAccX = 0, SizeAccY = 0;
  int LastWheelSign = 0;

  // The shapes on the canvas now, to erase them by drawing them again.
  TZelRect LastBand, LastClipFrame, LastZoomFrame;
  bool BandShown = false, ClipFrameShown = false, ZoomFrameShown = false;

  void StartBand(int x, int y);
  // Also clears the four accumulators and LastWheelSign.
  void EndBand(int x, int y);
  // Clearing it also forgets the shapes on the canvas.
  void SetDragging(bool Value);
  TZelRect NormalisedBand() const { return Band.Normalised(); }

  // Moves the band by (dx, dy) band units; fractions accumulate until they
  // add up to more than one.
  void Move(double dx, double dy);
  // Shrinks the band by delta/100 of a tenth of its size on each side
  // (enlarges it for a negative delta), and computes Zoom.
  void Resize(int Delta);
  // The mouse wheel's share of Resize: delta clamped to -150..150, and
  // doubled when it is a small one.
  void Wheel(int Delta);

  void DrawBand(QImage& Canvas);
  void DrawClipFrame(QImage& Canvas);
  void DrawZoomFrame(QImage& Canvas);
  // The band in picture pixels.
  TZelRect ViewToPicture(int PictureW, int PictureH, int ViewH, int ViewW) const;
  void SetSizes(int PictureW, int PictureH, int ViewH, int ViewW);
  // After each full redraw: the shown clip is the band, the accumulators
  // start again, and nothing of the overlay is on the canvas any more.
  void ResetOverlay();

  // The band where the clipped view shows it: the snapshot fitted into the
  // view, centred, and the band with it.
  TZelRect MappedBand() const;
  // The label's text: the zoom figure, " /", and the size in kilobytes a
  // 24-bit bitmap of the band would take.
  QString LabelText() const;

  // Maps a rectangle given in the coordinates of a target size (height c,
  // width d) into those of a reference size (width a, height b) fitted into
  // it: the letterbox offset is taken off and the fit scale divided out.
  static TZelRect MapBand(const TZelRect& Band, int a, int b, int c, int d);
  static TZelRect ScaleAround(const TZelRect& R, double s);
  // "#,##0.00;;Zero"
  static QString FormatZoom(double Value);
  // The frame: outline, corner brackets, a small centre mark, diagonals.
  static void DrawFrameStyle(QImage& Canvas, const TZelRect& R);
  static void DrawOutline(QImage& Canvas, const TZelRect& R);
};
