#pragma once

#include <functional>
#include <memory>

#include <QByteArray>
#include <QList>
#include <QString>

#include "item_id_list.h"

// The namespace the shell panes show:
//
//   Desktop (the root)
//     Computer         the volumes a user cares about, each a file-system root
//     <home folder>    the user's home
//     Trash            the freedesktop trash
//     Network          network mounts
//     <entries of the desktop folder>
//
// A file-system path maps to Computer, the volume with the longest mount
// point that prefixes it, then its components.

// Where the namespace looks. Home, desktop and trash follow Environment;
// the mount table and the volume labels can be replaced by tests.
namespace ShellRoots {
QString HomeFolder();
QString DesktopFolder();
QString HomeTrash();  // <data home>/Trash
QString MountTable();  // /proc/self/mounts unless replaced
void SetMountTable(const QString& file);
QString LabelFolder();  // /dev/disk/by-label unless replaced
void SetLabelFolder(const QString& folder);
}  // namespace ShellRoots

struct TMountEntry {
  QString Device;  // "/dev/sdb1", "server:/export", "tmpfs"
  QString MountPoint;
  QString Type;
  bool IsBlockDevice() const { return Device.startsWith(QLatin1String("/dev/")); }
  bool IsNetwork() const;
  // The device's name as it stands where a drive letter would: "sdb1".
  QString DeviceName() const;
};

// The mount table, one entry per mount point (the last mount over a point wins).
QList<TMountEntry> ReadMountTable(const QString& file);
// The mounts Computer shows: "/" and the block devices mounted for the user
// (/home, /media/*, /run/media/*/*, /mnt/* and any other place that is not
// one of the system's own, such as /boot or /var). Sorted by mount point.
// checkFolders: leave out mount points that are no folder (asks the disk of each).
QList<TMountEntry> UserVolumes(const QList<TMountEntry>& table, bool checkFolders = true);
QList<TMountEntry> NetworkMounts(const QList<TMountEntry>& table);
// A volume's label (from the label folder's links to its device); empty when it has none.
QString VolumeLabel(const QString& device);
// The label as a drive notice shows it: lower case with a capital first letter.
QString VolumeName(const QString& device);

// Find data of one file, as the list's columns use it.
struct TFindData {
  quint32 Attributes = 0;
  qint64 CreationTime = 0;  // nanoseconds since the epoch; 0 = no time
  qint64 LastAccessTime = 0;
  qint64 LastWriteTime = 0;
  quint64 Size = 0;
  QString FileName;           // empty until loaded
  QString AlternateFileName;  // there are no short names here: always empty
  quint32 SizeLow() const { return quint32(Size); }
  quint32 SizeHigh() const { return quint32(Size >> 32); }
  bool Loaded() const { return !FileName.isEmpty(); }
};
// The "Attributes" column: R read-only, H hidden, S system, A archive.
QString AttributeLetters(quint32 fileAttributes);

// Reads the data of the file at path (following a symbolic link; a dangling
// link gives the link's own data). name becomes FileName. False when the
// file does not exist.
bool ReadFindData(const QString& path, const QString& name, TFindData* data);

// What a folder's enumeration hands out for each child: its relative id and
// the facts the directory entry gives for free.
struct TEnumItem {
  QByteArray RelativeId;
  TItemId Id;
  int Link = -1;  // 1 a symbolic link, 0 none, -1 the entry did not say
};

// A folder of the namespace (bound from its absolute id list).
class TShellFolder {
public:
  virtual ~TShellFolder() = default;

  const QByteArray& AbsoluteIdList() const { return FIdList; }
  int Level() const { return FLevel; }
  // The folder's file-system path; empty for folders outside the file system.
  virtual QString Path() const { return {}; }

  // Enumerates the children (SHCONTF_ flags), calling add for each in
  // directory order. False when the folder cannot be read.
  virtual bool Enumerate(quint32 flags, const std::function<void(TEnumItem&&)>& add) const = 0;
  // The attributes of a child: only the bits of mask are worked out.
  virtual quint32 Attributes(const TItemId& child, quint32 mask) const = 0;
  // The display name of a child (SHGDN_ form).
  virtual QString DisplayName(const TItemId& child, quint32 form) const;
  // The file behind a child, also for items outside the file system (a
  // trashed file); empty for virtual folders.
  virtual QString ChildRealPath(const TItemId& child) const { return {}; }
  // The child's file-system path; empty when it has none.
  virtual QString ChildPath(const TItemId& child) const { return {}; }
  // Children of lower rank sort first whatever the column (the root's own items).
  virtual int SortRank(const TItemId& child) const { return 100; }
  // The icon name of a child, for the program-wide image list.
  virtual QString IconName(const TItemId& child, bool open) const;
  // The type text of a child ("FileType").
  virtual QString TypeName(const TItemId& child) const;
  // The type text and the icon names (closed, open) of a child known to be
  // a folder or not (a listing read its data already): a folder of the file
  // system asks the disk no second time, and works out the type once.
  struct TTypeAndIcons {
    QString TypeName, Icon, OpenIcon;
  };
  virtual TTypeAndIcons TypeAndIconsAs(const TItemId& child, bool folder) const;
  // Gives a child a new name (same folder, never over another item).
  // On success newRelativeId is the child's new id.
  virtual bool Rename(const TItemId& child, const QString& newName, QByteArray* newRelativeId, QString* error) const;

  // Binds a child folder; null when the child is not a folder of the namespace.
  std::shared_ptr<TShellFolder> Bind(const TItemId& child) const;

protected:
  TShellFolder(const QByteArray& idList);
  QByteArray FIdList;
  int FLevel = 0;
};

// Binds the folder an absolute list names; null when it names no folder
// (a file, a malformed list, an id that makes no sense where it stands).
std::shared_ptr<TShellFolder> BindFolder(const QByteArray& absoluteIdList);
std::shared_ptr<TShellFolder> DesktopFolder();

// The file-system path of an absolute list; empty when it has none.
QString PathFromIDList(const QByteArray& absoluteIdList);
// The file behind an absolute list: its path, or for a trashed item the file
// in the trash; empty for virtual folders.
QString RealPathFromIDList(const QByteArray& absoluteIdList);
// The list of an existing absolute path (through Computer and its volume);
// null for an empty, relative or missing path.
QByteArray IDListFromPath(const QString& path);
// The id list of a folder's path as IDListFromPath makes it for a folder,
// without asking the disk (for a disk that may not answer): whether the
// folder is there shows when it is read.
QByteArray FolderIDListFromPath(const QString& path);
// IDListFromPath looked up on an I/O thread for at most ms: when the disk
// does not answer in time, the list a folder there would have.
QByteArray QuickIDListFromPath(const QString& path, int ms);
// The list of a special folder by its number; null for a number without one here.
QByteArray SpecialFolderLocation(int csidl);

// Attributes of an item given by its absolute list (mask bits only); 0 when
// its parent cannot be bound.
quint32 ItemAttributes(const QByteArray& absoluteIdList, quint32 mask);
// True when every bit of mask is set for the item.
bool ItemHasAttributes(const QByteArray& absoluteIdList, quint32 mask);
// The classification of an item.
TShItemIDType ItemType(const QByteArray& absoluteIdList);
// The classification its ids alone tell, without the disk: the desktop,
// the Computer, the Network, the Trash; itUnknown for anything else.
TShItemIDType VirtualItemType(const QByteArray& absoluteIdList);
// Whether a list is the Trash itself, whose children are trashed items.
inline bool IsTrashFolder(const QByteArray& absoluteIdList) { return VirtualItemType(absoluteIdList) == itBitBucket; }
// The display name of an item (its parent's in-folder name; "Desktop" for the root).
QString ItemDisplayName(const QByteArray& absoluteIdList);

// Compares two children of a folder by a column (0 name, 1 size, 2 type,
// 3 modified, 4 attributes): 0 equal, 1 first after second, 2 first before
// second, 3 failure.
int CompareIdsCode(const TShellFolder* folder, int column, const QByteArray& a, const QByteArray& b);
// The same as a signed answer; ok false on failure.
int CompareIds(const TShellFolder* folder, int column, const QByteArray& a, const QByteArray& b, bool* ok = nullptr);
