#pragma once

#include <functional>
#include <memory>

#include <QImage>
#include <QMargins>
#include <QMutex>
#include <QPoint>
#include <QScrollBar>
#include <QElapsedTimer>
#include <QWidget>

#include "thumbnail_cache.h"
#include "thumbnail_keeper.h"

// A scrolling grid of the thumbnails of one folder (or of a list of files),
// made by the panel's own keeper thread. Lays out, paints and selects on the
// user-interface thread; paints only the cells in view, from the keeper's
// in-memory data file.
class QTimer;
class TCustomThumbnailPanel : public QWidget {
  Q_OBJECT
public:
  // keeper: the keeper to own (a plain one when none is given).
  explicit TCustomThumbnailPanel(QWidget* parent = nullptr, std::unique_ptr<TThumbnailKeeper> keeper = nullptr);
  ~TCustomThumbnailPanel() override;

  TThumbnailKeeper* Keeper() const { return FKeeper.get(); }
  QScrollBar* ScrollBar() const { return FScrollBar; }

  QString DirectorySpec, DirectoryFolder, DirectoryMask;
  // Hidden files of the folder shown (Ctrl+H); the sheet lists again.
  bool IncludeHidden() const { return FIncludeHidden; }
  void SetIncludeHidden(bool Include);
  int ThumbWidth = 100, ThumbHeight = 100;
  QMargins Margins;  // around each thumbnail in its cell
  bool ShowNames = true;
  int TextHeight = 9;
  int CellWidth = 100, CellHeight = 100;
  // The folder of the cache files; the keeper looks each folder's cache
  // name up there.
  QString CacheFolder;
  TThumbnailRef Current;
  QList<TThumbnailRef> SelectedList;
  int Done = 0, Count = 0;
  bool ForceRebuild = false;
  bool RightButtonSelects = false;

  // After a thumbnail's selection changed (or it became current); the
  // thumbnail as it is then. Raised when the panel holds none of its locks.
  std::function<void(TCustomThumbnailPanel* Sender, const TThumbnail& Thumbnail)> OnSelectChange;
  std::function<void(TCustomThumbnailPanel* Sender, int ScrollCode, int& ScrollPos)> OnScroll;

  // Virtual operations.
  virtual void Render();
  virtual void ScrollBarScroll(int ScrollCode, int& ScrollPos);
  virtual void ScrollBarChange();
  virtual void SetDirectory(const QString& Spec);
  // With a list: the sheet shows those files (of the first file's folder);
  // without one (null) it lists its directory spec again.
  virtual void SetFileList(const QStringList* Paths);
  virtual void SetSelFileList(const QStringList& Paths);

  void SetThumbSize(int Width, int Height);
  void SetMargins(const QMargins& Margins);
  void ForceUpdate();
  void SetCacheFolder(const QString& Folder);
  void SelectByPath(const QString& Path, bool Selected, bool ScrollToIt);
  void SetCurrent(const TThumbnailRef& Thumbnail);
  void ScrollTo(const TThumbnail& Thumbnail);
  int SelectedCount();
  TThumbnailRef SelectedItem(int Index) const;
  void RebuildSelectedList();
  // Lays out and renders.
  void Update();

  // The paths of the selected thumbnails, in the order of SelectedList.
  QStringList SelectedPaths() const;
  // The paths of all thumbnails, in list order.
  QStringList AllPaths();
  // The thumbnail whose cell holds the point (content coordinates), strictly inside.
  TThumbnailRef HitTest(QPoint contentPoint);
  // The width of the view: the panel less its scroll bar.
  int ViewWidth() const;
  // Thumbnails a row: as many cells as fit with a gap beside each; the row
  // is spread over the whole width (at least one).
  int Columns() const;
  // How far apart the cells of a row stand (at least CellWidth).
  int ColumnPitch() const;
  // The strip at the bottom where the building progress shows.
  int ProgressStripHeight() const { return TextHeight + 6; }
  int ScrollBarWidth() const;
  const QImage& BackBuffer() const { return FBackBuffer; }
  // The hint the mouse last asked for.
  QString Hint() const { return FHint; }

  // How the name line's height is measured (the back buffer's font).
  virtual int MeasureTextHeight();

protected:
  // Ends the keeper, waiting KeeperEndMs at most; a keeper stuck on a disk
  // is left to the program's end and the panel has none from then on.
  void EndKeeper();
  static constexpr int KeeperEndMs = 500;
  // The keeper's events (user-interface thread).
  virtual void KeeperReset(quint8& NextState);
  virtual void KeeperProgress();
  virtual void KeeperComplete();

  void SetScrollRange(int Thumbnails);
  void Layout();
  // Tells the keeper which cells are in view, to be made first.
  void NoteVisibleCells();
  // Tells OnSelectChange of each thumbnail whose selection changed.
  virtual void NotifyChanges(const QList<TThumbnail>& Changed);

  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool event(QEvent* e) override;

  bool FLeftDown = false, FRightDown = false;
  QPoint FDownPoint;

public:
  // What the sheet says while its folder is listed and nothing is shown yet:
  // "Loading...", after 3 s that the folder does not answer; empty otherwise.
  QString ListingNote() const;

private:
  bool FIncludeHidden = true;  // what the keeper was told last
  void SelectAt(QPoint point, Qt::KeyboardModifiers modifiers);
  int ListCount();
  // The range over the whole list, scrolled so that the first thumbnail
  // shown before stays in view; laid out and rendered.
  void KeepShownInView();
  // The first thumbnail of the view as last painted.
  int FShownFrom = 0;
  void MoveCurrent(int Step, Qt::KeyboardModifiers modifiers);

  std::unique_ptr<TThumbnailKeeper> FKeeper;
  // Since when the keeper lists; a timer renders the sheet's note meanwhile.
  QElapsedTimer FListingClock;
  QTimer* FListingPoll = nullptr;
  QScrollBar* FScrollBar = nullptr;
  QImage FBackBuffer;
  QMutex FBackBufferLock;
  QString FHint;
};
