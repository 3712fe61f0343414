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

protected:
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
// it ended, in the thread that ran it (the undo history listens).
void SetFileOperationRecorder(std::function<void(const TFileOperation&)> recorder);

// Installs questions that answer instead of the dialogs (tests); returns the
// previous ones.
std::unique_ptr<TFileOperationQuestions> InstallFileOperationQuestions(std::unique_ptr<TFileOperationQuestions> questions);
TFileOperationQuestions* InstalledFileOperationQuestions();
