/*
 * Draws the thumbnails of a folder or file list as a scrolling grid of cells, with a name, a
 * selection mark and a progress strip. A TThumbnailKeeper owns the list and the bitmaps: the panel
 * reads them under the keeper's ListLock and sometimes its BuildLock, and stores each item's cell
 * rectangle and Selected flag in the shared items. The keeper's reset, progress and complete
 * callbacks set the cell sizes, the scroll range and the counts. Render paints into a back buffer
 * guarded by FBackBufferLock, and paintEvent only copies that buffer. Selection changes are
 * collected under the lock, reported through OnSelectChange after it is released, and copied into
 * SelectedList.
 */
#include "custom_thumbnail_panel.h"

#include <cmath>

#include <QDir>
#include <QTimer>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSet>
#include <QToolTip>
#include <QWheelEvent>

#include "environment.h"
#include "paths.h"

namespace {

// A panel's fixed part of the cache folder: the system's temporary folder,
// without a trailing separator. The keeper takes its long form on its own
// thread.
QString SystemCacheFolder() { return ThumbnailCache::FolderKey(QDir::cleanPath(Environment::SystemTempFolder())); }

// The folder and mask of a directory spec; an empty spec has neither.
TPathMask SpecParts(const QString& spec) {
  // An empty spec gets no folder and the mask "*.*".
  if (spec.isEmpty()) return {QString(), QStringLiteral("*.*")};
  return SplitPathMask(spec);
}

}  // namespace

TCustomThumbnailPanel::TCustomThumbnailPanel(QWidget* parent, std::unique_ptr<TThumbnailKeeper> keeper)
    : QWidget(parent), FKeeper(keeper ? std::move(keeper) : std::make_unique<TThumbnailKeeper>()) {
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  CacheFolder = SystemCacheFolder();
  FScrollBar = new QScrollBar(Qt::Vertical, this);
  FScrollBar->setObjectName(QStringLiteral("ThumbnailScrollBar"));
  FScrollBar->setFocusPolicy(Qt::NoFocus);
  FScrollBar->setRange(0, 0);
  connect(FScrollBar, &QScrollBar::valueChanged, this, [this] { ScrollBarChange(); });
  // OnScroll receives the slider position by reference; if the handler changes it, the new
  // position is written back to the slider.
  connect(FScrollBar, &QScrollBar::actionTriggered, this, [this](int action) {
    int pos = FScrollBar->sliderPosition();
    ScrollBarScroll(action, pos);
    if (pos != FScrollBar->sliderPosition()) FScrollBar->setSliderPosition(pos);
  });
  // At least 1x1 pixels, so the buffer is a valid image even before the widget has a size.
  FBackBuffer = QImage(qMax(1, width() - ScrollBarWidth()), qMax(1, height()), QImage::Format_RGB32);
  FBackBuffer.fill(Qt::black);
  FListingPoll = new QTimer(this);
  FListingPoll->setInterval(250);
  // Repaints every 250 ms so the loading note can appear and change; the timer stops once there is
  // no note left to show.
  connect(FListingPoll, &QTimer::timeout, this, [this] {
    if (ListingNote().isEmpty()) FListingPoll->stop();
    Render();
  });
  // The keeper passes its next state by reference, and KeeperReset chooses it.
  FKeeper->OnReset = [this](TThumbnailKeeper*, quint8& next) { KeeperReset(next); };
  FKeeper->OnProgress = [this](TThumbnailKeeper*) { KeeperProgress(); };
  FKeeper->OnComplete = [this](TThumbnailKeeper*) { KeeperComplete(); };
}

TCustomThumbnailPanel::~TCustomThumbnailPanel() {
  // The keeper's events call into this panel: it ends first.
  EndKeeper();
}

void TCustomThumbnailPanel::EndKeeper() {
  if (!FKeeper) return;
  // A keeper that reads from a disk that does not answer cannot end; the
  // panel does not wait for it. It is left, detached from the panel, until
  // the program ends.
  if (!FKeeper->Shutdown(KeeperEndMs)) (void)FKeeper.release();
}

int TCustomThumbnailPanel::ScrollBarWidth() const { return FScrollBar ? FScrollBar->width() : 0; }

int TCustomThumbnailPanel::ViewWidth() const { return width() - ScrollBarWidth(); }

namespace {

constexpr int kCellGap = 6;  // between neighbouring cells, so names never touch

}  // namespace

// For example, with a view 500 wide and cells 100 wide: (500-6)/(100+6) = 4 columns. An unsized
// cell counts as one column.
int TCustomThumbnailPanel::Columns() const {
  if (CellWidth <= 0) return 1;
  return qMax(1, (ViewWidth() - kCellGap) / (CellWidth + kCellGap));
}

// The view's width divided evenly among the columns, never less than a cell: 500/4 = 125.
int TCustomThumbnailPanel::ColumnPitch() const { return qMax(CellWidth, ViewWidth() / Columns()); }

// The cache is chosen for the new folder before the restart, so the new pass works against that
// folder's cache.
void TCustomThumbnailPanel::SetDirectory(const QString& Spec) {
  DirectorySpec = Spec;
  const TPathMask parts = SpecParts(Spec);
  DirectoryFolder = parts.Folder;
  DirectoryMask = parts.Mask;
  // The keeper looks the cache name up: Thumbnails.db may be locked by
  // another program for seconds.
  FKeeper->SetCacheFor(CacheFolder, DirectoryFolder);
  FKeeper->Restart(false);
}

void TCustomThumbnailPanel::SetIncludeHidden(bool Include) {
  if (Include == FIncludeHidden) return;
  FIncludeHidden = Include;
  FKeeper->SetIncludeHidden(Include);
  FKeeper->Restart(false);
}

// The folder comes from the first path. "/pics/a.jpg" gives "/pics", "/a.jpg" (slash at 0) gives
// "/", and a name with no slash gives an empty folder. A null list goes back to the folder of the
// current spec.
void TCustomThumbnailPanel::SetFileList(const QStringList* Paths) {
  if (Paths) {
    QString folder;
    if (!Paths->isEmpty()) {
      const QString first = Paths->first();
      const qsizetype slash = first.lastIndexOf(u'/');
      folder = ThumbnailCache::FolderKey(slash <= 0 ? first.left(slash + 1) : first.left(slash));
    }
    DirectorySpec = folder;
    DirectoryMask = QStringLiteral("*.*");
    DirectoryFolder = DirectorySpec;
  } else {
    DirectoryFolder = SpecParts(DirectorySpec).Folder;
  }
  FKeeper->SetCacheFor(CacheFolder, DirectoryFolder);
  FKeeper->SetFileList(DirectorySpec, Paths);
}

void TCustomThumbnailPanel::SetSelFileList(const QStringList& Paths) {
  // An empty list changes nothing; it does not clear the selection.
  if (Paths.isEmpty()) return;
  QSet<QString> wanted;
  // Paths match regardless of case, through case folding on both sides.
  for (const QString& p : Paths) wanted.insert(p.toCaseFolded());
  QList<TThumbnail> changed;
  {
    QMutexLocker list(&FKeeper->ListLock());
    // The list lock is taken before the build lock, which is the order both are needed in here.
    QMutexLocker build(&FKeeper->BuildLock());
    for (const TThumbnailRef& t : FKeeper->ListUnderLock()) {
      const bool selected = wanted.contains(t->Path.toCaseFolded());
      if (selected != t->Selected) {
        t->Selected = selected;
        changed.append(*t);
      }
    }
  }
  // Handlers run after the locks are released, with copies of the changed items.
  NotifyChanges(changed);
  RebuildSelectedList();
  Update();
}

void TCustomThumbnailPanel::SetThumbSize(int Width, int Height) {
  if (Width == ThumbWidth && Height == ThumbHeight) return;
  ThumbWidth = Width;
  ThumbHeight = Height;
  // The keeper only restarts when a directory is set.
  if (!DirectorySpec.isEmpty()) FKeeper->Restart(false);
}

void TCustomThumbnailPanel::SetMargins(const QMargins& NewMargins) {
  Margins = NewMargins;
  if (!DirectorySpec.isEmpty()) Update();
}

void TCustomThumbnailPanel::ForceUpdate() {
  ForceRebuild = true;
  FKeeper->Restart(false);
}

void TCustomThumbnailPanel::SetCacheFolder(const QString& Folder) { CacheFolder = ThumbnailCache::FolderKey(Folder); }

// Matches the path exactly, case included, and stops at the first match. Current is cleared even
// when no item matches or the item is unselected.
void TCustomThumbnailPanel::SelectByPath(const QString& Path, bool Selected, bool ScrollToIt) {
  Current.reset();
  QList<TThumbnail> changed;
  {
    QMutexLocker list(&FKeeper->ListLock());
    for (const TThumbnailRef& t : FKeeper->ListUnderLock()) {
      if (t->Path != Path) continue;
      if (t->Selected != Selected) {
        t->Selected = Selected;
        changed.append(*t);
      }
      if (Selected) Current = t;
      break;
    }
  }
  NotifyChanges(changed);
  if (ScrollToIt && Current) ScrollTo(*Current);
  RebuildSelectedList();
  Update();
}

void TCustomThumbnailPanel::SetCurrent(const TThumbnailRef& Thumbnail) {
  QList<TThumbnail> changed;
  // A null thumbnail clears every selection and the current item.
  if (!Thumbnail) {
    Current.reset();
    {
      QMutexLocker list(&FKeeper->ListLock());
      for (const TThumbnailRef& t : FKeeper->ListUnderLock()) {
        if (!t->Selected) continue;
        t->Selected = false;
        changed.append(*t);
      }
    }
    NotifyChanges(changed);
    RebuildSelectedList();
  } else if (Thumbnail != Current) {
    Current = Thumbnail;
    // The new current item is reported only when it is not selected.
    if (!Thumbnail->Selected) NotifyChanges({*Thumbnail});
  }
  Update();
}

void TCustomThumbnailPanel::ScrollTo(const TThumbnail& Thumbnail) {
  // One scroll step is one row: a cell top of 360 with rows 120 high gives position 3.
  if (CellHeight > 0) FScrollBar->setValue(Thumbnail.Cell.top() / CellHeight);
}

// Counts the flags in the keeper's list, which can differ from SelectedList until that list is
// rebuilt.
int TCustomThumbnailPanel::SelectedCount() {
  QMutexLocker list(&FKeeper->ListLock());
  int n = 0;
  for (const TThumbnailRef& t : FKeeper->ListUnderLock()) n += t->Selected ? 1 : 0;
  return n;
}

TThumbnailRef TCustomThumbnailPanel::SelectedItem(int Index) const {
  // An out-of-range index gives null.
  return Index >= 0 && Index < SelectedList.size() ? SelectedList.at(Index) : nullptr;
}

void TCustomThumbnailPanel::RebuildSelectedList() {
  QMutexLocker list(&FKeeper->ListLock());
  SelectedList.clear();
  for (const TThumbnailRef& t : FKeeper->ListUnderLock())
    if (t->Selected) SelectedList.append(t);
}

// Reads the SelectedList snapshot, without taking the keeper's lock.
QStringList TCustomThumbnailPanel::SelectedPaths() const {
  QStringList out;
  for (const TThumbnailRef& t : SelectedList) out.append(t->Path);
  return out;
}

QStringList TCustomThumbnailPanel::AllPaths() {
  QMutexLocker list(&FKeeper->ListLock());
  QStringList out;
  for (const TThumbnailRef& t : FKeeper->ListUnderLock()) out.append(t->Path);
  return out;
}

void TCustomThumbnailPanel::NotifyChanges(const QList<TThumbnail>& Changed) {
  if (!OnSelectChange) return;
  for (const TThumbnail& t : Changed) OnSelectChange(this, t);
}

void TCustomThumbnailPanel::Update() {
  Layout();
  Render();
}

// Places the items in reading order. With 4 columns and a pitch of 125, item 5 gets x=125 on the
// second row, at y=CellHeight.
void TCustomThumbnailPanel::Layout() {
  QMutexLocker list(&FKeeper->ListLock());
  // The row spreads over the whole width: each cell gets its share, and the
  // picture and name are centred in it.
  const int columns = Columns(), pitch = ColumnPitch();
  int column = 0, y = 0;
  for (const TThumbnailRef& t : FKeeper->ListUnderLock()) {
    t->Cell = QRect(column * pitch, y, pitch, CellHeight);
    if (++column == columns) {
      column = 0;
      y += CellHeight;
    }
  }
}

void TCustomThumbnailPanel::SetScrollRange(int Thumbnails) {
  QMutexLocker build(&FKeeper->BuildLock());
  // A panel narrower than one cell still shows one thumbnail a row.
  const int columns = Columns();
  // Whole rows above the progress strip make a page.
  const int page = CellHeight > 0 ? qMax(0, height() - ProgressStripHeight()) / CellHeight : 0;
  // Whole rows only, by integer division: 50 thumbnails in 4 columns give 12. With a page of 4
  // rows the range ends at 9, so rows 9 to 12 fit in view, and row 12 holds the last two
  // thumbnails.
  const int maximum = qMax(1, Thumbnails / columns);
  // The highest position is the one that shows the last row of the range.
  FScrollBar->setPageStep(qMax(1, page));
  FScrollBar->setSingleStep(1);
  FScrollBar->setRange(0, page > 0 ? qMax(0, maximum - page + 1) : maximum);
}

// Tells the keeper which list indices are on screen, so it can make those first.
void TCustomThumbnailPanel::NoteVisibleCells() {
  if (!FKeeper || CellHeight <= 0) return;
  // Every row the view meets, the one under the progress strip too.
  const int columns = Columns(), rows = qMax(1, (height() + CellHeight - 1) / CellHeight);
  const int first = FScrollBar->value() * columns;
  FShownFrom = first;
  // At position 3 with 4 columns: indices 12 to 12+5*4-1 = 31. FShownFrom keeps the first one for
  // KeepShownInView.
  FKeeper->SetVisibleRange(first, first + rows * columns - 1);
}

void TCustomThumbnailPanel::Render() {
  NoteVisibleCells();
  // The buffer lock is taken before the list lock.
  QMutexLocker buffer(&FBackBufferLock);
  QMutexLocker list(&FKeeper->ListLock());
  // Cells are laid out in content coordinates; subtracting this offset gives buffer coordinates.
  const int offset = FScrollBar->value() * CellHeight;
  const int viewRight = ViewWidth(), viewBottom = height() + offset;
  QPainter p(&FBackBuffer);
  p.fillRect(FBackBuffer.rect(), Qt::black);
  const QFontMetrics metrics(font());
  p.setFont(font());
  const auto inView = [&](int x, int y) { return x >= 0 && x <= viewRight && y >= offset && y <= viewBottom; };
  for (const TThumbnailRef& ref : FKeeper->ListUnderLock()) {
    const TThumbnail& t = *ref;
    const int l = t.Cell.left(), top = t.Cell.top(), r = l + t.Cell.width(), b = top + t.Cell.height();
    // A cell is drawn only if one of its corners falls inside the view.
    if (!inView(l, top) && !inView(r, top) && !inView(l, b) && !inView(r, b)) continue;
    try {
      // The picture in the middle of its cell's share of the row.
      const int pictureLeft = l + (t.Cell.width() - CellWidth) / 2 + Margins.left();
      const int pictureTop = top + Margins.top() - offset;
      if (t.Cached) {
        const QImage bitmap = FKeeper->ThumbnailBitmapLocked(t, FBackBuffer.format());
        if (!bitmap.isNull()) p.drawImage(pictureLeft, pictureTop, bitmap);
      } else if (ThumbWidth > 2 && ThumbHeight > 2) {
        // Not made yet: a quiet grey square where the picture will be.
        p.fillRect(QRect(pictureLeft, pictureTop, ThumbWidth, ThumbHeight), QColor(48, 48, 48));
        p.setPen(QColor(80, 80, 80));
        p.drawRect(QRect(pictureLeft, pictureTop, ThumbWidth - 1, ThumbHeight - 1));
      }
      if (ShowNames) {
        // Each name stays inside its own cell, shortened in the middle when
        // it is too long, with a little room on either side.
        const int room = qMax(1, t.Cell.width() - kCellGap);
        const QString name = metrics.elidedText(t.FileName(), Qt::ElideMiddle, room);
        // The name is centred, but starts at least half a gap inside the cell.
        const int x = l + qMax(kCellGap / 2, (t.Cell.width() - metrics.horizontalAdvance(name)) / 2);
        // The name sits on the bottom TextHeight pixels of the cell.
        const int y = b - offset - TextHeight;
        p.save();
        p.setClipRect(QRect(l + kCellGap / 2, y, room, TextHeight + Margins.bottom()));
        p.setPen(Qt::white);
        p.drawText(x, y + metrics.ascent(), name);
        p.restore();
      }
      if (t.Selected) {
        // The mark inverts what lies under it: a frame one pixel inside the
        // cell and a tick from the middle of each side toward the inside.
        const int x1 = l + 1, y1 = top + 1 - offset, x2 = r - 1, y2 = b - offset - 1;
        const int halfW = qMax(1, (x2 - x1) / 2), halfH = qMax(1, (y2 - y1) / 2);
        p.save();
        p.setCompositionMode(QPainter::RasterOp_NotDestination);
        p.setPen(QPen(Qt::white, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1));
        const int mx = x1 + halfW, my = y1 + halfH;
        p.drawLine(x1 + 1, my, x1 + halfW / 2, my);
        p.drawLine(x2 - 2, my, x2 - 1 - halfW / 2, my);
        p.drawLine(mx, y1 + 1, mx, y1 + halfH / 2);
        p.drawLine(mx, y2 - 2, mx, y2 - 1 - halfH / 2);
        p.restore();
      }
    } catch (const std::exception&) {
      // A thumbnail that cannot be drawn is left out.
    }
  }
  const QString note = ListingNote();
  if (!note.isEmpty()) {
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, viewRight, height()), Qt::AlignCenter | Qt::TextWordWrap, note);
  }
  // The strip shows only while a pass is under way: 30 of 120 done fills a quarter of the track
  // and reads "25%".
  if (Done != Count && Count > 0) {
    // A strip along the bottom edge, below the whole rows of a page, rather
    // than a bar across the middle row.
    const int h = ProgressStripHeight();
    const QRect strip(0, height() - h, viewRight, h);
    p.fillRect(strip, QColor(32, 32, 32));
    const QRect track = strip.adjusted(4, 3, -4, -3);
    p.fillRect(QRect(track.topLeft(), QSize(int(double(Done) / Count * track.width()), track.height())),
               QColor(70, 110, 160));
    p.setPen(Qt::white);
    p.drawText(track, Qt::AlignCenter, QString::number(int(double(Done) / Count * 100)) + u'%');
  }
  p.end();
  // update() schedules a paintEvent, which copies the finished buffer to the screen.
  update();
}

void TCustomThumbnailPanel::ScrollBarScroll(int ScrollCode, int& ScrollPos) {
  if (OnScroll) OnScroll(this, ScrollCode, ScrollPos);
}

void TCustomThumbnailPanel::ScrollBarChange() { Render(); }

void TCustomThumbnailPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QMutexLocker buffer(&FBackBufferLock);
  p.drawImage(0, 0, FBackBuffer);
  // If the widget is wider than the buffer, the uncovered part is painted black.
  if (ViewWidth() > FBackBuffer.width()) p.fillRect(FBackBuffer.width(), 0, ViewWidth() - FBackBuffer.width(), height(), Qt::black);
}

void TCustomThumbnailPanel::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // A scroll bar whose minimum and maximum widths are equal keeps that width; otherwise it takes
  // the width of its size hint.
  const int sb = FScrollBar->minimumWidth() > 0 && FScrollBar->minimumWidth() == FScrollBar->maximumWidth()
                     ? FScrollBar->minimumWidth()
                     : FScrollBar->sizeHint().width();
  FScrollBar->setGeometry(width() - sb, 0, sb, height());
  {
    QMutexLocker buffer(&FBackBufferLock);
    // The buffer is rebuilt at the new view size before KeepShownInView renders into it.
    FBackBuffer = QImage(qMax(1, ViewWidth()), qMax(1, height()), QImage::Format_RGB32);
    FBackBuffer.fill(Qt::black);
  }
  KeepShownInView();
}

// A note shows only after a reset has started the clock, while the keeper has no items yet and is
// still listing. Under 250 ms there is no note, up to 3000 ms the note is "Loading...", and after
// that the slow-folder message.
QString TCustomThumbnailPanel::ListingNote() const {
  if (!FKeeper || !FListingClock.isValid() || FKeeper->Total() > 0) return {};
  const quint8 state = FKeeper->State();
  if (state != TThumbnailKeeper::StateList && state != TThumbnailKeeper::StateListRebuild) return {};
  const qint64 waited = FListingClock.elapsed();
  if (waited >= 3000) return QStringLiteral("The folder does not answer. Still waiting...");
  return waited >= 250 ? QStringLiteral("Loading...") : QString();
}

void TCustomThumbnailPanel::KeeperReset(quint8& NextState) {
  // Only a next state of 0 starts a new pass; any other value is left as it is.
  if (NextState != 0) return;
  // The keeper has let go of its list; what was current or selected is gone.
  Current.reset();
  SelectedList.clear();
  FKeeper->SetDirectory(DirectorySpec);
  FKeeper->ThumbWidth = ThumbWidth;
  FKeeper->ThumbHeight = ThumbHeight;
  NextState = ForceRebuild ? TThumbnailKeeper::StateListRebuild : TThumbnailKeeper::StateList;
  FListingClock.start();
  FListingPoll->start();
  ForceRebuild = false;
  TextHeight = MeasureTextHeight();
  // Thumbnails 96x96 with 4-pixel margins and a 16-pixel text line give cells 104 wide and 96+8+16
  // = 120 high.
  CellWidth = ThumbWidth + Margins.left() + Margins.right();
  CellHeight = ThumbHeight + Margins.top() + Margins.bottom() + (ShowNames ? TextHeight : 0);
  // A new pass shows the top of its list first.
  SetScrollRange(0);
  FScrollBar->setValue(0);
  NoteVisibleCells();
}

int TCustomThumbnailPanel::MeasureTextHeight() {
  const int h = QFontMetrics(font()).height();
  // A font that reports no height counts as 9 pixels.
  return h > 0 ? h : 9;
}

void TCustomThumbnailPanel::KeeperProgress() {
  // The whole list can be scrolled through as soon as it is listed; cells
  // not made yet show as placeholders, and the keeper makes those in view
  // first.
  Count = ListCount();
  SetScrollRange(Count);
  Done = FKeeper->DoneCount();
  Update();
}

int TCustomThumbnailPanel::ListCount() {
  QMutexLocker list(&FKeeper->ListLock());
  return int(FKeeper->ListUnderLock().size());
}

// The first index that was in view stays in view: index 13 in a grid that is now 5 columns wide
// means row 2 goes to the top.
void TCustomThumbnailPanel::KeepShownInView() {
  // The rows break elsewhere at the new width; the row of the thumbnail
  // that was first in view goes to the top. A pass under way keeps
  // showing its progress.
  const int first = FShownFrom;
  SetScrollRange(ListCount());
  FScrollBar->setValue(first / Columns());
  Update();
}

void TCustomThumbnailPanel::KeeperComplete() {
  // The sheet stays where it was scrolled while its thumbnails were made.
  const int n = ListCount();
  SetScrollRange(n);
  Done = Count = n;
  Update();
}

// Takes content coordinates, with the scroll offset added. The bounds are strict, so a point on a
// cell's edge hits nothing; the first cell that contains the point is returned.
TThumbnailRef TCustomThumbnailPanel::HitTest(QPoint contentPoint) {
  QMutexLocker list(&FKeeper->ListLock());
  for (const TThumbnailRef& t : FKeeper->ListUnderLock()) {
    const QRect& c = t->Cell;
    if (contentPoint.x() > c.left() && contentPoint.x() < c.left() + c.width() && contentPoint.y() > c.top() &&
        contentPoint.y() < c.top() + c.height())
      return t;
  }
  return nullptr;
}

// Shift selects from the first item already selected (or item 0 if none) to the clicked item and
// keeps other selections. Anchor 2 and a click on 7 select 2 to 7. Ctrl toggles the clicked item.
// A plain click selects only the clicked item, and a click on empty space clears everything.
void TCustomThumbnailPanel::SelectAt(QPoint point, Qt::KeyboardModifiers modifiers) {
  const TThumbnailRef hit = HitTest(QPoint(point.x(), point.y() + FScrollBar->value() * CellHeight));
  // SelectedList and Current are rebuilt from scratch below; with Shift, Current stays empty.
  SelectedList.clear();
  Current.reset();
  QList<TThumbnail> changed;
  {
    QMutexLocker list(&FKeeper->ListLock());
    const QList<TThumbnailRef>& items = FKeeper->ListUnderLock();
    const auto set = [&](const TThumbnailRef& t, bool selected) {
      if (t->Selected == selected) return;
      t->Selected = selected;
      changed.append(*t);
    };
    if (modifiers & Qt::ShiftModifier) {
      if (hit) {
        qsizetype anchor = 0;
        for (qsizetype i = 0; i < items.size(); ++i)
          if (items.at(i)->Selected) {
            anchor = i;
            break;
          }
        const qsizetype to = items.indexOf(hit);
        for (qsizetype i = qMin(anchor, to); i <= qMax(anchor, to); ++i) set(items.at(i), true);
      }
    } else if (modifiers & Qt::ControlModifier) {
      if (hit) {
        set(hit, !hit->Selected);
        if (hit->Selected) Current = hit;
      }
    } else {
      for (const TThumbnailRef& t : items) set(t, t == hit);
      if (hit) Current = hit;
    }
    // What is shown selected is what copy, cut, delete and drag take, in
    // list order (a Shift range keeps earlier selections).
    for (const TThumbnailRef& t : items)
      if (t->Selected) SelectedList.append(t);
  }
  NotifyChanges(changed);
  Update();
}

void TCustomThumbnailPanel::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) setFocus(Qt::MouseFocusReason);
  FLeftDown = e->buttons() & Qt::LeftButton;
  FRightDown = e->buttons() & Qt::RightButton;
  FDownPoint = e->position().toPoint();
  // The right button selects only when RightButtonSelects is set.
  if (FLeftDown || (FRightDown && RightButtonSelects)) SelectAt(FDownPoint, e->modifiers());
}

void TCustomThumbnailPanel::mouseMoveEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  const TThumbnailRef hit = HitTest(QPoint(at.x(), at.y() + FScrollBar->value() * CellHeight));
  const QString hint = hit ? hit->Path : QString();
  // The hint is the path under the pointer. A tip already on screen follows it; a new tip waits
  // for the ToolTip event.
  if (hint != FHint) {
    FHint = hint;
    if (FHint.isEmpty())
      QToolTip::hideText();
    else if (QToolTip::isVisible())
      QToolTip::showText(e->globalPosition().toPoint(), FHint, this);
  }
}

void TCustomThumbnailPanel::mouseReleaseEvent(QMouseEvent* e) {
  FLeftDown = e->buttons() & Qt::LeftButton;
  FRightDown = e->buttons() & Qt::RightButton;
}

void TCustomThumbnailPanel::wheelEvent(QWheelEvent* e) {
  const int delta = e->angleDelta().y();
  // Each wheel event scrolls one row whatever its size, and a zero delta counts as up.
  FScrollBar->setValue(FScrollBar->value() + (delta < 0 ? 1 : -1));
  e->accept();
}

bool TCustomThumbnailPanel::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    if (FHint.isEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), FHint, this);
    return true;
  }
  return QWidget::event(e);
}

void TCustomThumbnailPanel::MoveCurrent(int Step, Qt::KeyboardModifiers modifiers) {
  TThumbnailRef target;
  {
    QMutexLocker list(&FKeeper->ListLock());
    const QList<TThumbnailRef>& items = FKeeper->ListUnderLock();
    if (items.isEmpty()) return;
    // Starts from the current item, otherwise from the last selected one. With neither, the target
    // is item 0 and the step is ignored.
    qsizetype at = Current ? items.indexOf(Current) : -1;
    if (at < 0)
      for (qsizetype i = 0; i < items.size(); ++i)
        if (items.at(i)->Selected) at = i;
    // Clamped to the list, so the huge steps of Home and End land on the first and last item.
    at = at < 0 ? 0 : qBound<qsizetype>(0, at + Step, items.size() - 1);
    target = items.at(at);
  }
  const int offset = FScrollBar->value() * CellHeight;
  // Only Shift is passed on, so Ctrl+arrow moves like a plain arrow. The point is given in view
  // coordinates, because SelectAt adds the offset.
  SelectAt(QPoint(target->Cell.center().x(), target->Cell.center().y() - offset), modifiers & Qt::ShiftModifier);
  const int top = target->Cell.top() - FScrollBar->value() * CellHeight;
  // Scrolls only when the target's row is not fully in view.
  if (top < 0 || top + CellHeight > height()) ScrollTo(*target);
  // With Shift, SelectAt leaves Current empty, so the target becomes current.
  Current = Current ? Current : target;
}

void TCustomThumbnailPanel::keyPressEvent(QKeyEvent* e) {
  const int columns = Columns();
  const int rows = qMax(1, CellHeight > 0 ? height() / CellHeight : 1);
  switch (e->key()) {
    case Qt::Key_Left: MoveCurrent(-1, e->modifiers()); break;
    case Qt::Key_Right: MoveCurrent(1, e->modifiers()); break;
    case Qt::Key_Up: MoveCurrent(-columns, e->modifiers()); break;
    case Qt::Key_Down: MoveCurrent(columns, e->modifiers()); break;
    case Qt::Key_Home: MoveCurrent(-(1 << 30), e->modifiers()); break;
    case Qt::Key_End: MoveCurrent(1 << 30, e->modifiers()); break;
    // Page keys scroll by the rows that fit without moving the current item.
    case Qt::Key_PageUp: FScrollBar->setValue(FScrollBar->value() - rows); break;
    case Qt::Key_PageDown: FScrollBar->setValue(FScrollBar->value() + rows); break;
    default:
      // Select-all sets every flag and reports only the items that changed.
      if (e->matches(QKeySequence::SelectAll)) {
        QList<TThumbnail> changed;
        {
          QMutexLocker list(&FKeeper->ListLock());
          for (const TThumbnailRef& t : FKeeper->ListUnderLock())
            if (!t->Selected) {
              t->Selected = true;
              changed.append(*t);
            }
        }
        NotifyChanges(changed);
        RebuildSelectedList();
        Update();
        break;
      }
      // Other keys go to QWidget and are not accepted here.
      QWidget::keyPressEvent(e);
      return;
  }
  e->accept();
}
