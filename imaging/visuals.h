#pragma once

#include <memory>
#include <vector>

#include <QImage>
#include <QRect>
#include <QString>

#include "custom_visual.h"
#include "graphics_filters.h"
#include "zel_rect.h"

// The picture of an image viewer's surface: the sources that load it, the
// optional zoom rectangle (the clip, in picture pixels) and the filter list
// that renders it fitted into the surface.
class TVisuals {
public:
  TVisuals();
  ~TVisuals();
  TVisuals(const TVisuals&) = delete;
  TVisuals& operator=(const TVisuals&) = delete;

  // Resets every source and loads Path with the first source that can:
  // TMultiVisual for an existing file, TUnknownVisual for anything else.
  bool Load(const QString& Path);
  // Takes a picture that was read in the background as loaded by the first
  // source, as Load would have for its existing file.
  void Adopt(const QImage& Picture);

  // Fits the picture (the clip of it while clipped) into Rect of Canvas
  // through the pipeline, centred, with black margins. Without a picture
  // the rectangle is blackened. A filter's error propagates.
  void Render(const QRect& Rect, QImage& Canvas);
  // What the surface shows while it is being resized: the last result,
  // unscaled and centred on black, with " SEEK " over it.
  void QuickRender(const QRect& Rect, QImage& Canvas) const;
  // The clip, normalised (width and height at least 1), and whether the
  // view shows only it.
  void SetClip(const TZelRect& Rect, bool Clipped);

  const std::vector<std::unique_ptr<TCustomVisual>>& Sources() const { return FSources; }
  TCustomVisual* Current() const { return FCurrent; }
  // The loaded picture's size; empty without one.
  QSize PictureSize() const;
  const QImage& Result() const { return FResult; }
  int ResultLeft() const { return FResultLeft; }
  int ResultTop() const { return FResultTop; }
  TGraphicsFilters& Filters() { return FFilters; }
  const TGraphicsFilters& Filters() const { return FFilters; }
  bool Clipped() const { return FClipped; }
  const TZelRect& Clip() const { return FClip; }

  // The size the picture is fitted to in a W x H rectangle (single
  // precision, enlarging too); at least 1 x 1.
  static QSize FitSize(int PictureWidth, int PictureHeight, int W, int H);
  // Pixel size of a font given in points, on the screen the program shows.
  static int FontPixels(int Points);

private:
  std::vector<std::unique_ptr<TCustomVisual>> FSources;
  TCustomVisual* FCurrent = nullptr;
  QImage FResult;
  int FResultLeft = 0, FResultTop = 0;
  TGraphicsFilters FFilters;
  bool FClipped = false;
  TZelRect FClip;
};
