/*
 * Shell items keep an item's relative id and answer its name, icons, attributes and paths. Each
 * answer is cached on first use and is otherwise asked of the parent folder. Details read ahead by
 * TItemDetails::Read replace those questions with stored answers until NameChanged drops them.
 * Icons are indexes into the program-wide TShellImageList, found by the icon names the folder
 * gives. TShellIDList holds several ids of one folder for questions asked of all of them at once.
 * RenameOnIoThread runs a rename on an I/O thread, waits only a bounded time and can hand the
 * result to a late callback.
 */
#include "shell_items.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QPointer>
#include <QWaitCondition>

#include "hand_over.h"
#include "info_text.h"
#include "io_threads.h"
#include "lock_guard.h"
#include "shell_image_list.h"

// FId is parsed from the first id of the copied relative id.
TShellDataItem::TShellDataItem(const QByteArray& relativeId) : FRelativeID(IdList::Copy(relativeId)) {
  IdList::First(FRelativeID, &FId);
}

bool TShellDataItem::IsRoot() { return GetLevel() == 0; }

// The folder is bound on the first call and kept. A failed bind stays null, so the next call tries
// again.
std::shared_ptr<TShellFolder> TShellDataItem::GetParentFolder() {
  if (!FParentFolder) FParentFolder = IsRoot() ? DesktopFolder() : BindFolder(GetParentIDList());
  return FParentFolder;
}

TItemDetails TItemDetails::Read(const TShellFolder& folder, const TItemId& child) {
  TItemDetails d;
  // Both icon forms are read now, so the item does not need to ask the disk later for either one.
  d.DisplayName = folder.DisplayName(child, SHGDN_INFOLDER);
  d.IconName = folder.IconName(child, false);
  d.OpenIconName = folder.IconName(child, true);
  // Only DetailMask bits are stored, because Attributes serves only masks inside DetailMask from
  // these details.
  d.Attributes = folder.Attributes(child, DetailMask) & DetailMask;
  return d;
}

void TShellDataItem::SetDetails(const TItemDetails& details, std::shared_ptr<TShellFolder> parent) {
  FDetails = details;
  FHasDetails = true;
  // A null parent keeps the folder that is already bound.
  if (parent) FParentFolder = std::move(parent);
  FDisplayName = details.DisplayName;
  FHasDisplayName = true;
  // Dropping the icon indexes makes the next Get rebuild them from the new icon names.
  ResetIcons();
}

int TShellDataItem::GetImageIndex() {
  // Sources are tried in order: read-ahead details, then the fixed desktop entry for the root,
  // then the parent folder. With none of these the index stays -1 and is asked again on the next
  // call.
  if (FIconIndex < 0) {
    if (FHasDetails) {
      FIconIndex = TShellImageList::Instance().IndexOf(FDetails.IconName);
    } else if (IsRoot()) {
      FIconIndex = TShellImageList::Instance().IndexOf(QStringLiteral("user-desktop\nfolder"));
    } else if (const auto parent = GetParentFolder()) {
      FIconIndex = TShellImageList::Instance().IndexOf(parent->IconName(FId, false));
    }
  }
  return FIconIndex;
}

int TShellDataItem::GetSelectedIndex() {
  if (FOpenIconIndex < 0) {
    if (FHasDetails) {
      FOpenIconIndex = TShellImageList::Instance().IndexOf(FDetails.OpenIconName);
    } else if (IsRoot()) {
      // The root uses its closed icon for the open form too.
      FOpenIconIndex = GetImageIndex();
    } else if (const auto parent = GetParentFolder()) {
      FOpenIconIndex = TShellImageList::Instance().IndexOf(parent->IconName(FId, true));
    }
  }
  return FOpenIconIndex;
}

int TShellDataItem::GetLevel() { return IdList::Level(GetAbsoluteIDList()); }

QString TShellDataItem::GetDisplayName() {
  // The name is marked as known even when no parent could be bound, so an empty name is kept until
  // NameChanged.
  if (!FHasDisplayName) {
    if (IsRoot()) {
      FDisplayName = QStringLiteral("Desktop");
    } else if (const auto parent = GetParentFolder()) {
      FDisplayName = parent->DisplayName(FId, SHGDN_INFOLDER);
    }
    FHasDisplayName = true;
  }
  return FDisplayName;
}

void TShellDataItem::SetDisplayName(const QString& name) {
  FDisplayName = name;
  FHasDisplayName = true;
}

quint32 TShellDataItem::Attributes(quint32 mask) {
  // The root answers fixed bits without asking any folder.
  if (IsRoot()) return (SFGAO_FOLDER | SFGAO_HASSUBFOLDER | SFGAO_VALIDATE) & mask;
  // Details serve a mask only when every bit asked is inside DetailMask. For example, SFGAO_LINK
  // alone is answered from them, but a mask with any bit outside DetailMask goes to the folder.
  if (FHasDetails && !(mask & ~TItemDetails::DetailMask)) return FDetails.Attributes & mask;
  const auto parent = GetParentFolder();
  return parent ? parent->Attributes(FId, mask) & mask : 0;
}

bool TShellDataItem::HasAttribute(int index) {
  const quint32 mask = AttributeMask(index);
  // A zero mask, from an index with no bits, gives false instead of a vacuous true.
  return mask && Attributes(mask) == mask;
}

TShItemIDType TShellDataItem::GetItemType() { return ItemType(GetAbsoluteIDList()); }

int TShellDataItem::GetOverlayIndex() {
  return !IsRoot() && (Attributes(SFGAO_LINK) & SFGAO_LINK) ? TShellImageList::Instance().LinkOverlay() : -1;
}

QString TShellDataItem::GetPath() {
  if (IsRoot()) return {};
  const auto parent = GetParentFolder();
  return parent ? parent->ChildPath(FId) : QString();
}

QString TShellDataItem::GetRealPath() {
  if (IsRoot()) return {};
  const auto parent = GetParentFolder();
  return parent ? parent->ChildRealPath(FId) : QString();
}

bool TShellDataItem::Rename(const QString& newName, QString* error) {
  // The root has no parent to rename it through, so it always fails here.
  const auto parent = IsRoot() ? nullptr : GetParentFolder();
  if (!parent) {
    if (error) *error = QStringLiteral("This item cannot be renamed.");
    return false;
  }
  QByteArray renamed;
  if (!parent->Rename(FId, newName, &renamed, error)) return false;
  // On failure, error is left as the folder set it and no caches change.
  Renamed(renamed);
  return true;
}

void TShellDataItem::Renamed(const QByteArray& newRelativeId) {
  FRelativeID = newRelativeId;
  IdList::First(FRelativeID, &FId);
  // The absolute list is rebuilt from the unchanged parent list plus the new relative id.
  FAbsoluteIDList = IdList::Concat(GetParentIDList(), FRelativeID);
  NameChanged();
}


void TShellDataItem::ResetIcons() {
  FIconIndex = -1;
  FOpenIconIndex = -1;
}

void TShellDataItem::NameChanged() {
  // Details, icons and name all came from the old name. They are dropped and read again on next
  // use.
  FHasDetails = false;
  ResetIcons();
  FHasDisplayName = false;
  FDisplayName.clear();
}

// ---------------------------------------------------------------------------

TShellFolderItem::TShellFolderItem(const QByteArray& relativeId, const QByteArray& absoluteIdList)
    : TShellDataItem(relativeId) {
  FAbsoluteIDList = IdList::Copy(absoluteIdList);
}

QByteArray TShellFolderItem::GetParentIDList() {
  if (FParentIDList.isNull()) {
    // Items at level 0 or 1 have the desktop as parent; deeper items drop their last id.
    FParentIDList = IdList::Level(FAbsoluteIDList) <= 1 ? IdList::Desktop() : IdList::ParentOf(FAbsoluteIDList);
  }
  return FParentIDList;
}

void TShellFolderItem::AttachNode(TShellTreeNode* node) {
  FNode = node;
  // A null node only detaches the item.
  if (!node) return;
  node->SetHasChildren(HasAttribute(17));  // SFGAO_HASSUBFOLDER
  node->SetOverlayIndex(GetOverlayIndex());
}

int SystemIconIndex(const QByteArray& absoluteIdList, bool large, bool open) {
  Q_UNUSED(large);  // one scalable icon serves both sizes
  const int level = IdList::Level(absoluteIdList);
  // A list that cannot be parsed (level below 0) gives -1.
  if (level < 0) return -1;
  if (level == 0) return TShellImageList::Instance().IndexOf(QStringLiteral("user-desktop\nfolder"));
  TItemId last;
  IdList::Last(absoluteIdList, &last);
  // The parent is bound anew on every call, and the icon names come from it.
  const auto parent = BindFolder(IdList::ParentOf(absoluteIdList));
  return parent ? TShellImageList::Instance().IndexOf(parent->IconName(last, open)) : -1;
}

// ---------------------------------------------------------------------------

void TShellIDList::Clear() {
  FItems.clear();
  FParent.clear();
}

std::shared_ptr<TShellFolder> TShellIDList::ParentFolder() const {
  // A null parent list stands for the desktop.
  return BindFolder(FParent.isNull() ? IdList::Desktop() : FParent);
}

QByteArray TShellIDList::AbsoluteIDList(int i) const {
  const QByteArray item = Item(i);
  // An index out of range gives a null list.
  return item.isNull() ? QByteArray() : IdList::Concat(FParent.isNull() ? IdList::Desktop() : FParent, item);
}

QString TShellIDList::FullPath(int i) const { return PathFromIDList(AbsoluteIDList(i)); }

quint32 TShellIDList::CommonAttributes() const {
  const auto folder = ParentFolder();
  if (!folder || FItems.isEmpty()) return 0;
  // The result starts with every capability bit and is ANDed with each item's answer. One item
  // that cannot be parsed makes the whole result 0.
  quint32 common = SFGAO_CAPABILITYMASK;
  for (const QByteArray& item : FItems) {
    TItemId id;
    if (!IdList::First(item, &id)) return 0;
    common &= folder->Attributes(id, SFGAO_CAPABILITYMASK);
  }
  return common;
}

bool TShellIDList::HasAttributes(quint32 mask) const {
  const auto folder = ParentFolder();
  // A zero mask gives false. Otherwise every item must carry every bit of the mask.
  if (!folder || FItems.isEmpty() || !mask) return false;
  for (const QByteArray& item : FItems) {
    TItemId id;
    if (!IdList::First(item, &id) || (folder->Attributes(id, mask) & mask) != mask) return false;
  }
  return true;
}

QList<QIcon> TAttributesImage::For(quint32 a) const {
  QList<QIcon> out;
  // Indexes of -1 or out of range add nothing, so the result can hold fewer pictures than there
  // are attributes set. The order follows the calls below.
  auto add = [&](bool on, int index) {
    if (on && index >= 0 && index < Images.size()) out.append(Images[index]);
  };
  add(a & FILE_ATTRIBUTE_READONLY, ReadOnly);
  add(a & FILE_ATTRIBUTE_HIDDEN, Hidden);
  add(a & FILE_ATTRIBUTE_SYSTEM, System);
  add(a & FILE_ATTRIBUTE_ARCHIVE, Archive);
  return out;
}

bool RenameOnIoThread(const std::shared_ptr<TShellFolder>& folder, const TItemId& child, const QString& newName,
                      TRenameResult* result, QObject* guard, std::function<void(const TRenameResult&)> late) {
  // The job is shared by the caller, the worker and any late call. The last holder to let go frees
  // it.
  struct TJob : THandOver {
    bool Taken = false;  // goes with TIoThreads::HandOverMutex, as Finished  // the caller took the result within the grace
    TRenameResult Result;
    QPointer<QObject> Guard;
    std::function<void(const TRenameResult&)> Late;
  };
  auto job = std::make_shared<TJob>();
  // The old path is read on the calling thread before the rename, because it is needed to move the
  // comment.
  job->Result.OldPath = folder->ChildPath(child);
  job->Guard = guard;
  job->Late = std::move(late);
  TIoThreads::Global().Post([job, folder, child, newName]() mutable {
    TRenameResult& r = job->Result;
    r.Ok = folder->Rename(child, newName, &r.NewRelativeId, &r.Error);
    if (r.Ok) {
      TItemId renamed;
      IdList::First(r.NewRelativeId, &renamed);
      r.NewPath = folder->ChildPath(renamed);
      TInfoText comments;
      // The comment is moved only after a successful rename, and only when both paths are
      // file-system paths.
      r.CommentMoved = !r.OldPath.isEmpty() && !r.NewPath.isEmpty() && comments.Move(r.OldPath, r.NewPath);
    }
    // Under the hand-over lock: if the caller has not taken the result yet, a late call is posted.
    // That call checks Taken again when it runs, because the caller may take the result in
    // between.
    TLockGuard lock(TIoThreads::HandOverMutex());
    job->Finished = true;
    job->Done.wakeAll();
    if (!job->Taken) {
      RunOnInterfaceThread([job] {
        {
          TLockGuard lock(TIoThreads::HandOverMutex());
          if (job->Taken) return;
        }
        // If the guard object is gone or no callback was given, the result is dropped.
        if (job->Guard && job->Late) job->Late(job->Result);
      });
    }
    // Releases the worker's reference, so the job is not kept alive by the finished task.
    job.reset();
  });
  // On timeout the function returns false and result is left untouched.
  if (!job->Await(TIoThreads::Grace())) return false;
  {
    TLockGuard lock(TIoThreads::HandOverMutex());
    job->Taken = true;  // the late call, already posted, does nothing
  }
  *result = job->Result;
  return true;
}
