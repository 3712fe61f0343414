#include "file_operation.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <climits>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QRegularExpression>

#include "directory_entries.h"
#include "file_name.h"
#include "io_threads.h"
#include "trash.h"

namespace {

// Paths stay bytes on their way to the system: a name that is not UTF-8
// must reach the very file it came from.
QByteArray Native(const QString& path) { return FileName::Encode(path); }
QString FromNative(const char* name) { return FileName::Decode(name); }

QString SystemMessage(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QString Join(const QString& folder, const QString& name) {
  return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

QString Parent(const QString& path) {
  const qsizetype slash = path.lastIndexOf(u'/');
  return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString BaseName(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }

bool Lstat(const QString& path, struct stat* st) { return ::lstat(Native(path).constData(), st) == 0; }

bool IsInside(const QString& path, const QString& folder) {
  return path == folder || path.startsWith(folder.endsWith(u'/') ? folder : folder + u'/');
}

// The real path of path (links and ".." resolved), also when its last parts
// do not exist yet: the real path of the nearest ancestor that exists with
// the rest appended. Empty when even that cannot be had.
QString RealPathOf(const QString& path) {
  QString existing = QDir::cleanPath(path), rest;
  for (;;) {
    if (char* real = ::realpath(Native(existing).constData(), nullptr)) {
      const QString found = FromNative(real);
      ::free(real);
      return rest.isEmpty() ? found : Join(found, rest);
    }
    if ((errno != ENOENT && errno != ENOTDIR) || existing == QLatin1String("/") || !existing.startsWith(u'/')) return {};
    rest = rest.isEmpty() ? BaseName(existing) : BaseName(existing) + u'/' + rest;
    existing = Parent(existing);
  }
}

// Makes path and its missing parents; 0 or an errno.
int MakePath(const QString& path) {
  QByteArray at;
  for (const QByteArray& part : Native(path).split('/')) {
    if (part.isEmpty()) continue;
    at += '/' + part;
    if (::mkdir(at.constData(), 0777) != 0 && errno != EEXIST) return errno;
  }
  struct stat st;
  if (::stat(at.isEmpty() ? "/" : at.constData(), &st) != 0) return errno;
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

// A rename that never replaces anything; 0 or an errno.
int RenameNoReplace(const QByteArray& from, const QByteArray& to) {
  if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
  // A file system without the flag: look first, then rename.
  struct stat st;
  if (::lstat(to.constData(), &st) == 0) return EEXIST;
  return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

// The names in a folder; false with errno set when it cannot be read.
bool ReadNames(const QString& folder, QStringList* names) {
  names->clear();
  TDirectoryEntries dir(Native(folder));
  if (!dir.IsOpen()) return false;
  while (const dirent* e = dir.Next()) names->append(FromNative(e->d_name));
  return true;
}

// A name beside target that nothing else uses, for writing before the rename
// over target; short enough in bytes for any target's name.
QString PartialName(const QString& target) {
  QByteArray base = Native(BaseName(target));
  if (base.size() > 200) {
    qsizetype keep = 200;
    while (keep > 0 && (uchar(base[keep]) & 0xC0) == 0x80) --keep;
    base.truncate(keep);
  }
  return Join(Parent(target), QStringLiteral(".%1.zel-partial-%2")
                                  .arg(FromNative(base.constData()))
                                  .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
}

// Whether a source is no longer what was copied of it.
bool Changed(const struct stat& copied, const struct stat& now) {
  return copied.st_dev != now.st_dev || copied.st_ino != now.st_ino || copied.st_size != now.st_size ||
         copied.st_mtim.tv_sec != now.st_mtim.tv_sec || copied.st_mtim.tv_nsec != now.st_mtim.tv_nsec;
}

enum class TOutcome { Done, Skipped, Cancelled };

constexpr qint64 kChunk = 8 << 20;

// A source of a move that changed while it was copied: it stays where it is.
constexpr int kSourceChanged = EAGAIN;

}  // namespace

// ---------------------------------------------------------------------------

struct TFileOperation::TImpl {
  TFileOperation* Owner;
  int Operation;
  QStringList Sources;
  QString Destination;
  quint16 Flags;
  TFileOperationQuestions* Questions;
  TScriptedFileQuestions Unattended;

  mutable QMutex Lock;  // guards the current file and the error list
  QString CurrentFile;
  // Counted by the work and by the counting on another thread.
  std::atomic<qint64> FilesDone{0}, FilesTotal{0}, BytesDone{0}, BytesTotal{0};
  std::atomic<bool> Counting{true};
  QElapsedTimer Timer;  // read by the working thread only
  std::atomic<qint64> ElapsedMs{0};
  QStringList Errors;
  int FirstError = 0;

  std::optional<TConflictAnswer> ConflictForAll;
  std::optional<TErrorAnswer> ErrorForAll;
  std::optional<TNoTrashAnswer> NoTrashForAll;
  std::optional<TChangedAnswer> ChangedForAll;

  // Exact targets and expected states, one per source (when set).
  QStringList Targets;
  QList<TItemState> Expected;
  // What was done, for the undo history; written by the working thread and
  // read after Run.
  QList<TDoneItem> DoneItems;
  // Above 0 while copying into a folder this operation made: its contents
  // are not items of their own.
  int CreatedDepth = 0;

  void Record(const QString& source, const QString& target, bool replaced) {
    TDoneItem item;
    item.Source = source;
    item.Target = target;
    item.Replaced = replaced;
    if (!target.isEmpty()) item.State = ReadItemState(target, Operation == FO_RENAME);
    DoneItems.append(item);
  }

  // An item that should look as expected[i]: when it does not, the user
  // decides. False to leave it.
  bool AsExpected(qsizetype i, const QString& path) {
    if (i >= Expected.size()) return true;
    const TItemState want = Expected[i];
    const TItemState now = ReadItemState(path, want.Shallow);
    if (now == want) return true;
    QString how;
    if (!now.Exists)
      how = QStringLiteral("It is gone.");
    else if (now.Folder != want.Folder)
      how = now.Folder ? QStringLiteral("It is a folder now.") : QStringLiteral("It is no folder now.");
    else if (now.Folder)
      how = QStringLiteral("Its contents changed (%1 items of %2 bytes then, %3 items of %4 bytes now).")
                .arg(want.Files - 1).arg(want.Size).arg(now.Files - 1).arg(now.Size);
    else
      how = QStringLiteral("It was changed (%1 bytes then, %2 bytes now, modified %3).")
                .arg(want.Size).arg(now.Size)
                .arg(QDateTime::fromMSecsSinceEpoch(now.Modified / 1000000).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    if (!now.Exists) {
      Fail(QStringLiteral("\"%1\": %2").arg(path, how), ENOENT);
      return false;
    }
    bool all = false;
    const TChangedAnswer answer = ChangedForAll ? *ChangedForAll : Questions->AskChanged(path, how, &all);
    if (all) ChangedForAll = answer;
    switch (answer) {
      case TChangedAnswer::Proceed: return true;
      case TChangedAnswer::Skip: Owner->FAborted = true; return false;
      case TChangedAnswer::Cancel: Owner->Cancel(); return false;
    }
    return false;
  }

  // The copy made of each file that has further hard links, by the source's
  // device and inode: its other links become links to that copy.
  QHash<QPair<quint64, quint64>, QString> LinkedCopies;

  // A source file of a move and what was copied of it.
  struct TCopied {
    QString Source, Target;
    struct stat Before;
  };
  // What a move across file systems made at the destination and which
  // sources it copied completely, so that it can undo or finish.
  struct TMoveRecord {
    QStringList Created;          // paths made at the destination, in order
    QList<TCopied> CopiedFiles;   // sources whose copy is complete and verified
    QStringList SourceFolders;
  };

  bool Stopped() const { return Owner->FCancel.load(); }

  void SetCurrent(const QString& path) {
    QMutexLocker lock(&Lock);
    CurrentFile = path;
  }
  std::function<void()> Hook;

  void AddDone(qint64 files, qint64 bytes) {
    FilesDone += files;
    BytesDone += bytes;
    ElapsedMs = Timer.elapsed();
    if (Hook) Hook();
  }
  void Fail(const QString& message, int error) {
    QMutexLocker lock(&Lock);
    Errors.append(message);
    if (!FirstError) FirstError = error;
    Owner->FAborted = true;
  }

  // Asks Skip, Retry or Cancel about an error; a skip or cancel records it.
  // "Apply to all" holds for Skip and Cancel: a retry for every error would
  // never end on one that stays.
  TErrorAnswer AskAboutError(const QString& path, const QString& message, int error) {
    bool all = false;
    const TErrorAnswer answer = ErrorForAll ? *ErrorForAll : Questions->AskError(path, message, &all);
    if (all && answer != TErrorAnswer::Retry) ErrorForAll = answer;
    if (answer == TErrorAnswer::Retry) return answer;
    Fail(message, error);
    if (answer == TErrorAnswer::Cancel) Owner->Cancel();
    return answer;
  }

  // Runs an action that answers 0 or an errno; on failure asks Skip, Retry or Cancel.
  TOutcome Attempt(const QString& path, const QString& what, const std::function<int()>& action) {
    for (;;) {
      const int error = action();
      if (!error) return TOutcome::Done;
      if (error == ECANCELED || Stopped()) return TOutcome::Cancelled;
      const QString message = QStringLiteral("%1 \"%2\": %3.").arg(what, path, SystemMessage(error));
      switch (AskAboutError(path, message, error)) {
        case TErrorAnswer::Retry: continue;
        case TErrorAnswer::Cancel: return TOutcome::Cancelled;
        case TErrorAnswer::Skip: return TOutcome::Skipped;
      }
    }
  }

  // ---- counting

  void Count(const QString& path, bool deep) {
    struct stat st;
    if (Stopped() || !Lstat(path, &st)) return;
    if (!deep || !S_ISDIR(st.st_mode)) {
      ++FilesTotal;
      if (deep && S_ISREG(st.st_mode)) BytesTotal += st.st_size;
      return;
    }
    QStringList names;
    if (!ReadNames(path, &names)) return;
    for (const QString& name : names) Count(Join(path, name), true);
  }

  // ---- copying

  // Copies the bytes of a regular file into a new file at target and gives
  // it the source's permissions and times; 0 or an errno. Only the data the
  // file holds is copied: its holes stay holes. Nothing is left at target on
  // failure.
  int CopyFileData(const QString& source, const struct stat& st, const QString& target, bool sync) {
    const int in = ::open(Native(source).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (in < 0) return errno;
    struct stat opened;
    if (::fstat(in, &opened) != 0 || !S_ISREG(opened.st_mode)) {
      ::close(in);
      return EINVAL;
    }
    const QByteArray out = Native(target);
    const int fd = ::open(out.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      const int e = errno;
      ::close(in);
      return e;
    }
    auto fail = [&](int e) {
      ::close(in);
      ::close(fd);
      ::unlink(out.constData());
      return e;
    };
    // The bytes the source had when it was looked at; a file that grows
    // meanwhile is copied as it was then.
    const qint64 size = st.st_size;
    // A file whose blocks cover its size has no holes (most files): its
    // bytes are copied as one stretch without asking where data lies.
    const bool solid = qint64(opened.st_blocks) * 512 >= size;
    bool skippedHole = false;
    bool kernelCopy = true, kernelCopied = false;
    std::unique_ptr<char[]> buffer;
    for (qint64 offset = 0; offset < size;) {
      if (Stopped()) return fail(ECANCELED);
      // The next stretch of data; what lies before it is a hole.
      off_t data = solid ? offset : ::lseek(in, offset, SEEK_DATA);
      if (data < 0) {
        if (errno == ENXIO) data = size;  // only a hole up to the end
        else if (errno == EINVAL || errno == EOPNOTSUPP) data = offset;  // no holes known here
        else return fail(errno);
      }
      if (data > size) data = size;
      if (data > offset) {
        AddDone(0, data - offset);
        offset = data;
        skippedHole = true;
        continue;
      }
      off_t end = solid ? size : ::lseek(in, offset, SEEK_HOLE);
      if (end < 0 || end > size) end = size;
      if (end <= offset) end = size;
      while (offset < end) {
        if (Stopped()) return fail(ECANCELED);
        ssize_t n = -1;
        if (kernelCopy) {
          loff_t from = offset, to = offset;
          n = ::copy_file_range(in, &from, fd, &to, size_t(std::min<qint64>(kChunk, end - offset)), 0);
          if (n < 0 && !kernelCopied &&
              (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF)) {
            kernelCopy = false;
            continue;
          }
          if (n > 0) kernelCopied = true;
        } else {
          if (!buffer) buffer.reset(new char[1 << 20]);
          n = ::pread(in, buffer.get(), size_t(std::min<qint64>(1 << 20, end - offset)), offset);
          for (ssize_t written = 0; n > 0 && written < n;) {
            const ssize_t w = ::pwrite(fd, buffer.get() + written, size_t(n - written), offset + written);
            if (w < 0) {
              if (errno == EINTR) continue;
              return fail(errno);
            }
            written += w;
          }
        }
        if (n < 0) {
          if (errno == EINTR) continue;
          return fail(errno);
        }
        // Shorter than it was: the copy would not hold every byte.
        if (n == 0) return fail(EIO);
        offset += n;
        AddDone(0, n);
      }
    }
    if (skippedHole) {
      // A source that shrank meanwhile has no end to copy: the holes found
      // past its new end are not the file. (Where every byte was copied, a
      // shorter source already ended the copy.)
      struct stat after;
      if (::fstat(in, &after) != 0) return fail(errno);
      if (after.st_size < size) return fail(EIO);
      // A hole at the end is made by the size alone.
      if (::ftruncate(fd, size) != 0) return fail(errno);
    }
    ::fchmod(fd, st.st_mode & 07777);
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(fd, times);
    // The copy is complete only when it holds exactly as many bytes as the source had.
    struct stat written;
    if (::fstat(fd, &written) != 0) return fail(errno);
    if (written.st_size != size) return fail(EIO);
    // Before a move removes the source, the copy is on the disk.
    if (sync && ::fsync(fd) != 0) return fail(errno);
    ::close(in);
    if (::close(fd) != 0) {
      const int e = errno;
      ::unlink(out.constData());
      return e;
    }
    return 0;
  }

  static QPair<quint64, quint64> FileKey(const struct stat& st) { return {quint64(st.st_dev), quint64(st.st_ino)}; }

  // Makes target from a regular file: a hard link to the copy of another of
  // its links when one was made in this operation, else a copy. 0 or an errno.
  int MakeFile(const QString& source, const struct stat& st, const QString& target, bool sync) {
    if (st.st_nlink > 1) {
      const auto it = LinkedCopies.constFind(FileKey(st));
      if (it != LinkedCopies.constEnd()) {
        if (::link(Native(*it).constData(), Native(target).constData()) == 0) {
          AddDone(0, st.st_size);
          return 0;
        }
        if (errno == EEXIST) return EEXIST;
        // That copy is gone or takes no more links: a copy of its own then.
      }
    }
    return CopyFileData(source, st, target, sync);
  }

  void RememberCopy(const struct stat& st, const QString& target) {
    if (st.st_nlink > 1 && !LinkedCopies.contains(FileKey(st))) LinkedCopies.insert(FileKey(st), target);
  }

  // Makes target a copy of a symbolic link or a FIFO; 0 or an errno.
  static int CopySpecial(const QString& source, const struct stat& st, const QString& target) {
    const QByteArray to = Native(target);
    if (S_ISLNK(st.st_mode)) {
      QByteArray link(st.st_size > 0 ? st.st_size + 1 : 4096, '\0');
      const ssize_t n = ::readlink(Native(source).constData(), link.data(), size_t(link.size()));
      if (n < 0) return errno;
      link.truncate(n);
      if (::symlink(link.constData(), to.constData()) != 0) return errno;
      const timespec times[2] = {st.st_atim, st.st_mtim};
      ::utimensat(AT_FDCWD, to.constData(), times, AT_SYMLINK_NOFOLLOW);
      return 0;
    }
    if (S_ISFIFO(st.st_mode)) return ::mkfifo(to.constData(), st.st_mode & 07777) == 0 ? 0 : errno;
    return EOPNOTSUPP;  // devices and sockets are not copied
  }

  // Replaces target by a copy of source: the copy is written beside it and
  // renamed over it, so the old item goes whole or not at all; 0 or an errno.
  int CopyOver(const QString& source, const struct stat& st, const QString& target, bool sync) {
    const QString partial = PartialName(target);
    const int e = S_ISREG(st.st_mode) ? MakeFile(source, st, partial, sync) : CopySpecial(source, st, partial);
    if (e) return e;
    if (::rename(Native(partial).constData(), Native(target).constData()) != 0) {
      const int r = errno;
      ::unlink(Native(partial).constData());
      return r;
    }
    return 0;
  }

  enum class TConflictStep { Proceed, Merge, Skip, Cancel };

  // target exists: decides what happens. On Proceed with KeepBoth, target is changed.
  TConflictStep Resolve(const QString& source, const struct stat& st, QString& target, bool* replace) {
    struct stat existing;
    *replace = false;
    if (!Lstat(target, &existing)) return TConflictStep::Proceed;
    if (existing.st_dev == st.st_dev && existing.st_ino == st.st_ino) {
      // The item itself: a copy gets a second name, a move has nothing to do.
      if (Operation == FO_MOVE) return TConflictStep::Skip;
      target = KeepBothName(target, Operation);
      return TConflictStep::Proceed;
    }
    if (S_ISDIR(st.st_mode) && S_ISDIR(existing.st_mode)) return TConflictStep::Merge;
    TConflict c;
    c.Source = source;
    c.Destination = target;
    c.SourceFolder = S_ISDIR(st.st_mode);
    c.DestinationFolder = S_ISDIR(existing.st_mode);
    c.SourceSize = st.st_size;
    c.DestinationSize = existing.st_size;
    c.SourceTime = st.st_mtim.tv_sec;
    c.DestinationTime = existing.st_mtim.tv_sec;
    c.CanReplace = c.SourceFolder == c.DestinationFolder;
    bool all = false;
    TConflictAnswer answer = ConflictForAll ? *ConflictForAll : Questions->AskConflict(c, &all);
    if (all) ConflictForAll = answer;
    switch (answer) {
      case TConflictAnswer::Cancel:
        Owner->Cancel();
        return TConflictStep::Cancel;
      case TConflictAnswer::Skip:
        Owner->FAborted = true;
        return TConflictStep::Skip;
      case TConflictAnswer::KeepBoth:
        target = KeepBothName(target, Operation);
        return TConflictStep::Proceed;
      case TConflictAnswer::Replace:
        if (!c.CanReplace) {
          Owner->FAborted = true;
          return TConflictStep::Skip;
        }
        *replace = true;
        return TConflictStep::Proceed;
    }
    return TConflictStep::Skip;
  }

  // Looks at a source; on failure asks, and a retry looks again.
  TOutcome ReadSource(const QString& source, struct stat* st) {
    for (;;) {
      if (Lstat(source, st)) return TOutcome::Done;
      const int e = errno;
      if (Stopped()) return TOutcome::Cancelled;
      switch (AskAboutError(source, QStringLiteral("Cannot read \"%1\": %2.").arg(source, SystemMessage(e)), e)) {
        case TErrorAnswer::Retry: continue;
        case TErrorAnswer::Cancel: return TOutcome::Cancelled;
        case TErrorAnswer::Skip: return TOutcome::Skipped;
      }
    }
  }

  // Copies one item (a tree for a folder) to target.
  TOutcome CopyItem(const QString& source, QString target, TMoveRecord* record) {
    if (Stopped()) return TOutcome::Cancelled;
    SetCurrent(source);
    struct stat st;
    if (const TOutcome read = ReadSource(source, &st); read != TOutcome::Done) return read;
    const bool sync = record != nullptr;  // a move removes the source: the copy must be on disk first
    if (S_ISREG(st.st_mode)) {
      // Most files meet no other at their target: the exclusive create tells, without a look first.
      const int first = MakeFile(source, st, target, sync);
      if (first != EEXIST) {
        bool tried = false;
        const TOutcome outcome = Attempt(source, QStringLiteral("Cannot copy"), [&] {
          if (!tried) {
            tried = true;
            return first;
          }
          return MakeFile(source, st, target, sync);
        });
        if (outcome != TOutcome::Cancelled) AddDone(1, 0);
        if (outcome == TOutcome::Done) {
          RememberCopy(st, target);
          if (record) {
            record->Created.append(target);
            record->CopiedFiles.append({source, target, st});
          } else if (CreatedDepth == 0) {
            Record(source, target, false);
          }
        }
        return outcome;
      }
    }
    bool replace = false;
    const TConflictStep step = Resolve(source, st, target, &replace);
    if (step == TConflictStep::Cancel) return TOutcome::Cancelled;
    if (step == TConflictStep::Skip) {
      AddDone(1, S_ISREG(st.st_mode) ? st.st_size : 0);
      return TOutcome::Skipped;
    }
    if (S_ISDIR(st.st_mode)) return CopyFolder(source, st, target, step == TConflictStep::Merge, record);

    TOutcome outcome = Attempt(source, QStringLiteral("Cannot copy"), [&] {
      if (replace) return CopyOver(source, st, target, sync);
      return S_ISREG(st.st_mode) ? MakeFile(source, st, target, sync) : CopySpecial(source, st, target);
    });
    if (outcome == TOutcome::Done) {
      AddDone(1, 0);
      if (S_ISREG(st.st_mode)) RememberCopy(st, target);
      if (record) {
        if (!replace) record->Created.append(target);
        record->CopiedFiles.append({source, target, st});
      } else if (CreatedDepth == 0) {
        Record(source, target, replace);
      }
    } else if (outcome == TOutcome::Skipped) {
      AddDone(1, 0);
    }
    return outcome;
  }

  TOutcome CopyFolder(const QString& source, const struct stat& st, const QString& target, bool merge,
                      TMoveRecord* record) {
    if (!merge) {
      const TOutcome made = Attempt(target, QStringLiteral("Cannot create the folder"), [&] {
        return ::mkdir(Native(target).constData(), 0700) == 0 ? 0 : errno;
      });
      if (made != TOutcome::Done) return made;
      if (record) record->Created.append(target);
    }
    if (record) record->SourceFolders.append(source);
    QStringList names;
    const TOutcome listed = Attempt(source, QStringLiteral("Cannot read the folder"), [&] {
      return ReadNames(source, &names) ? 0 : errno;
    });
    // A folder made here is one item of the operation, whatever came into it.
    const bool own = !merge && !record && CreatedDepth == 0;
    if (!merge) ++CreatedDepth;
    struct TLeave {
      int* Depth;
      bool Made;
      ~TLeave() { if (Made) --*Depth; }
    } leave{&CreatedDepth, !merge};
    if (listed == TOutcome::Cancelled) {
      if (own) Record(source, target, false);
      return listed;
    }
    TOutcome result = listed;
    for (const QString& name : names) {
      const TOutcome child = CopyItem(Join(source, name), Join(target, name), record);
      if (child == TOutcome::Cancelled) {
        if (own) Record(source, target, false);
        return child;
      }
      if (child == TOutcome::Skipped) result = TOutcome::Skipped;
    }
    if (!merge) {
      // Permissions and times last, after the contents were written.
      const QByteArray to = Native(target);
      ::chmod(to.constData(), st.st_mode & 07777);
      const timespec times[2] = {st.st_atim, st.st_mtim};
      ::utimensat(AT_FDCWD, to.constData(), times, 0);
    }
    if (own) Record(source, target, false);
    return result;
  }

  // ---- moving

  TOutcome MoveItem(const QString& source, const QString& wanted) {
    // A retry starts over: the target is looked at again, so an item that
    // appeared there meanwhile goes through the conflict question.
    for (;;) {
      if (Stopped()) return TOutcome::Cancelled;
      SetCurrent(source);
      QString target = wanted;
      struct stat st;
      if (const TOutcome read = ReadSource(source, &st); read != TOutcome::Done) return read;
      bool replace = false;
      const TConflictStep step = Resolve(source, st, target, &replace);
      if (step == TConflictStep::Cancel) return TOutcome::Cancelled;
      if (step == TConflictStep::Skip) return TOutcome::Skipped;
      if (step == TConflictStep::Merge) {
        // Folder onto folder: move the contents one by one, then the emptied folder goes.
        QStringList names;
        ReadNames(source, &names);
        TOutcome result = TOutcome::Done;
        for (const QString& name : names) {
          const TOutcome child = MoveItem(Join(source, name), Join(target, name));
          if (child == TOutcome::Cancelled) return child;
          if (child == TOutcome::Skipped) result = TOutcome::Skipped;
        }
        ::rmdir(Native(source).constData());
        return result;
      }
      // Inside one file system a move is a rename, over another item only when Replace was chosen.
      const QByteArray from = Native(source), to = Native(target);
      const int error = replace ? (::rename(from.constData(), to.constData()) == 0 ? 0 : errno) : RenameNoReplace(from, to);
      if (!error) {
        AddDone(1, 0);
        Record(source, target, replace);
        return TOutcome::Done;
      }
      if (error == EXDEV) {
        const TOutcome across = MoveAcross(source, target, replace);
        if (across == TOutcome::Done) Record(source, target, replace);
        return across;
      }
      if (Stopped()) return TOutcome::Cancelled;
      const QString message = QStringLiteral("Cannot move \"%1\": %2.").arg(source, SystemMessage(error));
      switch (AskAboutError(source, message, error)) {
        case TErrorAnswer::Retry: continue;
        case TErrorAnswer::Cancel: return TOutcome::Cancelled;
        case TErrorAnswer::Skip: return TOutcome::Skipped;
      }
    }
  }

  // Across file systems: copy, verify, and only then remove what was copied.
  TOutcome MoveAcross(const QString& source, const QString& target, bool replace) {
    if (replace) {
      struct stat existing;
      if (Lstat(target, &existing) && S_ISDIR(existing.st_mode)) return TOutcome::Skipped;
    }
    TMoveRecord record;
    const TOutcome copied = replace ? CopyReplacing(source, target, &record) : CopyItem(source, target, &record);
    if (copied == TOutcome::Cancelled) {
      // Undo this item: the source is untouched, nothing half-moved stays behind.
      for (qsizetype i = record.Created.size() - 1; i >= 0; --i) {
        const QByteArray p = Native(record.Created[i]);
        struct stat st;
        if (::lstat(p.constData(), &st) == 0 && S_ISDIR(st.st_mode))
          ::rmdir(p.constData());
        else
          ::unlink(p.constData());
      }
      return copied;
    }
    TOutcome result = copied;
    for (TCopied& file : record.CopiedFiles) {
      const TOutcome removed = RemoveMovedSource(file);
      if (removed == TOutcome::Cancelled) return removed;
      if (removed == TOutcome::Skipped) result = TOutcome::Skipped;
    }
    // Folders go when everything in them went. One that is not empty although
    // nothing in it was skipped got something new during the move: it stays, and
    // the user is told.
    for (qsizetype i = record.SourceFolders.size() - 1; i >= 0; --i) {
      const QString& folder = record.SourceFolders[i];
      if (result != TOutcome::Done) {
        ::rmdir(Native(folder).constData());
        continue;
      }
      const TOutcome removed = Attempt(folder, QStringLiteral("Cannot remove the moved folder"), [&] {
        return ::rmdir(Native(folder).constData()) == 0 || errno == ENOENT ? 0 : errno;
      });
      if (removed == TOutcome::Cancelled) return removed;
      if (removed == TOutcome::Skipped) result = TOutcome::Skipped;
    }
    return result;
  }

  // Removes the source of a file that was copied, but only while it is still
  // what was copied: a file written to meanwhile (a growing log) stays, and
  // a retry copies it again.
  TOutcome RemoveMovedSource(TCopied& file) {
    for (;;) {
      struct stat now;
      int error = 0;
      QString message;
      if (!Lstat(file.Source, &now)) {
        if (errno == ENOENT) return TOutcome::Done;
        error = errno;
      } else if (Changed(file.Before, now)) {
        error = kSourceChanged;
        message = QStringLiteral("\"%1\" changed while it was moved (%2 bytes copied, %3 bytes now); it stays where it is.")
                      .arg(file.Source)
                      .arg(file.Before.st_size)
                      .arg(now.st_size);
      } else if (::unlink(Native(file.Source).constData()) != 0 && errno != ENOENT) {
        error = errno;
      }
      if (!error) return TOutcome::Done;
      if (Stopped()) return TOutcome::Cancelled;
      if (message.isEmpty())
        message = QStringLiteral("Cannot remove the moved \"%1\": %2.").arg(file.Source, SystemMessage(error));
      switch (AskAboutError(file.Source, message, error)) {
        case TErrorAnswer::Cancel: return TOutcome::Cancelled;
        case TErrorAnswer::Skip: return TOutcome::Skipped;
        case TErrorAnswer::Retry: break;
      }
      if (error != kSourceChanged) continue;
      // Copy it again as it is now, over the first copy.
      const int copied = S_ISREG(now.st_mode) || S_ISLNK(now.st_mode) || S_ISFIFO(now.st_mode)
                             ? CopyOver(file.Source, now, file.Target, true)
                             : EOPNOTSUPP;
      if (copied == ECANCELED || Stopped()) return TOutcome::Cancelled;
      if (copied) {
        const QString failed = QStringLiteral("Cannot copy \"%1\": %2.").arg(file.Source, SystemMessage(copied));
        switch (AskAboutError(file.Source, failed, copied)) {
          case TErrorAnswer::Cancel: return TOutcome::Cancelled;
          case TErrorAnswer::Skip: return TOutcome::Skipped;
          case TErrorAnswer::Retry: continue;
        }
      }
      file.Before = now;
    }
  }

  TOutcome CopyReplacing(const QString& source, const QString& target, TMoveRecord* record) {
    struct stat st;
    if (!Lstat(source, &st)) return TOutcome::Skipped;
    const TOutcome outcome =
        Attempt(source, QStringLiteral("Cannot copy"), [&] { return CopyOver(source, st, target, true); });
    if (outcome == TOutcome::Done) {
      record->CopiedFiles.append({source, target, st});
      AddDone(1, 0);
    }
    return outcome;
  }

  // ---- deleting

  TOutcome DeleteTree(const QString& path) {
    if (Stopped()) return TOutcome::Cancelled;
    SetCurrent(path);
    struct stat st;
    if (!Lstat(path, &st)) return TOutcome::Done;  // already gone
    if (S_ISDIR(st.st_mode)) {
      QStringList names;
      ReadNames(path, &names);
      TOutcome result = TOutcome::Done;
      for (const QString& name : names) {
        const TOutcome child = DeleteTree(Join(path, name));
        if (child == TOutcome::Cancelled) return child;
        if (child == TOutcome::Skipped) result = TOutcome::Skipped;
      }
      if (result == TOutcome::Skipped) return result;
      return Attempt(path, QStringLiteral("Cannot delete"), [&] {
        return ::rmdir(Native(path).constData()) == 0 || errno == ENOENT ? 0 : errno;
      });
    }
    const TOutcome outcome = Attempt(path, QStringLiteral("Cannot delete"), [&] {
      return ::unlink(Native(path).constData()) == 0 || errno == ENOENT ? 0 : errno;
    });
    if (outcome != TOutcome::Cancelled) AddDone(1, 0);
    return outcome;
  }

  TOutcome TrashItem(const QString& path) {
    if (Stopped()) return TOutcome::Cancelled;
    SetCurrent(path);
    QString inTrash, reason;
    const int error = Trash::MoveToTrash(path, &inTrash, &reason, &Owner->FCancel);
    if (!error) {
      AddDone(1, 0);
      Record(path, inTrash, false);
      return TOutcome::Done;
    }
    if (error == ECANCELED || Stopped()) return TOutcome::Cancelled;
    struct stat st;
    if (error == ENOENT && !Lstat(path, &st)) return TOutcome::Done;  // already gone
    bool all = false;
    const TNoTrashAnswer answer = NoTrashForAll ? *NoTrashForAll : Questions->AskNoTrash(path, reason, &all);
    if (all) NoTrashForAll = answer;
    switch (answer) {
      case TNoTrashAnswer::DeletePermanently: {
        const TOutcome deleted = DeleteTree(path);
        if (deleted == TOutcome::Done) Record(path, QString(), false);
        return deleted;
      }
      case TNoTrashAnswer::Skip:
        Owner->FAborted = true;
        AddDone(1, 0);
        return TOutcome::Skipped;
      case TNoTrashAnswer::Cancel:
        Owner->Cancel();
        return TOutcome::Cancelled;
    }
    return TOutcome::Skipped;
  }

  // ---- the whole operation

  int Result() {
    if (Stopped()) return kFileOperationCancelled;
    QMutexLocker lock(&Lock);
    return FirstError;
  }

  int Refuse(const QString& message, int error) {
    Questions->ShowError(message);
    Fail(message, error);
    return error;
  }

  int Run() {
    Timer.start();
    for (const QString& s : Sources) {
      if (!s.startsWith(u'/')) return Refuse(QStringLiteral("\"%1\" is not a full path.").arg(s), ENOENT);
      // A text that holds no file's name is refused: mapped to bytes somehow it would name another file.
      if (!FileName::RoundTrips(s)) return Refuse(QStringLiteral("\"%1\" is not the name of a file.").arg(s), EINVAL);
    }
    if (!FileName::RoundTrips(Destination))
      return Refuse(QStringLiteral("\"%1\" is not the name of a file.").arg(Destination), EINVAL);
    switch (Operation) {
      case FO_COPY:
      case FO_MOVE:
        return Transfer();
      case FO_DELETE:
        return Delete();
      case FO_RENAME:
        return Rename();
      case FO_RESTORE:
        return Restore();
      default:
        return Refuse(QStringLiteral("Unknown file operation %1.").arg(Operation), EINVAL);
    }
  }

  int Transfer() {
    const bool move = Operation == FO_MOVE;
    if (!Targets.isEmpty()) return TransferExact();
    if (Destination.contains(QLatin1String("::")) || !Destination.startsWith(u'/'))
      return Refuse(QStringLiteral("\"%1\" is not a folder of the file system.").arg(Destination), ENOTDIR);
    const QString dest = QDir::cleanPath(Destination);
    // Where each source goes.
    QStringList targets;
    struct stat dst;
    const bool destExists = ::stat(Native(dest).constData(), &dst) == 0;
    const bool intoFolder = (destExists && S_ISDIR(dst.st_mode)) || (!destExists && Sources.size() > 1);
    for (const QString& s : Sources) targets.append(intoFolder ? Join(dest, BaseName(QDir::cleanPath(s))) : dest);
    // A folder cannot go into itself, also not through folders that do not
    // exist yet or through links.
    QString destFolder = RealPathOf(intoFolder ? dest : Parent(dest));
    if (destFolder.isEmpty()) destFolder = intoFolder ? dest : Parent(dest);
    for (const QString& s : Sources) {
      struct stat st;
      if (!Lstat(s, &st) || !S_ISDIR(st.st_mode)) continue;
      QString real = RealPathOf(s);
      if (real.isEmpty()) real = QDir::cleanPath(s);
      const QString target = Join(destFolder, BaseName(QDir::cleanPath(s)));
      if (move && target == real) continue;  // already where it is to go
      if (IsInside(destFolder, real))
        return Refuse(QStringLiteral("\"%1\" cannot be %2 into itself.").arg(s, move ? "moved" : "copied"), EINVAL);
    }
    if (!destExists && intoFolder) {
      const TOutcome made = Attempt(dest, QStringLiteral("Cannot create the folder"), [&] { return MakePath(dest); });
      if (made != TOutcome::Done) return Result();
    }
    // The totals are counted on an I/O thread while the work starts; a
    // rename within a file system counts as one item without bytes.
    auto counted = std::make_shared<THandOver>();
    TIoThreads::Global().Post([this, move, destExists, device = dst.st_dev, counted]() mutable {
      for (const QString& s : Sources) {
        struct stat st;
        const bool sameDevice = move && destExists && Lstat(s, &st) && st.st_dev == device;
        Count(QDir::cleanPath(s), !sameDevice);
      }
      Counting = false;
      THandOver::Finish(counted);
    });
    for (qsizetype i = 0; i < Sources.size(); ++i) {
      const QString source = QDir::cleanPath(Sources[i]);
      if (!AsExpected(i, source)) {
        if (Stopped()) break;
        continue;
      }
      const TOutcome outcome = move ? MoveItem(source, targets[i]) : CopyItem(source, targets[i], nullptr);
      if (outcome == TOutcome::Cancelled) break;
    }
    // The count reads this operation: it ends before the operation does.
    counted->Await(INT_MAX);
    return Result();
  }

  // Each source to its own path (undo and redo, restoring): the folder it
  // goes into is made when it is missing.
  int TransferExact() {
    const bool move = Operation == FO_MOVE || Operation == FO_RESTORE;
    if (Targets.size() != Sources.size())
      return Refuse(QStringLiteral("Every item needs one place to go."), EINVAL);
    for (qsizetype i = 0; i < Sources.size(); ++i) {
      const QString target = QDir::cleanPath(Targets[i]);
      if (!target.startsWith(u'/') || !FileName::RoundTrips(target))
        return Refuse(QStringLiteral("\"%1\" is not a place in the file system.").arg(Targets[i]), ENOTDIR);
      struct stat st;
      if (!Lstat(Sources[i], &st) || !S_ISDIR(st.st_mode)) continue;
      QString real = RealPathOf(Sources[i]);
      if (real.isEmpty()) real = QDir::cleanPath(Sources[i]);
      QString into = RealPathOf(Parent(target));
      if (into.isEmpty()) into = Parent(target);
      if (IsInside(into, real))
        return Refuse(QStringLiteral("\"%1\" cannot be %2 into itself.").arg(Sources[i], move ? "moved" : "copied"), EINVAL);
    }
    for (const QString& s : Sources) Count(QDir::cleanPath(s), !move);
    Counting = false;
    for (qsizetype i = 0; i < Sources.size(); ++i) {
      if (Stopped()) break;
      const QString source = QDir::cleanPath(Sources[i]);
      const QString target = QDir::cleanPath(Targets[i]);
      if (!AsExpected(i, source)) {
        if (Stopped()) break;
        continue;
      }
      const QString folder = Parent(target);
      const TOutcome made = Attempt(folder, QStringLiteral("Cannot create the folder"), [&] { return MakePath(folder); });
      if (made == TOutcome::Cancelled) break;
      if (made == TOutcome::Skipped) continue;
      const qsizetype before = DoneItems.size();
      const TOutcome outcome = move ? MoveItem(source, target) : CopyItem(source, target, nullptr);
      if (outcome == TOutcome::Cancelled) break;
      if (Operation == FO_RESTORE && outcome == TOutcome::Done) {
        // Back where it was: its info goes. A folder merged into one that
        // came meanwhile is done when nothing of it is left in the trash.
        struct stat left;
        if (!Lstat(source, &left)) {
          Trash::RemoveInfo(source);
          if (DoneItems.size() == before) Record(source, target, false);
        }
      }
    }
    return Result();
  }

  // Trashed items back to their original places, from their info files
  // unless SetTargets gave the places.
  int Restore() {
    if (Targets.isEmpty()) {
      for (const QString& s : Sources) {
        Trash::TTrashInfo info;
        if (!Trash::IsTrashedItem(s) || !Trash::ReadTrashInfo(s, &info) || info.OriginalPath.isEmpty())
          return Refuse(QStringLiteral("\"%1\" is not an item of the Trash.").arg(s), EINVAL);
        Targets.append(info.OriginalPath);
      }
    }
    return TransferExact();
  }

  int Delete() {
    const bool toTrash = Flags & FOF_ALLOWUNDO;
    if (!(Flags & FOF_NOCONFIRMATION) && !Questions->ConfirmDelete(Sources, toTrash)) {
      Owner->Cancel();
      Owner->FAborted = true;
      return kFileOperationCancelled;
    }
    for (const QString& s : Sources) Count(QDir::cleanPath(s), !toTrash);
    Counting = false;
    for (qsizetype i = 0; i < Sources.size(); ++i) {
      const QString path = QDir::cleanPath(Sources[i]);
      if (!AsExpected(i, path)) {
        if (Stopped()) break;
        continue;
      }
      // An item of the trash deleted for good takes its info along.
      const bool trashed = !toTrash && Trash::IsTrashedItem(path);
      const TOutcome outcome = toTrash ? TrashItem(path) : DeleteTree(path);
      if (outcome == TOutcome::Done && !toTrash) {
        if (trashed) Trash::RemoveInfo(path);
        Record(path, QString(), false);
      }
      if (outcome == TOutcome::Cancelled) break;
    }
    return Result();
  }

  int Rename() {
    if (Sources.size() != 1) return Refuse(QStringLiteral("One item is renamed at a time."), EINVAL);
    const QString source = QDir::cleanPath(Sources.first());
    const QString target = Destination.contains(u'/') ? QDir::cleanPath(Destination) : Join(Parent(source), Destination);
    if (Destination.isEmpty() || BaseName(target).isEmpty())
      return Refuse(QStringLiteral("\"%1\" is not a valid name.").arg(Destination), EINVAL);
    FilesTotal = 1;
    Counting = false;
    SetCurrent(source);
    if (!AsExpected(0, source)) return Result();
    const TOutcome outcome = Attempt(source, QStringLiteral("Cannot rename"),
                                     [&] { return RenameNoReplace(Native(source), Native(target)); });
    if (outcome == TOutcome::Done) {
      AddDone(1, 0);
      Record(source, target, false);
    }
    return Result();
  }
};

// ---------------------------------------------------------------------------

TFileOperation::TFileOperation(int operation, const QStringList& sources, const QString& destination, quint16 flags,
                               TFileOperationQuestions* questions)
    : FImpl(std::make_unique<TImpl>()) {
  FImpl->Owner = this;
  FImpl->Operation = operation;
  FImpl->Sources = sources;
  FImpl->Destination = destination;
  FImpl->Flags = flags;
  FImpl->Questions = questions ? questions : &FImpl->Unattended;
}

TFileOperation::~TFileOperation() = default;

int TFileOperation::Run() { return FImpl->Run(); }

void TFileOperation::Cancel() { FCancel = true; }

TFileOperationProgress TFileOperation::Progress() const {
  TFileOperationProgress p;
  {
    QMutexLocker lock(&FImpl->Lock);
    p.CurrentFile = FImpl->CurrentFile;
  }
  p.FilesDone = FImpl->FilesDone;
  p.FilesTotal = FImpl->FilesTotal;
  p.BytesDone = FImpl->BytesDone;
  p.BytesTotal = FImpl->BytesTotal;
  p.Counting = FImpl->Counting;
  p.ElapsedMs = FImpl->ElapsedMs.load();
  return p;
}

void TFileOperation::SetProgressHook(std::function<void()> hook) { FImpl->Hook = std::move(hook); }

void TFileOperation::SetTargets(const QStringList& targets) { FImpl->Targets = targets; }
void TFileOperation::SetExpected(const QList<TItemState>& states) { FImpl->Expected = states; }
QList<TDoneItem> TFileOperation::Done() const { return FImpl->DoneItems; }
int TFileOperation::Operation() const { return FImpl->Operation; }
quint16 TFileOperation::Flags() const { return FImpl->Flags; }

TItemState ReadItemState(const QString& path, bool shallow) {
  TItemState state;
  state.Shallow = shallow;
  struct stat st;
  if (!Lstat(path, &st)) return state;
  state.Exists = true;
  state.Folder = S_ISDIR(st.st_mode);
  if (shallow) {
    state.Files = 1;
    if (!state.Folder) {
      state.Size = st.st_size;
      state.Modified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
    return state;
  }
  // Walked without recursion: a deep tree cannot run the stack out.
  QStringList pending{path};
  bool first = true;
  while (!pending.isEmpty()) {
    const QString at = pending.takeLast();
    if (!first && !Lstat(at, &st)) continue;
    first = false;
    ++state.Files;
    if (S_ISREG(st.st_mode)) state.Size += st.st_size;
    state.Modified = std::max<qint64>(state.Modified, qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec);
    if (!S_ISDIR(st.st_mode)) continue;
    QStringList names;
    if (ReadNames(at, &names))
      for (const QString& name : names) pending.append(Join(at, name));
  }
  return state;
}

QStringList TFileOperation::Errors() const {
  QMutexLocker lock(&FImpl->Lock);
  return FImpl->Errors;
}

// ---------------------------------------------------------------------------

QString KeepBothName(const QString& destination, int operation) {
  const QString folder = Parent(destination);
  const QString name = BaseName(destination);
  struct stat st;
  const bool isFolder = ::stat(Native(destination).constData(), &st) == 0 && S_ISDIR(st.st_mode);
  // The extension stays at the end; a leading dot is part of the name.
  const qsizetype dot = isFolder ? -1 : name.lastIndexOf(u'.');
  QString stem = dot > 0 ? name.left(dot) : name;
  const QString extension = dot > 0 ? name.mid(dot) : QString();
  if (operation != FO_COPY) {
    // What is moved or brought back is the item itself, no copy: it is told
    // apart by a number. A number already in its name is part of the name
    // ("Report (2019).pdf" is no second of anything), so it is not counted on.
    for (int number = 2;; ++number) {
      const QString candidate = Join(folder, stem + QStringLiteral(" (%1)").arg(number) + extension);
      if (!Lstat(candidate, &st)) return candidate;
    }
  }
  static const QRegularExpression copied(QStringLiteral("^(.*) \\(copy(?: (\\d+))?\\)$"));
  int number = 1;
  const QRegularExpressionMatch m = copied.match(stem);
  if (m.hasMatch()) {
    stem = m.captured(1);
    number = m.captured(2).isEmpty() ? 2 : m.captured(2).toInt() + 1;
  }
  for (;; ++number) {
    const QString candidate =
        Join(folder, stem + (number == 1 ? QStringLiteral(" (copy)") : QStringLiteral(" (copy %1)").arg(number)) + extension);
    if (!Lstat(candidate, &st)) return candidate;
  }
}

// ---------------------------------------------------------------------------

TConflictAnswer TScriptedFileQuestions::AskConflict(const TConflict& conflict, bool* applyToAll) {
  if (OnAsk) OnAsk(QStringLiteral("conflict ") + conflict.Destination);
  QMutexLocker lock(&Lock);
  Asked.append(QStringLiteral("conflict ") + conflict.Destination);
  *applyToAll = ConflictForAll;
  return Conflict;
}

TErrorAnswer TScriptedFileQuestions::AskError(const QString& path, const QString& message, bool* applyToAll) {
  if (OnAsk) OnAsk(QStringLiteral("error %1: %2").arg(path, message));
  QMutexLocker lock(&Lock);
  Asked.append(QStringLiteral("error %1: %2").arg(path, message));
  *applyToAll = false;
  if (ErrorAnswers.empty()) return Error;
  const TErrorAnswer answer = ErrorAnswers.front();
  ErrorAnswers.pop_front();
  return answer;
}

bool TScriptedFileQuestions::ConfirmDelete(const QStringList& paths, bool toTrash) {
  QMutexLocker lock(&Lock);
  Asked.append(toTrash ? QStringLiteral("delete to trash") : QStringLiteral("delete"));
  return ConfirmDeletes;
}

TNoTrashAnswer TScriptedFileQuestions::AskNoTrash(const QString& path, const QString& reason, bool* applyToAll) {
  QMutexLocker lock(&Lock);
  Asked.append(QStringLiteral("notrash %1: %2").arg(path, reason));
  *applyToAll = false;
  return NoTrash;
}

TChangedAnswer TScriptedFileQuestions::AskChanged(const QString& path, const QString& how, bool* applyToAll) {
  if (OnAsk) OnAsk(QStringLiteral("changed %1: %2").arg(path, how));
  QMutexLocker lock(&Lock);
  Asked.append(QStringLiteral("changed %1: %2").arg(path, how));
  *applyToAll = false;
  return Changed;
}

void TScriptedFileQuestions::ShowError(const QString& message) {
  QMutexLocker lock(&Lock);
  Asked.append(QStringLiteral("show ") + message);
}

QStringList TScriptedFileQuestions::Calls() const {
  QMutexLocker lock(&Lock);
  return Asked;
}
