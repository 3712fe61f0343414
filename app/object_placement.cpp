/*
 * Keeps the objects placed on the scroll box's host in a TBoundRelater that owns them, creates
 * them from comma records, and applies selection, stacking order, switches and layout to all of
 * them. Create makes an object from the kind in the record's first field, wires its callbacks and
 * copies the current switches. During a load the objects get the object list only in
 * FinishLoading, after their IDs are registered, and then their relations are resolved. Layout
 * works from each object's reference bounds: InitReferencePoints and the placing of new objects
 * store them, while RestoreReferenceBounds and FitToWindow start again from them. Create sets
 * FDesignChanged and InitReferencePoints clears it.
 */
#include "object_placement.h"

#include <algorithm>

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include "bound_keeper.h"
#include "bound_relater.h"
#include "custom_bound.h"
#include "grid_scroll_box.h"
#include "object_registry.h"
#include "string_list_ex.h"
#include "window_fit.h"

namespace {

// The thin window border the fit leaves on each side.
constexpr int kBorder = 1;

}  // namespace

TObjectPlacement::TObjectPlacement(QWidget* mainWindow, TGridScrollBox* box)
    : FMainWindow(mainWindow), FBox(box), FObjects(std::make_unique<TBoundRelater>()) {}

TObjectPlacement::~TObjectPlacement() = default;

QList<TCustomBound*> TObjectPlacement::Items() const { return FObjects->Items(); }
int TObjectPlacement::Count() const { return FObjects->Count(); }

TCustomBound* TObjectPlacement::Create(const QString& record, bool loading, const TObjectServices& services,
                                       const TSwitches& switches) {
  // Set before the record is parsed, so a record that makes no object still marks the design as
  // changed.
  FDesignChanged = true;
  TStringListEx fields;
  fields.SetCommaText(record);
  if (fields.Count() == 0) return nullptr;
  // The first field is the kind keyword, such as "image"; an empty record or an unknown kind gives
  // nullptr.
  std::unique_ptr<TCustomBound> made = MakeBound(fields.Get(0), FMainWindow);
  if (!made) return nullptr;
  made->TakeServices(services);
  // The relater takes ownership; the raw pointer stays valid until Clear or deletion.
  TCustomBound* object = FObjects->Add(std::move(made));
  object->SetParentControl(FBox->Host());
  object->OnSelect = [this](TCustomBound* o) { Select(o); };
  object->OnTop = [this](TCustomBound* o) { MoveLast(o); };
  object->OnBottom = [this](TCustomBound* o) { MoveFirst(o); };
  object->SetDynamic(switches.Dynamic);
  object->SetGridSize(FBox->GridSize());
  object->SetGridLineWidth(FBox->GridLineWidth());
  object->SetFitToGrid(switches.FitToGrid);
  object->Expert = switches.Expert;
  object->SetBevels(switches.Bevels);
  object->DynamicPath = switches.DynamicPath;
  object->FollowAnchors = switches.FollowAnchors;
  // Anything made outside a load gets the list at once: relations typed into
  // its preferences then take effect, and it drops relations to objects that
  // are deleted.
  object->Keeper()->AttachObjectList(loading ? nullptr : FObjects.get());
  // A record with only the kind, such as "label", leaves the object with its defaults.
  if (fields.Count() > 1) {
    try {
      object->SetRecord(record);
    } catch (const std::exception&) {
      // The object keeps the fields applied so far.
    }
  }
  return object;
}

// Each object gets the list before any relations are resolved, so a relation can reach an object
// that was loaded after it.
void TObjectPlacement::FinishLoading() {
  RegisterUsedIDs(*FObjects);
  for (TCustomBound* o : FObjects->Items()) o->Keeper()->AttachObjectList(FObjects.get());
  for (TCustomBound* o : FObjects->Items()) o->ResolveRelations();
}

void TObjectPlacement::Clear() {
  // Cleared before the objects are destroyed, so the selection never points at a deleted object.
  FSelected = nullptr;
  FObjects->Clear();
}

void TObjectPlacement::Select(TCustomBound* object) {
  FSelected = object;
  for (TCustomBound* o : FObjects->Items()) {
    // Every panel gets the button-face background, and only the chosen object shows grips;
    // Deselect restores the default palettes.
    QPalette p = o->Panel()->palette();
    p.setColor(QPalette::Window, ColorToQColor(clBtnFace));
    o->Panel()->setPalette(p);
    o->ShowGrips(o == object);
  }
  if (OnSelect) OnSelect(object);
}

void TObjectPlacement::Deselect() {
  FSelected = nullptr;
  for (TCustomBound* o : FObjects->Items()) {
    o->Panel()->setPalette(QPalette());
    o->ShowGrips(false);
  }
}

void TObjectPlacement::MoveFirst(TCustomBound* object) { FObjects->MoveFirst(object); }
void TObjectPlacement::MoveLast(TCustomBound* object) { FObjects->MoveLast(object); }

void TObjectPlacement::ResolveAllRelations() {
  for (TCustomBound* o : FObjects->Items()) o->ResolveRelations();
}

bool TObjectPlacement::FocusInContent() const {
  const QWidget* focus = QApplication::focusWidget();
  if (!focus) return false;
  for (TCustomBound* o : FObjects->Items())
    if (focus != o->Panel() && o->Panel()->isAncestorOf(focus)) return true;
  return false;
}

TCustomBound* TObjectPlacement::ObjectHolding(const QWidget* widget) const {
  TCustomBound* found = nullptr;
  if (widget)
    for (TCustomBound* o : FObjects->Items())
      if (o->Panel() && (o->Panel() == widget || o->Panel()->isAncestorOf(widget))) found = o;
  return found;
}

QString TObjectPlacement::Records() const {
  TStringListEx records;
  // One record per object in list order, joined as comma text; LayoutSignature builds its text the
  // same way from the layout records.
  for (TCustomBound* o : FObjects->Items()) records.Add(o->GetRecord());
  return records.CommaText();
}

QString TObjectPlacement::LayoutSignature() const {
  TStringListEx records;
  for (TCustomBound* o : FObjects->Items()) records.Add(o->LayoutRecord());
  return records.CommaText();
}

void TObjectPlacement::MakeLocationsHome() {
  for (TCustomBound* o : FObjects->Items()) o->MakeLocationHome();
}

void TObjectPlacement::InitReferencePoints() {
  // The current layout becomes the reference for the next restore or fit.
  FDesignChanged = false;
  for (TCustomBound* o : FObjects->Items()) {
    o->StoreReferenceBounds(true);
    o->Arrange();
  }
}

void TObjectPlacement::RestoreReferenceBounds() {
  for (TCustomBound* o : FObjects->Items()) {
    // An object without valid reference bounds stays where it is but is still arranged.
    if (o->ReferenceValid)
      o->Panel()->setGeometry(o->ReferenceLeft, o->ReferenceTop, o->ReferenceWidth, o->ReferenceHeight);
    o->Arrange();
  }
}

void TObjectPlacement::ArrangeAll() {
  for (TCustomBound* o : FObjects->Items()) o->Arrange();
}

void TObjectPlacement::FitToWindow(bool snap) {
  // Every fit starts again from the reference bounds, so fits never drift.
  const QList<TCustomBound*> objects = FObjects->Items();
  QList<QRect> frames;
  for (TCustomBound* o : objects) {
    TOverallPanel* p = o->Panel();
    p->hide();
    if (o->ReferenceValid) p->setGeometry(o->ReferenceLeft, o->ReferenceTop, o->ReferenceWidth, o->ReferenceHeight);
    frames.append(p->geometry());
  }
  // One pixel of border on each side: an 800x600 viewport gives a 798x598 area. fitted matches
  // objects index by index.
  const QList<QRect> fitted = FitFramesToWindow(frames, FBox->viewport()->width() - 2 * kBorder,
                                                FBox->viewport()->height() - 2 * kBorder, FBox->GridSize());
  for (int i = 0; i < objects.size(); ++i) {
    TCustomBound* o = objects[i];
    o->Panel()->setGeometry(fitted[i]);
    if (snap)
      o->SnapToGrid();
    else
      o->Arrange();
  }
}

void TObjectPlacement::PlaceFromMenu(TCustomBound* object, const QString& keyword, QPoint preferred) {
  // Labels and launchers keep their present size; every other kind is sized to what is in sight.
  const bool small = keyword == QLatin1String("label") || keyword == QLatin1String("app");
  // The part of the host in sight, in host coordinates: scrolled down 300 pixels, its top-left
  // corner is (0, 300).
  const QRect visible(FBox->Host()->mapFrom(FBox->viewport(), QPoint(0, 0)), FBox->viewport()->size());
  QList<QRect> taken;
  for (TCustomBound* o : FObjects->Items())
    if (o != object) taken.append(o->Panel()->geometry());
  const QSize least = small ? object->Panel()->size() : QSize(200, 200);
  // A third of the width and half the height of what is in sight, within
  // bounds that suit a list or a picture on a small and on a large screen.
  const QSize wanted = small ? least
                             : QSize(std::clamp(visible.width() / 3, 280, 480), std::clamp(visible.height() / 2, 240, 400));
  const QRect bounds = NewPaneBounds(taken, visible, FBox->GridSize(), wanted, least, preferred);
  // Empty bounds mean that no free area in sight was found.
  if (bounds.isEmpty()) {
    // No room in sight: the first free place, as before, scrolled into
    // sight once the surface has grown to hold it.
    PlaceNew(object, preferred);
    // Deferred so that the host has grown to hold the panel first; the QPointers turn the call
    // into nothing if the box or the panel is gone by then.
    QTimer::singleShot(0, FBox, [box = QPointer<TGridScrollBox>(FBox), panel = QPointer<QWidget>(object->Panel())] {
      if (box && panel) box->ensureWidgetVisible(panel, 0, 0);
    });
    return;
  }
  object->Panel()->setGeometry(bounds);
  object->Arrange();
  // The chosen place becomes the reference for later restores and fits.
  object->StoreReferenceBounds(true);
}

void TObjectPlacement::PlaceNew(TCustomBound* object, QPoint preferred) {
  QList<QRect> taken;
  for (TCustomBound* o : FObjects->Items())
    if (o != object) taken.append(o->Panel()->geometry());
  // The free spot is searched within the viewport's width, and the panel keeps its size.
  object->Panel()->move(FreeSpot(taken, object->Panel()->size(), FBox->viewport()->width(), FBox->GridSize(), preferred));
  object->StoreReferenceBounds(true);
}

void TObjectPlacement::SetFitToGrid(bool on) {
  for (TCustomBound* o : FObjects->Items()) {
    o->SetFitToGrid(on);
    // Turning the grid on snaps every object at once; turning it off only clears the flag and
    // moves nothing.
    if (on) o->SnapToGrid();
  }
}

void TObjectPlacement::SetBevels(bool on) {
  for (TCustomBound* o : FObjects->Items()) o->SetBevels(on);
}

void TObjectPlacement::SetExpert(bool on) {
  for (TCustomBound* o : FObjects->Items()) o->Expert = on;
}

void TObjectPlacement::SetFollowAnchors(bool on) {
  for (TCustomBound* o : FObjects->Items()) o->FollowAnchors = on;
}

void TObjectPlacement::SetLocked(bool on) {
  for (TCustomBound* o : FObjects->Items()) o->Locked = on;
}

void TObjectPlacement::SetDynamic(bool on) {
  for (TCustomBound* o : FObjects->Items()) o->SetDynamic(on);
}

void TObjectPlacement::SetFast(bool fast) {
  for (TCustomBound* o : FObjects->Items()) o->SetFast(fast);
}

void TObjectPlacement::ApplyColors(const TWindowColors& colors) {
  for (TCustomBound* o : FObjects->Items()) o->ApplyWindowColors(colors);
}
