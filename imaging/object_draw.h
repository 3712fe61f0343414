#pragma once

#include <functional>
#include <memory>

#include <QImage>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "frame_rectangle.h"
#include "picture_reader.h"
#include "visuals.h"

// The drawing surface of an image viewer: it shows its picture (the
// "control's picture", kept at the surface's size) and owns the TVisuals
// that load and render it and the zoom overlay that the mouse edits.
//
// Pictures are read by a TPictureReader on a worker thread: while one is
// read the surface shows the previous picture with " SEEK " over it, and the
// stages of loading are reported as the picture arrives. Neighbours given to
// SetReadAhead are read next, so that showing them is immediate.
class TCustomObjectDraw : public QWidget {
  Q_OBJECT
public:
  // Stage 1 loading, 2 processing, 3 clipping; Percent 0 to 100. A handler
  // may clear Continue to skip the step that follows.
  using TStageEvent = std::function<void(TCustomObjectDraw* Sender, int Stage, bool& Continue, int Percent)>;
  using TNotifyEvent = std::function<void(TCustomObjectDraw* Sender)>;
  // Reading a picture or rendering it raised an error.
  using TErrorEvent = std::function<void(TCustomObjectDraw* Sender, const QString& Path, const QString& Message)>;

  explicit TCustomObjectDraw(QWidget* parent = nullptr, TPictureReader::TDecoder Decoder = {});
  ~TCustomObjectDraw() override;

  // Loads a picture and shows it whole. An existing file is read in the
  // background (at once when it was read ahead); anything else (an empty
  // path) is loaded here. False when a stage handler skipped loading or a
  // non-existing path loaded nothing.
  bool Load(const QString& Path);
  // Renders the picture into a new picture of the surface's size. A
  // filter's error propagates.
  void Redraw();
  // Shows the last result unscaled with " SEEK " over it, at the surface's
  // present size.
  void QuickRender();
  // Ends (or starts) showing only the clip, and redraws.
  void SetClipped(bool Clipped);
  // The files to read once the one being loaded is in.
  void SetReadAhead(const QStringList& Paths) { FReadAhead = Paths; }
  // The mouse wheel over the viewer window (it acts only while clipped).
  void WheelTurned(int Delta);

  TVisuals& Visuals() { return FVisuals; }
  const TVisuals& Visuals() const { return FVisuals; }
  TFrameRectangle& Frame() { return FFrame; }
  TPictureReader& Reader() { return *FReader; }
  const QImage& Picture() const { return FPicture; }
  // The path being read, empty when none is.
  QString LoadingPath() const { return FLoadingPath; }
  // The path of the picture shown.
  QString ShownPath() const { return FShownPath; }
  QPoint Anchor() const { return FAnchor; }
  QString ZoomText() const { return FZoomText; }

  TStageEvent OnStage;
  TNotifyEvent OnRedrawn;
  TNotifyEvent OnPlainClick;
  TErrorEvent OnError;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

private:
  void Stage(int Stage, bool& Continue, int Percent);
  void PictureReady(const QString& Path);
  void Show(const TDecodedPicture& Picture);
  void Upgrade(const TDecodedPicture& Picture);
  void AfterLoad();
  // Redraw, with an error reported instead of raised.
  void SafeRedraw(QString Path);
  void SetZoomText();

  TVisuals FVisuals;
  TFrameRectangle FFrame;
  // Renders the pictures the reader reads, on its thread, so that showing
  // one here is only taking it; shared with the render functions handed to
  // the reader.
  std::shared_ptr<TLookMaker> FLookMaker;
  // The look rendered ahead for the picture just taken, until a redraw
  // takes it (or finds it no longer fits).
  std::shared_ptr<const TPreparedLook> FLook;
  std::unique_ptr<TPictureReader> FReader;
  QImage FPicture;
  QStringList FReadAhead;
  QString FLoadingPath, FShownPath;
  bool FShowingPreview = false;
  QPoint FAnchor;
  bool FLeftDown = false;
  QString FZoomText;
};

// The surface placed in the image viewer.
class TObjectDraw : public TCustomObjectDraw {
  Q_OBJECT
public:
  using TCustomObjectDraw::TCustomObjectDraw;
};
