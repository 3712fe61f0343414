/*
 * Carries out copy, move, delete and rename requests on POSIX paths in the thread that calls Run,
 * and asks a TFileOperationQuestions about conflicts, errors and items that cannot go to the
 * trash. TFileOperation owns a TImpl. Its Run dispatches by operation code to Transfer, Delete or
 * Rename, which walk each source recursively through CopyItem, MoveItem, DeleteTree or TrashItem.
 * Every failing system call goes through Attempt, which turns an errno into a Skip, Retry or
 * Cancel answer and keeps the first errno as the result. Progress counters are atomics, written by
 * the working thread and, during a transfer, by a counting thread; Progress can read them from any
 * thread, while the current file and the error list sit behind Lock.
 */
#include "file_operation.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QRegularExpression>

#include "environment.h"

namespace {

QByteArray Native(const QString& path) { return QFile::encodeName(path); }
QString FromNative(const char* name) { return QFile::decodeName(name); }

QString SystemMessage(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Adds a slash only when folder lacks one, so Join("/", "a") gives "/a", not "//a".
QString Join(const QString& folder, const QString& name) {
  return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// "/a/b" gives "/a"; "/a" and a path without any slash both give "/", since lastIndexOf returns 0
// or -1.
QString Parent(const QString& path) {
  const qsizetype slash = path.lastIndexOf(u'/');
  return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// With no slash, lastIndexOf gives -1 and the whole path is returned; a trailing slash gives an
// empty name, which Rename checks for.
QString BaseName(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }

// Uses lstat, so a symbolic link is examined itself and never followed; on false, errno holds the
// reason.
bool Lstat(const QString& path, struct stat* st) { return ::lstat(Native(path).constData(), st) == 0; }

// True for folder itself or anything below it; the added slash keeps "/a/bc" from counting as
// inside "/a/b".
bool IsInside(const QString& path, const QString& folder) {
  return path == folder || path.startsWith(folder.endsWith(u'/') ? folder : folder + u'/');
}

// A name beside target that nothing else uses, for writing before the rename over target.
QString PartialName(const QString& target) {
  // A hidden name made from at most 200 characters of the base name and eight hex digits of a
  // random 32-bit value, e.g. ".report.txt.zel-partial-0a1b2c3d".
  return Join(Parent(target), QStringLiteral(".%1.zel-partial-%2")
                                  .arg(BaseName(target).left(200))
                                  .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
}

// Skipped leaves the item undone, and the work goes on with the next one; Cancelled is passed up
// through every level of recursion and ends the run.
enum class TOutcome { Done, Skipped, Cancelled };

// Largest block given to one copy_file_range call (8 << 20 bytes, 8 MiB); progress is reported
// after each block.
constexpr qint64 kChunk = 8 << 20;

}  // namespace

// ---------------------------------------------------------------------------

struct TFileOperation::TImpl {
  // Reached for the cancel and aborted flags, which this code reads and sets.
  TFileOperation* Owner;
  // Compared with FO_MOVE, FO_COPY, FO_DELETE and FO_RENAME; Run refuses any other value.
  int Operation;
  QStringList Sources;
  QString Destination;
  quint16 Flags;
  // Never null after construction: the constructor points it at Unattended when the caller gives
  // no questions.
  TFileOperationQuestions* Questions;
  TScriptedFileQuestions Unattended;

  mutable QMutex Lock;  // guards the current file and the error list
  QString CurrentFile;
  // Counted by the work and by the counting on another thread.
  std::atomic<qint64> FilesDone{0}, FilesTotal{0}, BytesDone{0}, BytesTotal{0};
  // Becomes false once the totals are final; until then FilesTotal and BytesTotal may still grow.
  std::atomic<bool> Counting{true};
  QElapsedTimer Timer;  // read by the working thread only
  // Timer's reading, copied in AddDone into an atomic so that Progress can read it from another
  // thread.
  std::atomic<qint64> ElapsedMs{0};
  QStringList Errors;
  // The errno of the first failure, never overwritten once set; 0 while nothing has failed.
  int FirstError = 0;

  // Set when an answer comes back "for all": the same kind of question is not asked again in this
  // run.
  std::optional<TConflictAnswer> ConflictForAll;
  std::optional<TErrorAnswer> ErrorForAll;
  std::optional<TNoTrashAnswer> NoTrashForAll;

  // What a move across file systems made at the destination and which
  // sources it copied completely, so that it can undo or finish.
  struct TMoveRecord {
    QStringList Created;      // paths made at the destination, in order
    QStringList CopiedFiles;  // sources whose copy is complete and verified
    // Source folders in the order the copy entered them, parents before children, so going through
    // them in reverse takes children first.
    QStringList SourceFolders;
  };

  // Reads the flag that Cancel sets from any thread; it is checked before each item and each
  // block.
  bool Stopped() const { return Owner->FCancel.load(); }

  // Taken under Lock because Progress reads CurrentFile from another thread.
  void SetCurrent(const QString& path) {
    QMutexLocker lock(&Lock);
    CurrentFile = path;
  }
  std::function<void()> Hook;

  // CopyFileData reports bytes per block with zero files, and the item code reports one file with
  // zero bytes, so each is counted once.
  void AddDone(qint64 files, qint64 bytes) {
    FilesDone += files;
    BytesDone += bytes;
    ElapsedMs = Timer.elapsed();
    if (Hook) Hook();
  }
  // Only the first errno is kept for the result; FAborted marks the run as not complete.
  void Fail(const QString& message, int error) {
    QMutexLocker lock(&Lock);
    Errors.append(message);
    if (!FirstError) FirstError = error;
    Owner->FAborted = true;
  }

  // Runs an action that answers 0 or an errno; on failure asks Skip, Retry or Cancel.
  TOutcome Attempt(const QString& path, const QString& what, const std::function<int()>& action) {
    // The loop repeats only on Retry, running the whole action again.
    for (;;) {
      const int error = action();
      if (!error) return TOutcome::Done;
      // CopyFileData returns ECANCELED when it sees the stop flag, so a stop is never reported as
      // an error.
      if (error == ECANCELED || Stopped()) return TOutcome::Cancelled;
      const QString message = QStringLiteral("%1 \"%2\": %3.").arg(what, path, SystemMessage(error));
      bool all = false;
      // A stored "for all" answer is used without asking; otherwise the question is asked and may
      // set all.
      const TErrorAnswer answer = ErrorForAll ? *ErrorForAll : Questions->AskError(path, message, &all);
      if (all) ErrorForAll = answer;
      if (answer == TErrorAnswer::Retry) continue;
      // Cancel records the error and also sets the stop flag, so every loop above stops at its
      // next check.
      if (answer == TErrorAnswer::Cancel) {
        Fail(message, error);
        Owner->Cancel();
        return TOutcome::Cancelled;
      }
      Fail(message, error);
      return TOutcome::Skipped;
    }
  }

  // ---- counting

  void Count(const QString& path, bool deep) {
    struct stat st;
    if (Stopped() || !Lstat(path, &st)) return;
    // Folders are never counted themselves, only what they contain. A shallow count takes each
    // item as one, without bytes, and a deep count adds the size of regular files only.
    if (!deep || !S_ISDIR(st.st_mode)) {
      ++FilesTotal;
      if (deep && S_ISREG(st.st_mode)) BytesTotal += st.st_size;
      return;
    }
    DIR* dir = ::opendir(Native(path).constData());
    if (!dir) return;
    while (dirent* e = ::readdir(dir)) {
      if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
      Count(Join(path, FromNative(e->d_name)), true);
    }
    ::closedir(dir);
  }

  // ---- copying

  // Copies the bytes of a regular file into a new file at target and gives
  // it the source's permissions and times; 0 or an errno. Nothing is left at
  // target on failure.
  int CopyFileData(const QString& source, const struct stat& st, const QString& target, bool sync) {
    // With O_NOFOLLOW, a source that has been replaced by a link since it was examined fails to
    // open instead of having the link's target copied.
    const int in = ::open(Native(source).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) return errno;
    const QByteArray out = Native(target);
    // O_EXCL fails with EEXIST when anything is already at target, which CopyItem uses to find
    // conflicts. Mode 0600 holds until fchmod sets the source's mode.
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
    qint64 copied = 0;
    // The copy starts with copy_file_range and falls back to read and write when the first call
    // says it cannot serve this pair of files.
    bool kernelCopy = true;
    std::unique_ptr<char[]> buffer;
    // The bytes the source had when it was looked at; a file that grows
    // meanwhile is copied as it was then.
    while (copied < st.st_size) {
      if (Stopped()) return fail(ECANCELED);
      ssize_t n = -1;
      if (kernelCopy) {
        n = ::copy_file_range(in, nullptr, fd, nullptr, size_t(std::min<qint64>(kChunk, st.st_size - copied)), 0);
        // The fallback is taken only before any byte was copied; a later failure is returned as an
        // error.
        if (n < 0 && copied == 0 &&
            (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF)) {
          kernelCopy = false;
          continue;
        }
      } else {
        if (!buffer) buffer.reset(new char[1 << 20]);
        n = ::read(in, buffer.get(), size_t(std::min<qint64>(1 << 20, st.st_size - copied)));
        // write may take less than it was given, so it loops until the whole block is out,
        // retrying on EINTR.
        for (ssize_t written = 0; n > 0 && written < n;) {
          const ssize_t w = ::write(fd, buffer.get() + written, size_t(n - written));
          if (w < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
          }
          written += w;
        }
      }
      // EINTR from the read or from copy_file_range repeats the block.
      if (n < 0) {
        if (errno == EINTR) continue;
        return fail(errno);
      }
      if (n == 0) break;  // shorter than it was: the check below fails
      copied += n;
      // E.g. a 20 MiB file reports 8, 8 and 4 MiB when each copy_file_range call copies a full
      // block.
      AddDone(0, n);
    }
    ::fchmod(fd, st.st_mode & 07777);
    // The times are set after the data, so the writes cannot change the mtime afterwards.
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(fd, times);
    // The copy is complete only when it holds every byte of the source.
    if (copied != st.st_size) return fail(EIO);
    if (sync) {
      // Before a move removes the source, the copy is on the disk and its size confirmed there.
      struct stat written;
      if (::fsync(fd) != 0) return fail(errno);
      if (::fstat(fd, &written) != 0) return fail(errno);
      if (written.st_size != copied) return fail(EIO);
    }
    ::close(in);
    // close can report a delayed write error, so a failed close removes the copy and returns that
    // errno.
    if (::close(fd) != 0) {
      const int e = errno;
      ::unlink(out.constData());
      return e;
    }
    return 0;
  }

  // Makes target a copy of a symbolic link or a FIFO; 0 or an errno.
  static int CopySpecial(const QString& source, const struct stat& st, const QString& target) {
    const QByteArray to = Native(target);
    if (S_ISLNK(st.st_mode)) {
      // A link's st_size is the length of the text it points to; 4096 bytes are used when it
      // reports 0.
      QByteArray link(st.st_size > 0 ? st.st_size + 1 : 4096, '\0');
      const ssize_t n = ::readlink(Native(source).constData(), link.data(), size_t(link.size()));
      if (n < 0) return errno;
      // readlink adds no terminating zero; after truncate, the QByteArray's own terminator ends
      // the text that symlink reads.
      link.truncate(n);
      if (::symlink(link.constData(), to.constData()) != 0) return errno;
      const timespec times[2] = {st.st_atim, st.st_mtim};
      ::utimensat(AT_FDCWD, to.constData(), times, AT_SYMLINK_NOFOLLOW);
      return 0;
    }
    // A FIFO is made again, empty, with the source's permission bits.
    if (S_ISFIFO(st.st_mode)) return ::mkfifo(to.constData(), st.st_mode & 07777) == 0 ? 0 : errno;
    return EOPNOTSUPP;  // devices and sockets are not copied
  }

  // Replaces target by a copy of source: the copy is written beside it and
  // renamed over it, so the old item goes whole or not at all; 0 or an errno.
  int CopyOver(const QString& source, const struct stat& st, const QString& target, bool sync) {
    // The partial copy is made in target's own folder, so the rename below stays within one file
    // system.
    const QString partial = PartialName(target);
    const int e = S_ISREG(st.st_mode) ? CopyFileData(source, st, partial, sync) : CopySpecial(source, st, partial);
    if (e) return e;
    // rename replaces target in one step; if it fails, the partial copy is removed.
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
    // If target has gone since the caller looked, there is no conflict.
    if (!Lstat(target, &existing)) return TConflictStep::Proceed;
    // The same device and inode mean source and target are one item, e.g. a copy made into its own
    // folder.
    if (existing.st_dev == st.st_dev && existing.st_ino == st.st_ino) {
      // The item itself: a copy gets a second name, a move has nothing to do.
      if (Operation == FO_MOVE) return TConflictStep::Skip;
      target = KeepBothName(target);
      return TConflictStep::Proceed;
    }
    // Folder onto folder merges without a question; the contents meet their own conflicts one by
    // one.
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
    // Replace is allowed only for items of one kind: file over file, or folder over folder.
    c.CanReplace = c.SourceFolder == c.DestinationFolder;
    bool all = false;
    TConflictAnswer answer = ConflictForAll ? *ConflictForAll : Questions->AskConflict(c, &all);
    if (all) ConflictForAll = answer;
    switch (answer) {
      case TConflictAnswer::Cancel:
        Owner->Cancel();
        return TConflictStep::Cancel;
      case TConflictAnswer::Skip:
        // A skipped conflict still marks the run as aborted, so AnyOperationsAborted reports it.
        Owner->FAborted = true;
        return TConflictStep::Skip;
      case TConflictAnswer::KeepBoth:
        target = KeepBothName(target);
        return TConflictStep::Proceed;
      case TConflictAnswer::Replace:
        // Replace for a file over a folder, or the reverse, is treated as Skip.
        if (!c.CanReplace) {
          Owner->FAborted = true;
          return TConflictStep::Skip;
        }
        *replace = true;
        return TConflictStep::Proceed;
    }
    return TConflictStep::Skip;
  }

  // Copies one item (a tree for a folder) to target.
  TOutcome CopyItem(const QString& source, QString target, TMoveRecord* record) {
    if (Stopped()) return TOutcome::Cancelled;
    SetCurrent(source);
    struct stat st;
    if (!Lstat(source, &st)) {
      const int e = errno;
      return Attempt(source, QStringLiteral("Cannot read"), [&] { return Lstat(source, &st) ? 0 : e; });
    }
    const bool sync = record != nullptr;  // a move removes the source: the copy must be on disk first
    if (S_ISREG(st.st_mode)) {
      // Most files meet no other at their target: the exclusive create tells, without a look first.
      const int first = CopyFileData(source, st, target, sync);
      // EEXIST means something is already at target, and Resolve below handles it. Any other
      // result, 0 included, goes through Attempt.
      if (first != EEXIST) {
        // The first call hands back the result already obtained, so a file that was copied is not
        // copied twice; only a Retry copies again.
        bool tried = false;
        const TOutcome outcome = Attempt(source, QStringLiteral("Cannot copy"), [&] {
          if (!tried) {
            tried = true;
            return first;
          }
          return CopyFileData(source, st, target, sync);
        });
        // A skipped file counts as done in the file count; a cancelled one does not.
        if (outcome != TOutcome::Cancelled) AddDone(1, 0);
        // For a move, the new file is recorded for undo and its source is recorded for removal.
        if (outcome == TOutcome::Done && record) {
          record->Created.append(target);
          record->CopiedFiles.append(source);
        }
        return outcome;
      }
    }
    bool replace = false;
    const TConflictStep step = Resolve(source, st, target, &replace);
    if (step == TConflictStep::Cancel) return TOutcome::Cancelled;
    if (step == TConflictStep::Skip) {
      // A skipped regular file adds its size, so the done bytes can still reach the counted total.
      AddDone(1, S_ISREG(st.st_mode) ? st.st_size : 0);
      return TOutcome::Skipped;
    }
    // On Merge the folder already exists, and its contents are copied into it without creating it.
    if (S_ISDIR(st.st_mode)) return CopyFolder(source, st, target, step == TConflictStep::Merge, record);

    TOutcome outcome = Attempt(source, QStringLiteral("Cannot copy"), [&] {
      // Replace writes beside target and renames over it, so the old item stays whole if the copy
      // fails.
      if (replace) return CopyOver(source, st, target, sync);
      return S_ISREG(st.st_mode) ? CopyFileData(source, st, target, sync) : CopySpecial(source, st, target);
    });
    if (outcome == TOutcome::Done) {
      AddDone(1, 0);
      if (record) {
        // A replaced target is not recorded as created, so an undo does not delete a path that
        // existed before.
        if (!replace) record->Created.append(target);
        record->CopiedFiles.append(source);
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
        // The folder is made with mode 0700 while it is filled; the source's mode is applied at
        // the end.
        return ::mkdir(Native(target).constData(), 0700) == 0 ? 0 : errno;
      });
      if (made != TOutcome::Done) return made;
      // Recorded only when it was made here, so an undo removes folders this move created and
      // never a merged one.
      if (record) record->Created.append(target);
    }
    // Every source folder is recorded, merged or not, so MoveAcross can remove it once its files
    // are gone.
    if (record) record->SourceFolders.append(source);
    QStringList names;
    const TOutcome listed = Attempt(source, QStringLiteral("Cannot read the folder"), [&] {
      // Cleared each time, because a Retry lists the folder again.
      names.clear();
      DIR* dir = ::opendir(Native(source).constData());
      if (!dir) return errno;
      while (dirent* e = ::readdir(dir))
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.append(FromNative(e->d_name));
      ::closedir(dir);
      return 0;
    });
    if (listed == TOutcome::Cancelled) return listed;
    TOutcome result = listed;
    for (const QString& name : names) {
      const TOutcome child = CopyItem(Join(source, name), Join(target, name), record);
      if (child == TOutcome::Cancelled) return child;
      // One skipped child makes the whole folder Skipped, but the remaining children are still
      // copied.
      if (child == TOutcome::Skipped) result = TOutcome::Skipped;
    }
    if (!merge) {
      // Permissions and times last, after the contents were written.
      const QByteArray to = Native(target);
      ::chmod(to.constData(), st.st_mode & 07777);
      const timespec times[2] = {st.st_atim, st.st_mtim};
      ::utimensat(AT_FDCWD, to.constData(), times, 0);
    }
    return result;
  }

  // ---- moving

  TOutcome MoveItem(const QString& source, QString target) {
    if (Stopped()) return TOutcome::Cancelled;
    SetCurrent(source);
    struct stat st;
    if (!Lstat(source, &st)) {
      const int e = errno;
      return Attempt(source, QStringLiteral("Cannot read"), [&] { return Lstat(source, &st) ? 0 : e; });
    }
    bool replace = false;
    const TConflictStep step = Resolve(source, st, target, &replace);
    if (step == TConflictStep::Cancel) return TOutcome::Cancelled;
    if (step == TConflictStep::Skip) return TOutcome::Skipped;
    if (step == TConflictStep::Merge) {
      // Folder onto folder: move the contents one by one, then the emptied folder goes.
      QStringList names;
      if (DIR* dir = ::opendir(Native(source).constData())) {
        while (dirent* e = ::readdir(dir))
          if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.append(FromNative(e->d_name));
        ::closedir(dir);
      }
      TOutcome result = TOutcome::Done;
      for (const QString& name : names) {
        const TOutcome child = MoveItem(Join(source, name), Join(target, name));
        if (child == TOutcome::Cancelled) return child;
        if (child == TOutcome::Skipped) result = TOutcome::Skipped;
      }
      ::rmdir(Native(source).constData());
      return result;
    }
    // Inside one file system a move is a rename.
    const QByteArray from = Native(source), to = Native(target);
    // RENAME_NOREPLACE fails with EEXIST instead of overwriting an item that appeared after
    // Resolve; plain rename is used only when Replace was chosen.
    const int renamed = replace ? ::rename(from.constData(), to.constData())
                                : ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
    if (renamed == 0) {
      AddDone(1, 0);
      return TOutcome::Done;
    }
    // EXDEV means another file system and leads to MoveAcross; every other errno goes to the user.
    if (errno != EXDEV) {
      const int first = errno;
      // As in CopyItem, the first call returns the error already obtained; a Retry uses plain
      // rename.
      bool tried = false;
      return Attempt(source, QStringLiteral("Cannot move"), [&] {
        if (!tried) {
          tried = true;
          return first;
        }
        return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
      });
    }
    return MoveAcross(source, target, replace);
  }

  // Across file systems: copy, verify, and only then remove what was copied.
  TOutcome MoveAcross(const QString& source, const QString& target, bool replace) {
    // Replacing a folder across file systems is skipped without a question.
    if (replace) {
      struct stat existing;
      if (Lstat(target, &existing) && S_ISDIR(existing.st_mode)) return TOutcome::Skipped;
    }
    TMoveRecord record;
    // With replace only the single item is copied over target; otherwise CopyItem copies the whole
    // tree and records what it made.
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
    // Only sources whose copy completed are removed; ENOENT counts as removed.
    for (const QString& file : record.CopiedFiles) {
      const TOutcome removed = Attempt(file, QStringLiteral("Cannot remove the moved"), [&] {
        return ::unlink(Native(file).constData()) == 0 || errno == ENOENT ? 0 : errno;
      });
      if (removed == TOutcome::Cancelled) return removed;
      if (removed == TOutcome::Skipped) result = TOutcome::Skipped;
    }
    // Folders go when everything in them went.
    for (qsizetype i = record.SourceFolders.size() - 1; i >= 0; --i) ::rmdir(Native(record.SourceFolders[i]).constData());
    return result;
  }

  // The copy is made with sync on because the source is removed afterwards; a source that cannot
  // be examined is skipped without a question.
  TOutcome CopyReplacing(const QString& source, const QString& target, TMoveRecord* record) {
    struct stat st;
    if (!Lstat(source, &st)) return TOutcome::Skipped;
    const TOutcome outcome =
        Attempt(source, QStringLiteral("Cannot copy"), [&] { return CopyOver(source, st, target, true); });
    if (outcome == TOutcome::Done) {
      record->CopiedFiles.append(source);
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
      // All names are read before anything is deleted, so removing entries does not disturb
      // readdir.
      if (DIR* dir = ::opendir(Native(path).constData())) {
        while (dirent* e = ::readdir(dir))
          if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.append(FromNative(e->d_name));
        ::closedir(dir);
      }
      TOutcome result = TOutcome::Done;
      for (const QString& name : names) {
        const TOutcome child = DeleteTree(Join(path, name));
        if (child == TOutcome::Cancelled) return child;
        if (child == TOutcome::Skipped) result = TOutcome::Skipped;
      }
      // The folder is kept when any child was skipped, since it is not empty.
      if (result == TOutcome::Skipped) return result;
      return Attempt(path, QStringLiteral("Cannot delete"), [&] {
        return ::rmdir(Native(path).constData()) == 0 || errno == ENOENT ? 0 : errno;
      });
    }
    const TOutcome outcome = Attempt(path, QStringLiteral("Cannot delete"), [&] {
      return ::unlink(Native(path).constData()) == 0 || errno == ENOENT ? 0 : errno;
    });
    // Folders are not counted as done, which matches Count, where only their contents are counted.
    if (outcome != TOutcome::Cancelled) AddDone(1, 0);
    return outcome;
  }

  TOutcome TrashItem(const QString& path) {
    if (Stopped()) return TOutcome::Cancelled;
    SetCurrent(path);
    QString inTrash, reason;
    if (MoveToTrash(path, &inTrash, &reason)) {
      AddDone(1, 0);
      return TOutcome::Done;
    }
    // A failed move to the trash for an item that is gone needs nothing more; isSymLink covers a
    // dangling link, which exists() reports as missing.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) return TOutcome::Done;
    bool all = false;
    const TNoTrashAnswer answer = NoTrashForAll ? *NoTrashForAll : Questions->AskNoTrash(path, reason, &all);
    if (all) NoTrashForAll = answer;
    switch (answer) {
      case TNoTrashAnswer::DeletePermanently:
        return DeleteTree(path);
      case TNoTrashAnswer::Skip:
        Owner->FAborted = true;
        // A skipped item still counts as one done, which matches the shallow count used for
        // trashing.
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
    // A stop wins over any error, so a cancelled run returns kFileOperationCancelled even after
    // failures.
    if (Stopped()) return kFileOperationCancelled;
    QMutexLocker lock(&Lock);
    return FirstError;
  }

  // For requests refused before any item is touched: the message is shown, recorded, and its errno
  // returned as the run's result.
  int Refuse(const QString& message, int error) {
    Questions->ShowError(message);
    Fail(message, error);
    return error;
  }

  int Run() {
    Timer.start();
    for (const QString& s : Sources)
      if (!s.startsWith(u'/')) return Refuse(QStringLiteral("\"%1\" is not a full path.").arg(s), ENOENT);
    switch (Operation) {
      case FO_COPY:
      case FO_MOVE:
        return Transfer();
      case FO_DELETE:
        return Delete();
      case FO_RENAME:
        return Rename();
      default:
        return Refuse(QStringLiteral("Unknown file operation %1.").arg(Operation), EINVAL);
    }
  }

  int Transfer() {
    const bool move = Operation == FO_MOVE;
    // A destination that contains "::" or does not start with '/' is refused as not being a
    // file-system folder.
    if (Destination.contains(QLatin1String("::")) || !Destination.startsWith(u'/'))
      return Refuse(QStringLiteral("\"%1\" is not a folder of the file system.").arg(Destination), ENOTDIR);
    const QString dest = QDir::cleanPath(Destination);
    // Where each source goes.
    QStringList targets;
    struct stat dst;
    const bool destExists = ::stat(Native(dest).constData(), &dst) == 0;
    // Sources go into dest when it is an existing folder, or when it is missing and there are
    // several of them. E.g. "/a/x" and "/a/y" onto a missing "/b" give "/b/x" and "/b/y"; a single
    // source takes "/b" as its new path.
    const bool intoFolder = (destExists && S_ISDIR(dst.st_mode)) || (!destExists && Sources.size() > 1);
    for (const QString& s : Sources) targets.append(intoFolder ? Join(dest, BaseName(QDir::cleanPath(s))) : dest);
    // A folder cannot go into itself.
    const QString destFolder = QFileInfo(intoFolder ? dest : Parent(dest)).canonicalFilePath();
    for (const QString& s : Sources) {
      const QFileInfo fi(s);
      // Only real folders can contain the destination; a link to a folder is copied as a link.
      if (!fi.isDir() || fi.isSymLink()) continue;
      const QString canonical = fi.canonicalFilePath();
      const QString target = destFolder.isEmpty() ? QString() : Join(destFolder, BaseName(QDir::cleanPath(s)));
      // A folder moved onto itself is let through; Resolve then sees the same inode and skips it.
      if (move && target == canonical) continue;  // already where it is to go
      // E.g. copying "/a" into "/a/b" is refused, and so is copying "/a" into "/a".
      if (!destFolder.isEmpty() && IsInside(destFolder, canonical))
        return Refuse(QStringLiteral("\"%1\" cannot be %2 into itself.").arg(s, move ? "moved" : "copied"), EINVAL);
    }
    if (!destExists && intoFolder) {
      const TOutcome made = Attempt(dest, QStringLiteral("Cannot create the folder"), [&] {
        // mkpath returns only a bool, so whatever errno holds afterwards is used, or EACCES when
        // it is 0.
        return QDir().mkpath(dest) ? 0 : (errno ? errno : EACCES);
      });
      if (made != TOutcome::Done) return Result();
    }
    // The totals are counted on another core while the work starts; a
    // rename within a file system counts as one item without bytes.
    std::thread counter([this, move, destExists, device = dst.st_dev] {
      for (const QString& s : Sources) {
        struct stat st;
        // A move onto the destination's device is a rename, counted as one item without bytes; a
        // destination that did not exist gets every source counted deep.
        const bool sameDevice = move && destExists && Lstat(s, &st) && st.st_dev == device;
        Count(QDir::cleanPath(s), !sameDevice);
      }
      Counting = false;
    });
    for (qsizetype i = 0; i < Sources.size(); ++i) {
      const QString source = QDir::cleanPath(Sources[i]);
      const TOutcome outcome = move ? MoveItem(source, targets[i]) : CopyItem(source, targets[i], nullptr);
      // Only a cancel ends the loop; skipped items do not.
      if (outcome == TOutcome::Cancelled) break;
    }
    counter.join();
    return Result();
  }

  int Delete() {
    const bool toTrash = Flags & FOF_ALLOWUNDO;
    if (!Questions->ConfirmDelete(Sources, toTrash)) {
      Owner->Cancel();
      // A declined confirmation counts as a cancel.
      Owner->FAborted = true;
      return kFileOperationCancelled;
    }
    // The count is made before any work, in this thread: shallow for the trash, where each source
    // is one item, and deep for permanent deletion.
    for (const QString& s : Sources) Count(QDir::cleanPath(s), !toTrash);
    Counting = false;
    for (const QString& s : Sources) {
      const QString path = QDir::cleanPath(s);
      const TOutcome outcome = toTrash ? TrashItem(path) : DeleteTree(path);
      if (outcome == TOutcome::Cancelled) break;
    }
    return Result();
  }

  int Rename() {
    if (Sources.size() != 1) return Refuse(QStringLiteral("One item is renamed at a time."), EINVAL);
    const QString source = QDir::cleanPath(Sources.first());
    // A Destination with a slash is a full new path; otherwise it is a new name in the source's
    // folder, e.g. "/a/old.txt" with "new.txt" gives "/a/new.txt".
    const QString target = Destination.contains(u'/') ? QDir::cleanPath(Destination) : Join(Parent(source), Destination);
    if (Destination.isEmpty() || BaseName(target).isEmpty())
      return Refuse(QStringLiteral("\"%1\" is not a valid name.").arg(Destination), EINVAL);
    FilesTotal = 1;
    Counting = false;
    SetCurrent(source);
    const TOutcome outcome = Attempt(source, QStringLiteral("Cannot rename"), [&] {
      // RENAME_NOREPLACE fails with EEXIST rather than overwrite another item at target.
      return ::renameat2(AT_FDCWD, Native(source).constData(), AT_FDCWD, Native(target).constData(),
                         RENAME_NOREPLACE) == 0
                 ? 0
                 : errno;
    });
    if (outcome == TOutcome::Done) AddDone(1, 0);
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
  // Without questions, the scripted defaults answer: conflicts are skipped and the first error
  // cancels the run.
  FImpl->Questions = questions ? questions : &FImpl->Unattended;
}

TFileOperation::~TFileOperation() = default;

int TFileOperation::Run() { return FImpl->Run(); }

// Sets only the atomic flag; the work sees it at its next Stopped check.
void TFileOperation::Cancel() { FCancel = true; }

// The counters are read one by one, so the snapshot may mix values from slightly different
// moments; only CurrentFile is read under the lock.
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

QStringList TFileOperation::Errors() const {
  QMutexLocker lock(&FImpl->Lock);
  return FImpl->Errors;
}

// ---------------------------------------------------------------------------

QString KeepBothName(const QString& destination) {
  const QString folder = Parent(destination);
  const QString name = BaseName(destination);
  struct stat st;
  // stat follows links, so a link to a folder is named like a folder, with no extension split off.
  const bool isFolder = ::stat(Native(destination).constData(), &st) == 0 && S_ISDIR(st.st_mode);
  // The extension stays at the end; a leading dot is part of the name.
  const qsizetype dot = isFolder ? -1 : name.lastIndexOf(u'.');
  // E.g. "report.txt" gives the stem "report" and the extension ".txt"; "a.tar.gz" splits only at
  // the last dot.
  QString stem = dot > 0 ? name.left(dot) : name;
  const QString extension = dot > 0 ? name.mid(dot) : QString();
  // A stem that already ends in " (copy)" or " (copy N)" continues the count instead of stacking
  // suffixes.
  static const QRegularExpression copied(QStringLiteral("^(.*) \\(copy(?: (\\d+))?\\)$"));
  int number = 1;
  const QRegularExpressionMatch m = copied.match(stem);
  if (m.hasMatch()) {
    stem = m.captured(1);
    // "report (copy)" goes on at 2, and "report (copy 3)" at 4.
    number = m.captured(2).isEmpty() ? 2 : m.captured(2).toInt() + 1;
  }
  // Numbers are tried upward until a name is free, e.g. "report (copy).txt", then "report (copy
  // 2).txt".
  for (;; ++number) {
    const QString candidate =
        Join(folder, stem + (number == 1 ? QStringLiteral(" (copy)") : QStringLiteral(" (copy %1)").arg(number)) + extension);
    // Lstat is used, so a dangling link at a candidate name still counts as taken.
    if (!Lstat(candidate, &st)) return candidate;
  }
}

bool MoveToTrash(const QString& path, QString* pathInTrash, QString* reason) {
  // Without the data folder Qt would "trash" into ./files.
  QDir().mkpath(Environment::DataHome());
  QString inTrash;
  // The reason tells an item that is gone apart from one whose file system offers no usable trash.
  if (!QFile::moveToTrash(path, &inTrash)) {
    if (reason)
      *reason = QFileInfo::exists(path) || QFileInfo(path).isSymLink()
                    ? QStringLiteral("Its file system has no trash the item can be moved to.")
                    : QStringLiteral("It does not exist.");
    return false;
  }
  // Qt returns the item's new path, and a relative one is not accepted as a place in a trash.
  if (!inTrash.startsWith(u'/')) {
    // A trash outside any sane place: put the item back and say so.
    ::rename(Native(inTrash).constData(), Native(path).constData());
    if (reason) *reason = QStringLiteral("No trash could be found for it.");
    return false;
  }
  if (pathInTrash) *pathInTrash = inTrash;
  return true;
}

// ---------------------------------------------------------------------------

TConflictAnswer TScriptedFileQuestions::AskConflict(const TConflict& conflict, bool* applyToAll) {
  // OnAsk runs before the lock is taken, so a callback can call Calls without blocking on Lock.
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
  // Scripted answers are used in order, one per error; once they run out, Error answers every
  // later one.
  if (ErrorAnswers.empty()) return Error;
  const TErrorAnswer answer = ErrorAnswers.front();
  ErrorAnswers.pop_front();
  return answer;
}

// Logs "delete" or "delete to trash" and returns ConfirmDeletes.
bool TScriptedFileQuestions::ConfirmDelete(const QStringList& paths, bool toTrash) {
  QMutexLocker lock(&Lock);
  Asked.append(toTrash ? QStringLiteral("delete to trash") : QStringLiteral("delete"));
  return ConfirmDeletes;
}

// Logs "notrash " and the path, and gives NoTrash without asking to apply it to all.
TNoTrashAnswer TScriptedFileQuestions::AskNoTrash(const QString& path, const QString& reason, bool* applyToAll) {
  QMutexLocker lock(&Lock);
  Asked.append(QStringLiteral("notrash ") + path);
  *applyToAll = false;
  return NoTrash;
}

void TScriptedFileQuestions::ShowError(const QString& message) {
  QMutexLocker lock(&Lock);
  Asked.append(QStringLiteral("show ") + message);
}

// A copy of the log, taken under the lock, so it can be read while the engine is still asking.
QStringList TScriptedFileQuestions::Calls() const {
  QMutexLocker lock(&Lock);
  return Asked;
}
