/*
 * Maps absolute id lists onto a desktop-style namespace built over the file system. The desktop
 * root holds Computer (the user's volumes from the mount table), Home, Trash (every trash of the
 * user), Network (network mounts) and the desktop directory's own entries. Resolve walks a list
 * into a real path and a kind, and BindFolder turns that into one of the folder classes. Each
 * folder answers its children's names, attributes, icon names, types, listing and renames. Paths
 * are turned back into lists through the volume that holds them. Several lookups are cached per
 * thread or per mount so that listings do not ask the disk again.
 */
#include "hidden_names.h"
#include "shell_namespace.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <linux/capability.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QWaitCondition>
#include <QFileInfo>
#include <QMimeDatabase>

#include "directory_entries.h"
#include "environment.h"
#include "file_name.h"
#include "io_threads.h"
#include "lock_guard.h"
#include "shell_compare.h"
#include "string_list_ex.h"
#include "trash.h"
#include "user_folders.h"

namespace {

// Set through ShellRoots::SetMountTable; while no override is set, MountTable gives the default
// table.
QString& MountTableOverride() {
  static QString file;
  return file;
}
QString& LabelFolderOverride() {
  static QString folder;
  return folder;
}

// Paths keep the bytes of their names on the way to the system (names that
// are not UTF-8 included), so a call reaches the file the listing showed.
QByteArray Native(const QString& path) { return FileName::Encode(path); }

// Gives the folder of a path: "/a/b" gives "/a", while "/a" and a path with no slash give "/".
QString ParentPath(const QString& path) {
  const qsizetype slash = path.lastIndexOf(u'/');
  return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// Adds a slash only when base lacks one: "/" and "x" give "/x", and "/a" and "x" give "/a/x".
QString JoinPath(const QString& base, const QString& name) {
  return base.endsWith(u'/') ? base + name : base + u'/' + name;
}

// Mount table fields escape blanks, tabs, newlines and backslashes as octal.
QString Unescape(const QByteArray& field) {
  // A backslash followed by three octal digits, the first of them 0 to 3, becomes one byte, so
  // "My\040Disk" becomes "My Disk". All other bytes are copied, and the result is turned into text
  // by FileName::Decode.
  QByteArray out;
  out.reserve(field.size());
  for (qsizetype i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3') {
      bool ok = false;
      const int v = field.mid(i + 1, 3).toInt(&ok, 8);
      if (ok) {
        out.append(char(v));
        i += 3;
        continue;
      }
    }
    out.append(field[i]);
  }
  return FileName::Decode(out);
}

// Matches whole path components only: "/media" covers "/media/x" but not "/mediax", and "/" covers
// every absolute path.
bool IsUnder(const QString& path, const QString& folder) {
  if (folder == QLatin1String("/")) return path.startsWith(u'/');
  return path == folder || path.startsWith(folder + u'/');
}

// Follows links, so a link is judged by its target.
bool StatFollow(const QString& path, struct stat* st) { return ::stat(Native(path).constData(), st) == 0; }

bool IsDirectory(const QString& path) {
  struct stat st;
  return StatFollow(path, &st) && S_ISDIR(st.st_mode);
}

bool CanAccess(const QString& path, int mode) { return ::access(Native(path).constData(), mode) == 0; }

// Stops at the first folder found. Links and entries of unreported type are stat'ed through,
// relative to the open directory, so a link to a folder counts.
bool HasSubfolder(const QString& path) {
  TDirectoryEntries dir(Native(path));
  while (const dirent* e = dir.Next()) {
    if (e->d_type == DT_DIR) return true;
    if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
      struct stat st;
      if (::fstatat(dir.Fd(), e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode)) return true;
    }
  }
  return false;
}

// One database is built on first use and shared by all callers.
const QMimeDatabase& Mimes() {
  static const QMimeDatabase db;
  return db;
}

// The type of a file by its name, and when no pattern matches the name by
// its first bytes, as file managers do. Only regular files are read, opened
// without waiting (a FIFO or a device is never read).
QMimeType FileType(const QString& realPath, const QString& name) {
  // The name's extension is tried first; content is read only when that gives the default type and
  // a real path exists.
  QMimeType type = Mimes().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
  if (!type.isDefault() || realPath.isEmpty()) return type;
  const QByteArray native = Native(realPath);
  struct stat st;
  // Checked with stat before opening, so a FIFO or a device is never opened.
  if (::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return type;
  const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return type;
  QByteArray head;
  // Checked again on the open descriptor, because the entry may have changed between the stat and
  // the open.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    // At most the first 16384 bytes are read; a failed or empty read leaves head empty.
    head.resize(16384);
    const ssize_t n = ::read(fd, head.data(), size_t(head.size()));
    head.resize(n > 0 ? n : 0);
    type = Mimes().mimeTypeForData(head);
  }
  ::close(fd);
  return type;
}

// What a type shows: its comment and its icon names, looked up once a
// thread (a listing asks them for every row, and most rows share a type).
struct TTypeLooks {
  QString Comment, Icons;
};
const TTypeLooks& TypeLooks(const QMimeType& type) {
  // Each thread fills its own table, keyed by type name, so no lock is needed.
  static thread_local QHash<QString, TTypeLooks> looks;
  auto found = looks.constFind(type.name());
  if (found != looks.constEnd()) return found.value();
  // Icons holds the type's own icon name, then its generic one, as a line-feed list that
  // TShellImageList tries in order.
  return looks.insert(type.name(), {type.comment(), type.iconName() + u'\n' + type.genericIconName()}).value();
}

TShellFolder::TTypeAndIcons FileTypeAndIcons(const QString& realPath, const QString& name, bool folder) {
  // Folders are never read. Their open icon tries folder-open first, then the plain folder icon.
  if (folder) {
    static thread_local const QString comment = Mimes().mimeTypeForName(QStringLiteral("inode/directory")).comment();
    return {comment, QStringLiteral("folder"), QStringLiteral("folder-open\nfolder")};
  }
  const TTypeLooks& looks = TypeLooks(FileType(realPath, name));
  // Files use the same icon list for both the closed and the open form.
  return {looks.Comment, looks.Icons, looks.Icons};
}

QString FileTypeName(const QString& realPath, const QString& name, bool folder) {
  return FileTypeAndIcons(realPath, name, folder).TypeName;
}

QString FileIconName(const QString& realPath, const QString& name, bool folder, bool open) {
  TShellFolder::TTypeAndIcons looks = FileTypeAndIcons(realPath, name, folder);
  return open ? looks.OpenIcon : looks.Icon;
}

// The attributes of a file-system entry, only those of mask worked out.
quint32 EntryAttributes(const QString& realPath, const QString& name, bool inFileSystem, quint32 mask) {
  // lstat is used so that a link is seen as a link; an entry that cannot be lstat'ed gets no
  // attributes at all.
  quint32 a = 0;
  struct stat lst;
  if (::lstat(Native(realPath).constData(), &lst) != 0) return 0;
  bool folder = S_ISDIR(lst.st_mode);
  const bool link = S_ISLNK(lst.st_mode);
  if (link) {
    struct stat st;
    // For a link, folder means that its target is a folder; a dangling link counts as a file.
    folder = StatFollow(realPath, &st) && S_ISDIR(st.st_mode);
  }
  // These bits and the ones just below are set whatever mask asks. Only the costly checks further
  // down depend on mask, so callers AND the result with mask.
  a |= SFGAO_VALIDATE | SFGAO_HASPROPSHEET;
  if (folder) a |= SFGAO_FOLDER;
  if (inFileSystem) a |= SFGAO_FILESYSTEM | SFGAO_CANLINK;
  if (name.startsWith(u'.')) a |= SFGAO_HIDDEN;
  // A .desktop file counts as a link as well.
  if (link || name.endsWith(QLatin1String(".desktop"))) a |= SFGAO_LINK;
  if (mask & (SFGAO_CANCOPY)) {
    // A link can be copied even when its target cannot be read.
    if (CanAccess(realPath, R_OK) || link) a |= SFGAO_CANCOPY;
  }
  if (mask & (SFGAO_READONLY | SFGAO_DROPTARGET)) {
    const bool writable = CanAccess(realPath, W_OK);
    if (!writable) a |= SFGAO_READONLY;
    // Drop target needs a writable folder in the file system, so a trash item (inFileSystem false)
    // never gets it.
    if (writable && folder && inFileSystem) a |= SFGAO_DROPTARGET;
  }
  if (inFileSystem && (mask & (SFGAO_CANRENAME | SFGAO_CANDELETE | SFGAO_CANMOVE))) {
    // Rename, delete and move all need write and search permission on the containing folder, so
    // they are granted together.
    if (CanAccess(ParentPath(realPath), W_OK | X_OK)) a |= SFGAO_CANRENAME | SFGAO_CANDELETE | SFGAO_CANMOVE;
  }
  // Only asked when mask wants it, because it reads the directory.
  if (folder && (mask & SFGAO_HASSUBFOLDER) && HasSubfolder(realPath)) a |= SFGAO_HASSUBFOLDER;
  return a;
}

// Kinds whose children may follow them in a list. Computer, Trash and Network are left out because
// Resolve handles them in states of their own.
bool IsFolderKind(TIdKind kind) {
  switch (kind) {
    case TIdKind::Folder:
    case TIdKind::Home:
    case TIdKind::Volume:
    case TIdKind::NetMount:
    case TIdKind::TrashEntry:
      return true;
    default:
      return false;
  }
}

// One path component: not empty, no slash or NUL byte, and neither "." nor "..".
bool ValidName(const QByteArray& name) {
  return !name.isEmpty() && !name.contains('/') && !name.contains('\0') && name != "." && name != "..";
}

// Walks an absolute list: the file behind it and whether it lies in the file
// system. False for a list that makes no sense.
struct TResolved {
  QString RealPath;  // empty for the root and the virtual folders
  bool InFileSystem = false;
  TIdKind LastKind = TIdKind::Folder;
  int Level = 0;
};

// A state machine over the ids. At the root only Computer, Trash, Network, Home or a desktop entry
// may come. Each of the first three admits one child kind with an absolute name, after which
// Folder and File names are joined onto the path. For example, Computer, Volume "/mnt/d", Folder
// "x" gives "/mnt/d/x" in the file system, at level 3.
bool Resolve(const QByteArray& list, TResolved* out) {
  QList<TItemId> ids;
  if (!IdList::Split(list, &ids)) return false;
  TResolved r;
  // Level counts the ids. The desktop list gives level 0 and leaves RealPath empty.
  r.Level = int(ids.size());
  enum { Root, InComputer, InTrash, InNetwork, InPath } where = Root;
  for (const TItemId& id : ids) {
    switch (where) {
      case Root:
        switch (id.Kind) {
          // Computer, Trash and Network on their own leave RealPath empty, and BindFolder uses
          // that to pick a virtual folder.
          case TIdKind::Computer: where = InComputer; break;
          case TIdKind::Trash: where = InTrash; break;
          case TIdKind::Network: where = InNetwork; break;
          case TIdKind::Home:
            r.RealPath = ShellRoots::HomeFolder();
            r.InFileSystem = true;
            where = InPath;
            break;
          case TIdKind::Folder:
          case TIdKind::File:
            if (!ValidName(id.Name)) return false;
            r.RealPath = JoinPath(ShellRoots::DesktopFolder(), id.NameText());
            r.InFileSystem = true;
            where = InPath;
            break;
          default:
            return false;
        }
        break;
      case InComputer:
      case InNetwork:
        if (id.Kind != (where == InComputer ? TIdKind::Volume : TIdKind::NetMount) || !id.Name.startsWith('/'))
          return false;
        r.RealPath = id.NameText();
        r.InFileSystem = true;
        where = InPath;
        break;
      case InTrash:
        if (id.Kind != TIdKind::TrashEntry || !id.Name.startsWith('/')) return false;
        r.RealPath = id.NameText();
        // A trash entry has a real file but is no file-system item, so PathFromIDList gives
        // nothing for it or anything under it.
        r.InFileSystem = false;
        where = InPath;
        break;
      case InPath:
        // The previous id must be a folder kind, so a File ends the list and nothing may follow
        // it.
        if (!IsFolderKind(r.LastKind) || (id.Kind != TIdKind::Folder && id.Kind != TIdKind::File) || !ValidName(id.Name))
          return false;
        r.RealPath = JoinPath(r.RealPath, id.NameText());
        break;
    }
    r.LastKind = id.Kind;
  }
  *out = r;
  return true;
}

// Reads the mount table again on every call.
QList<TMountEntry> CurrentTable() { return ReadMountTable(ShellRoots::MountTable()); }

// ---------------------------------------------------------------------------
// Folders

// A folder of the file system (or of a trash, whose items are not file-system items).
class TFsFolder : public TShellFolder {
public:
  // path is the real directory. With inFileSystem false (inside a trash), Path and ChildPath stay
  // empty while RealPath and ChildRealPath still reach the files.
  TFsFolder(const QByteArray& list, const QString& path, bool inFileSystem)
      : TShellFolder(list), FPath(path), FInFileSystem(inFileSystem) {}

  QString Path() const override { return FInFileSystem ? FPath : QString(); }
  const QString& RealPath() const { return FPath; }

  bool Enumerate(quint32 flags, const std::function<void(TEnumItem&&)>& add) const override {
    return EnumerateDirectory(FPath, flags, add);
  }

  // Returns false only when the directory cannot be opened. Without SHCONTF_INCLUDEHIDDEN, dot
  // names and the names ReadHiddenNames gives for the folder are skipped.
  static bool EnumerateDirectory(const QString& path, quint32 flags, const std::function<void(TEnumItem&&)>& add) {
    TDirectoryEntries dir(Native(path));
    if (!dir.IsOpen()) return false;
    const bool hidden = flags & SHCONTF_INCLUDEHIDDEN;
    const bool folders = flags & SHCONTF_FOLDERS, others = flags & SHCONTF_NONFOLDERS;
    // The hidden-names list is read only when hidden items are to be skipped.
    const QSet<QByteArray> listed = hidden ? QSet<QByteArray>() : ReadHiddenNames(path, dir.Fd());
    while (const dirent* e = dir.Next()) {
      const char* n = e->d_name;
      if (!hidden && n[0] == '.') continue;
      if (!hidden && listed.contains(QByteArray::fromRawData(n, qsizetype(std::strlen(n))))) continue;
      bool folder = e->d_type == DT_DIR;
      // Links and entries of unreported type are stat'ed through, so a link to a folder is listed
      // as a folder.
      if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
        struct stat st;
        folder = ::fstatat(dir.Fd(), n, &st, 0) == 0 && S_ISDIR(st.st_mode);
      }
      if (folder ? !folders : !others) continue;
      TEnumItem item;
      // When the directory gives no type, Link keeps its default; otherwise it is 1 for a link and
      // 0 for anything else.
      if (e->d_type != DT_UNKNOWN) item.Link = e->d_type == DT_LNK ? 1 : 0;
      item.Id.Kind = folder ? TIdKind::Folder : TIdKind::File;
      item.Id.Name = QByteArray(n);
      item.RelativeId = IdList::Make(item.Id.Kind, item.Id.Name);
      // Names that IdList::Make gives no id for are left out of the listing.
      if (item.RelativeId.isNull()) continue;
      add(std::move(item));
    }
    return true;
  }

  quint32 Attributes(const TItemId& child, quint32 mask) const override {
    // Only Folder and File children belong here; any other kind gets 0.
    if (child.Kind != TIdKind::Folder && child.Kind != TIdKind::File) return 0;
    return EntryAttributes(ChildRealPath(child), child.NameText(), FInFileSystem, mask);
  }
  QString ChildRealPath(const TItemId& child) const override {
    if ((child.Kind != TIdKind::Folder && child.Kind != TIdKind::File) || !ValidName(child.Name)) return {};
    return JoinPath(FPath, child.NameText());
  }
  QString ChildPath(const TItemId& child) const override { return FInFileSystem ? ChildRealPath(child) : QString(); }

  bool Rename(const TItemId& child, const QString& newName, QByteArray* newRelativeId, QString* error) const override;

  // folder is taken from the caller, so no stat is made here to tell folders from files.
  TTypeAndIcons TypeAndIconsAs(const TItemId& child, bool folder) const override {
    if (child.Kind != TIdKind::Folder && child.Kind != TIdKind::File) return TShellFolder::TypeAndIconsAs(child, folder);
    return FileTypeAndIcons(ChildRealPath(child), child.NameText(), folder);
  }

private:
  QString FPath;
  bool FInFileSystem;
};

// Enumerates mounts as children of the given kind, named by their mount points.
void AddMounts(const QList<TMountEntry>& mounts, TIdKind kind, const std::function<void(TEnumItem&&)>& add) {
  // Each mount point becomes an id name in encoded form, and the order is the order of the list
  // given.
  for (const TMountEntry& m : mounts) {
    TEnumItem item;
    item.Id = {kind, FileName::Encode(m.MountPoint)};
    item.RelativeId = IdList::Make(item.Id.Kind, item.Id.Name);
    add(std::move(item));
  }
}

class TComputerFolder : public TShellFolder {
public:
  // Its children are the user's volumes, each a Volume id named by its mount point.
  explicit TComputerFolder(const QByteArray& list) : TShellFolder(list) {}
  bool Enumerate(quint32 flags, const std::function<void(TEnumItem&&)>& add) const override {
    // A request for non-folders lists nothing here.
    if (flags & SHCONTF_FOLDERS) AddMounts(UserVolumes(CurrentTable()), TIdKind::Volume, add);
    return true;
  }
  quint32 Attributes(const TItemId& child, quint32 mask) const override {
    if (child.Kind != TIdKind::Volume) return 0;
    return VolumeAttributes(child.NameText(), mask, true);
  }
  // A mount point that is not a directory gives 0. Mounts under /media or /run/media count as
  // removable, but only for local volumes.
  static quint32 VolumeAttributes(const QString& mountPoint, quint32 mask, bool local) {
    if (!IsDirectory(mountPoint)) return 0;
    quint32 a = SFGAO_FOLDER | SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR | SFGAO_HASPROPSHEET | SFGAO_VALIDATE |
                SFGAO_CANLINK | SFGAO_CANCOPY;
    // One access check answers both bits: a writable mount point is a drop target, otherwise it is
    // read-only.
    if (mask & (SFGAO_READONLY | SFGAO_DROPTARGET))
      a |= CanAccess(mountPoint, W_OK) ? SFGAO_DROPTARGET : SFGAO_READONLY;
    if (local && (IsUnder(mountPoint, QStringLiteral("/media")) || IsUnder(mountPoint, QStringLiteral("/run/media"))))
      a |= SFGAO_REMOVABLE;
    if ((mask & SFGAO_HASSUBFOLDER) && HasSubfolder(mountPoint)) a |= SFGAO_HASSUBFOLDER;
    return a;
  }
  // The parsing form gives the mount point. Otherwise the device's label is shown when it has one,
  // for example "Backup" for a labelled disk at /mnt/b, and the mount point when it has none.
  QString DisplayName(const TItemId& child, quint32 form) const override {
    if (form & SHGDN_FORPARSING) return child.NameText();
    const QString mountPoint = child.NameText();
    for (const TMountEntry& m : CurrentTable()) {
      if (m.MountPoint != mountPoint) continue;
      const QString label = VolumeLabel(m.Device);
      if (!label.isEmpty()) return label;
    }
    return mountPoint;
  }
  QString ChildRealPath(const TItemId& child) const override {
    return child.Kind == TIdKind::Volume ? child.NameText() : QString();
  }
  QString ChildPath(const TItemId& child) const override { return ChildRealPath(child); }
  // Attributes is asked with mask 0. That still yields the removable bit and skips the write and
  // subfolder checks.
  QString IconName(const TItemId& child, bool) const override {
    return (Attributes(child, 0) & SFGAO_REMOVABLE) ? QStringLiteral("drive-removable-media\ndrive-harddisk")
                                                     : QStringLiteral("drive-harddisk");
  }
  QString TypeName(const TItemId&) const override {
    return Mimes().mimeTypeForName(QStringLiteral("inode/mount-point")).comment();
  }
};

class TNetworkFolder : public TShellFolder {
public:
  explicit TNetworkFolder(const QByteArray& list) : TShellFolder(list) {}
  bool Enumerate(quint32 flags, const std::function<void(TEnumItem&&)>& add) const override {
    if (flags & SHCONTF_FOLDERS) AddMounts(NetworkMounts(CurrentTable()), TIdKind::NetMount, add);
    return true;
  }
  quint32 Attributes(const TItemId& child, quint32 mask) const override {
    if (child.Kind != TIdKind::NetMount) return 0;
    return TComputerFolder::VolumeAttributes(child.NameText(), mask, false);
  }
  // Shows the mount's device (its source) instead of a label, and the mount point when no mount
  // matches.
  QString DisplayName(const TItemId& child, quint32 form) const override {
    if (form & SHGDN_FORPARSING) return child.NameText();
    for (const TMountEntry& m : CurrentTable())
      if (m.MountPoint == child.NameText()) return m.Device;
    return child.NameText();
  }
  QString ChildRealPath(const TItemId& child) const override {
    return child.Kind == TIdKind::NetMount ? child.NameText() : QString();
  }
  QString ChildPath(const TItemId& child) const override { return ChildRealPath(child); }
  QString IconName(const TItemId&, bool) const override { return QStringLiteral("folder-remote\nfolder"); }
  QString TypeName(const TItemId&) const override {
    return Mimes().mimeTypeForName(QStringLiteral("inode/mount-point")).comment();
  }
};

// Every trash of the user: the home trash and those at the top of the
// volumes that are the user's (another user's folder is never listed).
QStringList TrashFolders() {
  // The tops of the user's volumes go to Trash::UserTrashes, and the directories of the trashes it
  // gives are returned.
  QStringList tops;
  for (const TMountEntry& m : UserVolumes(CurrentTable())) tops.append(m.MountPoint);
  QStringList trashes;
  for (const Trash::TTrashDirectory& t : Trash::UserTrashes(tops)) trashes.append(t.Path);
  return trashes;
}

// The original name of a trashed item, from its .trashinfo; its name in the
// trash when the info has none.
QString TrashedName(const QString& trashedPath) {
  Trash::TTrashInfo info;
  if (Trash::ReadTrashInfo(trashedPath, &info)) {
    // The last component of the original path: "/home/u/a.txt" gives "a.txt".
    const QString name = info.OriginalPath.mid(info.OriginalPath.lastIndexOf(u'/') + 1);
    if (!name.isEmpty()) return name;
  }
  // Without usable info, the entry's own name in the trash is used.
  return trashedPath.mid(trashedPath.lastIndexOf(u'/') + 1);
}

class TTrashFolder : public TShellFolder {
public:
  explicit TTrashFolder(const QByteArray& list) : TShellFolder(list) {}
  // Lists the files folder of every trash, hidden entries included whatever flags say. Each entry
  // becomes a TrashEntry id holding its full path in the trash, so entries of different trashes
  // get distinct ids.
  bool Enumerate(quint32 flags, const std::function<void(TEnumItem&&)>& add) const override {
    for (const QString& trash : TrashFolders()) {
      const QString files = trash + QLatin1String("/files");
      TFsFolder::EnumerateDirectory(files, flags | SHCONTF_INCLUDEHIDDEN, [&](TEnumItem&& e) {
        TEnumItem item;
        item.Id = {TIdKind::TrashEntry, Native(files) + '/' + e.Id.Name};
        item.RelativeId = IdList::Make(item.Id.Kind, item.Id.Name);
        if (!item.RelativeId.isNull()) add(std::move(item));
      });
    }
    return true;
  }
  quint32 Attributes(const TItemId& child, quint32 mask) const override {
    // Other kinds get 0. The hidden and .desktop tests use the original name, while the permission
    // checks use the file in the trash.
    if (child.Kind != TIdKind::TrashEntry) return 0;
    // Trashed items are copied out of the trash; they are not renamed, moved or linked there.
    return EntryAttributes(child.NameText(), TrashedName(child.NameText()), false, mask) &
           ~(SFGAO_DROPTARGET | SFGAO_CANRENAME | SFGAO_CANMOVE | SFGAO_CANDELETE);
  }
  QString DisplayName(const TItemId& child, quint32 form) const override {
    if (child.Kind != TIdKind::TrashEntry) return {};
    return (form & SHGDN_FORPARSING) ? child.NameText() : TrashedName(child.NameText());
  }
  QString ChildRealPath(const TItemId& child) const override {
    return child.Kind == TIdKind::TrashEntry ? child.NameText() : QString();
  }
  QString IconName(const TItemId& child, bool open) const override {
    // The icon is picked by the original name, and the folder form by what the trashed file is.
    return FileIconName(ChildRealPath(child), TrashedName(child.NameText()), IsDirectory(ChildRealPath(child)), open);
  }
  QString TypeName(const TItemId& child) const override {
    return FileTypeName(ChildRealPath(child), TrashedName(child.NameText()), IsDirectory(ChildRealPath(child)));
  }
};

bool TrashHasItems() {
  // Stops at the first trash that has any entry, hidden ones included.
  for (const QString& trash : TrashFolders()) {
    bool any = false;
    TFsFolder::EnumerateDirectory(trash + QLatin1String("/files"), SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN,
                                  [&any](TEnumItem&&) { any = true; });
    if (any) return true;
  }
  return false;
}

class TDesktopFolder : public TShellFolder {
public:
  TDesktopFolder() : TShellFolder(IdList::Desktop()) {}

  // When folders are wanted, four fixed entries come first: Computer, the last component of the
  // home folder, Trash and Network. The desktop directory's own entries follow, filtered by flags.
  bool Enumerate(quint32 flags, const std::function<void(TEnumItem&&)>& add) const override {
    if (flags & SHCONTF_FOLDERS) {
      const std::pair<TIdKind, QString> own[] = {{TIdKind::Computer, QStringLiteral("Computer")},
                                                 {TIdKind::Home, ShellRoots::HomeFolder().mid(ShellRoots::HomeFolder().lastIndexOf(u'/') + 1)},
                                                 {TIdKind::Trash, QStringLiteral("Trash")},
                                                 {TIdKind::Network, QStringLiteral("Network")}};
      for (const auto& [kind, name] : own) {
        TEnumItem item;
        item.Id = {kind, FileName::Encode(name)};
        item.RelativeId = IdList::Make(kind, item.Id.Name);
        add(std::move(item));
      }
    }
    const QString desktop = ShellRoots::DesktopFolder();
    // When the desktop directory is missing, only the fixed entries are listed.
    if (!desktop.isEmpty() && IsDirectory(desktop)) TFsFolder::EnumerateDirectory(desktop, flags, add);
    return true;
  }

  quint32 Attributes(const TItemId& child, quint32 mask) const override {
    switch (child.Kind) {
      case TIdKind::Computer:
        // Computer always claims subfolders, without looking.
        return SFGAO_FOLDER | SFGAO_FILESYSANCESTOR | SFGAO_HASSUBFOLDER | SFGAO_VALIDATE;
      case TIdKind::Trash: {
        quint32 a = SFGAO_FOLDER | SFGAO_DROPTARGET | SFGAO_VALIDATE;
        if (mask & SFGAO_HASSUBFOLDER) {
          // The trash has sub-folders when a folder was trashed.
          bool folders = false;
          // Each trash is asked in turn until one has a folder.
          for (const QString& trash : TrashFolders())
            folders = folders || HasSubfolder(trash + QLatin1String("/files"));
          if (folders) a |= SFGAO_HASSUBFOLDER;
        }
        return a;
      }
      case TIdKind::Network: {
        quint32 a = SFGAO_FOLDER | SFGAO_VALIDATE;
        if ((mask & SFGAO_HASSUBFOLDER) && !NetworkMounts(CurrentTable()).isEmpty()) a |= SFGAO_HASSUBFOLDER;
        return a;
      }
      // Home's attributes are read from the home folder itself, with its last component as the
      // name.
      case TIdKind::Home:
        // The home folder stays where it is: it is never renamed, moved or deleted from here.
        return EntryAttributes(ShellRoots::HomeFolder(), ShellRoots::HomeFolder().mid(ShellRoots::HomeFolder().lastIndexOf(u'/') + 1), true, mask) &
               ~(SFGAO_CANRENAME | SFGAO_CANMOVE | SFGAO_CANDELETE | SFGAO_HIDDEN);
      case TIdKind::Folder:
      case TIdKind::File:
        return EntryAttributes(ChildRealPath(child), child.NameText(), true, mask);
      default:
        return 0;
    }
  }

  QString DisplayName(const TItemId& child, quint32 form) const override {
    switch (child.Kind) {
      case TIdKind::Computer:
        return QStringLiteral("Computer");
      case TIdKind::Trash:
        return QStringLiteral("Trash");
      case TIdKind::Network:
        return QStringLiteral("Network");
      case TIdKind::Home:
        // Home is shown as "Home" but parses as its real path.
        return (form & SHGDN_FORPARSING) ? ShellRoots::HomeFolder() : QStringLiteral("Home");
      default:
        return TShellFolder::DisplayName(child, form);
    }
  }

  QString ChildRealPath(const TItemId& child) const override {
    if (child.Kind == TIdKind::Home) return ShellRoots::HomeFolder();
    if ((child.Kind != TIdKind::Folder && child.Kind != TIdKind::File) || !ValidName(child.Name)) return {};
    return JoinPath(ShellRoots::DesktopFolder(), child.NameText());
  }
  QString ChildPath(const TItemId& child) const override { return ChildRealPath(child); }
  // The fixed entries come first in this order, and every other entry ranks 100, after them.
  int SortRank(const TItemId& child) const override {
    switch (child.Kind) {
      case TIdKind::Computer: return 0;
      case TIdKind::Home: return 1;
      case TIdKind::Trash: return 2;
      case TIdKind::Network: return 3;
      default: return 100;
    }
  }
  QString IconName(const TItemId& child, bool open) const override {
    switch (child.Kind) {
      case TIdKind::Computer: return QStringLiteral("computer");
      case TIdKind::Home: return QStringLiteral("user-home\nfolder");
      // Every trash is looked at each time this icon is asked for.
      case TIdKind::Trash: return TrashHasItems() ? QStringLiteral("user-trash-full\nuser-trash") : QStringLiteral("user-trash");
      case TIdKind::Network: return QStringLiteral("network-workgroup\nfolder-remote");
      default: return TShellFolder::IconName(child, open);
    }
  }
  // Folder, File and Home are typed from the disk, while the virtual entries are typed as
  // directories.
  QString TypeName(const TItemId& child) const override {
    if (child.Kind == TIdKind::Folder || child.Kind == TIdKind::File || child.Kind == TIdKind::Home)
      return TShellFolder::TypeName(child);
    return Mimes().mimeTypeForName(QStringLiteral("inode/directory")).comment();
  }
  bool Rename(const TItemId& child, const QString& newName, QByteArray* newRelativeId, QString* error) const override {
    if (child.Kind != TIdKind::Folder && child.Kind != TIdKind::File) {
      if (error) *error = QStringLiteral("This item cannot be renamed.");
      return false;
    }
    // Renames through a temporary file-system folder over the desktop directory, which carries the
    // desktop's own list.
    TFsFolder desktop(FIdList, ShellRoots::DesktopFolder(), true);
    return desktop.Rename(child, newName, newRelativeId, error);
  }
};

// Renames within FPath and never over an existing item. newRelativeId gets the new id only on
// success.
bool TFsFolder::Rename(const TItemId& child, const QString& newName, QByteArray* newRelativeId, QString* error) const {
  auto fail = [error](const QString& why) {
    if (error) *error = why;
    return false;
  };
  // Folders outside the file system, such as those in a trash, refuse every rename.
  if (!FInFileSystem || (child.Kind != TIdKind::Folder && child.Kind != TIdKind::File))
    return fail(QStringLiteral("This item cannot be renamed."));
  bool encoded = false;
  const QByteArray name = FileName::Encode(newName, &encoded);
  // A name that cannot be encoded, or that is not one path component, is refused: for example
  // "a/b" or "..".
  if (!encoded || !ValidName(name)) return fail(QStringLiteral("\"%1\" is not a valid name.").arg(newName));
  // The limit is counted in encoded bytes, not in characters.
  if (name.size() > 255) return fail(QStringLiteral("The name is too long."));
  const QByteArray from = Native(ChildRealPath(child));
  const QByteArray to = Native(JoinPath(FPath, newName));
  // When the bytes are the same, nothing is done on disk and the id is rebuilt from the same name.
  if (name != child.Name) {
    // Never over another item: renameat2 refuses when the new name exists.
    int rc = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
    // EINVAL or ENOSYS means the flag or the call is not supported. The code then checks the
    // target with lstat itself and renames only when it is absent.
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
      // A file system without that flag: link and unlink keep the same promise for files.
      struct stat st;
      if (::lstat(to.constData(), &st) == 0) {
        errno = EEXIST;
      } else {
        rc = ::rename(from.constData(), to.constData());
      }
    }
    // EEXIST and ENOTEMPTY both mean the target is taken; any other error passes on the system's
    // message.
    if (rc != 0) {
      if (errno == EEXIST || errno == ENOTEMPTY)
        return fail(QStringLiteral("An item named \"%1\" already exists here.").arg(newName));
      return fail(QString::fromLocal8Bit(std::strerror(errno)));
    }
  }
  // The new id keeps the child's kind.
  if (newRelativeId) *newRelativeId = IdList::Make(child.Kind, name);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------

namespace ShellRoots {

QString HomeFolder() { return Environment::HomeFolder(); }

// The user folder named Desktop, or ~/Desktop when none is set.
QString DesktopFolder() {
  const QString d = UserFolderPath(QStringLiteral("Desktop"));
  return d.isEmpty() ? Environment::HomeFolder() + QLatin1String("/Desktop") : d;
}

QString HomeTrash() { return Trash::HomeTrash(); }

// The override set through SetMountTable wins; otherwise this process's mount table is read.
QString MountTable() {
  return MountTableOverride().isEmpty() ? QStringLiteral("/proc/self/mounts") : MountTableOverride();
}
void SetMountTable(const QString& file) { MountTableOverride() = file; }

QString LabelFolder() {
  return LabelFolderOverride().isEmpty() ? QStringLiteral("/dev/disk/by-label") : LabelFolderOverride();
}
void SetLabelFolder(const QString& folder) { LabelFolderOverride() = folder; }

}  // namespace ShellRoots

bool TMountEntry::IsNetwork() const {
  // The file-system type must match exactly, so other FUSE types count as local.
  static const char* const types[] = {"nfs",  "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs",
                                      "9p",   "davfs", "ceph", "glusterfs", "fuse.sshfs", "fuse.davfs2",
                                      "fuse.rclone", "fuse.s3fs", "fuse.glusterfs", "fuse.smbnetfs"};
  for (const char* t : types)
    if (Type == QLatin1String(t)) return true;
  return false;
}

// Everything after the last slash: "/dev/sda1" gives "sda1", and a device with no slash is
// returned whole.
QString TMountEntry::DeviceName() const {
  const qsizetype slash = Device.lastIndexOf(u'/');
  return slash >= 0 ? Device.mid(slash + 1) : Device;
}

// Fields are split on runs of white space. Lines with fewer than three fields, comment lines and
// mount points that are not absolute are skipped.
QList<TMountEntry> ReadMountTable(const QString& file) {
  QFile f(file);
  QList<TMountEntry> table;
  // A file that cannot be opened gives an empty table.
  if (!f.open(QIODevice::ReadOnly)) return table;
  // /proc files report no size: read until the end.
  const QByteArray all = f.readAll();
  for (const QByteArray& line : all.split('\n')) {
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() < 3 || fields[0].startsWith('#')) continue;
    TMountEntry e{Unescape(fields[0]), Unescape(fields[1]), Unescape(fields[2])};
    if (!e.MountPoint.startsWith(u'/')) continue;
    // A later line for the same mount point replaces the earlier one and moves to the end, so the
    // mount on top is the one that is kept.
    for (qsizetype i = 0; i < table.size(); ++i) {
      if (table[i].MountPoint == e.MountPoint) {
        table.removeAt(i);
        break;
      }
    }
    table.append(e);
  }
  return table;
}

namespace {

// Whether a mount point is a folder, asked once per mount: the answer stays
// as long as the same device is mounted there. A mount that does not answer
// within a moment counts as a folder (block devices are mounted on folders
// but for the rare bind mount of a file); its answer is kept when it comes,
// and only one question per mount is ever waiting.
bool MountIsFolder(const TMountEntry& m) {
  // How long a caller waits for an answer before treating the mount as a folder.
  constexpr int kAnswerMs = 300;
  struct TKnown {
    QMutex Mutex;  // guards Answers
    QWaitCondition Answered;
    QHash<QString, int> Answers;  // 0 asked, 1 a folder, 2 not
  };
  static TKnown* known = new TKnown;  // outlives the threads still asking at exit
  // The key joins device, mount point and type, so another device mounted at the same point is
  // asked about again.
  const QString key = m.Device + u'\n' + m.MountPoint + u'\n' + m.Type;
  {
    TLockGuard lock(known->Mutex);
    const auto it = known->Answers.constFind(key);
    if (it != known->Answers.cend()) {
      // A known answer is returned at once. A 0 means a question is already pending, and this
      // caller joins the wait below without posting another.
      if (*it != 0) return *it == 1;
    } else {
      // Only the first caller posts the check. IsDirectory can block on a mount that does not
      // answer, so it runs on an I/O thread.
      known->Answers.insert(key, 0);
      TIoThreads::Global().Post([key, path = m.MountPoint] {
        const bool folder = IsDirectory(path);
        TLockGuard lock(known->Mutex);
        known->Answers.insert(key, folder ? 1 : 2);
        known->Answered.wakeAll();
      });
    }
    const QDeadlineTimer deadline(kAnswerMs);
    // Waits in slices until an answer or the deadline comes, each slice at least 1 ms.
    while (known->Answers.value(key) == 0 && !deadline.hasExpired())
      lock.Wait(known->Answered, ulong(std::max<qint64>(1, deadline.remainingTime())));
    const int answer = known->Answers.value(key);
    // An answer still 0 after the deadline counts as a folder, the same as 1; only a known 2
    // excludes the mount.
    return answer != 2;
  }
}

}  // namespace

// Keeps the root mount and the block-device mounts outside system locations, and with checkFolders
// drops mounts whose point is not a folder. For example, "/boot/efi" is dropped and
// "/run/media/u/stick" is kept.
QList<TMountEntry> UserVolumes(const QList<TMountEntry>& table, bool checkFolders) {
  QList<TMountEntry> volumes;
  bool root = false;
  for (const TMountEntry& m : table) {
    const QString& p = m.MountPoint;
    if (p == QLatin1String("/")) {
      root = true;
      volumes.append(m);
      continue;
    }
    if (!m.IsBlockDevice()) continue;
    // Block devices the system mounts for itself are not the user's volumes.
    static const char* const system[] = {"/boot", "/efi", "/etc", "/usr", "/var", "/opt", "/snap", "/sys", "/proc", "/dev"};
    bool wanted = true;
    for (const char* s : system)
      if (IsUnder(p, QLatin1String(s))) wanted = false;
    if (IsUnder(p, QStringLiteral("/run")) && !IsUnder(p, QStringLiteral("/run/media"))) wanted = false;
    // A bind mount of a single file is no volume either.
    if (wanted && (!checkFolders || MountIsFolder(m))) volumes.append(m);
  }
  // When no line mounts "/", root is added with an empty device and type, so the list always holds
  // it.
  if (!root) volumes.append(TMountEntry{QString(), QStringLiteral("/"), QString()});
  std::sort(volumes.begin(), volumes.end(),
            [](const TMountEntry& a, const TMountEntry& b) { return a.MountPoint < b.MountPoint; });
  return volumes;
}

// Keeps the network mounts sorted by mount point.
QList<TMountEntry> NetworkMounts(const QList<TMountEntry>& table) {
  QList<TMountEntry> mounts;
  for (const TMountEntry& m : table)
    if (m.IsNetwork()) mounts.append(m);
  std::sort(mounts.begin(), mounts.end(),
            [](const TMountEntry& a, const TMountEntry& b) { return a.MountPoint < b.MountPoint; });
  return mounts;
}

// A device that is not an absolute path (tmpfs, a network source) has no label.
QString VolumeLabel(const QString& device) {
  if (!device.startsWith(u'/')) return {};
  const QString target = QFileInfo(device).canonicalFilePath().isEmpty() ? device : QFileInfo(device).canonicalFilePath();
  QDir labels(ShellRoots::LabelFolder());
  for (const QFileInfo& link : labels.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
    const QString points = link.symLinkTarget();
    if (points.isEmpty()) continue;
    // A link matches when it points at the device or at its canonical path, or when the file names
    // agree. For example, a relative link to "../../sda1" matches "/dev/sda1" by file name.
    if (points != device && points != target && QFileInfo(points).fileName() != QFileInfo(device).fileName()) continue;
    // udev writes blanks and other bytes of a label as \xHH.
    const QByteArray raw = QFile::encodeName(link.fileName());
    QByteArray out;
    for (qsizetype i = 0; i < raw.size(); ++i) {
      // Each \xHH escape becomes one byte: "My\x20Disk" gives "My Disk". The first matching link's
      // name is the label.
      if (raw[i] == '\\' && i + 3 < raw.size() && raw[i + 1] == 'x') {
        bool ok = false;
        const int v = raw.mid(i + 2, 2).toInt(&ok, 16);
        if (ok) {
          out.append(char(v));
          i += 3;
          continue;
        }
      }
      out.append(raw[i]);
    }
    return QString::fromUtf8(out);
  }
  return {};
}

QString VolumeName(const QString& device) {
  // The label is lower-cased, then its first character is made upper-case: "BACKUP" gives
  // "Backup".
  QString name = VolumeLabel(device).toLower();
  if (!name.isEmpty()) name[0] = name[0].toUpper();
  return name;
}

namespace {

// Who asks: access() checks the real user, and a real root keeps its
// permitted capabilities for it.
struct TAsker {
  uid_t Uid = ::getuid();
  bool Overrides = false;  // CAP_DAC_OVERRIDE, which writes whatever the mode says
  // Capabilities are asked only when the real user is root.
  TAsker() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct caps[2]{};
    // Version 3 fills two data words; the bit is found by word (number / 32) and by bit within the
    // word (number % 32).
    if (Uid == 0 && ::syscall(SYS_capget, &header, caps) == 0)
      Overrides = (caps[CAP_DAC_OVERRIDE / 32].permitted & (1u << (CAP_DAC_OVERRIDE % 32))) != 0;
  }
};

// Whether a mount lets the mode bits alone decide who writes: a local disk
// (no server or FUSE daemon with its own answer), mounted for writing. Kept
// for a second per thread, for the mount the thread asked about last.
bool ModeDecides(const QByteArray& native, quint64 mount) {
  // A one-entry cache per thread, keyed by mount id and refreshed for one second after each
  // statfs.
  thread_local quint64 lastMount = ~quint64(0);
  thread_local bool lastAnswer = false;
  thread_local QDeadlineTimer fresh;
  if (mount == lastMount && !fresh.hasExpired()) return lastAnswer;
  struct statfs fs;
  bool decides = false;
  // A read-only mount never lets the mode decide, since the mode may allow writes that the mount
  // refuses.
  if (::statfs(native.constData(), &fs) == 0 && !(fs.f_flags & ST_RDONLY)) {
    switch (quint64(fs.f_type)) {
      // Only these local disk types let the mode decide; every other type, network and FUSE
      // included, leaves it to the kernel.
      case EXT4_SUPER_MAGIC:  // also ext2 and ext3
      case XFS_SUPER_MAGIC:
      case BTRFS_SUPER_MAGIC:
      case TMPFS_MAGIC:
      case F2FS_SUPER_MAGIC:
        decides = true;
        break;
      default:
        break;
    }
  }
  lastMount = mount;
  lastAnswer = decides;
  fresh.setRemainingTime(1000);
  return decides;
}

// What access(W_OK) answers for the file statx described, where that follows
// from its mode: the asker owns it (an access list never gives the owner
// more or less than the mode's owner bits) or may write anything; on a local
// disk mounted for writing; not immutable; no owner this system cannot map.
// -1 where only the kernel can tell: another owner (groups, access lists),
// a network or FUSE disk, an older kernel without the mount's number.
int WritableByMode(const QByteArray& native, const struct statx& sx) {
  // Per thread: the kernel keeps who a thread is per thread.
  thread_local const TAsker asker;
  // The mount id is needed as the key of the ModeDecides cache.
  if (!(sx.stx_mask & STATX_MNT_ID)) return -1;
  constexpr uid_t unmapped = 65534;
  if (sx.stx_uid == unmapped || sx.stx_gid == unmapped) return -1;
  const bool owner = sx.stx_uid == asker.Uid;
  if (!owner && !asker.Overrides) return -1;
  // The kernel must report whether the immutable flag is known at all; otherwise a clear flag
  // below would say nothing.
  if (!(sx.stx_attributes_mask & STATX_ATTR_IMMUTABLE)) return -1;
  if (!ModeDecides(native, sx.stx_mnt_id)) return -1;
  // An immutable file is never writable, even for a root that overrides.
  if (sx.stx_attributes & STATX_ATTR_IMMUTABLE) return 0;
  if (asker.Overrides) return 1;
  // For an owner without the override, the owner write bit decides: mode 0444 gives 0 and mode
  // 0644 gives 1.
  return (sx.stx_mode & S_IWUSR) ? 1 : 0;
}

}  // namespace

// Links are followed first; a link to nothing falls back to the link itself. A path that fails
// both gives false and leaves data untouched.
bool ReadFindData(const QString& path, const QString& name, TFindData* data) {
  const QByteArray native = Native(path);
  struct statx sx;
  constexpr unsigned wanted = STATX_BASIC_STATS | STATX_BTIME | STATX_MNT_ID;
  const bool followed = ::statx(AT_FDCWD, native.constData(), 0, wanted, &sx) == 0;
  // A link to nothing: the link itself.
  if (!followed && ::statx(AT_FDCWD, native.constData(), AT_SYMLINK_NOFOLLOW, wanted, &sx) != 0) return false;
  TFindData d;
  // Nanoseconds since the epoch.
  auto ns = [](const statx_timestamp& t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; };
  const bool folder = S_ISDIR(sx.stx_mode);
  if (folder) d.Attributes |= FILE_ATTRIBUTE_DIRECTORY;
  // Anything that is neither a folder nor a regular file (device, FIFO, socket, dangling link) is
  // marked as system.
  if (!folder && !S_ISREG(sx.stx_mode)) d.Attributes |= FILE_ATTRIBUTE_SYSTEM;
  if (name.startsWith(u'.')) d.Attributes |= FILE_ATTRIBUTE_HIDDEN;
  // Most files answer from their mode, without walking the path again (a
  // link to nothing is not writable, as access() says).
  int writable = followed ? WritableByMode(native, sx) : -1;
  // Falls back to access(W_OK), which asks the kernel and walks the path again.
  if (writable < 0) writable = ::access(native.constData(), W_OK) == 0 ? 1 : 0;
  if (!writable) d.Attributes |= FILE_ATTRIBUTE_READONLY;
  // Birth time is used only when the file system reports it, and is 0 otherwise.
  d.CreationTime = (sx.stx_mask & STATX_BTIME) ? ns(sx.stx_btime) : 0;
  d.LastAccessTime = ns(sx.stx_atime);
  d.LastWriteTime = ns(sx.stx_mtime);
  // Folders report size 0.
  d.Size = folder ? 0 : sx.stx_size;
  // Without a name, the last component of the path is used. For "/" that is empty, so the path
  // itself becomes the name.
  d.FileName = name.isEmpty() ? path.mid(path.lastIndexOf(u'/') + 1) : name;
  if (d.FileName.isEmpty()) d.FileName = path;
  *data = d;
  return true;
}

// Letters come in the fixed order R, H, S, A: read-only and hidden give "RH".
QString AttributeLetters(quint32 attributes) {
  QString letters;
  if (attributes & FILE_ATTRIBUTE_READONLY) letters += u'R';
  if (attributes & FILE_ATTRIBUTE_HIDDEN) letters += u'H';
  if (attributes & FILE_ATTRIBUTE_SYSTEM) letters += u'S';
  if (attributes & FILE_ATTRIBUTE_ARCHIVE) letters += u'A';
  return letters;
}

// ---------------------------------------------------------------------------

TShellFolder::TShellFolder(const QByteArray& idList) : FIdList(idList), FLevel(IdList::Level(idList)) {}

// The parsing form gives the file-system path, or the real path for children outside the file
// system, such as trash entries.
QString TShellFolder::DisplayName(const TItemId& child, quint32 form) const {
  if (form & SHGDN_FORPARSING) {
    const QString p = ChildPath(child);
    return p.isEmpty() ? ChildRealPath(child) : p;
  }
  return child.NameText();
}

// IsDirectory fails on an empty real path, so children with no real file get an icon by their name
// alone.
QString TShellFolder::IconName(const TItemId& child, bool open) const {
  const QString real = ChildRealPath(child);
  return FileIconName(real, child.NameText(), IsDirectory(real), open);
}

QString TShellFolder::TypeName(const TItemId& child) const {
  const QString real = ChildRealPath(child);
  return FileTypeName(real, child.NameText(), IsDirectory(real));
}

// Ignores folder and makes three separate lookups, each of which may read the disk.
TShellFolder::TTypeAndIcons TShellFolder::TypeAndIconsAs(const TItemId& child, bool) const {
  return {TypeName(child), IconName(child, false), IconName(child, true)};
}

bool TShellFolder::Rename(const TItemId&, const QString&, QByteArray*, QString* error) const {
  if (error) *error = QStringLiteral("This item cannot be renamed.");
  return false;
}

// Binds the child's own absolute list, which is the folder's list plus the child's id.
std::shared_ptr<TShellFolder> TShellFolder::Bind(const TItemId& child) const {
  return BindFolder(IdList::Concat(FIdList, IdList::Make(child.Kind, child.Name)));
}

std::shared_ptr<TShellFolder> DesktopFolder() { return std::make_shared<TDesktopFolder>(); }

// Resolves the list first, and a list that makes no sense gives null.
std::shared_ptr<TShellFolder> BindFolder(const QByteArray& absoluteIdList) {
  TResolved r;
  if (!Resolve(absoluteIdList, &r)) return nullptr;
  const QByteArray list = IdList::Copy(absoluteIdList);
  if (r.Level == 0) return DesktopFolder();
  // An empty real path picks a virtual folder by the last kind. Any other kind with no real path
  // gives null.
  if (r.RealPath.isEmpty()) {
    switch (r.LastKind) {
      case TIdKind::Computer: return std::make_shared<TComputerFolder>(list);
      case TIdKind::Trash: return std::make_shared<TTrashFolder>(list);
      case TIdKind::Network: return std::make_shared<TNetworkFolder>(list);
      default: return nullptr;
    }
  }
  // The real path must be a directory on disk right now; a file or a folder that is gone gives
  // null.
  if (!IsDirectory(r.RealPath)) return nullptr;
  return std::make_shared<TFsFolder>(list, r.RealPath, r.InFileSystem);
}

// Virtual folders and trash entries give an empty path.
QString PathFromIDList(const QByteArray& absoluteIdList) {
  TResolved r;
  if (!Resolve(absoluteIdList, &r) || !r.InFileSystem) return {};
  return r.RealPath;
}

// Unlike PathFromIDList, trash entries give their file in the trash.
QString RealPathFromIDList(const QByteArray& absoluteIdList) {
  TResolved r;
  return Resolve(absoluteIdList, &r) ? r.RealPath : QString();
}

namespace {

// Builds Computer, then Volume, then one id per path component under the deepest user volume
// holding the path. For example, "/mnt/d/x/y.txt" with a volume at /mnt/d gives Computer, Volume
// "/mnt/d", Folder "x", and File "y.txt" when askDisk finds it is not a directory. Without askDisk
// no lstat or folder check is made, and every component is a Folder.
QByteArray PathIDList(const QString& path, bool askDisk) {
  if (!path.startsWith(u'/')) return {};
  const QString clean = QDir::cleanPath(path);
  struct stat st;
  // With askDisk, a path that does not exist gives an empty list.
  if (askDisk && ::lstat(Native(clean).constData(), &st) != 0) return {};
  // Among the user volumes the longest mount point that holds the path wins, with "/" as the
  // fallback.
  QString volume = QStringLiteral("/");
  // A bind mount of a file is no volume, but no folder path lies under it either.
  for (const TMountEntry& m : UserVolumes(CurrentTable(), askDisk))
    if (IsUnder(clean, m.MountPoint) && m.MountPoint.size() > volume.size()) volume = m.MountPoint;
  QByteArray list = IdList::Concat(IdList::Make(TIdKind::Computer, QStringLiteral("Computer")),
                                   IdList::Make(TIdKind::Volume, volume));
  // Strips the volume and its slash; for "/" only the leading slash is stripped.
  const QString rest = clean.mid(volume == QLatin1String("/") ? 1 : volume.size() + 1);
  if (rest.isEmpty()) return list;
  const QStringList parts = rest.split(u'/');
  for (qsizetype i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    const TIdKind kind = !last || !askDisk || IsDirectory(clean) ? TIdKind::Folder : TIdKind::File;
    const QByteArray id = IdList::Make(kind, parts[i]);
    // One component that gets no id makes the whole list empty.
    if (id.isNull()) return {};
    list = IdList::Concat(list, id);
  }
  return list;
}

}  // namespace

QByteArray IDListFromPath(const QString& path) { return PathIDList(path, true); }

QByteArray FolderIDListFromPath(const QString& path) { return PathIDList(path, false); }

// Asks the disk on an I/O thread for up to ms. Without an answer in time, it falls back to the
// list built without the disk.
QByteArray QuickIDListFromPath(const QString& path, int ms) {
  const std::optional<QByteArray> looked = TIoThreads::Global().Ask<QByteArray>([path] { return IDListFromPath(path); }, ms);
  return looked ? *looked : FolderIDListFromPath(path);
}

// Unknown numbers give an empty list. The path cases go through IDListFromPath, so they need the
// folder to exist, and an empty path gives an empty list.
QByteArray SpecialFolderLocation(int csidl) {
  auto path = [](const QString& p) { return p.isEmpty() ? QByteArray() : IDListFromPath(p); };
  switch (csidl) {
    case 0: return IdList::Desktop();
    case 17: return IdList::Make(TIdKind::Computer, QStringLiteral("Computer"));
    case 10: return IdList::Make(TIdKind::Trash, QStringLiteral("Trash"));
    case 18: return IdList::Make(TIdKind::Network, QStringLiteral("Network"));
    case 5: return path(UserFolderPath(QStringLiteral("Personal")));
    case 16:
    case 25: return path(ShellRoots::DesktopFolder());
    case 26: return path(Environment::ConfigHome());
    case 21: return path(UserFolderPath(QStringLiteral("Templates")));
    case 20: return path(Environment::DataHome() + QLatin1String("/fonts"));
    case 32: return path(Environment::CacheHome());
    default: return {};
  }
}

// Asks the parent folder about the last id, and always ANDs with mask because folders add bits
// that were not asked for.
quint32 ItemAttributes(const QByteArray& absoluteIdList, quint32 mask) {
  TItemId last;
  if (!IdList::Last(absoluteIdList, &last)) return 0;
  const auto parent = BindFolder(IdList::ParentOf(absoluteIdList));
  return parent ? parent->Attributes(last, mask) & mask : 0;
}

bool ItemHasAttributes(const QByteArray& absoluteIdList, quint32 mask) {
  return mask && (ItemAttributes(absoluteIdList, mask) & mask) == mask;
}

TShItemIDType VirtualItemType(const QByteArray& absoluteIdList) {
  const int level = IdList::Level(absoluteIdList);
  if (level == 0) return itDeskTop;
  TItemId last;
  if (level != 1 || !IdList::Last(absoluteIdList, &last)) return itUnknown;
  switch (last.Kind) {
    case TIdKind::Computer: return itMyComputer;
    case TIdKind::Network: return itNetWork;
    case TIdKind::Trash: return itBitBucket;
    default: return itUnknown;
  }
}

// Virtual roots come first. Among the rest, an item outside the file system (trash entries
// included) is virtual. A file-system item at level 2 with FILESYSANCESTOR is a root drive (a
// volume under Computer), and any other is a folder or a file.
TShItemIDType ItemType(const QByteArray& absoluteIdList) {
  const int level = IdList::Level(absoluteIdList);
  if (level < 0) return itUnknown;
  if (const TShItemIDType known = VirtualItemType(absoluteIdList); known != itUnknown) return known;
  const quint32 a = ItemAttributes(absoluteIdList, SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR | SFGAO_FOLDER);
  if (!(a & SFGAO_FILESYSTEM)) return itVirtual;
  if (level == 2 && (a & SFGAO_FILESYSANCESTOR)) return itRootDrive;
  return (a & SFGAO_FOLDER) ? itFolder : itFile;
}

QString ItemDisplayName(const QByteArray& absoluteIdList) {
  const int level = IdList::Level(absoluteIdList);
  if (level < 0) return {};
  if (level == 0) return QStringLiteral("Desktop");
  TItemId last;
  IdList::Last(absoluteIdList, &last);
  const auto parent = BindFolder(IdList::ParentOf(absoluteIdList));
  return parent ? parent->DisplayName(last, SHGDN_INFOLDER) : QString();
}

namespace {

// Name, raw name, rank and the folder flag are always filled. The folder flag counts the virtual
// roots as folders.
TSortFacts FactsOf(const TShellFolder* folder, int column, const TItemId& id) {
  TSortFacts f;
  f.Rank = folder->SortRank(id);
  const QString real = folder->ChildRealPath(id);
  f.Folder = IsFolderKind(id.Kind) || id.Kind == TIdKind::Computer || id.Kind == TIdKind::Trash ||
             id.Kind == TIdKind::Network;
  f.Name = folder->DisplayName(id, SHGDN_INFOLDER);
  f.RawName = id.Name;
  // Only the facts the column needs are read: columns 1, 3 and 4 stat the file.
  if (column == 1 || column == 3 || column == 4) {
    TFindData d;
    // An item with no real path, or a failed stat, keeps the default size, time and attributes.
    if (!real.isEmpty() && ReadFindData(real, f.Name, &d)) {
      f.Size = d.Size;
      f.Time = d.LastWriteTime;
      f.Attributes = AttributeLetters(d.Attributes);
    }
  }
  if (column == 2) f.Type = folder->TypeName(id);
  return f;
}

}  // namespace

// Both ids must be single-level children of folder and the column must be 0 to 4. Otherwise ok is
// false and 0 is returned.
int CompareIds(const TShellFolder* folder, int column, const QByteArray& a, const QByteArray& b, bool* ok) {
  TItemId ia, ib;
  const bool valid = folder && column >= 0 && column <= 4 && IdList::Level(a) == 1 && IdList::Level(b) == 1 &&
                     IdList::First(a, &ia) && IdList::First(b, &ib);
  if (ok) *ok = valid;
  if (!valid) return 0;
  // The same kind and name compare equal without reading anything.
  if (ia.Kind == ib.Kind && ia.Name == ib.Name) return 0;
  return CompareSortFacts(column, FactsOf(folder, column, ia), FactsOf(folder, column, ib));
}

// Gives 0 for equal, 1 when a sorts after b, 2 when a sorts before b, and 3 when the column or
// either id is invalid.
int CompareIdsCode(const TShellFolder* folder, int column, const QByteArray& a, const QByteArray& b) {
  bool ok = false;
  const int r = CompareIds(folder, column, a, b, &ok);
  if (!ok) return 3;
  return r == 0 ? 0 : r > 0 ? 1 : 2;
}
