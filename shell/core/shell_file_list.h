#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QObject>
#include <QPointer>

#include "info_text.h"
#include "list_columns.h"
#include "shell_items.h"

class QTimer;
class TFolderListing;
class TShellFileList;
class TShFilesWatcher;

// One row of a shell list. Only the relative id and what the directory entry
// told comes with the row; names, file data, type texts and icons are worked
// out when a row is shown (or a sort needs them) and then kept.
class TShellFileItem : public TShellDataItem {
public:
  TShellFileItem(TShellFileList* owner, const QByteArray& relativeId);
  TShellFileItem(TShellFileList* owner, const QByteArray& relativeId, const TItemId& id);

  int GetImageIndex() override;
  int GetIndex() const override { return FIndex; }
  int GetLevel() override;
  QByteArray GetParentIDList() override;
  QByteArray GetAbsoluteIDList() override;
  int GetSelectedIndex() override;
  bool IsValid() const override { return FOwner && !FRelativeID.isNull(); }

  TShellFileList* Owner() const { return FOwner; }
  // A folder by its id (a symbolic link to a folder counts), without asking the disk.
  bool IsFolder() const;
  // The attributes of mask as the listing's reading tells them, without
  // the disk: for a file or folder of a file-system folder (folder, link,
  // hidden, read-only, drop target, rename, move, delete, link to it).
  // None for other rows and masks; they ask the disk.
  std::optional<quint32> ListedAttributes(quint32 mask) const;
  // The file data, read on first use.
  const TFindData& FileData();
  void ReloadFileData();
  bool FileDataLoaded() const { return FFileData.Loaded(); }
  // The type text ("FileType"), worked out on first use.
  QString TypeName();
  // The text of a column (TListColumn; the Trash's two only for a trashed item).
  QString ColumnText(int column);
  // The link emblem's index, -1 for none (known without the disk when the
  // listing worked it out).
  int OverlayIndex();
  // The row came before its data (file data, type, icon): it shows its name
  // and a plain icon, and asks no disk, until the data follows.
  bool DataPending() const { return FDataPending; }
  // Whether it is a link, as far as known (-1 not yet).
  int ListedLink() const { return FLink; }
  // Takes the data worked out for it in another row (by a listing).
  void AdoptData(TShellFileItem& from);

protected:
  void NameChanged() override;

private:
  friend class TShellFileList;
  const QByteArray& NameKey();

  TShellFileList* FOwner;
  int FIndex = -1;
  TFindData FFileData;
  QString FTypeName;
  bool FHasTypeName = false;
  QByteArray FNameKey;  // collation key of the display name, empty until needed
  // Worked out by the listing thread, so that showing the row asks no disk:
  // the icon names (closed, open) and whether the row is a link.
  QString FIconNames[2];
  bool FHasIconNames = false;
  int FLink = -1;  // -1 not known yet
  // A trashed item's original folder and deletion time, read on first use.
  QString FTrashFolder, FTrashDate;
  bool FHasTrashInfo = false;
  bool FDataPending = false;
  bool FWanted = false;  // its data was asked for ahead of the rest
  int FListingIndex = -1;
};

// What the list asks of the view that shows it. Every hook has a default, so
// the list also works without a view (the zel-list tool, tests).
class TShellFileListOwner {
public:
  virtual ~TShellFileListOwner() = default;
  virtual bool IncludeHidden() const { return true; }
  virtual TShVirtuaItems ShVirtuaItems() const { return DefaultShVirtuaItems; }
  // Whether an enumerated item becomes a row.
  virtual bool FilterItem(TShellFileItem* item) { return true; }
  // Around every change of the rows (fill, sort, removal).
  virtual void BeginRowsChange() {}
  virtual void EndRowsChange() {}
  // After every fill and after rows were removed.
  virtual void ListChanged() {}
  // A listing began, ended, or stopped answering (see TShellFileList::Loading).
  virtual void ListingStateChanged() {}
  // The file data of the rows was read again: repaint.
  virtual void Repaint() {}
  // The data of rows first..last came (after the rows): repaint those.
  virtual void RowsDataChanged(int first, int last) { Repaint(); }
  // Around a sort: the same rows in another order (a model moves the
  // indexes others keep, such as its selection, with their rows).
  virtual void BeginRowsReorder() {}
  virtual void EndRowsReorder() {}
};

// Works out, on the workers, what rows read one by one will be sorted by
// (their name keys, their file data), while the rows that follow are still
// being read, so that reading the folder and the keys overlap. Rows go in
// chunks; Finish works through what is left on the calling thread and the
// workers and returns when every row is done. A row handed in is not
// touched by the caller again until Finish returned. A small folder never
// reaches a worker.
class TRowPreparer {
public:
  explicit TRowPreparer(std::function<void(TShellFileItem*)> work);
  ~TRowPreparer();
  TRowPreparer(const TRowPreparer&) = delete;
  TRowPreparer& operator=(const TRowPreparer&) = delete;
  void Add(TShellFileItem* item);
  void Finish();
  static constexpr int ChunkRows = 1024;

private:
  struct TShared;
  std::shared_ptr<TShared> FShared;
  std::vector<TShellFileItem*> FChunk;
};

// The rows of one shell list: the children of one folder, filtered by the
// virtual-item rule and the owner, sorted by one of five columns.
class TShellFileList {
public:
  // watch: follow the folder with the two change watchers (a view does; a
  // one-off listing does not).
  explicit TShellFileList(TShellFileListOwner* owner = nullptr, bool watch = false);
  ~TShellFileList();
  TShellFileList(const TShellFileList&) = delete;
  TShellFileList& operator=(const TShellFileList&) = delete;

  // Shows another folder (absolute list) and fills the rows.
  void SetFolder(const QByteArray& absoluteIdList);
  // Enumerates and sorts again; the row count. A watched list (a view's)
  // reads on an I/O thread: a folder read within the listing grace shows
  // at once as before; a slower one shows its rows as they come, sorted,
  // and ListChanged follows the last of them. Another Fill or SetFolder
  // cancels a listing still running; what it would have brought is dropped.
  int Fill();
  // A listing runs; it has not answered for NotRespondingMs.
  bool Loading() const;
  bool NotResponding() const { return FNotResponding; }
  // Why the last listing brought nothing (the folder cannot be read); empty otherwise.
  QString ListingError() const { return FListingError; }
  // How long Fill waits for a listing before it lets the rows come as they
  // are read. 30 ms, or ZEL32_LISTING_GRACE_MS; tests of slow disks set 0.
  static void SetListingGrace(int ms);
  static int ListingGrace();
  static constexpr int NotRespondingMs = 3000;

  // For listing threads: a row of folder made off the interface thread,
  // with every column's data worked out; and the order of rows.
  static std::unique_ptr<TShellFileItem> MakeListedItem(const std::shared_ptr<TShellFolder>& folder,
                                                        const QByteArray& folderId, TEnumItem&& e);
  static void PrepareListedItem(TShellFileItem* item);
  // The name key alone (for a TRowPreparer).
  static void PrepareListedKey(TShellFileItem* item);
  static const QByteArray& ListedKey(TShellFileItem* item);
  // The rest of it, after the name key: file data, type, icons, link.
  static void PrepareListedData(TShellFileItem* item);
  // A row handed over before its data, as the listing index-th.
  static void MarkDataPending(TShellFileItem* item, int listingIndex);
  // Works out, in row (made by the listing thread), the data of the
  // listing index-th row of folder.
  static void PrepareListedDataOf(TShellFileItem* row, const std::shared_ptr<TShellFolder>& folder,
                                  const QByteArray& folderId, int link, int listingIndex);
  // The data of a row whose data is pending is wanted now (it is on screen).
  void WantData(TShellFileItem* item);
  static bool ListedLess(TShellFileItem* a, TShellFileItem* b, int column, int direction, const TShellFolder* folder);
  // Sorts rows whose name keys and compared data are worked out already
  // (the same order as ListedLess, by number prefixes: fast for many rows).
  static void SortPrepared(std::vector<std::unique_ptr<TShellFileItem>>& items, int column, int direction,
                           const TShellFolder* folder);
  // Sorts by a TSortKey times its direction, keeping the view's selection and focus.
  void SortBy(int column);
  TShellFileItem* GetItem(int index) const;
  int Count() const { return int(FItems.size()); }

  QByteArray FolderIDList() const { return FFolder; }
  QByteArray ParentIDList();
  QByteArray LastID();
  int GetFolderLevel() const { return IdList::Level(FFolder); }
  TShItemIDType GetFolderType() const { return ItemType(FFolder); }
  bool HasFolderAttribute(int index) const;
  // The folder's own attributes of mask (folder, file system, drop target,
  // read-only) as its listing found them; none before it answered.
  std::optional<quint32> FolderAttributes(quint32 mask) const;
  // Whether items may be renamed, moved and deleted in the folder, as its listing found.
  bool FolderWritable() const { return FFolderWritable; }
  // The folder's path; for the root, the desktop folder's.
  QString GetFolderPath() const;
  std::shared_ptr<TShellFolder> GetFolderShellFolder() const;
  // The relative ids of the selected rows (the view's selection, by row), parent = the folder.
  TShellIDList& GetSelectedIDList(const QList<int>& rows);
  // Frees the selected rows (by row) and packs the list.
  void RemoveSelected(const QList<int>& rows);

  int SortColumn() const { return FSortColumn; }
  // Direction factors (+1 or -1), one per column.
  int SortDirection(int column) const;
  void SetSortDirection(int column, int factor);
  // Saved column layout of the view (order and widths), kept across folders.
  QList<int>& SavedColumnOrder() { return FColumnOrder; }
  QList<int>& SavedColumnWidths() { return FColumnWidths; }

  TInfoText& InfoText() { return FInfoText; }
  void AdoptInfoText(TInfoText&& comments) { FInfoText = std::move(comments); }
  TShellFileListOwner* Owner() const { return FOwner; }

  // Reads the file data of rows first..last now (a fetch hint).
  void ResolveFileData(int first, int last);

  // The change watchers (filter 3: names; filter 28: attributes, size, time).
  void StopWatching();
  void StartWatching();
  // While held (a mouse button held on a row), what the watchers tell waits
  // and is applied at the release.
  void HoldChanges(bool hold);
  bool ChangesWaiting() const { return FHeldNames || FHeldData || FHeldGone; }
  TShFilesWatcher* NameWatcher() const;
  TShFilesWatcher* AttributeWatcher() const;

private:
  void ClearRows();
  // The type of a folder of the first level told by its id (the Computer,
  // the Network, the Trash), without the disk; itUnknown for the rest.
  TShItemIDType VirtualFolderType() const;
  bool KeepByVirtualRule(TShellFileItem* item, int level, TShItemIDType folderType, TShVirtuaItems set);
  void PrepareSort(int column);
  static void PrepareSortOf(TShellFileItem* item, int column);
  void SortRows(int column);
  void Renumber();
  void WatcherNotice(bool names, const QString& folder);
  void ApplyNotice(bool names, bool gone);
  int FillNow();
  void StartListing(bool fromWatcher);
  void TakeListing();
  void MergeRows(std::vector<std::unique_ptr<TShellFileItem>> items, bool replace);
  void FolderGone();
  TShellFileItem* RowOfListing(int listingIndex);
  void WakeUp();
  void RefreshFileDataInBackground();
  void TakeDataRefresh();
  struct TDataRefresh;

  TShellFileListOwner* FOwner;
  TShellFileListOwner FNoOwner;
  std::vector<std::unique_ptr<TShellFileItem>> FItems;
  std::shared_ptr<TShellFolder> FShellFolder;
  int FSortColumn = 0;
  int FSortDirections[SortKeyCount] = {1, 1, 1, 1, 1};
  QList<int> FColumnOrder, FColumnWidths;
  QByteArray FFolder, FParent, FLastId;
  TShellIDList FSelection;
  TInfoText FInfoText;
  bool FWatch;
  bool FHeld = false;
  // Told while held: the names changed, only the data, the folder went.
  bool FHeldNames = false, FHeldData = false, FHeldGone = false;
  std::unique_ptr<QObject> FWatchTarget;  // context of the watchers' notices: gone with the list
  QPointer<TShFilesWatcher> FNameWatcher, FAttributeWatcher;
  // The listing running for a watched list, and what it brought so far
  // when it refreshes the folder shown (those rows replace the old at the end).
  std::shared_ptr<TFolderListing> FListing;
  std::vector<std::unique_ptr<TShellFileItem>> FPendingRows;
  bool FListingRefresh = false, FListingFromWatcher = false, FNotResponding = false;
  QString FListingError;
  std::optional<quint32> FFolderAttributes;
  bool FFolderWritable = false;
  QTimer* FListingPoll = nullptr;
  std::vector<TShellFileItem*> FByListing;  // rows by listing index, made when needed
  bool FByListingStale = true;
  std::shared_ptr<TShellFileList*> FAlive;  // what a listing's wake-up finds the list by
  std::shared_ptr<TDataRefresh> FDataRefresh;
  quint64 FRowsGeneration = 0, FDataRefreshRows = 0;
};
