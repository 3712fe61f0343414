#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>

#include <QMutex>
#include <QString>
#include <QStringList>

// The program's file-operation engine: the one routine behind every copy,
// move, delete and rename. It runs in the thread that calls Run (a worker
// thread under the progress dialog); its questions go to a
// TFileOperationQuestions, which the dialog answers on the user-interface
// thread and tests answer from a script.

// Operation codes.
enum : int {
  FO_MOVE = 1,
  FO_COPY = 2,
  FO_DELETE = 3,
  FO_RENAME = 4,
  // The program's own: trashed items go back to where they came from (their
  // .trashinfo says where, or SetTargets), and their info files go.
  FO_RESTORE = 16,
};

// Flags: deleting with FOF_ALLOWUNDO moves to the trash.
enum : quint16 {
  FOF_NOCONFIRMATION = 0x10,  // delete without asking first (the caller asked)
  FOF_ALLOWUNDO = 0x40,
  // The program's own: the operation is not written into the undo history
  // (undo and redo themselves, work without a user).
  FOF_NOJOURNAL = 0x8000,
};

// Results besides 0 (done): a cancel, or the system error (errno) of the
// first item that could not be done. EINVAL: a folder into itself; ENOTDIR:
// a destination outside the file system; ENOENT: a source that is gone.
constexpr int kFileOperationCancelled = 1223;

enum class TConflictAnswer { Replace, Skip, KeepBoth, Cancel };
enum class TErrorAnswer { Skip, Retry, Cancel };
enum class TNoTrashAnswer { DeletePermanently, Skip, Cancel };
enum class TChangedAnswer { Proceed, Skip, Cancel };

// What an item looked like: enough to tell whether it changed since. A
// folder counts its whole tree, unless the state is shallow: then a folder
// is only a folder (a rename does not care what went into it since).
struct TItemState {
  bool Exists = false;
  bool Folder = false;
  bool Shallow = false;
  qint64 Size = 0;       // bytes of the regular files
  qint64 Files = 0;      // items in the tree, the item itself included
  qint64 Modified = 0;   // latest modification time in the tree, nanoseconds
  bool operator==(const TItemState& o) const {
    return Exists == o.Exists && Folder == o.Folder && Shallow == o.Shallow && Size == o.Size && Files == o.Files && Modified == o.Modified;
  }
  bool operator!=(const TItemState& o) const { return !(*this == o); }
};
// Looks at an item (a folder's whole tree unless shallow; links are not followed).
TItemState ReadItemState(const QString& path, bool shallow = false);

// One item an operation did: where it was and where it went (for a delete
// into the trash, its place in the trash; for a permanent delete, nothing),
// and what it looked like there afterwards.
struct TDoneItem {
  QString Source, Target;
  bool Replaced = false;  // it replaced another item there
  TItemState State;       // of Target after the operation
};

// An item that is already where another is to go.
struct TConflict {
  QString Source, Destination;
  bool SourceFolder = false, DestinationFolder = false;
  qint64 SourceSize = 0, DestinationSize = 0;
  qint64 SourceTime = 0, DestinationTime = 0;  // seconds since the epoch
  // A file over a folder or a folder over a file is never replaced.
  bool CanReplace = true;
};

class TFileOperationQuestions {
public:
  virtual ~TFileOperationQuestions() = default;
  // All of these may be called from the engine's thread.
  virtual TConflictAnswer AskConflict(const TConflict& conflict, bool* applyToAll) = 0;
  virtual TErrorAnswer AskError(const QString& path, const QString& message, bool* applyToAll) = 0;
  // Before deleting: true to go ahead. toTrash: the items go to the trash.
  virtual bool ConfirmDelete(const QStringList& paths, bool toTrash) = 0;
  // An item that cannot go to the trash (its file system has none).
  virtual TNoTrashAnswer AskNoTrash(const QString& path, const QString& reason, bool* applyToAll) = 0;
  // An error that ends the operation before anything is done.
  virtual void ShowError(const QString& message) = 0;
  // An item that is no longer as it was (SetExpected): go ahead, leave it, or stop.
  virtual TChangedAnswer AskChanged(const QString& path, const QString& how, bool* applyToAll) {
    return TChangedAnswer::Skip;
  }
};

struct TFileOperationProgress {
  QString CurrentFile;
  qint64 FilesDone = 0, FilesTotal = 0;
  qint64 BytesDone = 0, BytesTotal = 0;
  bool Counting = true;  // the totals are still being counted
  qint64 ElapsedMs = 0;
};

class TFileOperation {
public:
  // destination: the folder to copy or move into (or, for one source, its
  // new path when that does not exist); for a rename the new path or name.
  // Without questions every conflict is skipped and every error ends the
  // operation.
  TFileOperation(int operation, const QStringList& sources, const QString& destination, quint16 flags = FOF_ALLOWUNDO,
                 TFileOperationQuestions* questions = nullptr);
  ~TFileOperation();

  // Does the work in the calling thread; 0, kFileOperationCancelled or an errno.
  int Run();
  // Asks the work to stop at the next file or block (any thread).
  void Cancel();
  bool Cancelled() const { return FCancel.load(); }
  TFileOperationProgress Progress() const;
  // Called in the working thread whenever progress was made (a block or an item).
  void SetProgressHook(std::function<void()> hook);
  // Whether anything was left undone (skipped, failed or cancelled).
  bool AnyOperationsAborted() const { return FAborted; }
  // Every message of an item that could not be done, in order.
  QStringList Errors() const;

  // Copy, move and restore: each source goes to exactly this path (one per
  // source); a folder missing on the way is made. Set before Run.
  void SetTargets(const QStringList& targets);
  // Each source is expected to look like this (one per source); one that
  // does not is asked about before anything is done to it. Set before Run.
  void SetExpected(const QList<TItemState>& states);
  // The items done, in order: a copy's top-most items made, each moved,
  // renamed, trashed, deleted or restored source. Read after Run.
  QList<TDoneItem> Done() const;
  int Operation() const;
  quint16 Flags() const;

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
  std::atomic<bool> FCancel{false};
  bool FAborted = false;
};

// The name "Keep both" gives, the first that is free in the destination's
// folder. A copy: "name (copy).ext", then "name (copy 2).ext" and so on. An
// item that is moved or restored is no copy: "name (2).ext", "name (3).ext".
QString KeepBothName(const QString& destination, int operation = FO_COPY);

// A fixed set of answers: for tests and for work without a user.
class TScriptedFileQuestions : public TFileOperationQuestions {
public:
  TConflictAnswer Conflict = TConflictAnswer::Skip;
  bool ConflictForAll = false;
  std::deque<TErrorAnswer> ErrorAnswers;  // taken first, one per error
  TErrorAnswer Error = TErrorAnswer::Cancel;
  // Called (in the engine's thread) before each answer, with what was asked.
  std::function<void(const QString& asked)> OnAsk;
  bool ConfirmDeletes = true;
  TNoTrashAnswer NoTrash = TNoTrashAnswer::Cancel;
  TChangedAnswer Changed = TChangedAnswer::Skip;

  mutable QMutex Lock;  // the engine asks from its thread
  // "conflict <destination>", "error <path>: <message>", "delete", "notrash <path>: <reason>", "show <message>"
  QStringList Asked;

  TConflictAnswer AskConflict(const TConflict& conflict, bool* applyToAll) override;
  TErrorAnswer AskError(const QString& path, const QString& message, bool* applyToAll) override;
  bool ConfirmDelete(const QStringList& paths, bool toTrash) override;
  TNoTrashAnswer AskNoTrash(const QString& path, const QString& reason, bool* applyToAll) override;
  void ShowError(const QString& message) override;
  // Asked: "changed <path>: <how>".
  TChangedAnswer AskChanged(const QString& path, const QString& how, bool* applyToAll) override;
  QStringList Calls() const;
};
