// Objects on the project window: the factory, selection, deletion and the
// switches of the Application and Window menus that reach every object.
#include <QAction>
#include <QApplication>

#include "bound_keeper.h"
#include "bound_relater.h"
#include "custom_bound.h"
#include "grid_scroll_box.h"
#include "localize.h"
#include "object_registry.h"
#include "project_manager.h"
#include "prompt_service.h"
#include "string_list_ex.h"
#include "window_fit.h"

#include <QLabel>
#include <QToolButton>

TCustomBound* TProjectManager::CreateObject(const QString& record, bool loading) {
  if (!loading && IsChecked("FitToWindow1")) {
    const TMsgResult r = ShowMessage(
        Translate(QStringLiteral("MSGID_PM001:Disable FitToWindow.If processing is continued,\r\na coordinates "
                                 "difference may arise to the domain of the object\r\nwhich a project designer does "
                                 "not mean.")),
        TMsgKind::Information, TMsgButtons::OkCancel);
    if (r != TMsgResult::Ok) return nullptr;
  }
  FDesignChanged = true;
  TStringListEx fields;
  fields.SetCommaText(record);
  if (fields.Count() == 0) return nullptr;
  std::unique_ptr<TCustomBound> made = MakeBound(fields.Get(0), this);
  if (!made) return nullptr;
  made->TakeServices(ObjectServices());
  TCustomBound* object = FObjects->Add(std::move(made));
  object->SetParentControl(FScrollBox->Host());
  object->OnSelect = [this](TCustomBound* o) { SelectObject(o); };
  object->OnTop = [this](TCustomBound* o) { MoveObjectLast(o); };
  object->OnBottom = [this](TCustomBound* o) { MoveObjectFirst(o); };
  object->SetDynamic(IsChecked("Dynamic1"));
  object->SetGridSize(FScrollBox->GridSize());
  object->SetGridLineWidth(FScrollBox->GridLineWidth());
  object->SetFitToGrid(IsChecked("FitToGrid1"));
  object->Expert = IsChecked("Expert1");
  object->SetBevels(IsChecked("Bevels1"));
  object->DynamicPath = FSettings.DynamicPath;
  object->FollowAnchors = FollowsAnchors();
  // A project being opened gets its list once every object exists, so that
  // relations to later records resolve. Anything made afterwards gets it at
  // once: relations typed into its preferences then take effect, and it drops
  // relations to objects that are deleted.
  object->Keeper()->AttachObjectList(loading ? nullptr : FObjects.get());
  if (fields.Count() > 1) {
    try {
      object->SetRecord(record);
    } catch (const std::exception&) {
      // The object keeps the fields applied so far.
    }
  }
  return object;
}

void TProjectManager::CreateObjectFromMenu(const QString& keyword) {
  if (!IsBoundKindRegistered(keyword)) {
    // Say so rather than do nothing at all.
    ShowStatusText(Translate(QStringLiteral("MSGID_PM106:This kind of object is not available in this version.")));
    return;
  }
  TCustomBound* object = CreateObject(keyword, false);
  if (!object) return;
  // A pane that shows things (folders, pictures, text) takes a good part of
  // the free room in sight; a label or a launcher stays small.
  const bool small = keyword == QLatin1String("label") || keyword == QLatin1String("app");
  const QRect visible(FScrollBox->Host()->mapFrom(FScrollBox->viewport(), QPoint(0, 0)), FScrollBox->viewport()->size());
  QList<QRect> taken;
  for (TCustomBound* o : FObjects->Items())
    if (o != object) taken.append(o->Panel()->geometry());
  const QSize least = small ? object->Panel()->size() : QSize(200, 200);
  // A third of the width and half the height of what is in sight, within
  // bounds that suit a list or a picture on a small and on a large screen.
  const QSize wanted = small ? least
                             : QSize(std::clamp(visible.width() / 3, 280, 480), std::clamp(visible.height() / 2, 240, 400));
  const QRect bounds = NewPaneBounds(taken, visible, FScrollBox->GridSize(), wanted, least, FObjectsMenuAt);
  if (bounds.isEmpty()) {
    // No room in sight: the first free place, as before.
    PlaceNewObject(object, FObjectsMenuAt);
    return;
  }
  object->Panel()->setGeometry(bounds);
  object->Arrange();
  object->StoreReferenceBounds(true);
}

void TProjectManager::PlaceNewObject(TCustomBound* object, QPoint preferred) {
  QList<QRect> taken;
  for (TCustomBound* o : FObjects->Items())
    if (o != object) taken.append(o->Panel()->geometry());
  object->Panel()->move(FreeSpot(taken, object->Panel()->size(), FScrollBox->viewport()->width(),
                                 FScrollBox->GridSize(), preferred));
  object->StoreReferenceBounds(true);
}

void TProjectManager::SelectObject(TCustomBound* object) {
  Item("Delete1")->setEnabled(true);
  FSelected = object;
  FStatusPanels[1]->setText(object ? object->ID : QString());
  // A pane that shows a folder names it in the status bar.
  if (object && !object->ShownFolder().isEmpty()) ShowStatusText(object->ShownFolder());
  for (TCustomBound* o : FObjects->Items()) {
    QPalette p = o->Panel()->palette();
    p.setColor(QPalette::Window, ColorToQColor(clBtnFace));
    o->Panel()->setPalette(p);
    o->ShowGrips(o == object);
  }
}

void TProjectManager::FormClick() {
  FSelected = nullptr;
  FStatusPanels[1]->clear();
  Item("Delete1")->setEnabled(false);
  for (TCustomBound* o : FObjects->Items()) {
    o->Panel()->setPalette(QPalette());
    o->ShowGrips(false);
  }
  ShowStatusText(QString());
}

void TProjectManager::DeleteClick() {
  if (TCustomBound* selected = FSelected) {
    if (selected->Locked) {
      ShowMessage(QStringLiteral("The Objects is locked "));
    } else {
      // Deleting cannot be undone and loses the object's record: ask first.
      const TMsgResult r = ShowMessage(Translate(QStringLiteral("MSGID_PM110:Delete the object %1 (%2)?"))
                                           .arg(selected->ID, selected->Kind),
                                       TMsgKind::Confirmation, TMsgButtons::OkCancel);
      if (r != TMsgResult::Ok) return;
      if (FSelected == selected) FObjects->Delete(FObjects->IndexOf(selected));
    }
  }
  FSelected = nullptr;
  FStatusPanels[1]->clear();
  ResolveAllRelations();
}

bool TProjectManager::FocusInPaneContent() const {
  const QWidget* focus = QApplication::focusWidget();
  if (!focus) return false;
  for (TCustomBound* o : FObjects->Items())
    if (focus != o->Panel() && o->Panel()->isAncestorOf(focus)) return true;
  return false;
}

void TProjectManager::MoveObjectFirst(TCustomBound* object) { FObjects->MoveFirst(object); }
void TProjectManager::MoveObjectLast(TCustomBound* object) { FObjects->MoveLast(object); }

void TProjectManager::ResolveAllRelations() {
  for (TCustomBound* o : FObjects->Items()) o->ResolveRelations();
}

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

void TProjectManager::ApplyWindowColors() {
  for (TCustomBound* o : FObjects->Items()) o->ApplyWindowColors(FSettings.Colors);
}

void TProjectManager::FitToGridClick() {
  Toggle("FitToGrid1");
  const bool on = IsChecked("FitToGrid1");
  FScrollBox->SetShowGrid(on);
  for (TCustomBound* o : FObjects->Items()) {
    o->SetFitToGrid(on);
    if (on) o->SnapToGrid();
  }
}

void TProjectManager::BevelsClick() {
  Toggle("Bevels1");
  for (TCustomBound* o : FObjects->Items()) o->SetBevels(IsChecked("Bevels1"));
}

void TProjectManager::ExpertClick() {
  Toggle("Expert1");
  for (TCustomBound* o : FObjects->Items()) o->Expert = IsChecked("Expert1");
  UpdateAnchorFollowing();
}

// In Expert mode the objects' anchors decide how they follow the window; out
// of it, while FitToWindow is on, the fit alone places them.
bool TProjectManager::FollowsAnchors() const { return IsChecked("Expert1") || !IsChecked("FitToWindow1"); }

void TProjectManager::UpdateAnchorFollowing() {
  for (TCustomBound* o : FObjects->Items()) o->FollowAnchors = FollowsAnchors();
}

void TProjectManager::LockedClick() {
  Toggle("Locked1");
  const bool on = IsChecked("Locked1");
  for (TCustomBound* o : FObjects->Items()) o->Locked = on;
  FLock->setIcon(FImageList.value(on ? 5 : 6));
  if (on) FormClick();
}

void TProjectManager::SetCursorMode(bool dynamic) {
  (dynamic ? Item("Dynamic1") : Item("Static1"))->setChecked(true);
  for (TCustomBound* o : FObjects->Items()) o->SetDynamic(dynamic);
}

void TProjectManager::SetPictureProcessing(bool fast) {
  (fast ? Item("Nearest1") : Item("Complement1"))->setChecked(true);
  for (TCustomBound* o : FObjects->Items()) o->SetFast(fast);
}
