#include "shell_file_list.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <exception>

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QTimer>

#include "folder_listing.h"
#include "io_threads.h"
#include "lock_guard.h"
#include "files_watcher.h"
#include "shell_compare.h"
#include "shell_image_list.h"
#include "trash.h"
#include "worker_pool.h"
#include "hand_over.h"

namespace {

// Runs work(i) for every i below n, on the workers too when n is large
// (only then is the pool asked for: small lists start no threads).
template <typename F>
void ParallelFor(int n, F work) {
  if (n < 4096) {
    for (int i = 0; i < n; ++i) work(i);
    return;
  }
  TWorkerPool& pool = TWorkerPool::Global();
  pool.ParallelFor(n, pool.ThreadCount() + 1, [&work](int begin, int end) {
    for (int i = begin; i < end; ++i) work(i);
  });
}

QString FormatKB(quint64 size) {
  const QString digits = QString::number(size / 1024 + (size % 1024 ? 1 : 0));
  const QString separator = QLocale().groupSeparator();
  QString out;
  for (qsizetype i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += separator;
    out += digits[i];
  }
  return out + QLatin1String("KB");
}

QString FormatFileTime(qint64 ns) {
  if (ns == 0) return {};
  const QDateTime t = QDateTime::fromMSecsSinceEpoch(ns / 1000000, Qt::LocalTime);
  const QLocale locale;
  return locale.toString(t.date(), QLocale::ShortFormat) + u' ' + locale.toString(t.time(), QLocale::ShortFormat);
}

bool FolderKind(TIdKind kind) { return kind != TIdKind::File; }

}  // namespace

// ---------------------------------------------------------------------------

TShellFileItem::TShellFileItem(TShellFileList* owner, const QByteArray& relativeId)
    : TShellDataItem(relativeId), FOwner(owner) {}

TShellFileItem::TShellFileItem(TShellFileList* owner, const QByteArray& relativeId, const TItemId& id)
    : TShellDataItem(relativeId, id), FOwner(owner) {}

int TShellFileItem::GetLevel() { return FOwner ? FOwner->GetFolderLevel() + 1 : -1; }

QByteArray TShellFileItem::GetParentIDList() { return FOwner ? FOwner->FolderIDList() : QByteArray(); }

QByteArray TShellFileItem::GetAbsoluteIDList() {
  if (FAbsoluteIDList.isNull() && FOwner) FAbsoluteIDList = IdList::Concat(FOwner->FolderIDList(), FRelativeID);
  return FAbsoluteIDList;
}

int TShellFileItem::OverlayIndex() {
  if (FLink < 0) return GetOverlayIndex();
  return FLink ? TShellImageList::Instance().LinkOverlay() : -1;
}

int TShellFileItem::GetImageIndex() {
  // One scalable icon serves both sizes.
  if (FHasIconNames && FIconIndex < 0) FIconIndex = TShellImageList::Instance().IndexOf(FIconNames[0]);
  return TShellDataItem::GetImageIndex();
}

int TShellFileItem::GetSelectedIndex() {
  if (FHasIconNames && FOpenIconIndex < 0) FOpenIconIndex = TShellImageList::Instance().IndexOf(FIconNames[1]);
  return TShellDataItem::GetSelectedIndex();
}


bool TShellFileItem::IsFolder() const { return FolderKind(FId.Kind); }

std::optional<quint32> TShellFileItem::ListedAttributes(quint32 mask) const {
  constexpr quint32 Known = SFGAO_FOLDER | SFGAO_FILESYSTEM | SFGAO_CANLINK | SFGAO_LINK | SFGAO_HIDDEN |
                            SFGAO_READONLY | SFGAO_DROPTARGET | SFGAO_CANRENAME | SFGAO_CANDELETE | SFGAO_CANMOVE |
                            SFGAO_VALIDATE | SFGAO_HASPROPSHEET;
  // A file or folder of a file-system folder whose listing read its data.
  if ((mask & ~Known) || !FOwner || !FFileData.Loaded() || FLink < 0) return std::nullopt;
  if (FId.Kind != TIdKind::Folder && FId.Kind != TIdKind::File) return std::nullopt;
  if (!FParentFolder || FParentFolder->Path().isEmpty() || !FOwner->FolderAttributes(0)) return std::nullopt;
  const quint32 data = FFileData.Attributes;
  const bool folder = data & FILE_ATTRIBUTE_DIRECTORY;
  const bool writable = !(data & FILE_ATTRIBUTE_READONLY);
  quint32 a = SFGAO_VALIDATE | SFGAO_HASPROPSHEET | SFGAO_FILESYSTEM | SFGAO_CANLINK;
  if (folder) a |= SFGAO_FOLDER;
  if (FLink == 1) a |= SFGAO_LINK;
  if (data & FILE_ATTRIBUTE_HIDDEN) a |= SFGAO_HIDDEN;
  if (!writable) a |= SFGAO_READONLY;
  if (writable && folder) a |= SFGAO_DROPTARGET;
  if (FOwner->FolderWritable()) a |= SFGAO_CANRENAME | SFGAO_CANDELETE | SFGAO_CANMOVE;
  return a & mask;
}

const TFindData& TShellFileItem::FileData() {
  if (!FFileData.Loaded() && !FDataPending) ReloadFileData();
  return FFileData;
}

void TShellFileItem::AdoptData(TShellFileItem& from) {
  FFileData = std::move(from.FFileData);
  FTypeName = std::move(from.FTypeName);
  FHasTypeName = from.FHasTypeName;
  FIconNames[0] = std::move(from.FIconNames[0]);
  FIconNames[1] = std::move(from.FIconNames[1]);
  FHasIconNames = from.FHasIconNames;
  if (from.FLink >= 0) FLink = from.FLink;
  FTrashFolder = std::move(from.FTrashFolder);
  FTrashDate = std::move(from.FTrashDate);
  FHasTrashInfo = from.FHasTrashInfo;
  FDataPending = false;
  ResetIcons();
}

namespace {

// A row's file data as read now; for a virtual folder, or a file gone since
// the listing, its name only.
TFindData ReadRowData(const QString& real, const QString& name, const QString& idName, bool folder) {
  TFindData d;
  if (real.isEmpty() || !ReadFindData(real, name, &d)) {
    d = TFindData();
    d.FileName = name.isEmpty() ? idName : name;
    if (folder) d.Attributes = FILE_ATTRIBUTE_DIRECTORY;
  }
  return d;
}

}  // namespace

void TShellFileItem::ReloadFileData() {
  FFileData = ReadRowData(GetRealPath(), GetDisplayName(), FId.NameText(), IsFolder());
}

QString TShellFileItem::TypeName() {
  if (FDataPending) return {};
  if (!FHasTypeName) {
    const auto parent = GetParentFolder();
    FTypeName = parent ? parent->TypeName(FId).left(80) : QString();
    FHasTypeName = true;
  }
  return FTypeName;
}

QString TShellFileItem::ColumnText(int column) {
  // Until its data comes, a row shows its name only.
  if (FDataPending && column != ColName && column != ColComment) return {};
  switch (column) {
    case ColName:
      return GetDisplayName();
    case ColComment: {
      const QString path = GetPath();
      return path.isEmpty() || !FOwner ? QString() : FOwner->InfoText().Read(path);
    }
    case ColSize:
      // Trashed files have a size too, though they are no file-system items.
      if (FId.Kind == TIdKind::TrashEntry)
        return FileData().Attributes & FILE_ATTRIBUTE_DIRECTORY ? QString() : FormatKB(FileData().Size);
      if (IsFolder() || GetPath().isEmpty()) return {};
      return FormatKB(FileData().Size);
    case ColFileType:
      return TypeName();
    case ColLastUpdate:
      return FormatFileTime(FileData().LastWriteTime);
    case ColAttributes:
      return AttributeLetters(FileData().Attributes);
    case ColOriginalLocation:
    case ColDeleted: {
      // A trashed item: where it came from and when it went.
      if (FId.Kind != TIdKind::TrashEntry) return {};
      if (!FHasTrashInfo) {
        Trash::TTrashInfo info;
        if (Trash::ReadTrashInfo(FId.NameText(), &info)) {
          const qsizetype slash = info.OriginalPath.lastIndexOf(u'/');
          FTrashFolder = slash < 0 ? QString() : slash == 0 ? QStringLiteral("/") : info.OriginalPath.left(slash);
          if (info.DeletionDate.isValid()) FTrashDate = FormatFileTime(info.DeletionDate.toMSecsSinceEpoch() * 1000000);
        }
        FHasTrashInfo = true;
      }
      return column == ColOriginalLocation ? FTrashFolder : FTrashDate;
    }
    default:
      return {};
  }
}

void TShellFileItem::NameChanged() {
  TShellDataItem::NameChanged();
  FFileData = TFindData();
  FHasTypeName = false;
  FNameKey.clear();
  FHasIconNames = false;
  FLink = -1;
}

const QByteArray& TShellFileItem::NameKey() {
  if (FNameKey.isNull()) FNameKey = TNameCollator::ForThread().SortKey(GetDisplayName());
  return FNameKey;
}

// ---------------------------------------------------------------------------

struct TRowPreparer::TShared {
  QMutex Mutex;
  QWaitCondition Idle;
  std::deque<std::vector<TShellFileItem*>> Chunks;
  int Running = 0;
  std::function<void(TShellFileItem*)> Work;
  std::exception_ptr Error;

  // Works through one chunk, if one is left; false when none was.
  bool RunOne() {
    std::vector<TShellFileItem*> chunk;
    {
      TLockGuard lock(Mutex);
      if (Chunks.empty()) return false;
      chunk = std::move(Chunks.front());
      Chunks.pop_front();
      ++Running;
    }
    std::exception_ptr error;
    try {
      for (TShellFileItem* item : chunk) Work(item);
    } catch (...) {
      error = std::current_exception();
    }
    TLockGuard lock(Mutex);
    if (error && !Error) Error = error;
    if (--Running == 0 && Chunks.empty()) Idle.wakeAll();
    return true;
  }
};

TRowPreparer::TRowPreparer(std::function<void(TShellFileItem*)> work) : FShared(std::make_shared<TShared>()) {
  FShared->Work = std::move(work);
  FChunk.reserve(ChunkRows);
}

TRowPreparer::~TRowPreparer() {
  // Rows handed to workers must not outlive their work.
  try {
    Finish();
  } catch (...) {
  }
}

void TRowPreparer::Add(TShellFileItem* item) {
  FChunk.push_back(item);
  if (int(FChunk.size()) < ChunkRows) return;
  {
    TLockGuard lock(FShared->Mutex);
    FShared->Chunks.push_back(std::move(FChunk));
  }
  FChunk.clear();
  FChunk.reserve(ChunkRows);
  // A job that finds every chunk taken (by Finish or another job) does nothing.
  TWorkerPool::Global().Post([shared = FShared] { shared->RunOne(); });
}

void TRowPreparer::Finish() {
  std::vector<TShellFileItem*> rest = std::move(FChunk);
  FChunk.clear();
  if (!rest.empty()) {
    TLockGuard lock(FShared->Mutex);
    FShared->Chunks.push_back(std::move(rest));
  }
  // What no worker has taken yet is done here.
  while (FShared->RunOne()) {
  }
  std::exception_ptr error;
  {
    TLockGuard lock(FShared->Mutex);
    while (FShared->Running > 0) lock.Wait(FShared->Idle);
    std::swap(error, FShared->Error);
  }
  if (error) std::rethrow_exception(error);
}

TShellFileList::TShellFileList(TShellFileListOwner* owner, bool watch)
    : FOwner(owner ? owner : &FNoOwner), FWatch(watch) {
  FItems.reserve(1000);
  if (FWatch) {
    FWatchTarget = std::make_unique<QObject>();
    FListingPoll = new QTimer(FWatchTarget.get());
    FListingPoll->setInterval(40);
    QObject::connect(FListingPoll, &QTimer::timeout, FWatchTarget.get(), [this] {
      TakeListing();
      TakeDataRefresh();
      if (!FListing && !FDataRefresh) FListingPoll->stop();
    });
    FNameWatcher = new TShFilesWatcher(QString(), 3, [this](TShFilesWatcher*, const QString& folder) {
      WatcherNotice(true, folder);
    }, FWatchTarget.get());
    FAttributeWatcher = new TShFilesWatcher(QString(), 28, [this](TShFilesWatcher*, const QString& folder) {
      WatcherNotice(false, folder);
    }, FWatchTarget.get());
  }
}

TShellFileList::~TShellFileList() {
  FAlive.reset();
  if (FListing) FListing->Cancel();
  if (FNameWatcher) FNameWatcher->Stop();
  if (FAttributeWatcher) FAttributeWatcher->Stop();
  FWatchTarget.reset();
}

TShFilesWatcher* TShellFileList::NameWatcher() const { return FNameWatcher; }
TShFilesWatcher* TShellFileList::AttributeWatcher() const { return FAttributeWatcher; }

void TShellFileList::StopWatching() {
  if (FNameWatcher) FNameWatcher->SetFolder(QString());
  if (FAttributeWatcher) FAttributeWatcher->SetFolder(QString());
}

void TShellFileList::StartWatching() {
  const QString path = PathFromIDList(FFolder);
  if (FNameWatcher) FNameWatcher->SetFolder(path);
  if (FAttributeWatcher) FAttributeWatcher->SetFolder(path);
}

void TShellFileList::SetFolder(const QByteArray& absoluteIdList) {
  FFolder = IdList::Copy(absoluteIdList);
  FParent.clear();
  FLastId.clear();
  FFolderAttributes.reset();
  FFolderWritable = false;
  Fill();
}

QByteArray TShellFileList::ParentIDList() {
  if (FParent.isNull()) FParent = IdList::ParentOf(FFolder);
  return FParent;
}

QByteArray TShellFileList::LastID() {
  if (FLastId.isNull()) FLastId = IdList::LastId(FFolder);
  return FLastId;
}

std::shared_ptr<TShellFolder> TShellFileList::GetFolderShellFolder() const {
  return FShellFolder ? FShellFolder : BindFolder(FFolder);
}

bool TShellFileList::HasFolderAttribute(int index) const {
  const quint32 mask = AttributeMask(index);
  if (!mask) return false;
  if (GetFolderLevel() == 0) return ((SFGAO_FOLDER | SFGAO_HASSUBFOLDER | SFGAO_VALIDATE) & mask) == mask;
  if (FFolderAttributes && !(mask & ~TFolderListing::FolderMask)) return (*FFolderAttributes & mask) == mask;
  return ItemHasAttributes(FFolder, mask);
}

std::optional<quint32> TShellFileList::FolderAttributes(quint32 mask) const {
  if (!FFolderAttributes || (mask & ~TFolderListing::FolderMask)) return std::nullopt;
  return *FFolderAttributes & mask;
}

TShItemIDType TShellFileList::VirtualFolderType() const {
  return GetFolderLevel() == 1 ? VirtualItemType(FFolder) : itUnknown;
}

QString TShellFileList::GetFolderPath() const {
  if (GetFolderLevel() == 0) return ShellRoots::DesktopFolder();
  return PathFromIDList(FFolder);
}


TShellFileItem* TShellFileList::GetItem(int index) const {
  return index >= 0 && index < Count() ? FItems[index].get() : nullptr;
}

void TShellFileList::ClearRows() {
  // The rows of a large folder are freed on a worker: a hundred thousand
  // of them would hold the interface thread for most of a tenth of a
  // second. They hold nothing of the interface's.
  constexpr size_t kFreedAside = 1000;
  if (FItems.size() > kFreedAside) {
    auto rows = std::make_shared<std::vector<std::unique_ptr<TShellFileItem>>>(std::move(FItems));
    TWorkerPool::Global().Post([rows = std::move(rows)]() mutable { rows.reset(); });
  }
  FItems.clear();
  ++FRowsGeneration;
}

void TShellFileList::Renumber() {
  ++FRowsGeneration;
  FByListingStale = true;
  for (int i = 0; i < Count(); ++i) FItems[i]->FIndex = i;
}

bool TShellFileList::KeepByVirtualRule(TShellFileItem* item, int level, TShItemIDType folderType, TShVirtuaItems set) {
  if (level == 0) {
    const TShItemIDType type = item->GetItemType();
    if (type == itBitBucket) return set & ShVirtuaBit(itBitBucket);
    if (type == itNetWork) return set & ShVirtuaBit(itNetWork);
    return type != itVirtual;
  }
  if (level == 1) {
    if (folderType == itMyComputer && !(set & ShVirtuaBit(itVirtual))) return item->GetItemType() != itVirtual;
    if (folderType == itNetWork && !(set & ShVirtuaBit(itNetWork))) return false;
  }
  return true;
}

void TShellFileList::SetListingGrace(int ms) { TIoThreads::SetGrace(ms); }
int TShellFileList::ListingGrace() { return TIoThreads::Grace(); }

bool TShellFileList::Loading() const { return FListing != nullptr; }

std::unique_ptr<TShellFileItem> TShellFileList::MakeListedItem(const std::shared_ptr<TShellFolder>& folder,
                                                               const QByteArray& folderId, TEnumItem&& e) {
  // No owner yet: everything the listing thread asks of the row comes from
  // the folder and the ids, never from a list the interface thread changes.
  auto item = std::make_unique<TShellFileItem>(nullptr, e.RelativeId, e.Id);
  item->FParentFolder = folder;
  item->FAbsoluteIDList = IdList::Concat(folderId, item->FRelativeID);
  // A directory entry that tells the link saves a look at the disk; a
  // launcher counts as a link too.
  if (e.Link >= 0 && (e.Id.Kind == TIdKind::Folder || e.Id.Kind == TIdKind::File))
    item->FLink = e.Link == 1 || e.Id.Name.endsWith(".desktop") ? 1 : 0;
  return item;
}

void TShellFileList::PrepareListedItem(TShellFileItem* item) {
  item->NameKey();
  PrepareListedData(item);
}

void TShellFileList::PrepareListedKey(TShellFileItem* item) { item->NameKey(); }

const QByteArray& TShellFileList::ListedKey(TShellFileItem* item) { return item->NameKey(); }

void TShellFileList::MarkDataPending(TShellFileItem* item, int listingIndex) {
  item->FDataPending = true;
  item->FListingIndex = listingIndex;
  // A plain icon meanwhile: which one the file's type asks for needs the disk.
  item->FIconNames[0] = item->FIconNames[1] =
      item->IsFolder() ? QStringLiteral("folder") : QStringLiteral("text-x-generic");
  item->FHasIconNames = true;
}

void TShellFileList::PrepareListedDataOf(TShellFileItem* row, const std::shared_ptr<TShellFolder>& folder,
                                         const QByteArray& folderId, int link, int listingIndex) {
  row->FParentFolder = folder;
  row->FAbsoluteIDList = IdList::Concat(folderId, row->FRelativeID);
  row->FLink = link;
  row->FListingIndex = listingIndex;
  PrepareListedData(row);
}

void TShellFileList::PrepareListedData(TShellFileItem* item) {
  // Every column's data, so that showing the row asks no disk.
  // One read of the file data tells whether it is a folder; type and icon
  // take that instead of asking the disk again.
  const bool folder = (item->FileData().Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  item->ColumnText(ColOriginalLocation);  // a trashed item's original folder and date
  if (const auto parent = item->GetParentFolder()) {
    TShellFolder::TTypeAndIcons looks = parent->TypeAndIconsAs(item->FId, folder);
    item->FTypeName = looks.TypeName.left(80);
    item->FHasTypeName = true;
    item->FIconNames[0] = std::move(looks.Icon);
    item->FIconNames[1] = item->IsFolder() ? std::move(looks.OpenIcon) : item->FIconNames[0];
    item->FHasIconNames = true;
    if (item->FLink < 0) item->FLink = (parent->Attributes(item->FId, SFGAO_LINK) & SFGAO_LINK) ? 1 : 0;
  } else {
    item->TypeName();
  }
}

bool TShellFileList::ListedLess(TShellFileItem* a, TShellFileItem* b, int column, int direction,
                                const TShellFolder* folder) {
  // The order of SortRows, worked out from one pair.
  auto compare = [&]() -> int {
    const int ra = folder ? folder->SortRank(a->Id()) : 100, rb = folder ? folder->SortRank(b->Id()) : 100;
    if (ra != rb) return ra < rb ? -1 : 1;
    if (a->IsFolder() != b->IsFolder()) return a->IsFolder() ? -1 : 1;
    switch (column) {
      case SortBySize:
        if (a->FFileData.Size != b->FFileData.Size) return a->FFileData.Size < b->FFileData.Size ? -1 : 1;
        break;
      case SortByType: {
        const int r = TNameCollator::ForThread().Compare(a->TypeName(), b->TypeName());
        if (r) return r < 0 ? -1 : 1;
        break;
      }
      case SortByDate: {
        const quint64 ta = quint64(a->FFileData.LastWriteTime) ^ (quint64(1) << 63);
        const quint64 tb = quint64(b->FFileData.LastWriteTime) ^ (quint64(1) << 63);
        if (ta != tb) return ta < tb ? -1 : 1;
        break;
      }
      case SortByAttributes: {
        const int r = AttributeLetters(a->FFileData.Attributes).compare(AttributeLetters(b->FFileData.Attributes));
        if (r) return r < 0 ? -1 : 1;
        break;
      }
      default: break;
    }
    const int k = qstrcmp(a->NameKey(), b->NameKey());
    if (k) return k < 0 ? -1 : 1;
    const int r = a->Id().Name.compare(b->Id().Name);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
  };
  return direction * compare() < 0;
}

int TShellFileList::Fill() {
  if (!FWatch) return FillNow();
  StartListing(false);
  return Count();
}

void TShellFileList::StartListing(bool fromWatcher) {
  if (FListing) FListing->Cancel();
  FDataRefresh.reset();
  FListing.reset();
  FPendingRows.clear();
  FListingError.clear();
  FNotResponding = false;
  FListingFromWatcher = fromWatcher;
  // The folder shown read again keeps its rows until the new ones are all
  // there; another folder starts empty and fills.
  FListingRefresh = FShellFolder && IdList::Equal(FShellFolder->AbsoluteIdList(), FFolder);
  if (!FListingRefresh) {
    FOwner->BeginRowsChange();
    ClearRows();
    FShellFolder.reset();
    FOwner->EndRowsChange();
  }
  TFolderListing::TRequest request;
  // Watching starts before the folder is read, so that nothing made
  // meanwhile is missed; the watches are opened by the listing's thread.
  const QString path = PathFromIDList(FFolder);
  for (TShFilesWatcher* watcher : {FNameWatcher.data(), FAttributeWatcher.data()}) {
    if (!watcher) continue;
    std::shared_ptr<TShFilesWatcher::TRequest> watch = watcher->RequestFolder(path);
    request.Before.push_back([watch] { TShFilesWatcher::OpenRequested(watch); });
  }
  if (!path.isEmpty() && FInfoText.LoadedFolder() != path) FInfoText.Expect(path);
  request.Folder = FFolder;
  request.Flags = SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | (FOwner->IncludeHidden() ? quint32(SHCONTF_INCLUDEHIDDEN) : 0u);
  request.SortColumn = FSortColumn;
  request.Direction = FSortDirections[FSortColumn];
  // A folder shown anew shows its rows before their data; one read again
  // keeps its rows as they are until the new ones are complete.
  request.NamesFirst = !FListingRefresh;
  // The first rows a little before the grace ends, so that a large folder
  // shows its first screen then rather than once it is all read.
  request.FirstBatchMs = std::max(0, ListingGrace() - 10);
  if (!FAlive) FAlive = std::make_shared<TShellFileList*>(this);
  request.Wake = [alive = std::weak_ptr<TShellFileList*>(FAlive)] {
    RunOnInterfaceThread([alive] {
      if (const auto list = alive.lock()) (*list)->WakeUp();
    });
  };
  FListing = TFolderListing::Start(request);
  FListing->WaitDone(ListingGrace());
  TakeListing();
  if (FListing) {
    FListingPoll->start();
    FOwner->ListingStateChanged();
  }
}

void TShellFileList::MergeRows(std::vector<std::unique_ptr<TShellFileItem>> rows, bool replace) {
  const int level = GetFolderLevel();
  const TShItemIDType folderType = level == 1 ? VirtualFolderType() : itUnknown;
  const TShVirtuaItems set = FOwner->ShVirtuaItems();
  std::vector<std::unique_ptr<TShellFileItem>> kept;
  kept.reserve(rows.size());
  for (auto& item : rows) {
    item->FOwner = this;
    if (!KeepByVirtualRule(item.get(), level, folderType, set)) continue;
    if (!FOwner->FilterItem(item.get())) continue;
    kept.push_back(std::move(item));
  }
  const int column = FSortColumn, direction = FSortDirections[FSortColumn];
  const TShellFolder* folder = FShellFolder.get();
  auto less = [&](const std::unique_ptr<TShellFileItem>& a, const std::unique_ptr<TShellFileItem>& b) {
    return ListedLess(a.get(), b.get(), column, direction, folder);
  };
  // Sorted for the column of the request; the list's may have changed since
  // (every column's data is there already).
  const TFolderListing::TRequest& asked = FListing->Request();
  if (asked.SortColumn != column || asked.Direction != direction) std::sort(kept.begin(), kept.end(), less);
  if (kept.empty() && !replace) return;
  FOwner->BeginRowsChange();
  if (replace) ClearRows();
  MergeSortedRows(FItems, std::move(kept), less);
  Renumber();
  FOwner->EndRowsChange();
}

void TShellFileList::WakeUp() {
  // Only while the poll runs: a listing taken in the grace needs no more.
  if (FListing && FListingPoll && FListingPoll->isActive()) TakeListing();
}

TShellFileItem* TShellFileList::RowOfListing(int listingIndex) {
  if (FByListingStale) {
    int last = -1;
    for (const auto& item : FItems) last = std::max(last, item->FListingIndex);
    FByListing.assign(size_t(last + 1), nullptr);
    for (const auto& item : FItems)
      if (item->FListingIndex >= 0) FByListing[size_t(item->FListingIndex)] = item.get();
    FByListingStale = false;
  }
  return listingIndex >= 0 && size_t(listingIndex) < FByListing.size() ? FByListing[size_t(listingIndex)] : nullptr;
}

void TShellFileList::WantData(TShellFileItem* item) {
  if (!item || !item->FDataPending || item->FWanted || !FListing) return;
  item->FWanted = true;
  FListing->Want(item->FListingIndex);
}

void TShellFileList::TakeListing() {
  if (!FListing) return;
  TFolderListing::TTaken taken = FListing->Take();
  if (taken.Folder && !FShellFolder) FShellFolder = taken.Folder;
  if (taken.FolderAttributes) {
    FFolderAttributes = taken.FolderAttributes;
    FFolderWritable = taken.FolderWritable;
  }
  if (FListingRefresh) {
    for (auto& item : taken.Rows) FPendingRows.push_back(std::move(item));
  } else if (!taken.Rows.empty()) {
    MergeRows(std::move(taken.Rows), false);
  }
  if (!taken.Data.empty() && !FListingRefresh) {
    int first = Count(), last = -1;
    for (auto& data : taken.Data) {
      TShellFileItem* row = RowOfListing(data->FListingIndex);
      if (!row || !row->FDataPending) continue;
      row->AdoptData(*data);
      first = std::min(first, row->FIndex);
      last = std::max(last, row->FIndex);
    }
    if (last >= 0) FOwner->RowsDataChanged(first, last);
  }
  if (!taken.Done) {
    const bool late = FListing->MsSinceAnswer() >= NotRespondingMs;
    if (late != FNotResponding) {
      FNotResponding = late;
      FOwner->ListingStateChanged();
    }
    return;
  }
  FNotResponding = false;
  FListingError = taken.Error;
  if (!taken.Folder && FListingFromWatcher) {
    // The folder itself went away.
    FListing.reset();
    FPendingRows.clear();
    FolderGone();
    FOwner->ListingStateChanged();
    return;
  }
  if (FListingRefresh) {
    // The folder read again: its new rows replace the old in one change.
    std::vector<std::unique_ptr<TShellFileItem>> rows = std::move(FPendingRows);
    FPendingRows.clear();
    FShellFolder = taken.Folder;
    MergeRows(std::move(rows), true);
    // The rows' file data is fresh too (a data refresh waiting was dropped for it).
    FOwner->Repaint();
  }
  FShellFolder = taken.Folder;
  if (taken.Folder && !taken.Folder->Path().isEmpty()) AdoptInfoText(std::move(taken.Comments));
  FListing.reset();
  FOwner->ListChanged();
  FOwner->ListingStateChanged();
}

int TShellFileList::FillNow() {
  FOwner->BeginRowsChange();
  ClearRows();
  FShellFolder = BindFolder(FFolder);
  // Watching starts before the folder is read, so that nothing made meanwhile is missed.
  StartWatching();
  if (FShellFolder) {
    const int level = GetFolderLevel();
    const TShItemIDType folderType = level == 1 ? VirtualFolderType() : itUnknown;
    const TShVirtuaItems set = FOwner->ShVirtuaItems();
    const quint32 flags = SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | (FOwner->IncludeHidden() ? quint32(SHCONTF_INCLUDEHIDDEN) : 0u);
    // What the sort compares is worked out on the workers while the folder is read.
    const int column = FSortColumn;
    TRowPreparer prepare([column](TShellFileItem* item) { PrepareSortOf(item, column); });
    FShellFolder->Enumerate(flags, [&](TEnumItem&& e) {
      auto item = std::make_unique<TShellFileItem>(this, e.RelativeId, e.Id);
      item->FParentFolder = FShellFolder;
      if (!KeepByVirtualRule(item.get(), level, folderType, set)) return;
      if (!FOwner->FilterItem(item.get())) return;
      prepare.Add(item.get());
      FItems.push_back(std::move(item));
    });
    prepare.Finish();
  }
  Renumber();
  SortRows(FSortColumn);
  FOwner->EndRowsChange();
  FOwner->ListChanged();
  return Count();
}

void TShellFileList::PrepareSort(int column) {
  // Every row's name (ties are broken by name) and what the column compares,
  // worked out before sorting so that comparing costs nothing.
  const int n = Count();
  ParallelFor(n, [this, column](int i) { PrepareSortOf(FItems[i].get(), column); });
}

void TShellFileList::PrepareSortOf(TShellFileItem* item, int column) {
  item->NameKey();
  if (SortNeedsFileData(column)) item->FileData();
  if (column == SortByType) item->TypeName();
}

namespace {

// Eight bytes of a sort key (from from) as one number, so that most comparisons
// need not look at the key itself.
quint64 KeyPrefix(const QByteArray& key, int from = 0) {
  quint64 v = 0;
  for (int i = from; i < from + 8; ++i) v = (v << 8) | (i < key.size() ? quint8(key[i]) : 0);
  return v;
}

// The position of every distinct text in collation order.
QHash<QString, int> Ranks(QStringList texts, bool collate) {
  texts.removeDuplicates();
  if (collate) {
    const TNameCollator& c = TNameCollator::ForThread();
    std::sort(texts.begin(), texts.end(), [&c](const QString& a, const QString& b) { return c.Compare(a, b) < 0; });
  } else {
    texts.sort();
  }
  QHash<QString, int> ranks;
  for (int i = 0; i < texts.size(); ++i) ranks.insert(texts[i], i);
  return ranks;
}

}  // namespace

void TShellFileList::SortRows(int column) {
  if (Count() <= 1) return;
  PrepareSort(column);
  SortPrepared(FItems, column, FSortDirections[column], FShellFolder.get());
  Renumber();
}

void TShellFileList::SortPrepared(std::vector<std::unique_ptr<TShellFileItem>>& items, int column, int direction,
                                  const TShellFolder* folder) {
  const int n = int(items.size());
  if (n <= 1) return;
  struct TRow {
    quint64 Prefix, Prefix2;  // the key's first sixteen bytes
    const QByteArray* Key;
    quint64 Value;  // size, time, or the rank of the type or attribute text
    int Rank;
    bool Folder;
    int At;  // the row's place before the sort
    TShellFileItem* Item;
  };
  QStringList texts;
  if (column == SortByType || column == SortByAttributes) {
    for (const auto& item : items)
      texts.append(column == SortByType ? item->TypeName() : AttributeLetters(item->FileData().Attributes));
  }
  const QHash<QString, int> ranks = Ranks(texts, column == SortByType);
  std::vector<TRow> rows;
  rows.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    TShellFileItem* item = items[size_t(i)].get();
    TRow r{KeyPrefix(item->FNameKey), KeyPrefix(item->FNameKey, 8), &item->FNameKey, 0, folder ? folder->SortRank(item->Id()) : 100,
           item->IsFolder(), i, item};
    switch (column) {
      case SortBySize: r.Value = item->FFileData.Size; break;
      case SortByType:
      case SortByAttributes: r.Value = quint64(ranks.value(texts[i])); break;
      case SortByDate: r.Value = quint64(item->FFileData.LastWriteTime) ^ (quint64(1) << 63); break;
      default: break;
    }
    rows.push_back(r);
  }
  auto compare = [](const TRow& a, const TRow& b) {
    if (a.Rank != b.Rank) return a.Rank < b.Rank ? -1 : 1;
    if (a.Folder != b.Folder) return a.Folder ? -1 : 1;
    if (a.Value != b.Value) return a.Value < b.Value ? -1 : 1;
    if (a.Prefix != b.Prefix) return a.Prefix < b.Prefix ? -1 : 1;
    if (a.Prefix2 != b.Prefix2) return a.Prefix2 < b.Prefix2 ? -1 : 1;
    if (a.Key->size() > 16 || b.Key->size() > 16) {
      const int r = qstrcmp(a.Key->constData() + std::min<qsizetype>(16, a.Key->size()),
                            b.Key->constData() + std::min<qsizetype>(16, b.Key->size()));
      if (r) return r < 0 ? -1 : 1;
    }
    const int r = a.Item->Id().Name.compare(b.Item->Id().Name);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
  };
  auto less = [&](const TRow& a, const TRow& b) { return direction * compare(a, b) < 0; };
  // Two halves on two cores, then one merge.
  if (n >= 16384 && TWorkerPool::Global().ThreadCount() > 0) {
    const auto middle = rows.begin() + n / 2;
    TWorkerPool::Global().ParallelFor(2, 2, [&](int begin, int end) {
      for (int part = begin; part < end; ++part)
        part == 0 ? std::sort(rows.begin(), middle, less) : std::sort(middle, rows.end(), less);
    });
    std::inplace_merge(rows.begin(), middle, rows.end(), less);
  } else {
    std::sort(rows.begin(), rows.end(), less);
  }
  std::vector<std::unique_ptr<TShellFileItem>> sorted;
  sorted.reserve(size_t(n));
  for (TRow& r : rows) sorted.push_back(std::move(items[size_t(r.At)]));
  items = std::move(sorted);
}

void TShellFileList::SortBy(int column) {
  if (column < 0 || column >= SortKeyCount) return;
  // Rows whose data is still coming cannot be put in an order of their
  // data: the folder is read again for it.
  if (column != SortByName && FListing && !FListingRefresh && FListing->Request().NamesFirst) {
    FSortColumn = column;
    Fill();
    return;
  }
  FSortColumn = column;
  if (Count() <= 1) return;
  FOwner->BeginRowsReorder();
  SortRows(column);
  FOwner->EndRowsReorder();
  FOwner->Repaint();
}

int TShellFileList::SortDirection(int column) const {
  return column >= 0 && column < SortKeyCount ? FSortDirections[column] : 1;
}

void TShellFileList::SetSortDirection(int column, int factor) {
  if (column >= 0 && column < SortKeyCount) FSortDirections[column] = factor < 0 ? -1 : 1;
}

TShellIDList& TShellFileList::GetSelectedIDList(const QList<int>& rows) {
  FSelection.Clear();
  FSelection.SetParentIDList(FFolder);
  for (int row : rows)
    if (row >= 0 && row < Count()) FSelection.Add(FItems[size_t(row)]->RelativeID());
  return FSelection;
}

void TShellFileList::RemoveSelected(const QList<int>& rows) {
  std::vector<char> gone(FItems.size(), 0);
  for (int row : rows)
    if (row >= 0 && row < Count()) gone[size_t(row)] = 1;
  FOwner->BeginRowsChange();
  std::vector<std::unique_ptr<TShellFileItem>> kept;
  kept.reserve(FItems.size());
  for (size_t i = 0; i < FItems.size(); ++i)
    if (!gone[i]) kept.push_back(std::move(FItems[i]));
  FItems = std::move(kept);
  Renumber();
  FOwner->EndRowsChange();
  FOwner->Repaint();
  FOwner->ListChanged();
}

void TShellFileList::ResolveFileData(int first, int last) {
  first = std::max(first, 0);
  last = std::min(last, Count() - 1);
  for (int i = first; i <= last; ++i) {
    FItems[i]->FileData();
    FItems[i]->GetDisplayName();
  }
}

// The file data of the rows read again on an I/O thread, for the rows as
// they are now; when the rows changed meanwhile, the result is dropped.
struct TShellFileList::TDataRefresh {
  QMutex Mutex;
  bool Done = false;
  std::vector<TFindData> Data;
};

void TShellFileList::RefreshFileDataInBackground() {
  if (FListing) return;  // the listing brings fresh data with its rows
  struct TRow {
    QString Real, Name, IdName;
    bool Folder;
  };
  std::vector<TRow> rows;
  rows.reserve(FItems.size());
  for (const auto& item : FItems)
    rows.push_back({item->GetRealPath(), item->GetDisplayName(), item->Id().NameText(), item->IsFolder()});
  auto refresh = std::make_shared<TDataRefresh>();
  FDataRefresh = refresh;
  FDataRefreshRows = FRowsGeneration;
  TIoThreads::Global().Post([refresh, rows = std::move(rows)] {
    std::vector<TFindData> data;
    data.reserve(rows.size());
    for (const TRow& r : rows) data.push_back(ReadRowData(r.Real, r.Name, r.IdName, r.Folder));
    TLockGuard lock(refresh->Mutex);
    refresh->Data = std::move(data);
    refresh->Done = true;
  });
  FListingPoll->start();
}

void TShellFileList::TakeDataRefresh() {
  if (!FDataRefresh) return;
  std::vector<TFindData> data;
  {
    TLockGuard lock(FDataRefresh->Mutex);
    if (!FDataRefresh->Done) return;
    data = std::move(FDataRefresh->Data);
  }
  FDataRefresh.reset();
  if (FDataRefreshRows != FRowsGeneration || data.size() != FItems.size()) return;
  for (size_t i = 0; i < data.size(); ++i) FItems[i]->FFileData = std::move(data[i]);
  FOwner->Repaint();
}

void TShellFileList::FolderGone() {
  StopWatching();
  FOwner->BeginRowsChange();
  ClearRows();
  FOwner->EndRowsChange();
  FFolder.clear();
  FParent.clear();
  FLastId.clear();
  FShellFolder.reset();
  FOwner->ListChanged();
}

void TShellFileList::WatcherNotice(bool names, const QString& folder) {
  if (FHeld) {
    FHeldGone |= folder.isEmpty();
    FHeldNames |= names;
    FHeldData |= !names;
    return;
  }
  ApplyNotice(names, folder.isEmpty());
}

void TShellFileList::ApplyNotice(bool names, bool gone) {
  // Only a watched list has watchers: its folder is read again on an I/O
  // thread, and a folder gone shows in the listing.
  if (gone) return FolderGone();
  if (names || FItems.empty())
    StartListing(true);
  else
    RefreshFileDataInBackground();
}

void TShellFileList::HoldChanges(bool hold) {
  if (FHeld == hold) return;
  FHeld = hold;
  if (hold || !(FHeldNames || FHeldData || FHeldGone)) return;
  const bool names = FHeldNames, gone = FHeldGone;
  FHeldNames = FHeldData = FHeldGone = false;
  ApplyNotice(names, gone);
}
