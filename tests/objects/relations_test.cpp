/*
 * Checks which kinds of bound object may relate, and how a keeper's relation text resolves against
 * a TBoundRelater list. Make builds an object of one kind on a host widget. Each test either owns
 * that object or hands it to the list's Add, which returns a pointer for later use. A keeper
 * resolves text only once AttachObjectList has given it the list. Each relation is recorded on
 * both sides, as a target of the source and as a source of the target, and the list's order
 * decides point lookup.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>

#include "bound_keeper.h"
#include "bound_relater.h"
#include "custom_bound.h"

namespace {

struct TKindMasks {
  const char* Name;
  uint32_t Recv, Send;
};

// The masks of every kind, the web-browser module included.
const TKindMasks kKinds[] = {
    {"treeview", 0, 0x41800000},          {"listview", 0x41C00000, 0x41C00000}, {"label", 0xFFFF0000, 0},
    {"image", 0x41400000, 0},             {"app", 0, 0},                        {"thumbnail", 0x41C00000, 0x41400000},
    {"memopad", 0xFFFF0000, 0},           {"slave", 0, 0},                      {"debug", 0, 0},
    {"module", 0x21800000, 0x21800000},
};

// Ownership goes to the caller; Kind comes from the row's name, which the pair texts below also
// use.
std::unique_ptr<TCustomBound> Make(const TKindMasks& k, QWidget* w) {
  auto o = std::make_unique<TCustomBound>(w);
  o->Kind = QLatin1String(k.Name);
  o->RecvMask = k.Recv;
  o->SendMask = k.Send;
  return o;
}

}  // namespace

// All 100 ordered pairs of the ten kinds are tried, each with fresh objects, so no earlier
// relation can sway a result.
TEST(Relations, MasksDecideWhoMaySendToWhom) {
  QWidget w;
  // Pairs are written "source>target", and any pair not listed must be refused, such as
  // "treeview>image" or any pair with app, slave or debug on either side.
  const QSet<QString> allowed{
      "treeview>listview", "treeview>thumbnail", "treeview>label",     "treeview>memopad",  "treeview>module",
      "listview>listview", "listview>image",     "listview>thumbnail", "listview>label",    "listview>memopad",
      "listview>module",   "thumbnail>listview", "thumbnail>image",    "thumbnail>thumbnail", "thumbnail>label",
      "thumbnail>memopad", "module>listview",    "module>thumbnail",   "module>label",      "module>memopad",
      "module>module"};
  for (const auto& s : kKinds)
    for (const auto& t : kKinds) {
      auto source = Make(s, &w), target = Make(t, &w);
      const QString pair = QLatin1String(s.Name) + u'>' + QLatin1String(t.Name);
      EXPECT_EQ(CanRelate(source.get(), target.get()), allowed.contains(pair)) << pair.toStdString();
    }
  // Although a listview may send to a listview, an object may not relate to itself.
  auto list = Make(kKinds[1], &w);
  EXPECT_FALSE(CanRelate(list.get(), list.get()));
}

TEST(Relations, TextResolvesAgainstTheObjectList) {
  QWidget w;
  TBoundRelater objects;
  TCustomBound* tree = objects.Add(Make(kKinds[0], &w));
  TCustomBound* list = objects.Add(Make(kKinds[1], &w));
  TCustomBound* label = objects.Add(Make(kKinds[2], &w));
  objects.Add(Make(kKinds[3], &w));  // image
  objects.Add(Make(kKinds[4], &w));  // launcher
  objects.Add(Make(kKinds[8], &w));  // debug
  // Of these seven objects, only the list and the label are kinds a treeview may send to, so the
  // candidate text below names just those two.
  objects.Add(Make(kKinds[0], &w));  // another tree

  TBoundKeeper* k = tree->Keeper();
  // Without a list the text waits.
  k->SetRelationText(QStringLiteral("listview:") + list->ID + u',' + label->ID + QStringLiteral(",C99999"));
  // With no object list attached nothing resolves: neither the two IDs that exist nor C99999,
  // which names no object.
  EXPECT_EQ(k->TargetCount(), 0);
  EXPECT_EQ(k->GetCandidateText(), QString());
  k->ResolveRelations();
  EXPECT_EQ(k->TargetCount(), 0);

  for (TCustomBound* o : objects.Items()) o->Keeper()->AttachObjectList(&objects);
  k->ResolveRelations();
  // The kind prefix and the unknown C99999 are gone, and only the two IDs that name objects
  // remain, in their order.
  EXPECT_EQ(k->GetRelationText(), list->ID + u',' + label->ID);
  // The relation is kept on both sides: the list records the tree as its only source.
  EXPECT_EQ(list->Keeper()->SourceCount(), 1);
  EXPECT_EQ(list->Keeper()->Source(0), tree);
  EXPECT_EQ(k->PendingRelations(), QString());
  EXPECT_EQ(k->GetCandidateText(), QStringLiteral("listview:") + list->ID + QStringLiteral(",label:") + label->ID);

  // Adding twice, or adding itself, changes nothing; text only adds.
  k->AddRelation(list);
  k->AddRelation(tree);
  // Text naming only the label keeps the list relation, so the list added again and the tree
  // itself leave the count at two.
  k->SetRelationText(label->ID);
  EXPECT_EQ(k->TargetCount(), 2);

  // A deleted target disappears from both sides.
  objects.Delete(objects.IndexOf(list));
  // Each remaining object resolves again after the deletion, which drops the deleted list from the
  // tree's text and from its record.
  for (TCustomBound* o : objects.Items()) o->ResolveRelations();
  EXPECT_EQ(k->GetRelationText(), label->ID);
  EXPECT_FALSE(tree->GetRecord().contains(QStringLiteral("listview")));

  k->ClearRelations();
  EXPECT_EQ(k->TargetCount(), 0);
  EXPECT_EQ(label->Keeper()->SourceCount(), 0);
}

// The target is related both ways and destroyed at the end of the inner block, with no list
// involved, and the source must then hold it neither as target nor as source.
TEST(Relations, AnObjectThatGoesAwayLeavesNoReferenceBehind) {
  QWidget w;
  auto source = Make(kKinds[1], &w);
  {
    auto target = Make(kKinds[2], &w);
    source->Keeper()->AddRelation(target.get());
    target->Keeper()->AddRelation(source.get());
  }
  EXPECT_EQ(source->Keeper()->TargetCount(), 0);
  EXPECT_EQ(source->Keeper()->SourceCount(), 0);
}

TEST(ObjectList, OrderAndPointLookup) {
  QWidget host;
  TBoundRelater objects;
  TCustomBound* a = objects.Add(std::make_unique<TCustomBound>(&host));
  TCustomBound* b = objects.Add(std::make_unique<TCustomBound>(&host));
  a->SetParentControl(&host);
  b->SetParentControl(&host);
  a->Panel()->setGeometry(10, 10, 50, 50);
  b->Panel()->setGeometry(40, 40, 50, 50);
  // Panels span 10 to 59 and 40 to 89 on both axes, so (45,45) lies in both, and a, first in the
  // list, wins.
  EXPECT_EQ(objects.ObjectAt(45, 45), a);
  EXPECT_EQ(objects.ObjectAt(10, 30), nullptr);  // on the edge
  EXPECT_EQ(objects.ObjectAt(80, 80), b);
  // Moving b first makes it win the same overlap at (45,45).
  objects.MoveFirst(b);
  EXPECT_EQ(objects.Item(0), b);
  EXPECT_EQ(objects.ObjectAt(45, 45), b);
  objects.MoveLast(b);
  EXPECT_EQ(objects.Item(1), b);
}

// The preferences name each related object by kind and what it shows beside
// its ID, and say so of an ID that names none.
TEST(Relations, ThePreferencesNameRelatedObjectsByKindAndSubject) {
  // TPane supplies a subject, so its name line adds it in quotes, and its Kind shows as written,
  // "ListView".
  struct TPane : TCustomBound {
    using TCustomBound::TCustomBound;
    QString Subject() const override { return QStringLiteral("pics"); }
  };
  QWidget w;
  w.resize(800, 600);
  TBoundRelater objects;
  TCustomBound* source = objects.Add(Make(kKinds[1], &w));
  auto pane = std::make_unique<TPane>(&w);
  pane->Kind = QStringLiteral("ListView");
  pane->RecvMask = kKinds[1].Recv;
  TCustomBound* target = objects.Add(std::move(pane));
  TCustomBound* label = objects.Add(Make(kKinds[2], &w));
  for (TCustomBound* o : objects.Items()) o->Keeper()->AttachObjectList(&objects);
  source->Keeper()->AddRelation(target);
  source->Keeper()->AddRelation(label);
  // Each related object gets a line of its ID and kind, plus a quoted subject when it has one, and
  // the lines are joined by newlines.
  const QString names = target->ID + QStringLiteral(" ListView \"pics\"\n") + label->ID + QStringLiteral(" label");
  EXPECT_EQ(source->RelationNames(source->Keeper()->GetRelationText()), names);
  EXPECT_EQ(source->RelationNames(QStringLiteral("C99999")), QStringLiteral("C99999: no such object"));

  source->SetParentControl(&w);
  source->PrefenceOpen(nullptr);
  bool shown = false;
  // Any visible label on the source's panel that shows the names counts.
  for (QLabel* l : source->Panel()->findChildren<QLabel*>()) shown = shown || (l->text() == names && !l->isHidden());
  EXPECT_TRUE(shown);
  source->PrefenceClose();
}
