/*
 * Keeps one object's relations in both directions: FTargets lists the objects this Owner sends to,
 * and FSources lists those that send to it. Every change edits both this keeper's list and the
 * partner keeper's opposite list, so the two stay mirrored. Relation text read from a record waits
 * in FPendingRelations until ResolveRelations, when the object list can look the IDs up.
 */
#include "bound_keeper.h"

#include "bound_relater.h"
#include "command_words.h"
#include "custom_bound.h"
#include "string_list_ex.h"

// A relation needs two different objects whose send and receive masks both hold a system bit and a
// target bit, and share at least one bit of each kind.
bool CanRelate(const TCustomBound* source, const TCustomBound* target) {
  if (!source || !target || source == target) return false;
  constexpr uint32_t kSystem = MBMASK_SYSTEM, kTarget = MBMASK_TARGET;
  const uint32_t s = source->SendMask, r = target->RecvMask;
  return (s & kSystem) && (s & kTarget) && (r & kSystem) && (r & kTarget) && (s & r & kSystem) &&
         (s & r & kTarget);
}

// Removing Owner from every partner's opposite list leaves no partner holding a pointer to this
// object once it is gone.
TBoundKeeper::~TBoundKeeper() {
  // Nobody keeps a reference to an object that is gone.
  for (TCustomBound* t : FTargets)
    if (t->Keeper()) t->Keeper()->FSources.removeAll(Owner);
  for (TCustomBound* s : FSources)
    if (s->Keeper()) s->Keeper()->FTargets.removeAll(Owner);
}

void TBoundKeeper::AddRelation(TCustomBound* target) {
  // A null target (an ID FindByID did not find), the owner itself and an already listed target are
  // ignored, so repeated text adds nothing twice.
  if (!target || target == Owner || FTargets.contains(target)) return;
  FTargets.append(target);
  if (!target->Keeper()->FSources.contains(Owner)) target->Keeper()->FSources.append(Owner);
}

void TBoundKeeper::ClearRelations() {
  for (TCustomBound* t : FTargets) t->Keeper()->FSources.removeAll(Owner);
  FTargets.clear();
}

void TBoundKeeper::SetRelationText(const QString& text) {
  // Before resolution the text is only stored. Once resolved, each entry adds a target; targets
  // already held stay, even if the text no longer names them.
  if (!FResolved) {
    FPendingRelations = text;
    return;
  }
  for (const QString& entry : SplitCommaText(text)) AddRelation(FindByID(entry));
}

// Entries may be "Kind:ID" as GetCandidateText writes them. Only the part after the first colon is
// compared, so "Custom:C00042" finds the object whose ID is C00042.
TCustomBound* TBoundKeeper::FindByID(const QString& text) const {
  if (!FObjectList || FObjectList->Count() == 0) return nullptr;
  const qsizetype colon = text.indexOf(u':');
  const QString id = colon >= 0 ? text.mid(colon + 1) : text;
  for (int i = 0; i < FObjectList->Count(); ++i)
    if (FObjectList->Item(i)->ID == id) return FObjectList->Item(i);
  return nullptr;
}

QString TBoundKeeper::GetRelationText() const {
  QStringList ids;
  for (TCustomBound* t : FTargets) ids.append(t->ID);
  return ids.isEmpty() ? QString() : JoinCommaText(ids);
}

QString TBoundKeeper::GetCandidateText() const {
  if (!FObjectList) return {};
  QStringList entries;
  for (int i = 0; i < FObjectList->Count(); ++i) {
    TCustomBound* o = FObjectList->Item(i);
    if (::CanRelate(Owner, o)) entries.append(o->Kind + u':' + o->ID);
  }
  return entries.isEmpty() ? QString() : JoinCommaText(entries);
}

void TBoundKeeper::ResolveRelations() {
  if (!FObjectList) return;
  if (!FPendingRelations.isEmpty()) {
    // Set before the call, since SetRelationText would otherwise only store the text again.
    // FResolved is set here alone, and only when text is pending.
    FResolved = true;
    SetRelationText(FPendingRelations);
    FPendingRelations.clear();
  }
  // Entries whose objects have left the list are dropped. The walk goes backwards so that a
  // removal shifts no index still to be visited.
  for (qsizetype i = FSources.size() - 1; i >= 0; --i)
    if (!FObjectList->Contains(FSources[i])) FSources.removeAt(i);
  for (qsizetype i = FTargets.size() - 1; i >= 0; --i)
    if (!FObjectList->Contains(FTargets[i])) FTargets.removeAt(i);
}
