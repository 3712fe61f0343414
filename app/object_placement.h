#pragma once

#include <functional>
#include <memory>

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QString>

#include "colors.h"

class QWidget;
class TBoundRelater;
class TCustomBound;
class TGridScrollBox;
struct TObjectServices;

// The objects of the project window and where they sit: the object list and
// its order, the selection, objects made from records, new ones put into
// free room, the fit to the window from the reference bounds, and the
// switches every object follows. It places on the grid scroll box it is
// given; menus, messages and the status bar are the window's.
class TObjectPlacement {
public:
  // What a new object is set to, as the window's switches stand.
  struct TSwitches {
    bool Dynamic = false;
    bool FitToGrid = false;
    bool Expert = false;
    bool Bevels = true;
    bool DynamicPath = false;
    bool FollowAnchors = true;
  };

  // mainWindow: what the objects take as the main window.
  TObjectPlacement(QWidget* mainWindow, TGridScrollBox* box);
  ~TObjectPlacement();
  TObjectPlacement(const TObjectPlacement&) = delete;
  TObjectPlacement& operator=(const TObjectPlacement&) = delete;

  TBoundRelater* List() const { return FObjects.get(); }
  QList<TCustomBound*> Items() const;
  int Count() const;

  // Makes the object of a record (kind keyword first), hands it the
  // services and switches and applies the rest of the record; null when the
  // kind makes nothing. While loading, the object list comes later
  // (FinishLoading), so that relations to later records resolve.
  TCustomBound* Create(const QString& record, bool loading, const TObjectServices& services, const TSwitches& switches);
  // After a project's objects exist: used IDs registered, the list handed to
  // every object and their relations resolved.
  void FinishLoading();
  // Frees every object; nothing is selected afterwards.
  void Clear();
  // Objects added, moved or resized since the reference bounds were stored.
  bool DesignChanged() const { return FDesignChanged; }
  void SetDesignChanged(bool changed) { FDesignChanged = changed; }

  // Selection: called by the objects when clicked; OnSelect tells the window.
  void Select(TCustomBound* object);
  void Deselect();
  // Nothing selected, the objects left as they look.
  void ForgetSelection() { FSelected = nullptr; }
  TCustomBound* Selected() const { return FSelected; }
  std::function<void(TCustomBound*)> OnSelect;
  void MoveFirst(TCustomBound* object);
  void MoveLast(TCustomBound* object);
  void ResolveAllRelations();
  // The keyboard focus is inside an object's content, not on a frame.
  bool FocusInContent() const;
  // The object whose panel holds the widget (the focus), or null.
  TCustomBound* ObjectHolding(const QWidget* widget) const;

  // The records of every object in list order, and their layout part (what
  // a person designed: places, sizes, relations, settings), as comma text.
  QString Records() const;
  QString LayoutSignature() const;
  // Each object takes what it shows as its home before it is stored.
  void MakeLocationsHome();

  // The reference bounds: stored from where the objects are, and back.
  void InitReferencePoints();
  void RestoreReferenceBounds();
  void ArrangeAll();
  // Every object from its reference bounds into the visible room, then onto
  // the grid (snap) or just arranged.
  void FitToWindow(bool snap);
  // A new object from the Objects menu: a pane that shows things takes a
  // good part of the free room in sight, a label or launcher keeps its size;
  // preferred is where the menu was opened, if over the project window.
  void PlaceFromMenu(TCustomBound* object, const QString& keyword, QPoint preferred);
  // The first free place from preferred (or the top left).
  void PlaceNew(TCustomBound* object, QPoint preferred);

  // Switches every object follows.
  void SetFitToGrid(bool on);
  void SetBevels(bool on);
  void SetExpert(bool on);
  void SetFollowAnchors(bool on);
  void SetLocked(bool on);
  void SetDynamic(bool on);
  void SetFast(bool fast);
  void ApplyColors(const TWindowColors& colors);

private:
  QWidget* FMainWindow;
  TGridScrollBox* FBox;
  std::unique_ptr<TBoundRelater> FObjects;
  QPointer<TCustomBound> FSelected;
  bool FDesignChanged = false;
};
