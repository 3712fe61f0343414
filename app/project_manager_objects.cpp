// Objects on the project window: the factory's questions, the selection as
// the status bar and menu show it, deletion and the switches of the
// Application and Window menus; the objects themselves are TObjectPlacement's.
#include <QAction>
#include <QApplication>

#include "bound_relater.h"
#include "custom_bound.h"
#include "grid_scroll_box.h"
#include "localize.h"
#include "object_placement.h"
#include "object_registry.h"
#include "project_manager.h"
#include "prompt_service.h"

#include <QLabel>
#include <QToolButton>

// Null until FPlacement exists; otherwise the placement's own object list, which DeleteClick and
// relation handling go through.
TBoundRelater* TProjectManager::Objects() const { return FPlacement ? FPlacement->List() : nullptr; }

// Reads the current menu checks afresh on each call, so every object made through CreateObject
// gets the switches as they stand at that moment rather than at startup.
TObjectPlacement::TSwitches TProjectManager::PlacementSwitches() const {
  TObjectPlacement::TSwitches s;
  s.Dynamic = IsChecked("Dynamic1");
  s.FitToGrid = IsChecked("FitToGrid1");
  s.Expert = IsChecked("Expert1");
  s.Bevels = IsChecked("Bevels1");
  s.DynamicPath = FSettings.DynamicPath;
  s.FollowAnchors = FollowsAnchors();
  return s;
}

// A user-made object (loading false) with FitToWindow on first gets an OK/Cancel notice; Cancel
// returns null, so every caller must allow for no object. Opening a project passes loading true
// and is never asked.
TCustomBound* TProjectManager::CreateObject(const QString& record, bool loading) {
  if (!loading && IsChecked("FitToWindow1")) {
    const TMsgResult r = ShowMessage(
        Translate(QStringLiteral("MSGID_PM001:Disable FitToWindow.If processing is continued,\r\na coordinates "
                                 "difference may arise to the domain of the object\r\nwhich a project designer does "
                                 "not mean.")),
        TMsgKind::Information, TMsgButtons::OkCancel);
    if (r != TMsgResult::Ok) return nullptr;
  }
  return FPlacement->Create(record, loading, ObjectServices(), PlacementSwitches());
}

void TProjectManager::CreateObjectFromMenu(const QString& keyword) {
  // An unregistered keyword creates nothing and only shows a status message.
  if (!IsBoundKindRegistered(keyword)) {
    // Say so rather than do nothing at all.
    ShowStatusText(Translate(QStringLiteral("MSGID_PM106:This kind of object is not available in this version.")));
    return;
  }
  if (TCustomBound* object = CreateObject(keyword, false)) FPlacement->PlaceFromMenu(object, keyword, FObjectsMenuAt);
}

// Status panel 1 shows the selected object's ID, or nothing when the object is null.
void TProjectManager::ShowSelection(TCustomBound* object) {
  Item("Delete1")->setEnabled(true);
  FStatusPanels[1]->setText(object ? object->ID : QString());
  // A pane that shows a folder names it in the status bar.
  if (object && !object->ShownFolder().isEmpty()) ShowStatusText(object->ShownFolder());
}

// Clears the selection together with everything that displays it: panel 1, the Delete item and the
// status text. LockedClick reuses it when locking.
void TProjectManager::FormClick() {
  FPlacement->Deselect();
  FStatusPanels[1]->clear();
  Item("Delete1")->setEnabled(false);
  ShowStatusText(QString());
}

// A locked object only gets a message and stays. Cancel returns before ForgetSelection, so the
// selection survives. Any other path forgets the selection and re-resolves relations.
void TProjectManager::DeleteClick() {
  if (TCustomBound* selected = FPlacement->Selected()) {
    if (selected->Locked) {
      ShowMessage(QStringLiteral("The Objects is locked "));
    } else {
      // Deleting cannot be undone and loses the object's record: ask first.
      const TMsgResult r = ShowMessage(Translate(QStringLiteral("MSGID_PM110:Delete the object %1 (%2)?"))
                                           .arg(selected->ID, selected->Kind),
                                       TMsgKind::Confirmation, TMsgButtons::OkCancel);
      if (r != TMsgResult::Ok) return;
      // The modal question runs an event loop, so the selection is checked again; the object is
      // deleted only if it is still the selected one.
      if (FPlacement->Selected() == selected) Objects()->Delete(Objects()->IndexOf(selected));
    }
  }
  FPlacement->ForgetSelection();
  FStatusPanels[1]->clear();
  FPlacement->ResolveAllRelations();
}

// The callbacks capture this, so objects reach back into the manager for file-operation questions
// and picture viewing; Fast mirrors the Nearest1 choice.
TObjectServices TProjectManager::ObjectServices() {
  TObjectServices s;
  s.Fast = IsChecked("Nearest1");
  s.TemporaryPath = FSettings.TemporaryPath;
  s.ConfirmFileOperation = [this](int& result) { ConfirmFileOperation(result); };
  s.OpenPictureRequest = [this](QObject* sender, const QString& file, const QStringList& files, const QString& kind) {
    OpenPictureRequest(sender, file, files, kind);
  };
  s.ButtonImages = FImageList;
  return s;
}

void TProjectManager::ApplyWindowColors() { FPlacement->ApplyColors(FSettings.Colors); }

// The visible grid and snapping to it always change together.
void TProjectManager::FitToGridClick() {
  Toggle("FitToGrid1");
  const bool on = IsChecked("FitToGrid1");
  FScrollBox->SetShowGrid(on);
  FPlacement->SetFitToGrid(on);
}

void TProjectManager::BevelsClick() {
  Toggle("Bevels1");
  FPlacement->SetBevels(IsChecked("Bevels1"));
}

// Expert changes what FollowsAnchors returns, so anchor following is sent again after the switch.
void TProjectManager::ExpertClick() {
  Toggle("Expert1");
  FPlacement->SetExpert(IsChecked("Expert1"));
  UpdateAnchorFollowing();
}

// In Expert mode the objects' anchors decide how they follow the window; out
// of it, while FitToWindow is on, the fit alone places them.
bool TProjectManager::FollowsAnchors() const { return IsChecked("Expert1") || !IsChecked("FitToWindow1"); }

void TProjectManager::UpdateAnchorFollowing() { FPlacement->SetFollowAnchors(FollowsAnchors()); }

// Image 5 is the locked icon and 6 the unlocked one, the same indices OpenProject and
// NewProjectClick use.
void TProjectManager::LockedClick() {
  Toggle("Locked1");
  const bool on = IsChecked("Locked1");
  FPlacement->SetLocked(on);
  FLock->setIcon(FImageList.value(on ? 5 : 6));
  if (on) FormClick();
}

// Unlike ApplySettings, which only checks the radio item, this also passes the choice on to the
// placement.
void TProjectManager::SetCursorMode(bool dynamic) {
  (dynamic ? Item("Dynamic1") : Item("Static1"))->setChecked(true);
  FPlacement->SetDynamic(dynamic);
}

void TProjectManager::SetPictureProcessing(bool fast) {
  (fast ? Item("Nearest1") : Item("Complement1"))->setChecked(true);
  FPlacement->SetFast(fast);
}
