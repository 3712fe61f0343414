#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QIcon>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include "drop_target.h"
#include "shell_actions.h"
#include "shell_drop_target.h"
#include "shell_file_list.h"
#include "shell_popup_menu.h"

class QAbstractItemView;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QItemSelection;
class QItemSelectionModel;
class QListView;
class QMenu;
class QModelIndex;
class QStackedLayout;
class QTableView;
class QTimer;
class TShellListInput;
class TShellListModel;

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };

// The list control of one shell folder: its rows are the TShellFileItems of
// a TShellFileList, shown in one of four styles (large icons, small icons,
// list, report with six columns). It enters folders and opens files on
// activation, renames in place, sorts by column, reports the selection and
// its size, shows the shell's verbs in its popup menu, drags its items out,
// takes files dropped on it, and follows its folder through the watchers.
// What keys and the mouse do is TShellListInput's; the drop, TFileDrop's.
class QLabel;
class TShellListView : public QWidget, public TShellFileListOwner {
  Q_OBJECT
public:
  explicit TShellListView(QWidget* parent = nullptr);
  ~TShellListView() override;

  // Properties.
  TAttributesImage AttributesImage() const { return FAttributesImage; }
  void SetAttributesImage(const TAttributesImage& images);
  bool IncludeHidden() const override { return FIncludeHidden; }
  void SetIncludeHidden(bool include);
  TShVirtuaItems ShVirtuaItems() const override { return FShVirtuaItems; }
  void SetShVirtuaItems(TShVirtuaItems items);
  TShellPopupMenu* ShellPopupMenu() const { return FShellPopupMenu; }
  void SetShellPopupMenu(TShellPopupMenu* menu) { FShellPopupMenu = menu; }
  // The popup menu of the empty area.
  QMenu* PopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(QMenu* menu) { FPopupMenu = menu; }
  TInfoText& InfoText() { return FList->InfoText(); }
  TViewStyle ViewStyle() const { return FViewStyle; }
  void SetViewStyle(TViewStyle style);
  // While true, changes of IncludeHidden and ShVirtuaItems do not refill.
  bool Loading = false;

  // Events.
  std::function<void(TShellListView* sender, TShellFileItem* item, bool& accept)> OnShFilter;
  std::function<void(TShellListView* sender, TShellFileList* list)> OnShListChange;
  std::function<void(TShellListView* sender, quint64 selSize)> OnShSelChange;
  std::function<void(TShellListView* sender, TShellFileItem* item, Qt::KeyboardModifiers shift, int subItem, int x,
                     int y, bool& defaultAction)>
      OnShExecute;
  std::function<void(TShellListView* sender, bool contented)> OnShClipboard;
  std::function<void(TShellListView* sender, TShellIDList& list, QPoint pt, int x, int y, bool& canDrag)>
      OnShBeginDrag;
  std::function<void(TShellListView* sender, const TShellDragObject& drag, Qt::KeyboardModifiers shift, QPoint pt,
                     bool& accept)>
      OnShDragEnter;
  std::function<void(TShellListView* sender, const TShellDragObject& drag, TShellFileItem* item,
                     Qt::KeyboardModifiers shift, int x, int y)>
      OnShDragOver;
  std::function<void(TShellListView* sender, const TShellDragObject& drag, TShellFileItem* item,
                     Qt::KeyboardModifiers shift, int x, int y, bool& defaultAction)>
      OnShDragDrop;
  std::function<void(TShellListView* sender)> OnShDragLeave;
  // A right click the owner handles itself: true stops the shell's menu.
  std::function<bool(TShellListView* sender, QPoint globalPos)> OnContextPopup;

  // Shows a folder by its absolute list; nothing when it is already shown.
  void ShowIDList(const QByteArray& absoluteIdList);
  // Shows an existing folder; false (and nothing changes) for anything else.
  bool ShowPath(const QString& path);
  // Enumerates the folder again.
  void Refresh();
  // The same, keeping the selection, the focus and the scroll position.
  void RefreshKeepingView();
  // The folder's path (for the root, the desktop folder's); empty outside the file system.
  QString FolderPath() const;
  QByteArray FolderIDList() const { return FList->FolderIDList(); }
  TShellIDList& SelectedIDList() { return FList->GetSelectedIDList(SelectedRows()); }
  // Hold back and release the selection notification; the rows selected
  // meanwhile become one selection at the release.
  void BeginSelUpdate();
  void EndSelUpdate();
  void StopWatching() { FList->StopWatching(); }
  void StartWatching() { FList->StartWatching(); }

  TShellFileList& FileList() { return *FList; }
  TShellListModel* Model() const { return FModel; }
  QListView* IconView() const;
  QTableView* ReportView() const;
  // The view of the current style.
  QAbstractItemView* ItemView() const;

  int Count() const { return FList->Count(); }
  TShellFileItem* Item(int row) const { return FList->GetItem(row); }
  // The sum of the selected rows' sizes.
  quint64 SelectionSize() const { return FSelSize; }
  int SelectedCount() const;
  QList<int> SelectedRows() const;
  void SelectRow(int row, bool selected, bool makeVisible = false);
  // Selects the row alone and focuses it, as a click does.
  void SetCurrent(int row);
  void SelectAll();
  void ClearSelection();
  void MakeVisible(int row);
  // The first row whose display name contains text (partial) or begins with
  // it, compared in upper case, from start on (wrapping to the top when
  // asked); -1 when none.
  int FindCaption(const QString& text, int start, bool partial, bool wrap) const;
  int FindData(const TShellFileItem* item) const;
  // Row under a point of the current view's viewport; -1 for none.
  int RowAt(QPoint viewportPoint) const;
  // Activation (double click or Enter): folders are entered, files opened.
  void ActivateRow(int row, Qt::KeyboardModifiers shift, int subItem = 0, QPoint at = QPoint());
  // Starts renaming the focused row in place; false when it cannot be renamed.
  bool EditCaption();
  // Sorts as a click on a list column does (the "Comment" column does nothing).
  void ColumnClick(int column);
  // The shell popup for the selection, then the list's reaction to the verb.
  int ShellContextMenu(QPoint globalPos);
  // Moves the selection to the Trash, or deletes it for good after asking;
  // the rows go when their files did.
  void DeleteSelection(bool forGood);

  // TShellFileListOwner.
  bool FilterItem(TShellFileItem* item) override;
  void BeginRowsChange() override;
  void EndRowsChange() override;
  void ListChanged() override;
  void ListingStateChanged() override;
  // What the pane says over its rows while a folder is read ("Loading...",
  // not responding, cannot be read); empty when it says nothing.
  QString ListingNote() const;
  // Whether path is a folder, asked on an I/O thread for at most the quick
  // look: a disk that does not answer in time counts as a folder (the pane
  // goes there and its listing says what it finds).
  static bool LooksLikeFolder(const QString& path);
  // Whether path is a regular file, asked the same way: a disk that does
  // not answer in time counts as no file.
  static bool LooksLikeFile(const QString& path);
  // How long ShowPath waits for the disk to say whether a path is a folder
  // (the listing grace, when that is longer).
  static constexpr int QuickLookMs = 30;
  // What a quick look waits: QuickLookMs, or the listing grace when longer.
  static int QuickLookWaitMs();
  void Repaint() override;
  void RowsDataChanged(int first, int last) override;
  void BeginRowsReorder() override;
  void EndRowsReorder() override;
  // The selection (in the views' QItemSelectionModel) and the focus, by row.
  bool RowSelected(int row) const;
  void SetRowSelected(int row, bool selected);
  void SetAllRowsSelected(bool selected);
  int FocusedRow() const;
  void SetFocusedRow(int row);

  // For the item views: what they hand on besides their input.
  bool ViewCanEdit(const QModelIndex& index) const;
  // A row's attributes of mask: as its listing found them, or asked of the
  // disk for a moment; unanswered when the disk does not answer in time.
  static quint32 RowAttributes(TShellFileItem* item, quint32 mask, quint32 unanswered);
  void ViewDragEnter(QAbstractItemView* view, QDragEnterEvent* e);
  void ViewDragMove(QAbstractItemView* view, QDragMoveEvent* e);
  void ViewDragLeave();
  void ViewDrop(QAbstractItemView* view, QDropEvent* e);
  void ViewActivated(const QModelIndex& index);

protected:
  // Hooks for the derived control.
  // An item's selected state changed; item null: many rows at once.
  virtual void SelectItem(TShellFileItem* item, bool selected) {}
  // After every selection change that is not held back.
  virtual void SelectionChanged() {}
  // The rows are about to be made again (a fill, rows removed): items held
  // from them are about to go.
  virtual void RowsReplaced() {}
  // Backspace.
  virtual void GoUp();
  // Control+C, Control+X and Control+V.
  virtual void CopyToClipboard(bool cut);
  virtual void PasteFromClipboard();

  void changeEvent(QEvent* e) override;
  void showEvent(QShowEvent* e) override;

private:
  // Keys and mouse act through the list's calls, the hooks above among them.
  friend class TShellListInput;
  int FRenames = 0;  // renames started: a late answer starts watching only for the last one
  void BuildViews();
  void ApplyStyle();
  void OnSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
  void RaiseSelChange();
  void InvalidateSelectionCache() { FSelMaskValid = false; }
  const std::vector<char>& SelectionMask() const;
  void ApplyColumnsForFolder();
  void SaveColumns();
  bool RenameItem(TShellFileItem* item, const QString& name);
  // The folder a drop at pos goes to (a row that takes drops, else the
  // list's folder); null for none. row: the row, -1 for the folder.
  QByteArray DropFolderAt(QAbstractItemView* view, QPoint pos, int* row) const;
  // Hands the drag to the drop target of the folder at pos; the effect.
  void SetUpDrop();
  void SetDropHighlight(int row);
  quint64 RowSize(int row) const;
  int FocusedOrFirstSelected() const;

  std::unique_ptr<TShellFileList> FList;
  TShellListModel* FModel = nullptr;
  QItemSelectionModel* FSelection = nullptr;
  QStackedLayout* FStack = nullptr;
  QListView* FIconView = nullptr;
  QTableView* FReportView = nullptr;
  TViewStyle FViewStyle = vsIcon;
  TAttributesImage FAttributesImage;
  bool FIncludeHidden = true;
  TShVirtuaItems FShVirtuaItems = DefaultShVirtuaItems;
  QPointer<TShellPopupMenu> FShellPopupMenu;
  QPointer<QMenu> FPopupMenu;

  // Selection bookkeeping.
  int FSelUpdate = 0;
  QPointer<QLabel> FListingLabel;
  static void FollowWithCurrentFolder(const QString& path);
  bool FSelPending = false;
  bool FRestoring = false;
  bool FHadSelection = false;
  bool FSelectingAll = false;  // inside SelectAll
  quint64 FSelSize = 0;
  mutable std::vector<char> FSelMask;
  mutable bool FSelMaskValid = false;
  std::vector<char> FDeferred;  // selection set while held back, applied at the release
  bool FDeferredDirty = false;
  // A refill of the folder shown keeps the selection and the focus.
  QByteArray FShownFolder;
  bool FRefill = false;
  QSet<QByteArray> FKeptSelection;
  QByteArray FKeptFocus;
  QByteArray FCameFrom;  // gone up: the folder left, as a row of the folder shown

  // The keyboard and the mouse.
  std::unique_ptr<TShellListInput> FInput;
  // The selected rows taken out (their files went), the focus on the next.
  void RemoveSelectedRows();
  int FDropRow = -1;
  // The drag over the list, and the folder's drop target that receives it.
  TFileDrop FDrop;

  bool FFirstShow = true;
};
