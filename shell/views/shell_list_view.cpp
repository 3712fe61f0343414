#include "shell_list_view.h"

#include <QLabel>
#include <QMutex>

#include <sys/stat.h>

#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QPointer>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QTableView>

#include "prompt_service.h"
#include "shell_image_list.h"
#include "file_undo.h"
#include "shell_list_input.h"
#include "shell_list_model.h"
#include "shell_popup_menu.h"
#include "file_operation.h"
#include "file_operation_notifier.h"
#include "file_operations.h"
#include "shell_actions.h"
#include "shell_verbs.h"
#include "info_text.h"
#include "io_threads.h"
#include "lock_guard.h"

namespace {

// What the list asks of its item views beyond Qt's.
class TItemViewCalls {
public:
  virtual ~TItemViewCalls() = default;
  // Makes index current and the only row selected, as a click does; Shift
  // ranges then count from it.
  virtual void MakeCurrent(const QModelIndex& index) = 0;
};

// The item views of the list: Qt's views with keys, mouse, context menu,
// renaming and drops handed to the TShellListView that owns them.
template <class TBase>
class TShellItemView : public TBase, public TItemViewCalls {
public:
  TShellItemView(TShellListView* owner, TShellListInput* input) : TBase(owner), FOwner(owner), FInput(input) {}

  void MakeCurrent(const QModelIndex& index) override {
    // The view's own way, so that it takes the row as where a Shift range
    // starts (only the view knows that row); the selection command is the
    // plain one whatever modifiers are held.
    FMakingCurrent = true;
    this->setCurrentIndex(index);
    FMakingCurrent = false;
  }

  void keyboardSearch(const QString& text) override { FInput->KeyboardSearch(text); }

protected:
  bool event(QEvent* e) override {
    // The pane's keys win over the main window's shortcuts while it has the focus.
    if (e->type() == QEvent::ShortcutOverride && IsPaneKey(static_cast<QKeyEvent*>(e))) {
      e->accept();
      return true;
    }
    return TBase::event(e);
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (this->state() != QAbstractItemView::EditingState && FInput->KeyPress(e)) return;
    TBase::keyPressEvent(e);
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (!FInput->MousePress(this, e)) TBase::mousePressEvent(e);
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!FInput->MouseMove(this, e)) TBase::mouseMoveEvent(e);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    TBase::mouseReleaseEvent(e);
    FInput->MouseRelease(this, e);
  }
  void contextMenuEvent(QContextMenuEvent* e) override {
    FInput->ContextMenu(this, e->pos(), e->globalPos(), e->reason() == QContextMenuEvent::Keyboard);
  }
  bool edit(const QModelIndex& index, QAbstractItemView::EditTrigger trigger, QEvent* event) override {
    // Whether the row may be renamed asks the disk: only for an edit that
    // would start (every change of the current row comes here too).
    if (trigger != QAbstractItemView::AllEditTriggers && !(this->editTriggers() & trigger))
      return TBase::edit(index, trigger, event);
    if (!FOwner->ViewCanEdit(index) || !TBase::edit(index, trigger, event)) return false;
    // The name without its extension is selected, ready to be typed over.
    for (QLineEdit* line : this->viewport()->template findChildren<QLineEdit*>()) {
      if (!line->isVisible()) continue;
      const qsizetype dot = line->text().lastIndexOf(u'.');
      line->setSelection(0, dot > 0 ? int(dot) : int(line->text().size()));
    }
    return true;
  }
  void dragEnterEvent(QDragEnterEvent* e) override { FOwner->ViewDragEnter(this, e); }
  void dragMoveEvent(QDragMoveEvent* e) override { FOwner->ViewDragMove(this, e); }
  void dragLeaveEvent(QDragLeaveEvent*) override { FOwner->ViewDragLeave(); }
  void dropEvent(QDropEvent* e) override { FOwner->ViewDrop(this, e); }
  // Drags start in the list's input, after a move of more than five pixels.
  void startDrag(Qt::DropActions) override {}
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index, const QEvent* event) const override {
    if (FMakingCurrent) return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    return TBase::selectionCommand(index, event);
  }

private:
  TShellListView* FOwner;
  TShellListInput* FInput;
  bool FMakingCurrent = false;
};

// Paints rows with the link emblem, the attribute pictures and the drop highlight.
class TShellItemDelegate : public QStyledItemDelegate {
public:
  TShellItemDelegate(TShellListView* view) : QStyledItemDelegate(view), FView(view) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // Large icons: every row has the size of the grid's cell. The icon view
    // takes one row's size for all (uniform sizes), and a short first name
    // would otherwise cut every longer one to its width.
    if (FView->ViewStyle() == vsIcon && FView->IconView()) {
      const QSize grid = FView->IconView()->gridSize();
      if (grid.isValid()) return grid - QSize(4, 4);
    }
    return QStyledItemDelegate::sizeHint(option, index);
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem opt = option;
    if (index.row() == FDropRow) opt.state |= QStyle::State_Selected;
    // Keep the selection visible while the list has no focus.
    opt.state |= QStyle::State_Active;
    QStyledItemDelegate::paint(painter, opt, index);
    TShellFileItem* item = FView->Item(index.row());
    if (!item) return;
    const TAttributesImage images = FView->AttributesImage();
    if (index.column() == TShellListModel::ColName) {
      initStyleOption(&opt, index);
      const QRect iconRect =
          opt.widget ? opt.widget->style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &opt, opt.widget)
                     : QRect();
      const int overlay = index.data(TShellListModel::OverlayRole).toInt();
      if (overlay >= 0 && iconRect.isValid()) {
        const int s = std::max(8, iconRect.width() / 2);
        TShellImageList::Instance().Icon(overlay).paint(painter, QRect(iconRect.bottomLeft() - QPoint(0, s - 1), QSize(s, s)));
      }
      if (images.Assigned() && FView->ViewStyle() == vsIcon && iconRect.isValid()) {
        int x = iconRect.left();
        for (const QIcon& icon : images.For(item->FileData().Attributes)) {
          icon.paint(painter, QRect(x, iconRect.top(), 12, 12));
          x += 12;
        }
      }
    } else if (index.column() == TShellListModel::ColAttributes && images.Assigned()) {
      int x = option.rect.left() + 2;
      const int s = std::min(16, option.rect.height() - 2);
      for (const QIcon& icon : images.For(item->FileData().Attributes)) {
        icon.paint(painter, QRect(x, option.rect.top() + (option.rect.height() - s) / 2, s, s));
        x += s + 1;
      }
    }
  }

  int FDropRow = -1;

private:
  TShellListView* FView;
};

}  // namespace

// ---------------------------------------------------------------------------

TShellListView::TShellListView(QWidget* parent) : QWidget(parent) {
  FList = std::make_unique<TShellFileList>(this, true);
  FInput = std::make_unique<TShellListInput>(*this);
  BuildViews();
  SetUpDrop();
  connect(QApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
    if (OnShClipboard) OnShClipboard(this, OffersFormat(QApplication::clipboard()->mimeData(), CF_SHELLIDLIST()));
  });
  // The program's own operations show at once, not after the watchers' quiet period.
  connect(&TFileOperationNotifier::Instance(), &TFileOperationNotifier::FoldersChanged, this,
          [this](const QStringList& folders) {
            // The Trash is no folder of the file system; any operation may change it.
            if (FolderTouched(folders, FolderPath()) || IsTrashFolder(FolderIDList())) RefreshKeepingView();
          });
}

TShellListView::~TShellListView() {
  FList->StopWatching();
  // The views, their selection and their model go before the rows they
  // show (members go before the children): a view taking its leave may
  // still ask the model for its rows.
  delete FIconView;
  delete FReportView;
  delete FSelection;
  delete FModel;
}

void TShellListView::BuildViews() {
  FModel = new TShellListModel(FList.get(), this);
  FModel->OnRename = [this](TShellFileItem* item, const QString& name) { return RenameItem(item, name); };
  FSelection = new QItemSelectionModel(FModel, this);
  auto setUp = [&](QAbstractItemView* v) {
    v->setModel(FModel);
    QItemSelectionModel* made = v->selectionModel();
    v->setSelectionModel(FSelection);
    delete made;
    // One delegate per view: an editor reports to the delegate's views.
    v->setItemDelegate(new TShellItemDelegate(this));
    v->setSelectionMode(QAbstractItemView::ExtendedSelection);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Qt's own dragging is kept on so that a press on a selected row keeps
    // the selection for a drag; the drag itself starts in TShellListInput::MouseMove.
    v->setDragEnabled(true);
    v->setAcceptDrops(true);
    v->setDropIndicatorShown(false);
    v->setTextElideMode(Qt::ElideRight);
    QPalette p = v->palette();
    p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::HighlightedText));
    v->setPalette(p);
    connect(v, &QAbstractItemView::activated, this, &TShellListView::ViewActivated);
  };

  FIconView = new TShellItemView<QListView>(this, FInput.get());
  FIconView->setObjectName(QStringLiteral("ShellIconView"));
  FIconView->setUniformItemSizes(true);
  FIconView->setLayoutMode(QListView::Batched);
  FIconView->setBatchSize(1000);
  FIconView->setMovement(QListView::Static);
  FIconView->setResizeMode(QListView::Adjust);
  setUp(FIconView);

  FReportView = new TShellItemView<QTableView>(this, FInput.get());
  FReportView->setObjectName(QStringLiteral("ShellReportView"));
  setUp(FReportView);
  FReportView->setShowGrid(true);
  FReportView->setWordWrap(false);
  FReportView->setCornerButtonEnabled(false);
  FReportView->verticalHeader()->hide();
  FReportView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  FReportView->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  QHeaderView* header = FReportView->horizontalHeader();
  header->setSectionsMovable(true);
  header->setSectionsClickable(true);
  header->setHighlightSections(false);
  header->setStretchLastSection(false);
  header->setSortIndicatorShown(false);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  connect(header, &QHeaderView::sectionClicked, this, &TShellListView::ColumnClick);
  const int w = std::max(width(), 500) / 5;
  for (int c = 0; c < TShellListModel::ColumnCount; ++c) header->resizeSection(c, w);
  for (int c = TShellListModel::FileColumnCount; c < TShellListModel::ColumnCount; ++c) header->setSectionHidden(c, true);

  connect(FSelection, &QItemSelectionModel::selectionChanged, this, &TShellListView::OnSelectionChanged);

  FStack = new QStackedLayout(this);
  FStack->setContentsMargins(0, 0, 0, 0);
  FStack->addWidget(FIconView);
  FStack->addWidget(FReportView);
  ApplyStyle();
}

QListView* TShellListView::IconView() const { return FIconView; }
QTableView* TShellListView::ReportView() const { return FReportView; }
QAbstractItemView* TShellListView::ItemView() const {
  return FViewStyle == vsReport ? static_cast<QAbstractItemView*>(FReportView) : FIconView;
}

void TShellListView::ApplyStyle() {
  const int line = fontMetrics().height();
  switch (FViewStyle) {
    case vsIcon:
      FIconView->setViewMode(QListView::IconMode);
      FIconView->setFlow(QListView::LeftToRight);
      FIconView->setWrapping(true);
      FIconView->setIconSize(QSize(32, 32));
      FIconView->setGridSize(QSize(96, 40 + 2 * line + 6));
      FIconView->setWordWrap(true);
      break;
    case vsSmallIcon:
      FIconView->setViewMode(QListView::ListMode);
      FIconView->setFlow(QListView::LeftToRight);
      FIconView->setWrapping(true);
      FIconView->setIconSize(QSize(16, 16));
      FIconView->setGridSize(QSize(180, std::max(line, 16) + 6));
      FIconView->setWordWrap(false);
      break;
    case vsList:
      FIconView->setViewMode(QListView::ListMode);
      FIconView->setFlow(QListView::TopToBottom);
      FIconView->setWrapping(true);
      FIconView->setIconSize(QSize(16, 16));
      FIconView->setGridSize(QSize(200, std::max(line, 16) + 6));
      FIconView->setWordWrap(false);
      break;
    case vsReport:
      break;
  }
  FIconView->setMovement(QListView::Static);
  // A static list view switches dragging and dropping off; the list does both itself.
  FIconView->setDragEnabled(true);
  FIconView->setAcceptDrops(true);
  FIconView->viewport()->setAcceptDrops(true);
  FStack->setCurrentWidget(FViewStyle == vsReport ? static_cast<QWidget*>(FReportView) : FIconView);
}

void TShellListView::SetViewStyle(TViewStyle style) {
  if (style == FViewStyle) return;
  if (style == vsList || FViewStyle == vsList) MakeVisible(0);
  const bool hadFocus = ItemView()->hasFocus();
  FViewStyle = style;
  for (int i = 0; i < Count(); ++i) Item(i)->ResetIcons();
  ApplyStyle();
  if (hadFocus) ItemView()->setFocus();
  const int focused = FocusedRow();
  if (focused >= 0) ItemView()->scrollTo(FModel->index(focused, 0));
}

void TShellListView::SetAttributesImage(const TAttributesImage& images) {
  FAttributesImage = images;
  FModel->AttributeImages = images.Assigned();
  Repaint();
}

void TShellListView::SetIncludeHidden(bool include) {
  if (include == FIncludeHidden) return;
  FIncludeHidden = include;
  if (!Loading && !FolderIDList().isNull()) Refresh();
}

void TShellListView::SetShVirtuaItems(TShVirtuaItems items) {
  if (items == FShVirtuaItems) return;
  FShVirtuaItems = items;
  if (!Loading && !FolderIDList().isNull()) Refresh();
}

// ---------------------------------------------------------------------------
// Folders

void TShellListView::ShowIDList(const QByteArray& list) {
  if (list.isNull() || !IdList::IsWellFormed(list)) return;
  const QByteArray current = FList->FolderIDList();
  if (!current.isNull() && IdList::Level(current) == IdList::Level(list) && IdList::Equal(current, list)) return;
  SaveColumns();
  FList->SetFolder(list);
  ApplyColumnsForFolder();
  MakeVisible(0);
  const QString path = PathFromIDList(list);
  if (!path.isEmpty()) FollowWithCurrentFolder(path);
}

void TShellListView::FollowWithCurrentFolder(const QString& path) {
  // The process's current folder follows the pane. Changing it asks the
  // disk, so an I/O thread does it; the last folder asked for wins.
  // Never destroyed: a thread may still wait on a disk when the program ends.
  struct TWanted {
    QMutex Lock;
    QString Folder;
  };
  static TWanted* const wanted = new TWanted;
  {
    TLockGuard guard(wanted->Lock);
    wanted->Folder = path;
  }
  TIoThreads::Global().Post([] {
    QString folder;
    {
      TLockGuard guard(wanted->Lock);
      folder = std::exchange(wanted->Folder, QString());
    }
    if (!folder.isEmpty()) QDir::setCurrent(folder);
  });
}

int TShellListView::QuickLookWaitMs() { return std::max(QuickLookMs, TShellFileList::ListingGrace()); }

namespace {

// A look at the disk from the interface thread, waited for at most the quick look.
bool QuickLook(std::function<bool()> ask, bool unanswered) {
  return TIoThreads::Global().Ask<bool>(std::move(ask), TShellListView::QuickLookWaitMs()).value_or(unanswered);
}

// Whether a file went away (after it was moved to the Trash), looked at for a
// moment; a disk that does not answer leaves the row to the watcher.
bool Gone(const QString& path) {
  return !path.isEmpty() &&
         QuickLook([path] { return !QFileInfo::exists(path) && !QFileInfo(path).isSymLink(); }, false);
}

}  // namespace

quint32 TShellListView::RowAttributes(TShellFileItem* item, quint32 mask, quint32 unanswered) {
  if (const std::optional<quint32> listed = item->ListedAttributes(mask)) return *listed;
  // A row the listing cannot tell (a volume, a trashed item) asks the disk
  // for a moment, one question per row at a time.
  const std::shared_ptr<TShellFolder> folder = item->GetParentFolder();
  if (!folder) return unanswered;
  const TItemId id = item->Id();
  return TIoThreads::Global()
      .AskOne<quint32>(QString::fromLatin1(item->GetAbsoluteIDList().toHex()),
                       [folder, id, mask] { return folder->Attributes(id, mask) & mask; }, QuickLookWaitMs())
      .value_or(unanswered);
}

bool TShellListView::LooksLikeFolder(const QString& path) {
  return !path.isEmpty() && QuickLook([path] { return QFileInfo(path).isDir(); }, true);
}

bool TShellListView::LooksLikeFile(const QString& path) {
  return !path.isEmpty() && QuickLook([path] { return QFileInfo(path).isFile(); }, false);
}

bool TShellListView::ShowPath(const QString& path) {
  if (path.isEmpty() || !path.startsWith(u'/')) return false;
  // A quick look whether it is a folder; a disk that does not answer at
  // once sends the pane there all the same, and its listing says what it
  // finds (rows, "cannot be read", or that the folder does not answer).
  const std::optional<QByteArray> looked = TIoThreads::Global().Ask<QByteArray>(
      [path] { return QFileInfo(path).isDir() ? IDListFromPath(path) : QByteArray(); }, QuickLookWaitMs());
  const QByteArray list = looked ? *looked : FolderIDListFromPath(path);
  if (list.isNull()) return false;
  ShowIDList(list);
  return true;
}

void TShellListView::Refresh() {
  if (FList->FolderIDList().isNull()) return;
  // Comments may have been changed by another pane or by undo.
  InfoText().Forget();
  FList->Fill();
  Repaint();
}

void TShellListView::RefreshKeepingView() {
  QAbstractItemView* view = ItemView();
  const int v = view ? view->verticalScrollBar()->value() : 0, h = view ? view->horizontalScrollBar()->value() : 0;
  const bool focusShown = view && FocusedRow() >= 0 &&
                          view->viewport()->rect().intersects(view->visualRect(FModel->index(FocusedRow(), 0)));
  Refresh();
  if (!view) return;
  view->verticalScrollBar()->setValue(v);
  view->horizontalScrollBar()->setValue(h);
  // A row in sight that moved (renamed, say) stays in sight.
  if (focusShown) MakeVisible(FocusedRow());
}

QString TShellListView::FolderPath() const {
  if (FList->FolderIDList().isNull()) return {};
  return FList->GetFolderPath();
}

void TShellListView::SaveColumns() {
  // The Trash's columns are its own; the saved layout is the file folders'.
  if (IsTrashFolder(FList->FolderIDList())) return;
  QHeaderView* header = FReportView->horizontalHeader();
  int shown = 0;
  for (int c = 0; c < header->count(); ++c)
    if (!header->isSectionHidden(c)) ++shown;
  if (shown <= 1) return;
  QList<int>& order = FList->SavedColumnOrder();
  QList<int>& widths = FList->SavedColumnWidths();
  order.clear();
  widths.clear();
  for (int v = 0; v < header->count(); ++v) order.append(header->logicalIndex(v));
  for (int c = 0; c < header->count(); ++c) widths.append(header->sectionSize(c));
}

void TShellListView::ApplyColumnsForFolder() {
  QHeaderView* header = FReportView->horizontalHeader();
  const bool fileSystem = !PathFromIDList(FList->FolderIDList()).isEmpty() || FList->GetFolderLevel() == 0;
  int shown = 0;
  for (int c = 0; c < header->count(); ++c)
    if (!header->isSectionHidden(c)) ++shown;
  if (IsTrashFolder(FList->FolderIDList())) {
    // Trashed items: name, where they came from, when they went, size, type.
    const int w = std::max(60, width() / 5);
    for (int c = 0; c < header->count(); ++c) header->setSectionHidden(c, true);
    int at = 0;
    for (int c : {int(TShellListModel::ColName), int(TShellListModel::ColOriginalLocation),
                  int(TShellListModel::ColDeleted), int(TShellListModel::ColSize), int(TShellListModel::ColFileType)}) {
      header->setSectionHidden(c, false);
      header->moveSection(header->visualIndex(c), at++);
      header->resizeSection(c, c == TShellListModel::ColOriginalLocation ? 2 * w : w);
    }
    return;
  }
  // The Trash's own columns are never shown elsewhere; coming from the
  // Trash, the saved layout comes back.
  if (!header->isSectionHidden(TShellListModel::ColOriginalLocation)) shown = 1;
  for (int c = TShellListModel::FileColumnCount; c < header->count(); ++c) header->setSectionHidden(c, true);
  if (!fileSystem) {
    // A folder outside the file system has names only.
    for (int c = 1; c < header->count(); ++c) header->setSectionHidden(c, true);
    header->moveSection(header->visualIndex(0), 0);
    header->resizeSection(0, std::max(60, width() / 2));
    return;
  }
  if (shown > 1) return;
  const QList<int>& order = FList->SavedColumnOrder();
  const QList<int>& widths = FList->SavedColumnWidths();
  for (int c = 0; c < TShellListModel::FileColumnCount; ++c) {
    header->setSectionHidden(c, false);
    if (c < widths.size()) header->resizeSection(c, widths[c]);
  }
  for (int v = 0; v < order.size() && v < header->count(); ++v) header->moveSection(header->visualIndex(order[v]), v);
}

void TShellListView::GoUp() {
  const QByteArray list = FList->FolderIDList();
  if (list.isNull() || IdList::Level(list) == 0) return;
  ShowIDList(IdList::ParentOf(list));
}

// ---------------------------------------------------------------------------
// Rows, for the list

bool TShellListView::FilterItem(TShellFileItem* item) {
  bool accept = true;
  if (OnShFilter) OnShFilter(this, item, accept);
  return accept;
}

void TShellListView::BeginRowsChange() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  FRefill = false;
  FKeptSelection.clear();
  FKeptFocus.clear();
  // A sort does not come here: its rows stay, and their selection moves with them.
  FRefill = !FShownFolder.isNull() && IdList::Equal(FShownFolder, FList->FolderIDList());
  if (FRefill) {
    // The same folder read again: its selected rows stay selected.
    for (int row : SelectedRows()) FKeptSelection.insert(Item(row)->RelativeID());
    if (TShellFileItem* focused = Item(FocusedRow())) FKeptFocus = focused->RelativeID();
  } else {
    // Gone up: the folder it came from gets the focus.
    const QByteArray folder = FList->FolderIDList();
    FCameFrom = !FShownFolder.isNull() && IdList::Level(FShownFolder) > 0 && !folder.isNull() &&
                        IdList::Equal(IdList::ParentOf(FShownFolder), folder)
                    ? IdList::LastId(FShownFolder)
                    : QByteArray();
    RowsReplaced();
  }
  FModel->BeginRowsChange();
}

void TShellListView::EndRowsChange() {
  FModel->EndRowsChange();
  QApplication::restoreOverrideCursor();
  InvalidateSelectionCache();
  FShownFolder = FList->FolderIDList();
  int kept = 0;
  if (FRefill && (!FKeptSelection.isEmpty() || !FKeptFocus.isNull())) {
    QItemSelection selection;
    for (int r = 0; r < Count(); ++r) {
      const QByteArray& id = Item(r)->RelativeID();
      if (FKeptSelection.contains(id)) {
        selection.select(FModel->index(r, 0), FModel->index(r, TShellListModel::ColumnCount - 1));
        ++kept;
      }
      if (id == FKeptFocus) FSelection->setCurrentIndex(FModel->index(r, 0), QItemSelectionModel::NoUpdate);
    }
    FRestoring = true;
    FSelection->select(selection, QItemSelectionModel::ClearAndSelect);
    FRestoring = false;
  }
  const bool lost = kept < FKeptSelection.size() || (!FRefill && FHadSelection);
  FHadSelection = FSelection->hasSelection();
  FKeptSelection.clear();
  if (lost) {
    // Selected rows went, and their selection with them.
    if (OnShSelChange) {
      FSelSize = 0;
      for (int row : SelectedRows()) FSelSize += RowSize(row);
    }
    SelectItem(nullptr, false);
    RaiseSelChange();
  }
}

void TShellListView::ListChanged() {
  // A folder shown anew has its focus on the first row, or on the folder
  // the list came up from.
  if (!FSelection->currentIndex().isValid()) {
    int row = 0;
    for (int r = 0; !FCameFrom.isNull() && r < Count(); ++r)
      if (IdList::Equal(Item(r)->RelativeID(), FCameFrom)) row = r;
    SetFocusedRow(row);
    if (row > 0) MakeVisible(row);
  }
  FCameFrom.clear();
  if (OnShListChange) OnShListChange(this, FList.get());
}

void TShellListView::BeginRowsReorder() {
  // The selection and the focus move with their rows: nothing to report.
  FRestoring = true;
  FModel->BeginReorder();
}

void TShellListView::EndRowsReorder() {
  FModel->EndReorder();
  FRestoring = false;
  InvalidateSelectionCache();
}

QString TShellListView::ListingNote() const {
  if (FList->NotResponding()) return tr("The folder does not answer. Still waiting...");
  if (FList->Loading()) return Count() == 0 ? tr("Loading...") : QString();
  return Count() == 0 ? FList->ListingError() : QString();
}

void TShellListView::ListingStateChanged() {
  const QString note = ListingNote();
  QWidget* viewport = ItemView()->viewport();
  if (note.isEmpty()) {
    if (FListingLabel) FListingLabel->hide();
    ItemView()->unsetCursor();
    return;
  }
  if (!FListingLabel || FListingLabel->parentWidget() != viewport) {
    delete FListingLabel.data();
    FListingLabel = new QLabel(viewport);
    FListingLabel->setObjectName(QStringLiteral("ListingNote"));
    FListingLabel->setAlignment(Qt::AlignCenter);
    FListingLabel->setWordWrap(true);
    FListingLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  FListingLabel->setText(note);
  FListingLabel->setGeometry(8, 8, std::max(40, viewport->width() - 16), FListingLabel->sizeHint().height() + 8);
  FListingLabel->show();
  FListingLabel->raise();
  // Busy, but the pane stays usable: another folder can be chosen at once.
  if (FList->Loading()) ItemView()->setCursor(Qt::BusyCursor);
  else ItemView()->unsetCursor();
}

void TShellListView::Repaint() {
  FModel->DataChanged();
  ItemView()->viewport()->update();
}

void TShellListView::RowsDataChanged(int first, int last) {
  FModel->DataChanged(first, last);
  ItemView()->viewport()->update();
}

void TShellListView::RemoveSelectedRows() {
  const QList<int> rows = SelectedRows();
  if (rows.isEmpty()) return;
  FList->RemoveSelected(rows);
  // The focus goes to the row that came after the first of them.
  if (Count() > 0) SetFocusedRow(std::min(rows.first(), Count() - 1));
}

const std::vector<char>& TShellListView::SelectionMask() const {
  if (!FSelMaskValid) {
    FSelMask.assign(size_t(Count()), 0);
    for (const QItemSelectionRange& r : FSelection->selection())
      for (int row = std::max(0, r.top()); row <= r.bottom() && row < Count(); ++row) FSelMask[size_t(row)] = 1;
    FSelMaskValid = true;
  }
  return FSelMask;
}

bool TShellListView::RowSelected(int row) const {
  if (row < 0 || row >= Count()) return false;
  if (FDeferredDirty) return FDeferred[size_t(row)];
  return SelectionMask()[size_t(row)];
}

void TShellListView::SetRowSelected(int row, bool selected) {
  if (row < 0 || row >= Count()) return;
  if (FSelUpdate > 0) {
    // Gathered and applied as one selection when the hold ends.
    if (!FDeferredDirty) {
      FDeferred.assign(size_t(Count()), 0);
      for (int i = 0; i < Count(); ++i) FDeferred[size_t(i)] = RowSelected(i);
      FDeferredDirty = true;
    }
    FDeferred[size_t(row)] = selected;
    return;
  }
  FSelection->select(FModel->index(row, 0),
                     (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) | QItemSelectionModel::Rows);
}

void TShellListView::SetAllRowsSelected(bool selected) {
  if (FSelUpdate > 0) {
    FDeferred.assign(size_t(Count()), selected ? 1 : 0);
    FDeferredDirty = true;
    return;
  }
  if (selected)
    SelectAll();
  else
    ClearSelection();
}

int TShellListView::FocusedRow() const {
  const QModelIndex current = FSelection->currentIndex();
  return current.isValid() ? current.row() : -1;
}

void TShellListView::SetFocusedRow(int row) {
  if (row < 0 || row >= Count()) return;
  FSelection->setCurrentIndex(FModel->index(row, 0), QItemSelectionModel::NoUpdate);
}

void TShellListView::BeginSelUpdate() { ++FSelUpdate; }

void TShellListView::EndSelUpdate() {
  if (FSelUpdate == 0 || --FSelUpdate > 0) return;
  if (FDeferredDirty) {
    FDeferredDirty = false;
    QItemSelection selection;
    const int n = Count();
    for (int i = 0; i < n && i < int(FDeferred.size());) {
      if (!FDeferred[size_t(i)]) {
        ++i;
        continue;
      }
      int j = i;
      while (j + 1 < n && FDeferred[size_t(j + 1)]) ++j;
      selection.select(FModel->index(i, 0), FModel->index(j, TShellListModel::ColumnCount - 1));
      i = j + 1;
    }
    // The same rows as before a sort: no item is reported again.
    FRestoring = true;
    FSelection->select(selection, QItemSelectionModel::ClearAndSelect);
    FRestoring = false;
    FHadSelection = FSelection->hasSelection();
    FDeferred.clear();
  }
  if (FSelPending) {
    FSelPending = false;
    if (OnShSelChange) OnShSelChange(this, FSelSize);
    SelectionChanged();
  }
}

int TShellListView::SelectedCount() const {
  int n = 0;
  for (char c : SelectionMask()) n += c;
  return n;
}

QList<int> TShellListView::SelectedRows() const {
  QList<int> rows;
  const std::vector<char>& mask = SelectionMask();
  for (int i = 0; i < int(mask.size()); ++i)
    if (mask[size_t(i)]) rows.append(i);
  return rows;
}

void TShellListView::SelectRow(int row, bool selected, bool makeVisible) {
  if (row < 0 || row >= Count()) return;
  SetRowSelected(row, selected);
  if (makeVisible) MakeVisible(row);
}

void TShellListView::SetCurrent(int row) {
  if (row < 0 || row >= Count()) return;
  dynamic_cast<TItemViewCalls&>(*ItemView()).MakeCurrent(FModel->index(row, 0));
  MakeVisible(row);
}

void TShellListView::SelectAll() {
  if (Count() == 0) return;
  FSelectingAll = true;
  FSelection->select(QItemSelection(FModel->index(0, 0), FModel->index(Count() - 1, TShellListModel::ColumnCount - 1)),
                     QItemSelectionModel::Select);
  FSelectingAll = false;
}

void TShellListView::ClearSelection() { FSelection->clearSelection(); }

void TShellListView::MakeVisible(int row) {
  if (row < 0 || row >= Count()) return;
  ItemView()->scrollTo(FModel->index(row, 0));
}

quint64 TShellListView::RowSize(int row) const {
  TShellFileItem* item = Item(row);
  return item && !item->IsFolder() ? item->FileData().Size : 0;
}

void TShellListView::OnSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
  InvalidateSelectionCache();
  if (FRestoring) return;
  auto rowsOf = [this](const QItemSelection& s) {
    std::vector<std::pair<int, int>> spans;
    for (const QItemSelectionRange& r : s) spans.emplace_back(r.top(), r.bottom());
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<int, int>> merged;
    for (const auto& sp : spans) {
      if (!merged.empty() && sp.first <= merged.back().second + 1)
        merged.back().second = std::max(merged.back().second, sp.second);
      else
        merged.push_back(sp);
    }
    return merged;
  };
  const auto on = rowsOf(selected), off = rowsOf(deselected);
  auto count = [](const std::vector<std::pair<int, int>>& spans) {
    int n = 0;
    for (const auto& sp : spans) n += sp.second - sp.first + 1;
    return n;
  };
  const int nOn = count(on), nOff = count(off);
  if (OnShSelChange) {
    if (!FSelection->hasSelection()) {
      FSelSize = 0;
    } else {
      for (const auto& sp : off)
        for (int r = sp.first; r <= sp.second; ++r) FSelSize -= std::min(FSelSize, RowSize(r));
      for (const auto& sp : on)
        for (int r = sp.first; r <= sp.second; ++r) FSelSize += RowSize(r);
    }
  }
  bool allSent = false;
  if (nOff == 1) {
    SelectItem(Item(off.front().first), false);
  } else if (nOff > 1) {
    SelectItem(nullptr, false);
    allSent = true;
  }
  if (nOn == 1) {
    SelectItem(Item(on.front().first), true);
  } else if (nOn > 1) {
    if (!allSent) SelectItem(nullptr, true);
    // A range (Shift+click, Shift+End): the row the focus went to is told
    // last, so that panes showing the selected file show that one, as a
    // single click would. Select All names no row.
    const int current = FSelectingAll ? -1 : FocusedRow();
    for (const auto& sp : on)
      if (current >= sp.first && current <= sp.second) SelectItem(Item(current), true);
  }
  FHadSelection = FSelection->hasSelection();
  RaiseSelChange();
}

void TShellListView::RaiseSelChange() {
  if (FSelUpdate > 0) {
    FSelPending = true;
    return;
  }
  if (OnShSelChange) OnShSelChange(this, FSelSize);
  SelectionChanged();
}

// ---------------------------------------------------------------------------
// Finding rows

int TShellListView::FindCaption(const QString& text, int start, bool partial, bool wrap) const {
  const int n = Count();
  if (n == 0 || text.isEmpty()) return -1;
  const QString wanted = text.toUpper();
  start = std::clamp(start, 0, n);
  auto matches = [&](int row) {
    const QString name = Item(row)->GetDisplayName().toUpper();
    return partial ? name.contains(wanted) : name.startsWith(wanted);
  };
  for (int r = start; r < n; ++r)
    if (matches(r)) return r;
  if (wrap)
    for (int r = 0; r < start; ++r)
      if (matches(r)) return r;
  return -1;
}

int TShellListView::FindData(const TShellFileItem* item) const {
  if (!item) return -1;
  for (int r = 0; r < Count(); ++r)
    if (Item(r) == item) return r;
  return -1;
}

int TShellListView::RowAt(QPoint p) const {
  const QModelIndex index = ItemView()->indexAt(p);
  return index.isValid() ? index.row() : -1;
}

// ---------------------------------------------------------------------------
// Activation, renaming, sorting

void TShellListView::ViewActivated(const QModelIndex& index) {
  if (!index.isValid()) return;
  const QPoint at = ItemView()->viewport()->mapFromGlobal(QCursor::pos());
  ActivateRow(index.row(), QApplication::keyboardModifiers(), index.column(), at);
}

void TShellListView::ActivateRow(int row, Qt::KeyboardModifiers shift, int subItem, QPoint at) {
  TShellFileItem* item = Item(row);
  if (!item) return;
  if (RowAttributes(item, SFGAO_FOLDER, item->IsFolder() ? quint32(SFGAO_FOLDER) : 0u) & SFGAO_FOLDER) {
    ShowIDList(item->GetAbsoluteIDList());
    return;
  }
  bool defaultAction = true;
  if (OnShExecute) OnShExecute(this, item, shift, subItem, at.x(), at.y(), defaultAction);
  if (defaultAction) ShellOpenItem(item->GetRealPath(), this);
}

bool TShellListView::ViewCanEdit(const QModelIndex& index) const {
  if (!index.isValid() || index.column() != TShellListModel::ColName || index.row() != FocusedRow()) return false;
  TShellFileItem* item = Item(index.row());
  const std::shared_ptr<TShellFolder> folder = item ? item->GetParentFolder() : nullptr;
  if (!folder) return false;
  // Asked for a moment: on a disk that does not answer at once the editor
  // opens, and the rename says what the disk says.
  const TItemId id = item->Id();
  return TIoThreads::Global()
      .Ask<bool>([folder, id] { return (folder->Attributes(id, SFGAO_CANRENAME) & SFGAO_CANRENAME) != 0; },
                 TIoThreads::Grace())
      .value_or(true);
}

bool TShellListView::EditCaption() {
  const int row = FocusedRow();
  if (row < 0) return false;
  const QModelIndex index = FModel->index(row, 0);
  if (!ViewCanEdit(index)) return false;
  MakeVisible(row);
  ItemView()->setFocus();
  ItemView()->edit(index);
  return true;
}

namespace {

// After a rename, wherever it came from: the undo step, the panes.
void RenameDone(const TRenameResult& r) {
  if (!r.Ok) return;
  RecordRename(r.OldPath, r.NewPath, r.CommentMoved);
  if (!r.NewPath.isEmpty()) TFileOperationNotifier::Instance().Changed(FoldersTouched(FO_RENAME, {r.OldPath}, r.NewPath));
}

}  // namespace

bool TShellListView::RenameItem(TShellFileItem* item, const QString& name) {
  const std::shared_ptr<TShellFolder> folder = item->GetParentFolder();
  if (!folder) {
    ShowMessage(QStringLiteral("This item cannot be renamed."), TMsgKind::Error);
    return false;
  }
  StopWatching();
  ++FRenames;
  const int rename = FRenames;
  TRenameResult r;
  const bool answered = RenameOnIoThread(folder, item->Id(), name, &r, this, [this, rename](const TRenameResult& r) {
    // A rename that took longer than the grace: the row showed the name
    // typed, the folder read again shows the truth.
    if (rename == FRenames) StartWatching();
    InfoText().Forget();
    RenameDone(r);
    if (!r.Ok) {
      if (!r.OldPath.isEmpty()) TFileOperationNotifier::Instance().Changed({r.OldPath.left(r.OldPath.lastIndexOf(u'/'))});
      ShowMessage(r.Error, TMsgKind::Error);
    }
  });
  if (!answered) return true;  // the editor closes with the new name; the answer finishes the rename
  if (r.Ok) item->Renamed(r.NewRelativeId);
  // The comment file changed under the list's loaded comments.
  InfoText().Forget();
  RenameDone(r);
  StartWatching();
  if (!r.Ok) ShowMessage(r.Error, TMsgKind::Error);
  return r.Ok;
}

void TShellListView::ColumnClick(int column) {
  const int shell = SortKeyOf(column);
  if (shell < 0) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  FList->SetSortDirection(shell, -FList->SortDirection(shell));
  FList->SortBy(shell);
  MakeVisible(FocusedRow());
  QHeaderView* header = FReportView->horizontalHeader();
  header->setSortIndicatorShown(true);
  header->setSortIndicator(column, FList->SortDirection(shell) < 0 ? Qt::DescendingOrder : Qt::AscendingOrder);
  QApplication::restoreOverrideCursor();
}

// ---------------------------------------------------------------------------
// Deleting and the clipboard

void TShellListView::DeleteSelection(bool forGood) {
  if (SelectedCount() == 0) return;
  TShellIDList items = SelectedIDList();
  const QString first = RealPathFromIDList(items.AbsoluteIDList(0));
  StopWatching();
  const bool done = ShellInvokeVerb(forGood ? svDeletePermanently : svMoveToTrash, items, this);
  if (done && Gone(first)) RemoveSelectedRows();
  StartWatching();
}

void TShellListView::CopyToClipboard(bool cut) {
  QStringList paths;
  for (int row : SelectedRows()) {
    const QString p = Item(row)->GetRealPath();
    if (!p.isEmpty()) paths.append(p);
  }
  if (!paths.isEmpty()) CopyFilesToClipboard(paths, cut ? DROPEFFECT_MOVE : DROPEFFECT_COPY);
}

void TShellListView::PasteFromClipboard() {
  const QString folder = PathFromIDList(FolderIDList());
  if (folder.isEmpty() || !ClipboardHasFileDropList()) return;
  StopWatching();
  ShellPasteInto(folder);
  StartWatching();
  Refresh();
}

int TShellListView::ShellContextMenu(QPoint globalPos) {
  if (!FShellPopupMenu) return 0;
  StopWatching();
  const TShellIDList items = SelectedIDList();
  const QString first = RealPathFromIDList(items.AbsoluteIDList(0));
  const int number = FShellPopupMenu->ShellPopup(items, globalPos);
  switch (number) {
    case svPaste:
      if (!PathFromIDList(FolderIDList()).isEmpty()) Refresh();
      break;
    case svMoveToTrash:
      if (Gone(first)) RemoveSelectedRows();
      break;
    case svRename:
      EditCaption();
      break;
    case svDeletePermanently:
    case svRestore:
    case svEmptyTrash:
      Refresh();
      break;
    default:
      break;
  }
  StartWatching();
  return number;
}

int TShellListView::FocusedOrFirstSelected() const {
  const int f = FocusedRow();
  if (f >= 0 && RowSelected(f)) return f;
  const QList<int> rows = SelectedRows();
  return rows.isEmpty() ? -1 : rows.first();
}

// ---------------------------------------------------------------------------
// Dropping in

QByteArray TShellListView::DropFolderAt(QAbstractItemView* view, QPoint pos, int* row) const {
  QModelIndex index = view->indexAt(pos);
  if (!index.isValid() && FViewStyle == vsIcon) index = view->indexAt(pos - QPoint(0, 2));
  *row = -1;
  if (index.isValid()) {
    TShellFileItem* item = Item(index.row());
    if (item && (RowAttributes(item, SFGAO_DROPTARGET, 0) & SFGAO_DROPTARGET)) {
      *row = index.row();
      return item->GetAbsoluteIDList();
    }
  }
  const QByteArray folder = FList->FolderIDList();
  if (folder.isNull()) return {};
  // The desktop and the Trash take drops whatever they say of themselves;
  // a folder whose listing has not answered yet is asked by the drop.
  const std::optional<quint32> attributes = FList->FolderAttributes(SFGAO_DROPTARGET);
  if (IdList::Level(folder) == 0 || IsTrashFolder(folder) || !attributes || *attributes) return folder;
  return {};
}

void TShellListView::SetDropHighlight(int row) {
  if (FDropRow == row) return;
  FDropRow = row;
  for (QAbstractItemView* v : {static_cast<QAbstractItemView*>(FIconView), static_cast<QAbstractItemView*>(FReportView)})
    static_cast<TShellItemDelegate*>(v->itemDelegate())->FDropRow = row;
  ItemView()->viewport()->update();
}

void TShellListView::SetUpDrop() {
  FDrop.Entering = [this](const TShellDragObject& drag, QDragEnterEvent* e, bool& accept) {
    if (OnShDragEnter) OnShDragEnter(this, drag, e->modifiers(), e->position().toPoint(), accept);
  };
  FDrop.FolderAt = [this](QPoint pos, Qt::KeyboardModifiers modifiers) {
    int row = -1;
    const QByteArray folder = DropFolderAt(ItemView(), pos, &row);
    SetDropHighlight(row);
    if (OnShDragOver && FDrop.Drag() && !FDrop.Dropping()) OnShDragOver(this, *FDrop.Drag(), Item(row), modifiers, pos.x(), pos.y());
    return folder;
  };
  FDrop.Dropped = [this](QPoint pos, Qt::KeyboardModifiers modifiers) {
    bool defaultAction = true;
    if (OnShDragDrop && FDrop.Drag())
      OnShDragDrop(this, *FDrop.Drag(), Item(FDropRow), modifiers, pos.x(), pos.y(), defaultAction);
    return defaultAction;
  };
  FDrop.Ended = [this] { SetDropHighlight(-1); };
}

void TShellListView::ViewDragEnter(QAbstractItemView* view, QDragEnterEvent* e) { FDrop.Enter(e, view); }

void TShellListView::ViewDragMove(QAbstractItemView* view, QDragMoveEvent* e) { FDrop.Move(e, view); }

void TShellListView::ViewDragLeave() {
  FDrop.Leave();
  if (OnShDragLeave) OnShDragLeave(this);
}

void TShellListView::ViewDrop(QAbstractItemView* view, QDropEvent* e) {
  const bool dragged = FDrop.Drag();
  FDrop.Drop(e, view);
  if (dragged && OnShDragLeave) OnShDragLeave(this);
}

// ---------------------------------------------------------------------------

void TShellListView::changeEvent(QEvent* e) {
  if (e->type() == QEvent::ThemeChange || e->type() == QEvent::StyleChange) {
    for (int i = 0; i < Count(); ++i) Item(i)->ResetIcons();
    Repaint();
  }
  QWidget::changeEvent(e);
}

void TShellListView::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (FFirstShow) {
    FFirstShow = false;
    if (FList->FolderIDList().isNull()) ShowIDList(IdList::Desktop());
  }
  if (OnShSelChange) OnShSelChange(this, FSelSize);
}
