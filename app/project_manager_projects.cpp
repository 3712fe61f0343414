// Projects: opening, storing and leaving them as the window does it (the
// busy look of a load, the questions, the menus); what a project is and
// which one is open is TProjectController's.
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QInputEvent>
#include <QLabel>
#include <QToolButton>

#include "custom_bound.h"
#include "data_file_manager.h"
#include "gauge.h"
#include "grid_scroll_box.h"
#include "localize.h"
#include "object_placement.h"
#include "project_controller.h"
#include "prompt_service.h"
#include "project_manager.h"

void TProjectManager::ClearObjects() {
  if (FStatusPanels[1]) FStatusPanels[1]->clear();
  if (FPlacement) FPlacement->Clear();
}

QString TProjectManager::ProjectRecords() const { return FPlacement->Records(); }

void TProjectManager::StoreProject(const QString& name, const QString& records) { FProjects->Store(name, records); }

void TProjectManager::StoreDefaultProject() { FProjects->StoreDefault(); }

bool TProjectManager::SaveProjectsNow() { return FProjects->SaveNow(); }

namespace {

bool IsInput(const QEvent* event) {
  if (dynamic_cast<const QInputEvent*>(event)) return true;
  switch (event->type()) {
    case QEvent::Shortcut:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
      return true;
    default:
      return false;
  }
}

}  // namespace

// While a project opens the window keeps painting but takes no input: clicks
// and keys are dropped, as on any busy window, so nothing can start a second
// load midway. Only a dialog that comes up meanwhile (a message) gets input.
// A close request is not input: closeEvent keeps it until the load is done.
// (Qt's own way, excluding input from processEvents, holds a window
// manager's close request back until some later X event happens to arrive;
// on an idle desktop that may be never.)
class TProjectManager::TLoadingBlock : public QObject {
public:
  explicit TLoadingBlock(TProjectManager* owner) : FOwner(owner) {
    FOwner->FLoading = true;
    qApp->installEventFilter(this);
    QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~TLoadingBlock() override {
    QApplication::restoreOverrideCursor();
    FOwner->FLoading = false;
    if (FOwner->FCloseAfterLoading) {
      FOwner->FCloseAfterLoading = false;
      QMetaObject::invokeMethod(FOwner, &QWidget::close, Qt::QueuedConnection);
    }
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    Q_UNUSED(watched);
    return !QApplication::activeModalWidget() && IsInput(event);
  }

private:
  TProjectManager* FOwner;
};

void TProjectManager::OpenProject(const QString& name) {
  TLoadingBlock loading(this);
  FPlacement->SetDesignChanged(false);
  FScrollBox->hide();
  FGauge->move((centralWidget() ? centralWidget()->width() : width()) / 2 - FGauge->width() / 2,
               (centralWidget() ? centralWidget()->height() : height()) / 2 - FGauge->height() / 2);
  FGauge->SetProgress(0);
  FGauge->show();
  FGauge->raise();
  struct TRestore {
    TProjectManager* M;
    ~TRestore() {
      M->FGauge->hide();
      M->FScrollBox->show();
    }
  } restore{this};

  ClearObjects();
  setWindowTitle(name);
  if (FProjects->UnopenedRecords() > 0) ShowStatusText(QString());  // the last project's warning is over
  const int records = FProjects->Open(
      name, [this](const QString& record) { return CreateObject(record, true); },
      [this](int done, int total) {
        FGauge->SetMaxValue(total);
        FGauge->SetProgress(done);
        // Keep painting while objects are made (input is blocked meanwhile).
        QCoreApplication::processEvents();
      });
  if (records < 0) return;
  if (records > 0) {
    Item("Locked1")->setChecked(true);
    FLock->setIcon(FImageList.value(5));
  }
  FGauge->hide();
  if (IsChecked("FitToWindow1")) FitObjectsToWindow(true);
  FScrollBox->show();
  ApplyWindowColors();
  FProjects->MarkStored();
  if (FProjects->UnopenedRecords() > 0)
    ShowStatusText(Translate(QStringLiteral("MSGID_PM105:Objects this version cannot open: %1. Saving the project "
                                            "drops them."))
                       .arg(FProjects->UnopenedRecords()));
}

bool TProjectManager::ConfirmLeaveLayout() {
  if (!FProjects->LayoutChanged()) return true;
  const QString current = FProjects->Current();
  const QString name = current == QLatin1String("DEFAULT") && !FSettings.Project.isEmpty() ? FSettings.Project
                       : current.isEmpty()                                               ? windowTitle()
                                                                                         : current;
  const int answer = Prompts().Choose(
      Translate(QStringLiteral("MSGID_PM101:Project")),
      Translate(QStringLiteral("MSGID_PM111:The layout of \"%1\" has changes that are not saved.")).arg(name),
      {Translate(QStringLiteral("MSGID_PM112:Save")), Translate(QStringLiteral("MSGID_PM113:Discard")),
       Translate(QStringLiteral("MSGID_PM114:Cancel"))},
      0);
  if (answer == 0) return SaveProject();
  return answer == 1;
}

bool TProjectManager::SaveProject() {
  if (FPlacement->Count() == 0) return false;
  bool restoring = false;
  if (IsChecked("FitToWindow1") && !IsChecked("Expert1")) {
    if (FPlacement->DesignChanged()) {
      const TMsgResult r = ShowMessage(
          Translate(QStringLiteral("MSGID_PM005:If you continue operation, \\nthe information about the positions and "
                                   "size of objects \\nat the time of a design will be updated in the present state.")),
          TMsgKind::Confirmation, TMsgButtons::OkCancel);
      if (r != TMsgResult::Ok) return false;
      restoring = true;
    } else {
      const TMsgResult r = ShowMessage(
          Translate(QStringLiteral("MSGID_PM006:Push OK., in order to save data, after returning to reference "
                                   "points.\\nPush Ignore, in order to save as it is.\\nPush Cencel, in order to stop "
                                   "preservation.\\n")),
          TMsgKind::Confirmation, TMsgButtons::OkCancelIgnore);
      if (r == TMsgResult::Cancel) return false;
      restoring = r == TMsgResult::Ok;
    }
  }
  const QString name = FProjects->AskName(FSettings.Project);
  if (name.isEmpty()) return false;
  if (restoring) {
    FitToWindowClick();
    RestoreClick();
  }
  StoreProject(name, ProjectRecords());
  FProjects->SetCurrent(name);
  setWindowTitle(name);
  FPlacement->SetDesignChanged(false);
  if (restoring) FitToWindowClick();
  FProjects->MarkStored();
  SaveProjectsNow();
  return true;
}

void TProjectManager::NewProjectClick() {
  // Changes not yet stored get Save / Discard / Cancel; otherwise the
  // clearing is confirmed as before.
  if (FProjects->LayoutChanged()) {
    if (!ConfirmLeaveLayout()) return;
  } else if (FPlacement->Count() > 0 &&
             ShowMessage(Translate(QStringLiteral("MSGID_PM201:Clear Confirmation")), TMsgKind::Information,
                         TMsgButtons::OkCancel) != TMsgResult::Ok) {
    return;
  }
  ClearObjects();
  FProjects->ForgetStored();
  FProjects->SetCurrent(FProjects->UniqueName());
  FSettings.Project.clear();
  setWindowTitle(FProjects->Current());
  // New objects are not locked: menu item and button say so alike.
  Item("Locked1")->setChecked(false);
  FLock->setIcon(FImageList.value(6));
  if (FProjects->UnopenedRecords() > 0) ShowStatusText(QString());
  FProjects->ForgetUnopened();
}

void TProjectManager::MaintenanceClick() {
  if (!FProjectsForm) MakeProjectsForm();
  FProjectsForm->Open(FDataFile.get(), [this](const QString& name) {
    if (!ConfirmLeaveLayout()) return;
    StoreDefaultProject();
    if (!FDataFile->SaveBlocked) SaveProjectsNow();
    OpenProject(name);
    // Storing may have added the DEFAULT line: list it, so APPLY keeps it.
    FProjectsForm->AddMissingRows();
  });
}
