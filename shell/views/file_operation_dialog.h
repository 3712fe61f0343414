#pragma once

#include <functional>
#include <memory>

#include <QDialog>
#include <QElapsedTimer>

#include "file_operation.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

// The progress window of a running file operation: the current file, files
// and bytes done, speed, time left and Cancel.
class TFileOperationDialog : public QDialog {
  Q_OBJECT
public:
  TFileOperationDialog(TFileOperation* operation, int code, QWidget* parent = nullptr);
  // Reads the operation's progress into the window.
  void UpdateProgress();
  // Cancel: asks the work to stop and says so.
  void reject() override;

private:
  TFileOperation* FOperation;
  QLabel* FCurrent;
  QLabel* FCounts;
  QLabel* FSpeed;
  QProgressBar* FBar;
  QPushButton* FCancel;
  QTimer* FTimer;
};

// The questions of a file operation as dialogs on the user-interface
// thread; the engine's thread waits for each answer.
class TDialogQuestions : public TFileOperationQuestions {
public:
  explicit TDialogQuestions(QWidget* parent) : FParent(parent) {}
  void SetParent(QWidget* parent) { FParent = parent; }
  TConflictAnswer AskConflict(const TConflict& conflict, bool* applyToAll) override;
  TErrorAnswer AskError(const QString& path, const QString& message, bool* applyToAll) override;
  bool ConfirmDelete(const QStringList& paths, bool toTrash) override;
  TNoTrashAnswer AskNoTrash(const QString& path, const QString& reason, bool* applyToAll) override;
  void ShowError(const QString& message) override;
  TChangedAnswer AskChanged(const QString& path, const QString& how, bool* applyToAll) override;

private:
  QWidget* FParent;
};

// Runs an operation on a worker thread. Called on the user-interface thread,
// the window stays alive and, when the work takes more than a moment, a
// modal progress window with Cancel appears; questions are asked in dialogs
// (or by the installed questions). Elsewhere (a tool, another thread) the
// work runs where it is called, answered by the installed questions or
// unattended. The engine's result.
int RunFileOperation(int operation, const QStringList& sources, const QString& destination,
                     quint16 flags = FOF_ALLOWUNDO);

// Where each source goes and what it should look like (TFileOperation::
// SetTargets, SetExpected); empty lists leave the operation as it is.
struct TFileOperationPlan {
  QStringList Targets;
  QList<TItemState> Expected;
};
// The same with a plan; done receives what was done.
int RunFileOperation(int operation, const QStringList& sources, const QString& destination, quint16 flags,
                     const TFileOperationPlan& plan, QList<TDoneItem>* done);

// Told of every operation RunFileOperation ran without FOF_NOJOURNAL, after
// it ended, in the thread that ran it (the undo history listens). A work
// left to its thread (below) is told on the interface thread once it ends.
void SetFileOperationRecorder(std::function<void(const TFileOperation&)> recorder);

// Whether an operation's wait runs on the interface thread now: its caller's
// objects must outlive it, so the window under it may not close meanwhile.
bool FileOperationWaiting();
// The program is to end once the operations waiting now have ended (a close
// request came). They go on; but one that has moved no byte and no item
// for a few seconds (its disk does not answer) is cancelled, as its Cancel
// does, so that a dead disk never holds the end.
void SetFileOperationsEnding(bool ending);

// A work asked to stop (Cancel, or the program's end) is waited for a moment;
// one that has not stopped then (it waits on a disk that does not answer)
// is left to its I/O thread, cancelled: the wait ends with
// kFileOperationCancelled, the work removes what it had half made once its
// disk answers, and questions it asks meanwhile are answered with a cancel.
// The end of the program (the application object) waits for such works.
// How many there are now:
int LeftFileOperations();

// Installs questions that answer instead of the dialogs (tests); returns the
// previous ones.
std::unique_ptr<TFileOperationQuestions> InstallFileOperationQuestions(std::unique_ptr<TFileOperationQuestions> questions);
TFileOperationQuestions* InstalledFileOperationQuestions();
