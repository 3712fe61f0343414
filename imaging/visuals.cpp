/*
 * Keeps a list of picture sources, makes one of them current, and shows its picture fitted and
 * centred in a view rectangle after the filter pipeline, with black margins. WorkingPicture cuts
 * out the clip when clipping is on. RenderFitted is shared with TLookMaker, which renders a whole
 * surface ahead of time into a TPreparedLook. TakeLook adopts such a look only while the picture,
 * surface, pipeline and clip state still match it. Render and TakeLook keep the last fitted result
 * and its offsets, so QuickRender can redraw it under a " SEEK " label without filtering again.
 */
#include "visuals.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include "bitmap24.h"
#include "imaging_math.h"
#include "worker_pool.h"

using namespace ImagingMath;

TVisuals::TVisuals() {
  FSources.push_back(std::make_unique<TMultiVisual>());
  FSources.push_back(std::make_unique<TUnknownVisual>());
  FFilters.SetPipelineText(QStringLiteral("Complement"));
  // The viewer's large pictures go through the filters on every core.
  FFilters.SetThreads(TWorkerPool::Global().ThreadCount());
}

TVisuals::~TVisuals() = default;

// Every source is reset first, and the first source that claims the path becomes current even if
// its Load then fails. If no source claims the path, FCurrent stays null.
bool TVisuals::Load(const QString& Path) {
  for (auto& source : FSources) source->Reset();
  FCurrent = nullptr;
  for (auto& source : FSources)
    if (source->CanLoad(Path)) {
      FCurrent = source.get();
      return FCurrent->Load(Path);
    }
  return false;
}

// An adopted picture always goes to the first source, which the constructor makes the
// TMultiVisual.
void TVisuals::Adopt(const QImage& Picture) {
  for (auto& source : FSources) source->Reset();
  FCurrent = FSources.front().get();
  FCurrent->SetBitmap(Picture);
}

QSize TVisuals::PictureSize() const {
  if (!FCurrent || FCurrent->Bitmap().isNull()) return {};
  return FCurrent->Bitmap().size();
}

void TVisuals::SetClip(const TZelRect& Rect, bool Clipped) {
  FClip = Rect.Normalised();
  FClipped = Clipped;
}

// Keeps the picture's aspect and may enlarge. Example: a 400 x 200 picture in a 300 x 300 view
// gives sx 0.75 and sy 1.5. Since sy > sx, H becomes round(300 * 0.5) = 150, so the result is 300
// x 150.
QSize TVisuals::FitSize(int PictureWidth, int PictureHeight, int W, int H) {
  const float a = float(Divide(PictureWidth, PictureHeight));
  const float b = float(Divide(PictureHeight, PictureWidth));
  const float sx = float(Divide(W, PictureWidth));
  const float sy = float(Divide(H, PictureHeight));
  if (sy > sx)
    H = int(Round((long double)W * b));
  else
    W = int(Round((long double)H * a));
  // A picture far narrower (or lower) than the view would otherwise fit to
  // nothing and show nothing at all.
  return QSize(std::max(1, W), std::max(1, H));
}

int TVisuals::FontPixels(int Points) {
  qreal dpi = 96;
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    if (QScreen* screen = app->primaryScreen()) dpi = screen->logicalDotsPerInch();
  return std::max(1, int(Points * dpi / 72 + 0.5));
}

namespace {

void FillBlack(QImage& canvas, const QRect& r) {
  if (r.isEmpty()) return;
  QPainter p(&canvas);
  p.fillRect(r, Qt::black);
}

}  // namespace

void TVisuals::Render(const QRect& Rect, QImage& Canvas) {
  if (!FCurrent || FCurrent->Bitmap().isNull()) {
    // Nothing to show: the view is black rather than left with " SEEK ".
    FillBlack(Canvas, Rect);
    return;
  }
  RenderFitted(FFilters, WorkingPicture(), Rect, Canvas, FResult, FResultLeft, FResultTop);
}

// Clip coordinates are picture pixels. The picture is drawn at minus the clip's top-left, so the
// clip's corner lands at 0,0 of a new clip-sized bitmap.
QImage TVisuals::WorkingPicture() const {
  const QImage& source = FCurrent->Bitmap();
  if (!FClipped) return source;
  // Parts of the clip outside the picture are black.
  QImage working = Bitmap24::New(FClip.Width(), FClip.Height());
  Bitmap24::Fill(working, qRgb(0, 0, 0));
  Bitmap24::Draw(working, source, -FClip.Left, -FClip.Top);
  return working;
}

// Filters at the working picture's full size, not at a fitted view size, and does not touch
// FResult.
QImage TVisuals::ProcessedPicture() {
  if (!FCurrent || FCurrent->Bitmap().isNull()) return {};
  const QImage working = Bitmap24::As24(WorkingPicture());
  QImage out;
  Bitmap24::SetSize(out, working.width(), working.height());
  FFilters.Apply(working, out);
  return out;
}

// Result is sized to the fit before Apply, so the filters resample into that size. Example: a 300
// x 300 Rect and a 300 x 150 fit give ResultLeft 0 and ResultTop 75. The top and bottom margins
// are then 75 rows each, and the side margins have zero width.
void TVisuals::RenderFitted(TGraphicsFilters& Filters, const QImage& Picture, const QRect& Rect, QImage& Canvas,
                            QImage& Result, int& ResultLeft, int& ResultTop) {
  const QSize fit = FitSize(Picture.width(), Picture.height(), Rect.width(), Rect.height());
  Bitmap24::SetSize(Result, fit.width(), fit.height());
  Filters.Apply(Picture, Result);
  ResultLeft = (Rect.width() - fit.width()) / 2;
  ResultTop = (Rect.height() - fit.height()) / 2;

  const QRect placed(Rect.left() + ResultLeft, Rect.top() + ResultTop, fit.width(), fit.height());
  // The four margins around the result.
  const QRect margins[] = {
      QRect(Rect.left(), Rect.top(), Rect.width(), placed.top() - Rect.top()),
      QRect(Rect.left(), placed.bottom() + 1, Rect.width(), Rect.bottom() - placed.bottom()),
      QRect(Rect.left(), placed.top(), placed.left() - Rect.left(), placed.height()),
      QRect(placed.right() + 1, placed.top(), Rect.right() - placed.right(), placed.height())};
  // Only an RGB32 canvas that wholly contains Rect is written directly. Zero-width margins are
  // skipped by the max(0, ...), where the painter path instead skips empty rectangles.
  if (Canvas.format() == QImage::Format_RGB32 && Canvas.rect().contains(Rect)) {
    // The surface's own picture: rows written directly, which is several
    // times quicker than a painter converting the 24-bit result.
    for (const QRect& m : margins)
      for (int y = m.top(); y <= m.bottom(); ++y)
        std::fill_n(reinterpret_cast<QRgb*>(Canvas.scanLine(y)) + m.left(), std::max(0, m.width()), 0xFF000000u);
    for (int y = 0; y < fit.height(); ++y) {
      Bitmap24::RowToRgb32(Result.constScanLine(y), reinterpret_cast<QRgb*>(Canvas.scanLine(placed.top() + y)) + placed.left(),
                           fit.width());
    }
    return;
  }
  QPainter p(&Canvas);
  for (const QRect& m : margins)
    if (!m.isEmpty()) p.fillRect(m, Qt::black);
  p.drawImage(placed.topLeft(), Result);
}

// Any pipeline filter that has parameters stops rendering ahead, because a prepared look carries
// only the pipeline text. Keywords with no filter found are ignored.
bool TVisuals::CanRenderAhead() const {
  for (int i = 0; i < FFilters.Pipeline().Count(); ++i)
    if (const TCustomGraphicsFilter* filter = FFilters.FindFilter(FFilters.Pipeline().Get(i));
        filter && filter->ParamCount() > 0)
      return false;
  return true;
}

// Besides matching the prepared look, every condition rechecks the current state: a new picture
// changes the cache key, and clipping or a parameterised filter always refuses.
bool TVisuals::TakeLook(const TPreparedLook& Look, QImage& Canvas) {
  if (!FCurrent || FCurrent->Bitmap().isNull() || FCurrent->Bitmap().cacheKey() != Look.SourceKey || FClipped ||
      Look.Canvas.size() != Canvas.size() || Look.Canvas.format() != QImage::Format_RGB32 ||
      FFilters.PipelineText() != Look.Pipeline || !CanRenderAhead())
    return false;
  Canvas = Look.Canvas;
  FResult = Look.Result;
  FResultLeft = Look.ResultLeft;
  FResultTop = Look.ResultTop;
  // Each filter takes the cost recorded when the look was made, as if it had run here.
  for (const auto& [keyword, cost] : Look.Costs)
    if (TCustomGraphicsFilter* filter = FFilters.FindFilter(keyword)) filter->TakeCost(cost);
  return true;
}

// Gives null for a null picture, an empty surface, a canvas that cannot be allocated, or any
// exception while rendering. Otherwise it keeps its own filters, set to Pipeline on every worker
// thread.
std::shared_ptr<const TPreparedLook> TLookMaker::Make(const QImage& Picture, const QString& Pipeline,
                                                      const QSize& Surface) {
  if (Picture.isNull() || Surface.isEmpty()) return nullptr;
  auto look = std::make_shared<TPreparedLook>();
  look->SourceKey = Picture.cacheKey();
  look->Pipeline = Pipeline;
  look->Canvas = QImage(Surface, QImage::Format_RGB32);
  if (look->Canvas.isNull()) return nullptr;
  FFilters.SetPipelineText(Pipeline);
  FFilters.SetThreads(TWorkerPool::Global().ThreadCount());
  try {
    TVisuals::RenderFitted(FFilters, Bitmap24::As24(Picture), look->Canvas.rect(), look->Canvas, look->Result,
                           look->ResultLeft, look->ResultTop);
  } catch (...) {
    return nullptr;
  }
  // Costs are read after rendering, so they are those of this run.
  for (int i = 0; i < FFilters.Pipeline().Count(); ++i)
    if (const TCustomGraphicsFilter* filter = FFilters.FindFilter(FFilters.Pipeline().Get(i)))
      look->Costs.emplace_back(filter->Keyword(), filter->Cost());
  return look;
}

// Reuses FResult from the last render, centred in Rect and clipped to it, so no filter runs.
void TVisuals::QuickRender(const QRect& Rect, QImage& Canvas) const {
  QPainter p(&Canvas);
  p.fillRect(Rect, Qt::black);
  p.setClipRect(Rect);
  if (FCurrent && !FResult.isNull())
    p.drawImage(Rect.left() + (Rect.width() - FResult.width()) / 2, Rect.top() + (Rect.height() - FResult.height()) / 2,
                FResult);
  QFont font = p.font();
  font.setPixelSize(FontPixels(24));
  p.setFont(font);
  p.setPen(Qt::white);
  p.setBackgroundMode(Qt::OpaqueMode);
  p.setBackground(Qt::black);
  p.drawText(Rect, Qt::AlignCenter, QStringLiteral(" SEEK "));
}
