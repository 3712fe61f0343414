#pragma once

#include <memory>
#include <utility>
#include <vector>

#include <QImage>
#include <QRect>
#include <QString>

#include "custom_visual.h"
#include "graphics_filters.h"
#include "zel_rect.h"

// A picture rendered ahead, away from the user-interface thread, for a
// surface of a given size through a given pipeline: the surface's whole
// picture (RGB32, black margins) and the fitted result, as Render would
// have drawn them.
struct TPreparedLook {
  qint64 SourceKey = 0;  // the rendered bitmap (QImage::cacheKey)
  QString Pipeline;
  QImage Canvas;  // RGB32 at the surface's size
  QImage Result;  // 24 bits, the fitted picture
  int ResultLeft = 0, ResultTop = 0;
  // What each filter that ran cost, by keyword.
  std::vector<std::pair<QString, qint32>> Costs;
};

// Renders pictures ahead for one surface with a filter list of its own. Not
// for two threads at once; the surface's reader uses it on its thread.
class TLookMaker {
public:
  // The picture fitted into a Surface-sized canvas through Pipeline; null
  // when a filter raised (the surface then renders, and reports, itself).
  std::shared_ptr<const TPreparedLook> Make(const QImage& Picture, const QString& Pipeline, const QSize& Surface);

private:
  TGraphicsFilters FFilters;
};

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
  // Whether a look rendered ahead by a TLookMaker through the pipeline text
  // alone gives what Render gives: true while no filter in the pipeline
  // holds parameters (those keep state of their own between runs).
  bool CanRenderAhead() const;
  // Takes a look rendered ahead instead of rendering, when it was made from
  // the picture loaded now, unclipped, through the present pipeline, for a
  // canvas of Canvas's size: Canvas becomes its picture, the result and the
  // filters' costs are as after Render. False (nothing changed) otherwise.
  bool TakeLook(const TPreparedLook& Look, QImage& Canvas);

  // The picture (the clip of it while clipped) through the pipeline at its
  // own size, without the surface's margins: what the viewer copies. Null
  // without a picture. A filter's error propagates.
  QImage ProcessedPicture();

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
  friend class TLookMaker;
  // The loaded picture, or the clip of it while clipped.
  QImage WorkingPicture() const;
  // The fit of Picture into Rect of Canvas through Filters, centred, with
  // black margins; Result and its place are what was drawn.
  static void RenderFitted(TGraphicsFilters& Filters, const QImage& Picture, const QRect& Rect, QImage& Canvas,
                           QImage& Result, int& ResultLeft, int& ResultTop);

  std::vector<std::unique_ptr<TCustomVisual>> FSources;
  TCustomVisual* FCurrent = nullptr;
  QImage FResult;
  int FResultLeft = 0, FResultTop = 0;
  TGraphicsFilters FFilters;
  bool FClipped = false;
  TZelRect FClip;
};
