#pragma once

#include <functional>
#include <memory>

#include <QByteArray>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QString>

#include "item_id_list.h"
#include "shell_namespace.h"


// What showing an item needs, worked out ahead on an I/O thread: its name,
// its icons and the attributes a pane asks while the user works with it.
struct TItemDetails {
  QString DisplayName;
  QString IconName, OpenIconName;
  quint32 Attributes = 0;  // of DetailMask
  bool Answered = true;    // false: the disk did not answer in time, the rest is a guess
  static constexpr quint32 DetailMask =
      SFGAO_CAPABILITYMASK | SFGAO_LINK | SFGAO_HASSUBFOLDER | SFGAO_FOLDER | SFGAO_FILESYSTEM;
  // Reads the details of a child of folder; on the calling thread, which may wait on the disk.
  static TItemDetails Read(const TShellFolder& folder, const TItemId& child);
};

// The base of every item a shell pane holds: its relative id, its lists and
// caches filled on first use.
class TShellDataItem {
public:
  explicit TShellDataItem(const QByteArray& relativeId);
  virtual ~TShellDataItem() = default;
  TShellDataItem(const TShellDataItem&) = delete;
  TShellDataItem& operator=(const TShellDataItem&) = delete;

  virtual int GetImageIndex();
  virtual int GetIndex() const = 0;
  virtual int GetLevel();
  virtual QByteArray GetParentIDList() = 0;
  virtual QByteArray GetAbsoluteIDList() = 0;
  virtual int GetSelectedIndex();
  virtual bool IsValid() const = 0;

  const QByteArray& RelativeID() const { return FRelativeID; }
  const TItemId& Id() const { return FId; }
  // The folder holding the item (the root itself for the root), bound once.
  std::shared_ptr<TShellFolder> GetParentFolder();
  QString GetDisplayName();
  // Attribute test by table index: true when all its bits are set.
  bool HasAttribute(int index);
  quint32 Attributes(quint32 mask);
  TShItemIDType GetItemType();
  // The overlay image's index in the program-wide list; -1 for none.
  int GetOverlayIndex();
  // The item's file-system path; empty when it has none.
  QString GetPath();
  // The file behind the item (also for a trashed file); empty for virtual folders.
  QString GetRealPath();
  // Renames the item through its folder (never over another item) and drops
  // the caches that depend on the name.
  bool Rename(const QString& newName, QString* error = nullptr);
  // Takes the id of a rename made elsewhere (on an I/O thread).
  void Renamed(const QByteArray& newRelativeId);
  // Forgets the icon indexes (after a theme or volume change).
  virtual void ResetIcons();
  // Sets the display name, as a drive notice does for a volume.
  void SetDisplayName(const QString& name);
  // Takes details read ahead, and the folder they were read from: from now
  // on the name, the icons and the attributes of DetailMask ask no disk.
  void SetDetails(const TItemDetails& details, std::shared_ptr<TShellFolder> parent);
  // False when the details are a guess because the disk did not answer.
  bool Answered() const { return !FHasDetails || FDetails.Answered; }

protected:
  // For rows made from an enumeration, which has the id at hand already.
  TShellDataItem(const QByteArray& relativeId, const TItemId& id) : FRelativeID(relativeId), FId(id) {}
  virtual void NameChanged();
  bool IsRoot();

  std::shared_ptr<TShellFolder> FParentFolder;
  QByteArray FRelativeID;
  QByteArray FAbsoluteIDList;
  QByteArray FParentIDList;
  TItemId FId;
  int FOpenIconIndex = -1;
  int FIconIndex = -1;
  QString FDisplayName;
  bool FHasDisplayName = false;
  TItemDetails FDetails;
  bool FHasDetails = false;
};

// What a tree node offers the item it shows.
class TShellTreeNode {
public:
  virtual ~TShellTreeNode() = default;
  virtual int AbsoluteIndex() const = 0;
  virtual void SetHasChildren(bool children) = 0;
  virtual void SetOverlayIndex(int index) = 0;
};

// The data of one node of the folder tree.
class TShellFolderItem : public TShellDataItem {
public:
  TShellFolderItem(const QByteArray& relativeId, const QByteArray& absoluteIdList);

  int GetIndex() const override { return FNode ? FNode->AbsoluteIndex() : -1; }
  int GetLevel() override { return IdList::Level(FAbsoluteIDList); }
  QByteArray GetParentIDList() override;
  QByteArray GetAbsoluteIDList() override { return FAbsoluteIDList; }
  bool IsValid() const override { return !FRelativeID.isNull() && !FAbsoluteIDList.isNull(); }

  TShellTreeNode* Node() const { return FNode; }
  // Attaches the node: sets its expand mark from the has-subfolder attribute
  // and its overlay.
  void AttachNode(TShellTreeNode* node);

private:
  TShellTreeNode* FNode = nullptr;
};

// What a rename came to.
struct TRenameResult {
  bool Ok = false;
  QString Error;
  QByteArray NewRelativeId;
  QString OldPath, NewPath;
  bool CommentMoved = false;  // the comment went with the file
};

// Renames a child of folder on an I/O thread (never over another item) and
// carries its comment along; the disk may answer late or never. Waits the
// grace for it: true with the result when it came. Otherwise false, and
// late runs on the interface thread with the result when it comes, unless
// guard has gone meanwhile.
bool RenameOnIoThread(const std::shared_ptr<TShellFolder>& folder, const TItemId& child, const QString& newName,
                      TRenameResult* result, QObject* guard, std::function<void(const TRenameResult&)> late);

// The program-wide icon list's index of an item's icon (small or large, the
// open form when asked); -1 for a list that names nothing.
int SystemIconIndex(const QByteArray& absoluteIdList, bool large = false, bool open = false);

// Images for the attributes column and the icon corner, instead of letters:
// an image list and the indexes into it; -1 for none.
struct TAttributesImage {
  QList<QIcon> Images;
  int Archive = -1;
  int Hidden = -1;
  int ReadOnly = -1;
  int System = -1;
  bool Assigned() const { return !Images.isEmpty(); }
  // The pictures of a row's attributes: read-only, hidden, system, archive.
  QList<QIcon> For(quint32 fileAttributes) const;
};

// Relative ids of items of one folder plus the folder's absolute list.
class TShellIDList {
public:
  virtual ~TShellIDList() = default;

  void Clear();
  void Add(const QByteArray& relativeId) { FItems.append(relativeId); }
  int Count() const { return int(FItems.size()); }
  // Item i; null out of range.
  QByteArray Item(int i) const { return i >= 0 && i < FItems.size() ? FItems[i] : QByteArray(); }
  const QList<QByteArray>& Items() const { return FItems; }
  QByteArray ParentIDList() const { return FParent; }
  void SetParentIDList(const QByteArray& list) { FParent = list; }
  // The items' folder, bound from the parent list; null when it cannot be bound.
  std::shared_ptr<TShellFolder> ParentFolder() const;
  QByteArray AbsoluteIDList(int i) const;
  // The file-system path of item i; empty when it has none.
  QString FullPath(int i) const;
  // The attributes all items share, asked with the capability mask (0x177);
  // 0 when the folder cannot be bound or the list is empty.
  quint32 CommonAttributes() const;
  bool HasAttributes(quint32 mask) const;

protected:
  QList<QByteArray> FItems;
  QByteArray FParent;
};

// The variant that owns its ids; with ids held as values both own them, and
// the two differ only in name.
class TShellIDList2 : public TShellIDList {};
