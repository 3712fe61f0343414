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
};

// Flags: deleting with FOF_ALLOWUNDO moves to the trash.
enum : quint16 {
  FOF_ALLOWUNDO = 0x40,
};

// Results besides 0 (done): a cancel, or the system error (errno) of the
// first item that could not be done. EINVAL: a folder into itself; ENOTDIR:
// a destination outside the file system; ENOENT: a source that is gone.
constexpr int kFileOperationCancelled = 1223;

enum class TConflictAnswer { Replace, Skip, KeepBoth, Cancel };
enum class TErrorAnswer { Skip, Retry, Cancel };
enum class TNoTrashAnswer { DeletePermanently, Skip, Cancel };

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

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
  std::atomic<bool> FCancel{false};
  bool FAborted = false;
};

// The name "Keep both" gives: "name (copy).ext", then "name (copy 2).ext" and
// so on, the first that is free in the destination's folder.
QString KeepBothName(const QString& destination);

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

  mutable QMutex Lock;  // the engine asks from its thread
  // "conflict <destination>", "error <path>: <message>", "delete", "notrash <path>: <reason>", "show <message>"
  QStringList Asked;

  TConflictAnswer AskConflict(const TConflict& conflict, bool* applyToAll) override;
  TErrorAnswer AskError(const QString& path, const QString& message, bool* applyToAll) override;
  bool ConfirmDelete(const QStringList& paths, bool toTrash) override;
  TNoTrashAnswer AskNoTrash(const QString& path, const QString& reason, bool* applyToAll) override;
  void ShowError(const QString& message) override;
  QStringList Calls() const;
};
