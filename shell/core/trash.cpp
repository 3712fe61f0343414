/*
 * Moves items into a trash and reads trashes back; each trash is a folder whose files/ holds the
 * items and whose info/ holds one .trashinfo record per item. MoveToTrash chooses the trash by
 * where the item lies. When the item's folder shares device and mount with the home trash, the
 * home trash is used; otherwise it uses a trash at the top of the item's own volume, opened
 * through descriptors that refuse links and folders not owned by the user. Put claims a free name
 * by creating the info record exclusively, then renames the item into files/ under that name. The
 * listing, reading and removal functions work on paths, and TrashOfItem derives a trash and its
 * top folder from the shape of an item path alone.
 */
#include "trash.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QDir>
#include <QRandomGenerator>

#include "directory_entries.h"
#include "environment.h"
#include "file_name.h"
#include "io_threads.h"

namespace Trash {

namespace {

QByteArray Native(const QString& path) { return FileName::Encode(path); }
QString FromNative(const QByteArray& bytes) { return FileName::Decode(bytes); }
QString SystemMessage(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Anything up to and including the first slash maps to the root: "/a" and a name with no slash
// both give "/", and "/a/b" gives "/a".
QByteArray ParentOf(const QByteArray& path) {
  const qsizetype slash = path.lastIndexOf('/');
  return slash <= 0 ? QByteArray("/") : path.left(slash);
}
// "/a/b" gives "b"; a path ending in "/" gives an empty name.
QByteArray BaseOf(const QByteArray& path) { return path.mid(path.lastIndexOf('/') + 1); }
QString ParentOf(const QString& path) {
  const qsizetype slash = path.lastIndexOf(u'/');
  return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}
QString BaseOf(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }

// Collapses "//", "/./" and a trailing "/"; ".." stays as written.
QByteArray CleanPath(const QByteArray& path) {
  // Example: "/a//b/./c/" becomes "/a/b/c", and an empty or all-slash path becomes "/". A relative
  // input comes out absolute, because each kept part is prefixed with "/".
  QByteArray out;
  for (const QByteArray& part : path.split('/')) {
    if (part.isEmpty() || part == ".") continue;
    out += '/' + part;
  }
  return out.isEmpty() ? QByteArray("/") : out;
}

// Move-only owner of one file descriptor; Reset and the destructor close whatever it holds, and -1
// means none.
class TFd {
public:
  explicit TFd(int fd = -1) : FFd(fd) {}
  ~TFd() { Reset(); }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  TFd(TFd&& other) noexcept : FFd(other.FFd) { other.FFd = -1; }
  TFd& operator=(TFd&& other) noexcept {
    if (this != &other) {
      Reset();
      FFd = other.FFd;
      other.FFd = -1;
    }
    return *this;
  }
  int Get() const { return FFd; }
  bool Valid() const { return FFd >= 0; }
  void Reset(int fd = -1) {
    if (FFd >= 0) ::close(FFd);
    FFd = fd;
  }

private:
  int FFd;
};

// Where a folder lies: its device and its mount. A rename works only within
// one mount of one device, so that pair decides which trash an item can
// reach.
struct TPlace {
  quint64 Device = 0;
  quint64 Mount = 0;
  bool operator==(const TPlace& o) const { return Device == o.Device && Mount == o.Mount; }
};

// With AT_EMPTY_PATH and an empty path, it describes dirFd itself. When the kernel does not report
// a mount id, Mount stays 0, so two places then compare by device alone.
bool PlaceOf(int dirFd, const char* path, int flags, TPlace* place) {
  struct statx sx;
  if (::statx(dirFd, path, flags, STATX_TYPE | STATX_MNT_ID, &sx) != 0) return false;
  place->Device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  place->Mount = (sx.stx_mask & STATX_MNT_ID) ? sx.stx_mnt_id : 0;
  return true;
}

// The place of path, or of its nearest ancestor that exists (the home trash
// may not have been made yet).
bool PlaceOfExisting(QByteArray path, TPlace* place) {
  // Walks upward only while the failure is ENOENT; any other error, or failing at "/", gives
  // false.
  for (;;) {
    if (PlaceOf(AT_FDCWD, path.constData(), 0, place)) return true;
    if (errno != ENOENT || path == "/") return false;
    path = ParentOf(path);
  }
}

QByteArray RealPath(const QByteArray& path) {
  char* real = ::realpath(path.constData(), nullptr);
  if (!real) return {};
  QByteArray out(real);
  ::free(real);
  return out;
}

// The top folder of the mount that holds folder (a real path): the highest
// ancestor still in the same place.
QByteArray TopDirOf(const QByteArray& folder, const TPlace& place) {
  // Stops at the first ancestor that cannot be examined or lies in another place. Example: with
  // /mnt/x a mount, "/mnt/x/docs" climbs to "/mnt/x" because "/mnt" differs.
  QByteArray top = folder;
  while (top != "/") {
    const QByteArray up = ParentOf(top);
    TPlace p;
    if (!PlaceOf(AT_FDCWD, up.constData(), 0, &p) || !(p == place)) break;
    top = up;
  }
  return top;
}

// Makes the folders of path that are missing, private to the user.
int MakePath(const QByteArray& path) {
  // Components that already exist keep their own modes; only the folders made here get 0700.
  // EEXIST is tolerated at each step, so a folder made concurrently does not fail the walk.
  QByteArray at;
  for (const QByteArray& part : path.split('/')) {
    if (part.isEmpty()) continue;
    at += '/' + part;
    if (::mkdir(at.constData(), 0700) != 0 && errno != EEXIST) return errno;
  }
  // stat follows links, so a final link to a folder counts as a folder; a file at that path gives
  // ENOTDIR.
  struct stat st;
  if (::stat(path.constData(), &st) != 0) return errno;
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

// Opens (and with create, makes) the sub-folder name of dirFd as a folder,
// never through a link.
int OpenFolder(int dirFd, const char* name, bool create, TFd* out) {
  // O_NOFOLLOW makes a link fail with ELOOP, and O_DIRECTORY makes a non-folder fail with ENOTDIR.
  // Both are reported as ENOTDIR, so callers see one "not a folder" case.
  int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT && create) {
    // EEXIST is accepted here because another process may have made the folder between the open
    // and the mkdirat; the second open then takes that folder.
    if (::mkdirat(dirFd, name, 0700) != 0 && errno != EEXIST) return errno;
    fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }
  if (fd < 0) return errno == ELOOP ? ENOTDIR : errno;
  out->Reset(fd);
  return 0;
}

// Whether an open trash folder is the user's alone: ours, 0700.
QString NotOurs(int fd) {
  // Returns an empty string when the folder is acceptable, otherwise the reason. Any group or
  // other permission bit, or a missing owner bit, counts as "others may open it".
  struct stat st;
  if (::fstat(fd, &st) != 0) return SystemMessage(errno);
  if (st.st_uid != ::geteuid()) return QStringLiteral("it belongs to another user");
  if ((st.st_mode & 0777) != 0700) return QStringLiteral("others may open it");
  return {};
}

// An opened trash: the folder and its files/ and info/.
struct TOpenTrash {
  // Folder, Files and Info are descriptors, so every later openat and renameat works relative to
  // the folders that were checked, not to paths looked up again.
  TTrashDirectory Directory;
  TFd Folder, Files, Info;
};

// Opens files/ and, for a put, info/ (made when missing). A trash to list
// needs files/ only.
int OpenParts(TOpenTrash* trash, bool create) {
  // Without create, Info stays invalid; such a trash serves listing only and must not be passed to
  // Put.
  if (const int e = OpenFolder(trash->Folder.Get(), "files", create, &trash->Files)) return e;
  return create ? OpenFolder(trash->Folder.Get(), "info", true, &trash->Info) : 0;
}

// The trash of the volume whose top folder is top: <top>/.Trash/<uid> when
// <top>/.Trash is a sticky folder and not a link, else <top>/.Trash-<uid>.
// Each must be a folder of ours, no link, 0700; with create, a missing one is
// made. 0, or an errno and why.
int OpenVolumeTrash(const QByteArray& top, bool create, TOpenTrash* out, QString* why) {
  // The top folder is opened once, and both methods resolve .Trash names relative to this
  // descriptor.
  TFd topFd(::open(top.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!topFd.Valid()) {
    *why = SystemMessage(errno);
    return errno;
  }
  const QByteArray uid = QByteArray::number(::geteuid());
  // For the root, topText is empty, so the messages read "/.Trash-<uid>" rather than
  // "//.Trash-<uid>".
  const QString topText = FromNative(top == "/" ? QByteArray() : top);
  QString firstWhy;
  // Method 1: a shared .Trash the administrator made, sticky so that no user
  // can take another's folder in it.
  struct stat shared;
  if (::fstatat(topFd.Get(), ".Trash", &shared, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(shared.st_mode)) {
      firstWhy = QStringLiteral("\"%1/.Trash\" is a symbolic link").arg(topText);
    } else if (!S_ISDIR(shared.st_mode) || !(shared.st_mode & S_ISVTX)) {
      firstWhy = QStringLiteral("\"%1/.Trash\" is not a sticky folder").arg(topText);
    } else {
      TFd sharedFd;
      TFd mine;
      int e = OpenFolder(topFd.Get(), ".Trash", false, &sharedFd);
      if (!e) e = OpenFolder(sharedFd.Get(), uid.constData(), create, &mine);
      const QString path = QStringLiteral("%1/.Trash/%2").arg(topText, QString::fromLatin1(uid));
      // ENOENT, meaning no per-user folder without create, is not recorded as a reason, so falling
      // through to method 2 reports only method 2's problem.
      if (e) {
        if (e != ENOENT) firstWhy = QStringLiteral("\"%1\": %2").arg(path, e == ENOTDIR ? QStringLiteral("not a folder") : SystemMessage(e));
      } else if (const QString bad = NotOurs(mine.Get()); !bad.isEmpty()) {
        firstWhy = QStringLiteral("\"%1\": %2").arg(path, bad);
      } else {
        // TopDir is the volume top, which ReadTrashInfo uses to complete relative stored paths.
        out->Directory = {path, FromNative(top), false};
        out->Folder = std::move(mine);
        if (const int p = OpenParts(out, create)) {
          *why = QStringLiteral("\"%1\": %2").arg(path, SystemMessage(p));
          return p;
        }
        return 0;
      }
    }
  }
  // Method 2: a folder of the user's own at the top.
  const QByteArray name = ".Trash-" + uid;
  const QString path = QStringLiteral("%1/%2").arg(topText, QString::fromLatin1(name));
  TFd mine;
  int e = OpenFolder(topFd.Get(), name.constData(), create, &mine);
  QString bad;
  // A failed ownership or mode check has no errno of its own, so it is reported as EACCES.
  if (e == ENOTDIR) {
    bad = QStringLiteral("\"%1\" is a symbolic link or no folder").arg(path);
  } else if (e) {
    bad = QStringLiteral("\"%1\" cannot be made: %2").arg(path, SystemMessage(e));
  } else if (const QString notOurs = NotOurs(mine.Get()); !notOurs.isEmpty()) {
    bad = QStringLiteral("\"%1\": %2").arg(path, notOurs);
    e = EACCES;
  }
  if (e) {
    *why = firstWhy.isEmpty() ? bad : firstWhy + QStringLiteral("; ") + bad;
    return e;
  }
  out->Directory = {path, FromNative(top), false};
  out->Folder = std::move(mine);
  if (const int p = OpenParts(out, create)) {
    *why = QStringLiteral("\"%1\": %2").arg(path, SystemMessage(p));
    return p;
  }
  return 0;
}

int OpenHomeTrash(bool create, TOpenTrash* out, QString* why) {
  const QString home = HomeTrash();
  const QByteArray native = Native(home);
  // A null encoding means the path has no native byte form; a relative data folder is rejected as
  // well.
  if (!home.startsWith(u'/') || native.isNull()) {
    *why = QStringLiteral("The data folder \"%1\" is not a full path.").arg(Environment::DataHome());
    return EINVAL;
  }
  if (create) {
    if (const int e = MakePath(native)) {
      *why = QStringLiteral("\"%1\" cannot be made: %2").arg(home, SystemMessage(e));
      return e;
    }
  }
  // The home trash itself may be a link the user made to a folder of theirs.
  out->Folder.Reset(::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!out->Folder.Valid()) {
    const int e = errno;
    *why = QStringLiteral("\"%1\": %2").arg(home, SystemMessage(e));
    return e;
  }
  // TopDir of the home trash is the folder that contains it.
  out->Directory = {home, ParentOf(home), true};
  if (const int e = OpenParts(out, create)) {
    *why = QStringLiteral("\"%1\": %2").arg(home, SystemMessage(e));
    return e;
  }
  return 0;
}

// Local time in the form every trash client reads: 2004-08-31T22:32:08.
QByteArray DateText(const QDateTime& when) {
  // The text carries no zone offset, and ReadTrashInfo parses it back with the same pattern.
  return when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")).toLatin1();
}

bool WriteAll(int fd, const QByteArray& data) {
  // Loops over partial writes and retries EINTR. On false, errno still holds the write error,
  // which Put reads right after.
  for (qsizetype done = 0; done < data.size();) {
    const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += n;
  }
  return true;
}

constexpr int kNumberedNames = 100;  // "name.2.ext" to "name.100.ext"
constexpr int kRandomNames = 100;    // then "name.<random>.ext"
constexpr int kNameMax = 255;

// The name in the trash for the attempt-th try: the item's own name first,
// then numbered, then random, the extension kept at the end. Short enough for
// info/<name>.trashinfo.
QByteArray Candidate(const QByteArray& name, int attempt) {
  // A dot at index 0 (".bashrc") is not an extension, so such a name is all stem.
  const qsizetype dot = name.lastIndexOf('.');
  QByteArray stem = dot > 0 ? name.left(dot) : name;
  QByteArray extension = dot > 0 ? name.mid(dot) : QByteArray();
  QByteArray suffix;
  // Attempt 0 is the name itself, attempts 1 to 99 give ".2" to ".100", and attempts from 100 on
  // give a random hex suffix. Example: "report.pdf" becomes "report.pdf", "report.2.pdf", then
  // "report.3f9a0c1.pdf".
  if (attempt > 0 && attempt < kNumberedNames)
    suffix = '.' + QByteArray::number(attempt + 1);
  else if (attempt > 0)
    suffix = '.' + QByteArray::number(QRandomGenerator::global()->generate(), 16);
  // 255 minus the 10 bytes of ".trashinfo" leaves room for 245 bytes, so the info name also fits a
  // 255-byte file name.
  const qsizetype room = kNameMax - qsizetype(sizeof ".trashinfo" - 1);
  // An extension longer than 32 bytes is treated as part of the stem, so it may be shortened
  // instead of crowding out the stem.
  if (extension.size() > 32) {
    stem += extension;
    extension.clear();
  }
  // keep is at least 245 - 9 - 32 = 204, since the random suffix is at most 9 bytes (dot plus 8
  // hex digits).
  qsizetype keep = room - suffix.size() - extension.size();
  if (stem.size() > keep) {
    // Cut at a character's start, so the shortened name stays UTF-8 where it was.
    while (keep > 0 && (uchar(stem[keep]) & 0xC0) == 0x80) --keep;
    stem.truncate(keep);
  }
  return stem + suffix + extension;
}

// Puts the item name of parentFd into the open trash under a free name.
int Put(TOpenTrash& trash, int parentFd, const QByteArray& name, const QByteArray& storedPath,
        const std::atomic<bool>* cancel, QString* pathInTrash, QString* why) {
  // One record text serves every attempt, so the deletion date is the time Put began, not the time
  // the rename succeeded.
  const QByteArray info = TrashInfoText(storedPath, QDateTime::currentDateTime());
  const QString where = trash.Directory.Path;
  // Cancellation is checked before each attempt, so no attempt leaves an info record behind when
  // it returns ECANCELED.
  for (int attempt = 0; attempt < kNumberedNames + kRandomNames; ++attempt) {
    if (cancel && cancel->load()) return ECANCELED;
    const QByteArray candidate = Candidate(name, attempt);
    const QByteArray infoName = candidate + ".trashinfo";
    // The info first and exclusively: it claims the name.
    const int fd = ::openat(trash.Info.Get(), infoName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      const int e = errno;
      *why = QStringLiteral("The Trash cannot be written (\"%1\"): %2.").arg(where, SystemMessage(e));
      return e;
    }
    // errno is captured before close, which may overwrite it. A failed write or close removes the
    // partial record, so no info without its item stays.
    const bool written = WriteAll(fd, info);
    const int writeError = errno;
    const int closed = ::close(fd);
    const int closeError = errno;
    if (!written || closed != 0) {
      const int e = !written ? writeError : closeError;
      ::unlinkat(trash.Info.Get(), infoName.constData(), 0);
      *why = QStringLiteral("The Trash cannot be written (\"%1\"): %2.").arg(where, SystemMessage(e));
      return e;
    }
    // RENAME_NOREPLACE keeps the move from overwriting a file that already sits in files/ under
    // the claimed name.
    int moved = ::renameat2(parentFd, name.constData(), trash.Files.Get(), candidate.constData(), RENAME_NOREPLACE);
    if (moved != 0 && (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
      // A file system without the flag: look first, then rename.
      struct stat st;
      // Setting errno to EEXIST leaves moved nonzero, so the code below takes the "name taken"
      // path. This check-then-rename is not atomic, unlike the flag.
      if (::fstatat(trash.Files.Get(), candidate.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        errno = EEXIST;
      else
        moved = ::renameat(parentFd, name.constData(), trash.Files.Get(), candidate.constData());
    }
    if (moved == 0) {
      if (pathInTrash) *pathInTrash = where + QStringLiteral("/files/") + FromNative(candidate);
      return 0;
    }
    const int e = errno;
    ::unlinkat(trash.Info.Get(), infoName.constData(), 0);
    if (e == EEXIST || e == ENOTEMPTY) continue;  // a file without info holds that name
    *why = QStringLiteral("It cannot be moved into the Trash (\"%1\"): %2.").arg(where, SystemMessage(e));
    return e;
  }
  *why = QStringLiteral("No free name was found in the Trash (\"%1\").").arg(where);
  return EEXIST;
}

}  // namespace

QString HomeTrash() { return Environment::DataHome() + QLatin1String("/Trash"); }

QByteArray EncodePath(const QByteArray& bytes) {
  // Keeps letters, digits, "-", "_", ".", "~" and "/", and writes every other byte as %XX in
  // upper-case hex. Example: "/a b" becomes "/a%20b", and byte 0xC3 becomes "%C3".
  static const char hex[] = "0123456789ABCDEF";
  QByteArray out;
  out.reserve(bytes.size());
  for (const char ch : bytes) {
    const uchar c = uchar(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~' || c == '/') {
      out.append(ch);
    } else {
      out.append('%');
      out.append(hex[c >> 4]);
      out.append(hex[c & 15]);
    }
  }
  return out;
}

QByteArray TrashInfoText(const QByteArray& storedPath, const QDateTime& deletionDate) {
  // Produces the three lines "[Trash Info]", "Path=..." and "DeletionDate=...", each ending in a
  // newline.
  return "[Trash Info]\nPath=" + EncodePath(storedPath) + "\nDeletionDate=" + DateText(deletionDate) + '\n';
}

QList<TTrashDirectory> UserTrashes(const QStringList& topDirs) {
  // The home trash comes first and appears only when it and its files/ open without being made.
  QList<TTrashDirectory> trashes;
  {
    QString why;
    TOpenTrash home;
    if (OpenHomeTrash(false, &home, &why) == 0) trashes.append(home.Directory);
  }
  for (const QString& top : topDirs) {
    const QByteArray native = Native(top);
    // A directory path is a file name, so the lambda gets a cleaned copy of the native path.
    if (native.isNull() || !top.startsWith(u'/')) continue;
    // A volume whose disk does not answer in a moment shows no trash now.
    const std::optional<std::optional<TTrashDirectory>> found =
        TIoThreads::Global().AskOne<std::optional<TTrashDirectory>>(
            QStringLiteral("trash ") + top,
            [top = CleanPath(native)]() -> std::optional<TTrashDirectory> {
              TOpenTrash volume;
              QString why;
              if (OpenVolumeTrash(top, false, &volume, &why) != 0) return std::nullopt;
              return volume.Directory;
            },
            TIoThreads::MountAnswerMs);
    // An empty outer optional (no answer in time) and an empty inner one (no usable trash) are
    // both skipped.
    if (!found || !*found) continue;
    bool known = false;
    // Trashes are deduplicated by Path, so two top folders that resolve to the same trash list it
    // once.
    for (const TTrashDirectory& t : trashes) known = known || t.Path == (*found)->Path;
    if (!known) trashes.append(**found);
  }
  return trashes;
}

bool TrashOfItem(const QString& pathInTrash, TTrashDirectory* trash, QString* name) {
  // The result rests only on the path's shape; nothing on disk is read. Example:
  // "/mnt/x/.Trash-<uid>/files/a.txt" gives the trash "/mnt/x/.Trash-<uid>", the top "/mnt/x" and
  // the name "a.txt".
  const QString files = ParentOf(pathInTrash);
  if (!pathInTrash.startsWith(u'/') || BaseOf(files) != QLatin1String("files") || BaseOf(pathInTrash).isEmpty())
    return false;
  TTrashDirectory t;
  t.Path = ParentOf(files);
  const QString up = ParentOf(t.Path);
  if (t.Path == HomeTrash()) {
    t.Home = true;
    t.TopDir = up;
  } else if (BaseOf(t.Path).startsWith(QLatin1String(".Trash-"))) {
    t.TopDir = up;
  } else if (BaseOf(up) == QLatin1String(".Trash")) {
    t.TopDir = ParentOf(up);
  } else {
    t.TopDir = up;
  }
  if (trash) *trash = t;
  if (name) *name = BaseOf(pathInTrash);
  return true;
}

bool IsTrashedItem(const QString& path) {
  TTrashDirectory trash;
  QString name;
  // A path that does not fit the files/ shape, or that names "." or "..", is not a trashed item.
  if (!TrashOfItem(QDir::cleanPath(path), &trash, &name) || name == QLatin1String("..") || name == QLatin1String("."))
    return false;
  // Only trashes of the effective user count: the home trash, .Trash-<uid>, or <uid> inside a
  // .Trash folder.
  const QString uid = QString::number(::geteuid());
  if (trash.Path == HomeTrash()) return true;
  if (BaseOf(trash.Path) == QLatin1String(".Trash-") + uid) return true;
  return BaseOf(trash.Path) == uid && BaseOf(ParentOf(trash.Path)) == QLatin1String(".Trash");
}

namespace {

QList<QByteArray> EntryNames(const QByteArray& folder) {
  QList<QByteArray> names;
  TDirectoryEntries dir(folder);
  while (const dirent* e = dir.Next()) names.append(QByteArray(e->d_name));
  return names;
}

}  // namespace

QStringList TrashItems(const TTrashDirectory& trash) {
  QStringList items;
  // Returns an empty list when the files/ path cannot be encoded.
  const QByteArray files = Native(trash.Path + QStringLiteral("/files"));
  if (files.isNull()) return items;
  for (const QByteArray& name : EntryNames(files)) items.append(FromNative(files + '/' + name));
  return items;
}

int RemoveOrphanInfos(const TTrashDirectory& trash) {
  const QByteArray files = Native(trash.Path + QStringLiteral("/files"));
  const QByteArray info = Native(trash.Path + QStringLiteral("/info"));
  if (files.isNull() || info.isNull()) return 0;
  int removed = 0;
  for (const QByteArray& name : EntryNames(info)) {
    // Only names ending in ".trashinfo" are checked; the item name is that name with the 10-byte
    // suffix removed.
    if (!name.endsWith(".trashinfo")) continue;
    const QByteArray item = files + '/' + name.left(name.size() - qsizetype(sizeof ".trashinfo" - 1));
    struct stat st;
    // The record is removed only when the item is known to be gone (ENOENT). Any other lstat
    // failure keeps it, and lstat does not follow a trashed link.
    if (::lstat(item.constData(), &st) == 0 || errno != ENOENT) continue;
    // The count covers only records actually unlinked.
    if (::unlink((info + '/' + name).constData()) == 0) ++removed;
  }
  return removed;
}

int RemoveInfo(const QString& pathInTrash) {
  TTrashDirectory trash;
  QString name;
  if (!TrashOfItem(pathInTrash, &trash, &name)) return EINVAL;
  const QByteArray file = Native(trash.Path + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"));
  if (file.isNull()) return EINVAL;
  // A record that is already absent counts as removed and gives 0.
  return ::unlink(file.constData()) == 0 || errno == ENOENT ? 0 : errno;
}

bool ReadTrashInfo(const QString& pathInTrash, TTrashInfo* info) {
  TTrashDirectory trash;
  QString name;
  if (!TrashOfItem(pathInTrash, &trash, &name)) return false;
  const QByteArray file = Native(trash.Path + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"));
  if (file.isNull()) return false;
  // O_NONBLOCK and the regular-file check keep a FIFO or device placed under the record's name
  // from blocking or being read.
  TFd fd(::open(file.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  struct stat st;
  if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // Only the first 64 KiB are read; anything after it is ignored.
  constexpr qsizetype kLimit = 64 * 1024;
  QByteArray text(kLimit, '\0');
  qsizetype size = 0;
  while (size < kLimit) {
    const ssize_t n = ::read(fd.Get(), text.data() + size, size_t(kLimit - size));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    size += n;
  }
  text.truncate(size);
  TTrashInfo result;
  bool group = false, found = false;
  // Lines may end in CRLF. Keys count only inside a "[Trash Info]" group, and the first Path and
  // the first valid DeletionDate win over later ones.
  for (QByteArray line : text.split('\n')) {
    if (line.endsWith('\r')) line.chop(1);
    if (line.startsWith('[')) {
      group = line == "[Trash Info]";
      found = found || group;
      continue;
    }
    if (!group) continue;
    if (line.startsWith("Path=") && result.OriginalPath.isEmpty()) {
      const QString path = FromNative(QByteArray::fromPercentEncoding(line.mid(5)));
      if (path.isEmpty()) continue;
      // A relative path is completed against the trash's top folder. Example: with top "/mnt/x",
      // "Path=docs/a%20b.txt" gives "/mnt/x/docs/a b.txt".
      result.OriginalPath = path.startsWith(u'/') ? path
                            : trash.TopDir.endsWith(u'/') ? trash.TopDir + path
                                                          : trash.TopDir + u'/' + path;
    } else if (line.startsWith("DeletionDate=") && !result.DeletionDate.isValid()) {
      // The pattern has no zone, so the date comes back as local time, matching what DateText
      // writes.
      const QDateTime date = QDateTime::fromString(QString::fromLatin1(line.mid(13)), QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
      if (date.isValid()) result.DeletionDate = date;
    }
  }
  // True needs only the group header; a record without Path or date still succeeds with those
  // fields empty.
  if (!found) return false;
  if (info) *info = result;
  return true;
}

int MoveToTrash(const QString& path, QString* pathInTrash, QString* reason, const std::atomic<bool>* cancel) {
  QString why;
  auto fail = [&](int error, const QString& text) {
    if (reason) *reason = text;
    return error;
  };
  bool ok = false;
  const QByteArray given = FileName::Encode(path, &ok);
  // Encode reports through ok whether the path has a native byte form; an unencodable or relative
  // path is rejected.
  if (!ok || !path.startsWith(u'/')) return fail(EINVAL, QStringLiteral("It is not a full path."));
  const QByteArray clean = CleanPath(given);
  const QByteArray name = BaseOf(clean), parent = ParentOf(clean);
  // CleanPath keeps "..", so a name of ".." must be refused here, together with the root itself.
  if (clean == "/" || name == "..") return fail(EINVAL, QStringLiteral("It cannot be moved to the Trash."));
  struct stat st;
  // lstat so that a link is trashed as itself; its target is not examined.
  if (::lstat(clean.constData(), &st) != 0) {
    const int e = errno;
    return fail(e, e == ENOENT ? QStringLiteral("It does not exist.") : SystemMessage(e) + u'.');
  }
  if (cancel && cancel->load()) return ECANCELED;
  // The parent folder is opened once; Put renames the item relative to this descriptor, and its
  // place decides the trash.
  TFd parentFd(::open(parent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  TPlace place;
  if (!parentFd.Valid() || !PlaceOf(parentFd.Get(), "", AT_EMPTY_PATH, &place)) {
    const int e = errno;
    return fail(e, SystemMessage(e) + u'.');
  }

  // The home trash takes what lies where it lies; everything else goes to
  // the trash at the top of its own volume.
  TOpenTrash trash;
  QByteArray stored;
  TPlace home;
  // The home trash may not exist yet, so its place comes from its nearest existing ancestor. A
  // match in both device and mount means a rename into it can work.
  if (PlaceOfExisting(Native(HomeTrash()), &home) && home == place) {
    if (const int e = OpenHomeTrash(true, &trash, &why))
      return fail(e, QStringLiteral("The Trash cannot be made: %1.").arg(why));
    // The home trash stores the cleaned absolute path, not one resolved through links.
    stored = clean;
  } else {
    const QByteArray real = RealPath(parent);
    if (real.isEmpty()) {
      const int e = errno;
      return fail(e, SystemMessage(e) + u'.');
    }
    // The volume trash works from the parent's real path, so a link in the given path does not
    // move the top folder away from the volume.
    const QByteArray top = TopDirOf(real, place);
    if (const int e = OpenVolumeTrash(top, true, &trash, &why))
      return fail(e, QStringLiteral("Its volume (\"%1\") has no trash it may go to: %2.").arg(FromNative(top), why));
    // The stored path is relative to the top. Example: real "/mnt/x/docs", top "/mnt/x" and name
    // "a.txt" give "docs/a.txt"; with top "/" the leading slash alone is dropped.
    const QByteArray inside = real == top ? name : real.mid(top == "/" ? 1 : top.size() + 1) + '/' + name;
    stored = inside;
  }
  QString inTrash;
  // The given name is renamed within parentFd, so the stored path only records where the item came
  // from.
  const int e = Put(trash, parentFd.Get(), name, stored, cancel, &inTrash, &why);
  if (e) return fail(e, why);
  if (pathInTrash) *pathInTrash = inTrash;
  return 0;
}

}  // namespace Trash
