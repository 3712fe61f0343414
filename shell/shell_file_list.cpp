/*
 * Holds the items of one shell folder for an owning view, filled by enumerating the bound folder
 * and keeping only what passes the virtual-item rule and the owner's filter. Items cache what
 * their columns show (file data, type name, sort key, large icon) and rebuild it lazily;
 * NameChanged drops the name-dependent parts. Sorting fills these caches first, in parallel for
 * large lists, then sorts compact rows and reorders FItems, whose FIndex must always match each
 * item's position. Two optional watchers on the folder's path report name changes, which refill
 * the list, and attribute changes, which only reload file data. Each change to the rows is
 * bracketed by the owner's BeginRowsChange and EndRowsChange.
 */
#include "shell_file_list.h"

#include <algorithm>
#include <thread>

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QLocale>

#include "files_watcher.h"
#include "shell_compare.h"
#include "shell_drop_target.h"
#include "shell_image_list.h"
#include "trash.h"

namespace {

// Runs work(i) for every i below n, spread over the machine's cores when n is large.
template <typename F>
void ParallelFor(int n, F work) {
  // hardware_concurrency may report 0, so at least one core is assumed.
  const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
  // Below 4096 items all work stays on the calling thread, and at most 8 threads are used. For n =
  // 10000 on 4 cores: chunk 2500, the three pool threads take 2500–4999, 5000–7499 and 7500–9999,
  // and the caller takes 0–2499. work must tolerate being called concurrently for different i.
  const int threads = n >= 4096 ? std::min(cores, 8) : 1;
  if (threads <= 1) {
    for (int i = 0; i < n; ++i) work(i);
    return;
  }
  std::vector<std::thread> pool;
  const int chunk = (n + threads - 1) / threads;
  for (int t = 1; t < threads; ++t) {
    const int begin = t * chunk, end = std::min(n, begin + chunk);
    pool.emplace_back([&work, begin, end] {
      for (int i = begin; i < end; ++i) work(i);
    });
  }
  for (int i = 0; i < std::min(n, chunk); ++i) work(i);
  for (std::thread& t : pool) t.join();
}

QString FormatKB(quint64 size) {
  // Rounds up to whole kilobytes: 0 bytes gives 0KB, 1 gives 1KB, 1025 gives 2KB. A separator goes
  // before each digit that has a multiple of three digits after it, so 1234567 becomes
  // 1,234,567KB.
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
  // A zero time shows as empty text; the value is divided by one million to get milliseconds.
  if (ns == 0) return {};
  const QDateTime t = QDateTime::fromMSecsSinceEpoch(ns / 1000000, Qt::LocalTime);
  const QLocale locale;
  return locale.toString(t.date(), QLocale::ShortFormat) + u' ' + locale.toString(t.time(), QLocale::ShortFormat);
}

// Every kind other than File counts as a folder.
bool FolderKind(TIdKind kind) { return kind != TIdKind::File; }

}  // namespace

// ---------------------------------------------------------------------------

TShellFileItem::TShellFileItem(TShellFileList* owner, const QByteArray& relativeId)
    : TShellDataItem(relativeId), FOwner(owner) {}

TShellFileItem::TShellFileItem(TShellFileList* owner, const QByteArray& relativeId, const TItemId& id)
    : TShellDataItem(relativeId, id), FOwner(owner) {}

// One level below the owner's folder, or -1 when the item has no owner.
int TShellFileItem::GetLevel() { return FOwner ? FOwner->GetFolderLevel() + 1 : -1; }

QByteArray TShellFileItem::GetParentIDList() { return FOwner ? FOwner->FolderIDList() : QByteArray(); }

QByteArray TShellFileItem::GetAbsoluteIDList() {
  // Built once and cached; a null value means not yet built.
  if (FAbsoluteIDList.isNull() && FOwner) FAbsoluteIDList = IdList::Concat(FOwner->FolderIDList(), FRelativeID);
  return FAbsoluteIDList;
}

int TShellFileItem::GetImageIndex() {
  // Only the large-icon index is cached here; other styles ask the base class each time.
  if (FOwner && FOwner->Owner() && FOwner->Owner()->LargeIconStyle()) {
    if (FLargeIconIndex < 0) FLargeIconIndex = TShellDataItem::GetImageIndex();
    return FLargeIconIndex;
  }
  return TShellDataItem::GetImageIndex();
}

int TShellFileItem::GetSelectedIndex() { return TShellDataItem::GetSelectedIndex(); }

void TShellFileItem::ResetIcons() {
  TShellDataItem::ResetIcons();
  FLargeIconIndex = -1;
}

bool TShellFileItem::IsFolder() const { return FolderKind(FId.Kind); }

const TFindData& TShellFileItem::FileData() {
  // Read on first use; NameChanged empties it, so the next call reads it again.
  if (!FFileData.Loaded()) ReloadFileData();
  return FFileData;
}

void TShellFileItem::ReloadFileData() {
  const QString real = GetRealPath();
  TFindData d;
  if (real.isEmpty() || !ReadFindData(real, GetDisplayName(), &d)) {
    // A virtual folder, or a file gone since the listing: its name only.
    d = TFindData();
    d.FileName = GetDisplayName();
    if (d.FileName.isEmpty()) d.FileName = FId.NameText();
    if (IsFolder()) d.Attributes = FILE_ATTRIBUTE_DIRECTORY;
  }
  FFileData = d;
}

QString TShellFileItem::TypeName() {
  if (!FHasTypeName) {
    const auto parent = GetParentFolder();
    // Cut to 80 characters and marked as known even when empty, so a missing parent is not asked
    // again.
    FTypeName = parent ? parent->TypeName(FId).left(80) : QString();
    FHasTypeName = true;
  }
  return FTypeName;
}

// Columns here are name, info text, size, type, time, attributes, then the trash origin folder and
// deletion time.
QString TShellFileItem::ColumnText(int column) {
  switch (column) {
    case 0:
      return GetDisplayName();
    case 1: {
      const QString path = GetPath();
      // Only items with a path have info text.
      return path.isEmpty() || !FOwner ? QString() : FOwner->InfoText().Read(path);
    }
    case 2:
      // Trashed files have a size too, though they are no file-system items.
      if (FId.Kind == TIdKind::TrashEntry)
        return FileData().Attributes & FILE_ATTRIBUTE_DIRECTORY ? QString() : FormatKB(FileData().Size);
      // Folders and items without a path show no size.
      if (IsFolder() || GetPath().isEmpty()) return {};
      return FormatKB(FileData().Size);
    case 3:
      return TypeName();
    case 4:
      return FormatFileTime(FileData().LastWriteTime);
    case 5:
      // Empty when the view draws attributes as images instead of letters.
      if (FOwner && FOwner->Owner() && FOwner->Owner()->AttributeImages()) return {};
      return AttributeLetters(FileData().Attributes);
    case 6:
    case 7: {
      // A trashed item: where it came from and when it went.
      if (FId.Kind != TIdKind::TrashEntry) return {};
      if (!FHasTrashInfo) {
        Trash::TTrashInfo info;
        if (Trash::ReadTrashInfo(FId.NameText(), &info)) {
          const qsizetype slash = info.OriginalPath.lastIndexOf(u'/');
          // "/a/b/x" gives "/a/b", "/x" gives "/", and a path without a slash gives empty text.
          FTrashFolder = slash < 0 ? QString() : slash == 0 ? QStringLiteral("/") : info.OriginalPath.left(slash);
          // Milliseconds are scaled back to the unit FormatFileTime divides.
          if (info.DeletionDate.isValid()) FTrashDate = FormatFileTime(info.DeletionDate.toMSecsSinceEpoch() * 1000000);
        }
        // Marked as read even when reading failed, so both columns then stay empty without
        // retrying.
        FHasTrashInfo = true;
      }
      return column == 6 ? FTrashFolder : FTrashDate;
    }
    default:
      return {};
  }
}

void TShellFileItem::NameChanged() {
  TShellDataItem::NameChanged();
  FLargeIconIndex = -1;
  FFileData = TFindData();
  FHasTypeName = false;
  FNameKey.clear();
}

const QByteArray& TShellFileItem::NameKey() {
  // Uses the calling thread's collator, so PrepareSort can build keys on worker threads.
  if (FNameKey.isNull()) FNameKey = TNameCollator::ForThread().SortKey(GetDisplayName());
  return FNameKey;
}

// ---------------------------------------------------------------------------

TShellFileList::TShellFileList(TShellFileListOwner* owner, bool watch)
    : FOwner(owner ? owner : &FNoOwner), FWatch(watch) {
  FItems.reserve(1000);
  if (FWatch) {
    FWatchTarget = std::make_unique<QObject>();
    // Both watchers start with no folder and stay idle until StartWatching. Each reports through
    // WatcherNotice, names true for this one and false for the other. Both point at FWatchTarget,
    // whose loss makes pending deliveries do nothing.
    FNameWatcher = new TShFilesWatcher(QString(), 3, [this](TShFilesWatcher*, const QString& folder) {
      WatcherNotice(true, folder);
    }, FWatchTarget.get());
    FAttributeWatcher = new TShFilesWatcher(QString(), 28, [this](TShFilesWatcher*, const QString& folder) {
      WatcherNotice(false, folder);
    }, FWatchTarget.get());
  }
}

// The watchers are stopped, not deleted: their threads delete them when they finish. Resetting the
// target afterwards turns already queued notices into no-ops.
TShellFileList::~TShellFileList() {
  if (FNameWatcher) FNameWatcher->Stop();
  if (FAttributeWatcher) FAttributeWatcher->Stop();
  FWatchTarget.reset();
}

TShFilesWatcher* TShellFileList::NameWatcher() const { return FNameWatcher; }
TShFilesWatcher* TShellFileList::AttributeWatcher() const { return FAttributeWatcher; }

void TShellFileList::StopWatching() {
  // An empty path closes each watch while the watcher threads keep running.
  if (FNameWatcher) FNameWatcher->SetFolder(QString());
  if (FAttributeWatcher) FAttributeWatcher->SetFolder(QString());
}

void TShellFileList::StartWatching() {
  // An empty path from a folder without one leaves the watchers idle.
  const QString path = PathFromIDList(FFolder);
  if (FNameWatcher) FNameWatcher->SetFolder(path);
  if (FAttributeWatcher) FAttributeWatcher->SetFolder(path);
}

void TShellFileList::SetFolder(const QByteArray& absoluteIdList) {
  // The cached parent and last id belong to the old folder, so they are cleared before refilling.
  FFolder = IdList::Copy(absoluteIdList);
  FParent.clear();
  FLastId.clear();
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
  // Uses the folder bound by the last Fill, binding anew only when there is none.
  return FShellFolder ? FShellFolder : BindFolder(FFolder);
}

bool TShellFileList::HasFolderAttribute(int index) const {
  const quint32 mask = AttributeMask(index);
  if (!mask) return false;
  // At the root, the answer comes from a fixed set: true only when every requested bit lies among
  // these three flags, so any other bit makes it false.
  if (GetFolderLevel() == 0) return ((SFGAO_FOLDER | SFGAO_HASSUBFOLDER | SFGAO_VALIDATE) & mask) == mask;
  return ItemHasAttributes(FFolder, mask);
}

QString TShellFileList::GetFolderPath() const {
  // The root answers with the desktop folder's path.
  if (GetFolderLevel() == 0) return ShellRoots::DesktopFolder();
  return PathFromIDList(FFolder);
}

std::unique_ptr<TShellFolderDropTarget> TShellFileList::GetFolderDropTarget() const {
  return FolderDropTarget(FFolder);
}

TShellFileItem* TShellFileList::GetItem(int index) const {
  // An out-of-range index gives nullptr.
  return index >= 0 && index < Count() ? FItems[index].get() : nullptr;
}

void TShellFileList::ClearRows() { FItems.clear(); }

void TShellFileList::Renumber() {
  // SortRows and SortBy find items by FIndex, so this must run after every change to FItems.
  for (int i = 0; i < Count(); ++i) FItems[i]->FIndex = i;
}

// At the root, itBitBucket and itNetWork items stay only when their bit is in set, other itVirtual
// items go, and the rest stay. One level down, an itMyComputer folder drops itVirtual items unless
// that bit is set, and an itNetWork folder drops everything unless its bit is set. Deeper levels
// keep all items.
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

int TShellFileList::Fill() {
  FOwner->BeginRowsChange();
  ClearRows();
  FShellFolder = BindFolder(FFolder);
  // Watching starts before the folder is read, so that nothing made meanwhile is missed.
  StartWatching();
  if (FShellFolder) {
    const int level = GetFolderLevel();
    const TShItemIDType folderType = level == 1 ? GetFolderType() : itUnknown;
    const TShVirtuaItems set = FOwner->ShVirtuaItems();
    const quint32 flags = SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | (FOwner->IncludeHidden() ? quint32(SHCONTF_INCLUDEHIDDEN) : 0u);
    // Folders and non-folders are always listed; hidden items only when the owner asks for them.
    FShellFolder->Enumerate(flags, [&](TEnumItem&& e) {
      auto item = std::make_unique<TShellFileItem>(this, e.RelativeId, e.Id);
      item->FParentFolder = FShellFolder;
      // Rejected items are destroyed when the lambda returns, before the owner's filter sees any
      // item the virtual rule dropped.
      if (!KeepByVirtualRule(item.get(), level, folderType, set)) return;
      if (!FOwner->FilterItem(item.get())) return;
      FItems.push_back(std::move(item));
    });
  }
  // Numbering comes first because SortRows moves items by their FIndex.
  Renumber();
  SortRows(FSortColumn);
  FOwner->EndRowsChange();
  if (Count() > 0) FOwner->SetFocusedRow(0);
  FOwner->ListChanged();
  return Count();
}

void TShellFileList::PrepareSort(int column) {
  // Every row's name (ties are broken by name) and what the column compares,
  // worked out before sorting so that comparing costs nothing.
  const int n = Count();
  // Each call touches only its own item, which lets the getters fill their caches on several
  // threads.
  ParallelFor(n, [this, column](int i) {
    TShellFileItem* item = FItems[i].get();
    item->NameKey();
    // Sort columns here number differently from ColumnText: 1 is size, 2 type, 3 time and 4
    // attribute letters.
    if (column == 1 || column == 3 || column == 4) item->FileData();
    if (column == 2) item->TypeName();
  });
}

namespace {

// The first eight bytes of a sort key as one number, so that most comparisons
// need not look at the key itself.
quint64 KeyPrefix(const QByteArray& key) {
  quint64 v = 0;
  // Packed with the first byte highest, so numeric order matches byte order. Short keys are padded
  // with zeros: bytes 01 02 give 0x0102000000000000.
  for (int i = 0; i < 8; ++i) v = (v << 8) | (i < key.size() ? quint8(key[i]) : 0);
  return v;
}

// The position of every distinct text in collation order.
QHash<QString, int> Ranks(QStringList texts, bool collate) {
  // Duplicates are removed, then positions follow the collator for type names or plain string
  // order otherwise. For example, "b", "a", "b" gives a → 0 and b → 1.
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
  const int n = Count();
  if (n <= 1) return;
  PrepareSort(column);
  struct TRow {
    quint64 Prefix;
    const QByteArray* Key;
    quint64 Value;  // size, time, or the rank of the type or attribute text
    int Rank;
    bool Folder;
    TShellFileItem* Item;
  };
  QStringList texts;
  // Texts are gathered in row order, so texts[i] below belongs to FItems[i].
  if (column == 2 || column == 4) {
    for (const auto& item : FItems)
      texts.append(column == 2 ? item->TypeName() : AttributeLetters(item->FileData().Attributes));
  }
  const QHash<QString, int> ranks = Ranks(texts, column == 2);
  std::vector<TRow> rows;
  rows.reserve(n);
  for (int i = 0; i < n; ++i) {
    TShellFileItem* item = FItems[i].get();
    // Reads FNameKey and FFileData directly, relying on PrepareSort having filled them. Without a
    // bound folder every row gets rank 100.
    TRow r{KeyPrefix(item->FNameKey), &item->FNameKey, 0, FShellFolder ? FShellFolder->SortRank(item->Id()) : 100,
           item->IsFolder(), item};
    switch (column) {
      case 1: r.Value = item->FFileData.Size; break;
      case 2:
      case 4: r.Value = quint64(ranks.value(texts[i])); break;
      // Flipping the top bit makes signed times order correctly as unsigned values: -1 becomes
      // 0x7FFF…F, below 0 as 0x8000…0.
      case 3: r.Value = quint64(item->FFileData.LastWriteTime) ^ (quint64(1) << 63); break;
      default: break;
    }
    rows.push_back(r);
  }
  const int direction = FSortDirections[column];
  auto compare = [](const TRow& a, const TRow& b) {
    // The keys are compared in order: rank, folders before files, the column's value, the name
    // key, and finally the raw id name. Because the direction multiplies the whole result, a
    // descending sort also reverses ranks and puts folders last.
    if (a.Rank != b.Rank) return a.Rank < b.Rank ? -1 : 1;
    if (a.Folder != b.Folder) return a.Folder ? -1 : 1;
    if (a.Value != b.Value) return a.Value < b.Value ? -1 : 1;
    if (a.Prefix != b.Prefix) return a.Prefix < b.Prefix ? -1 : 1;
    // Bytes after the eighth are compared as C strings; a key of eight bytes or fewer contributes
    // an empty tail.
    if (a.Key->size() > 8 || b.Key->size() > 8) {
      const int r = qstrcmp(a.Key->constData() + std::min<qsizetype>(8, a.Key->size()),
                            b.Key->constData() + std::min<qsizetype>(8, b.Key->size()));
      if (r) return r < 0 ? -1 : 1;
    }
    const int r = a.Item->Id().Name.compare(b.Item->Id().Name);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
  };
  auto less = [&](const TRow& a, const TRow& b) { return direction * compare(a, b) < 0; };
  // Two halves on two cores, then one merge.
  if (n >= 16384 && std::thread::hardware_concurrency() > 1) {
    const auto middle = rows.begin() + n / 2;
    std::thread half([&] { std::sort(rows.begin(), middle, less); });
    std::sort(middle, rows.end(), less);
    half.join();
    std::inplace_merge(rows.begin(), middle, rows.end(), less);
  } else {
    std::sort(rows.begin(), rows.end(), less);
  }
  std::vector<std::unique_ptr<TShellFileItem>> sorted;
  sorted.reserve(n);
  // Each item is moved out of its old slot, found through FIndex, into its sorted place; the raw
  // pointers in rows stay valid throughout.
  for (TRow& r : rows) sorted.push_back(std::move(FItems[r.Item->FIndex]));
  FItems = std::move(sorted);
  Renumber();
}

void TShellFileList::SortBy(int column) {
  // Only columns 0 to 4 sort; other values change nothing. With one row or none, the column is
  // still recorded.
  if (column < 0 || column > 4) return;
  FSortColumn = column;
  const int n = Count();
  if (n <= 1) return;
  FOwner->BeginSelUpdate();
  // Keep the selection by remembering the smaller set of rows.
  TShellFileItem* focused = GetItem(FOwner->FocusedRow());
  int selected = 0;
  for (int i = 0; i < n; ++i)
    if (FOwner->RowSelected(i)) ++selected;
  // For example, with 10 rows and 7 selected, the 3 unselected items are remembered; then all rows
  // are selected and those 3 are deselected in their new rows.
  const bool mostSelected = selected * 2 > n;
  std::vector<TShellFileItem*> remembered;
  for (int i = 0; i < n; ++i)
    if (FOwner->RowSelected(i) != mostSelected) remembered.push_back(FItems[i].get());
  FOwner->BeginRowsChange();
  SortRows(column);
  FOwner->EndRowsChange();
  FOwner->SetAllRowsSelected(mostSelected);
  for (TShellFileItem* item : remembered) FOwner->SetRowSelected(item->FIndex, !mostSelected);
  // Focus follows its item to the item's new row.
  if (focused) FOwner->SetFocusedRow(focused->FIndex);
  FOwner->EndSelUpdate();
  FOwner->Repaint();
}

int TShellFileList::SortDirection(int column) const { return column >= 0 && column < 6 ? FSortDirections[column] : 1; }

void TShellFileList::SetSortDirection(int column, int factor) {
  // Any negative factor stores -1; zero or positive stores 1.
  if (column >= 0 && column < 6) FSortDirections[column] = factor < 0 ? -1 : 1;
}

TShellIDList& TShellFileList::GetSelectedIDList() {
  // The same member is rebuilt on every call, so a reference kept from an earlier call changes
  // with it.
  FSelection.Clear();
  FSelection.SetParentIDList(FFolder);
  for (int i = 0; i < Count(); ++i)
    if (FOwner->RowSelected(i)) FSelection.Add(FItems[i]->RelativeID());
  return FSelection;
}

void TShellFileList::RemoveSelected() {
  FOwner->BeginRowsChange();
  std::vector<std::unique_ptr<TShellFileItem>> kept;
  kept.reserve(FItems.size());
  for (int i = 0; i < Count(); ++i)
    if (!FOwner->RowSelected(i)) kept.push_back(std::move(FItems[i]));
  FItems = std::move(kept);
  Renumber();
  FOwner->EndRowsChange();
  // Row numbers have shifted, so the old selection no longer applies and is cleared.
  FOwner->SetAllRowsSelected(false);
  FOwner->Repaint();
  FOwner->ListChanged();
}

void TShellFileList::ResolveFileData(int first, int last) {
  // The range is clamped: -5..1000 over 10 rows reads rows 0..9, and an empty list reads nothing.
  first = std::max(first, 0);
  last = std::min(last, Count() - 1);
  for (int i = first; i <= last; ++i) {
    FItems[i]->FileData();
    FItems[i]->GetDisplayName();
  }
}

void TShellFileList::RefreshFileData() {
  const int n = Count();
  ParallelFor(n, [this](int i) {
    // Items without a real path keep the data they have.
    if (!FItems[i]->GetRealPath().isEmpty()) FItems[i]->ReloadFileData();
  });
  FOwner->Repaint();
}

void TShellFileList::WatcherNotice(bool names, const QString& folder) {
  // A notice that arrives while the mouse is held on an item is dropped, not postponed.
  if (FOwner->MouseHeldOnItem()) return;
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
    // The folder itself went away.
    StopWatching();
    FOwner->BeginRowsChange();
    ClearRows();
    FOwner->EndRowsChange();
    FFolder.clear();
    FParent.clear();
    FLastId.clear();
    FShellFolder.reset();
    FOwner->ListChanged();
    return;
  }
  // A refill also restarts watching, resorts the rows and focuses row 0.
  if (names)
    Fill();
  else
    RefreshFileData();
}
