/*
 * Exercises CreateObject on a fresh project manager. The first comma field of a record picks the
 * kind, in any letter case, and the later fields give the ID, the geometry and the other settings.
 * A new object is parented to the scroll box's widget and appended to the placement list. Menu
 * switches that were on beforehand carry over to each new object. The tests also cover the Fit to
 * Window question, selection, deletion with its lock and confirm prompts, and closing, which
 * stores every object's record in the ini file.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QLabel>

#include "bound_keeper.h"
#include "bound_relater.h"
#include "custom_bound.h"
#include "data_file_manager.h"
#include "grid_scroll_box.h"
#include "prefence_edit.h"
#include "label_bound.h"
#include "project_manager.h"
#include "prompt_service.h"
#include "string_list_ex.h"
#include "temp_world.h"

namespace {

struct TFactoryFixture : ::testing::Test {
  TTempWorld world;
  TScopedScriptedPrompts prompts;
  // Held in a unique_ptr so the closing test can release it and let the window delete itself.
  std::unique_ptr<TProjectManager> m = std::make_unique<TProjectManager>(world.ProgramFolder());
};

}  // namespace

TEST_F(TFactoryFixture, KeywordsInAnyCaseMakeTheirKind) {
  struct Case {
    const char* record;
    const char* kind;  // null: nothing is made
  } cases[] = {
      {"label", "Label"},   {"LABEL", "Label"},        {"Label,C00007,1,2,30,40,,1100,-,-,Hi", "Label"},
      {"memopad", "MemoPad"}, {"DEBUG", "Debug"},      {"la bel", nullptr},
      {"", nullptr},        {"spaceship", nullptr},
  };
  for (const auto& c : cases) {
    const int before = m->Placement().List()->Count();
    TCustomBound* o = m->CreateObject(QLatin1String(c.record), false);
    // Unknown kinds, an empty record and a kind name with an inner space make nothing and leave
    // the list count unchanged.
    if (!c.kind) {
      EXPECT_EQ(o, nullptr) << c.record;
      EXPECT_EQ(m->Placement().List()->Count(), before) << c.record;
      continue;
    }
    ASSERT_NE(o, nullptr) << c.record;
    EXPECT_EQ(o->Kind, QLatin1String(c.kind));
    EXPECT_EQ(o->Panel()->parentWidget(), m->ScrollBox()->widget());
    EXPECT_TRUE(o->Panel()->isVisibleTo(m->ScrollBox()->widget()));
    EXPECT_EQ(m->Placement().List()->Item(before), o);
  }
  // Item 2 comes from the third case. Its record "Label,C00007,1,2,30,40,,1100,-,-,Hi" gives ID
  // C00007, geometry x 1, y 2, width 30, height 40, and the last field "Hi" as the caption.
  auto* label = qobject_cast<TLabelBound*>(m->Placement().List()->Item(2));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->ID, QStringLiteral("C00007"));
  EXPECT_EQ(label->Caption(), QStringLiteral("Hi"));
  EXPECT_EQ(label->Panel()->geometry(), QRect(1, 2, 30, 40));
  EXPECT_TRUE(m->Placement().DesignChanged());
  // Fit to Window is off, so creating objects by menu asks nothing.
  EXPECT_TRUE(prompts->Calls.empty());
}

TEST_F(TFactoryFixture, SettingsReachNewObjectsAndTheFitToWindowQuestion) {
  m->Commands().Run(QStringLiteral("Dynamic1"));
  m->Commands().Run(QStringLiteral("Expert1"));
  // Bevels starts on, so running its command turns it off for the next object. GridSize 4 is the
  // default grid step.
  m->Commands().Run(QStringLiteral("Bevels1"));
  TCustomBound* o = m->CreateObject(QStringLiteral("label"), false);
  EXPECT_TRUE(o->Dynamic);
  EXPECT_TRUE(o->Expert);
  EXPECT_FALSE(o->Bevels);
  EXPECT_EQ(o->GridSize, 4);

  m->Commands().Run(QStringLiteral("FitToWindow1"));
  // With fitting on, each creation that is not a load asks first. Cancel yields null and Ok yields
  // the object, while the load on the next-but-one line asks nothing, which leaves exactly two
  // messages.
  prompts->MessageAnswers = {TMsgResult::Cancel, TMsgResult::Ok};
  EXPECT_EQ(m->CreateObject(QStringLiteral("label"), false), nullptr);
  EXPECT_NE(m->CreateObject(QStringLiteral("label"), false), nullptr);
  EXPECT_NE(m->CreateObject(QStringLiteral("label"), true), nullptr);  // loading: no question
  EXPECT_EQ(prompts->Messages().size(), 2);
  EXPECT_TRUE(prompts->Messages()[0].startsWith(QStringLiteral("Disable FitToWindow.If processing is continued,\r\n")));
}

TEST_F(TFactoryFixture, GarbageRecordsNeverCostTheOtherObjects) {
  // Covers too few fields, non-numeric, negative and huge geometry, and relations to unknown IDs.
  // Each record still loads, and every panel ends up at x and y of at least 0 and at least 20 by
  // 20.
  const char* records[] = {"label,C1", "label,C2,a,b,c,d", "label,C3,1,2,3", "label,C4,-5,-5,1,1,C77777,x",
                           "memopad,C5,0,0,99999999,-99999999,,1100,-,-",
                           "debug,C6,10,10,300,300,C1 C2 nothing,1111,-,-,-,-,-,-,-"};
  for (const char* r : records) ASSERT_NE(m->CreateObject(QLatin1String(r), true), nullptr) << r;
  EXPECT_EQ(m->Placement().List()->Count(), 6);
  for (TCustomBound* o : m->Placement().List()->Items()) {
    EXPECT_GE(o->Panel()->x(), 0);
    EXPECT_GE(o->Panel()->y(), 0);
    EXPECT_GE(o->Panel()->width(), 20);
    EXPECT_GE(o->Panel()->height(), 20);
  }
}

TEST_F(TFactoryFixture, SelectionAndDeletion) {
  TCustomBound* a = m->CreateObject(QStringLiteral("label"), false);
  TCustomBound* b = m->CreateObject(QStringLiteral("memopad"), false);
  // Relations typed into the preferences of objects made by menu take effect.
  a->PrefenceOpen(nullptr);
  a->Prefence()->SetValue(QStringLiteral("Relation"), QStringLiteral("MemoPad:") + b->ID);
  // Setting the value alone changes nothing. PrefenceChanged applies it, and the keeper then
  // stores the ID without the "MemoPad:" prefix.
  a->PrefenceChanged(nullptr);
  EXPECT_EQ(a->Keeper()->GetRelationText(), b->ID);

  EXPECT_FALSE(m->Commands().IsEnabled(QStringLiteral("Delete1")));
  b->Select();
  EXPECT_TRUE(m->Commands().IsEnabled(QStringLiteral("Delete1")));
  EXPECT_EQ(m->StatusText(1), b->ID);
  EXPECT_EQ(m->Placement().Selected(), b);
  b->Locked = true;
  // A locked object is not deleted: the user is told, the selection is cleared, and Delete1 still
  // stays enabled.
  m->Commands().Run(QStringLiteral("Delete1"));
  EXPECT_EQ(prompts->Messages(), QStringList{"The Objects is locked "});
  EXPECT_EQ(m->Placement().List()->Count(), 2);
  EXPECT_EQ(m->Placement().Selected(), nullptr);
  EXPECT_TRUE(m->Commands().IsEnabled(QStringLiteral("Delete1")));

  // Deleting asks first; Cancel keeps the object and its selection.
  b->Locked = false;
  b->Select();
  prompts->MessageAnswers = {TMsgResult::Cancel};
  m->Commands().Run(QStringLiteral("Delete1"));
  EXPECT_EQ(prompts->Messages().last(), QStringLiteral("Delete the object %1 (MemoPad)?").arg(b->ID));
  EXPECT_EQ(m->Placement().List()->Count(), 2);
  EXPECT_EQ(m->Placement().Selected(), b);
  // This second run has no scripted answer left and does delete the object.
  m->Commands().Run(QStringLiteral("Delete1"));
  EXPECT_EQ(m->Placement().List()->Count(), 1);
  EXPECT_EQ(a->Keeper()->TargetCount(), 0);
  // Field 6 of a record holds the relation IDs. Deleting b removes it from a's targets and from
  // a's saved record.
  EXPECT_EQ(SplitCommaText(a->GetRecord()).at(6), QString());

  // Locking deselects and reaches every object.
  a->Select();
  // Locking applies to a and also clears the selection, which disables Delete1.
  m->Commands().Run(QStringLiteral("Locked1"));
  EXPECT_TRUE(a->Locked);
  EXPECT_FALSE(m->Commands().IsEnabled(QStringLiteral("Delete1")));
  EXPECT_EQ(m->Placement().Selected(), nullptr);
}

TEST_F(TFactoryFixture, ClosingStoresTheObjectsAsDefault) {
  TCustomBound* a = m->CreateObject(QStringLiteral("label"), false);
  a->Panel()->setGeometry(8, 8, 100, 40);
  const QString id = a->ID;
  m->CreateObject(QStringLiteral("debug"), false);
  // close() leaves the window to delete itself later, so the unique_ptr must give up ownership to
  // avoid a second delete.
  TProjectManager* raw = m.release();
  raw->close();
  // Runs the pending deferred deletion so the window is destroyed before the ini file is read.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  const QString ini = QString::fromUtf8(world.Read(QStringLiteral("program/zel32.ini")));
  EXPECT_TRUE(ini.contains(QStringLiteral("\r\nDEFAULT=\"Label,") + id)) << ini.toStdString();
  // The ini keeps each record quoted after "DEFAULT=", with CRLF line ends. A label record starts
  // with "Label," while the debug record keeps the lower-case "debug," it was created from.
  EXPECT_TRUE(ini.contains(QStringLiteral(",\"debug,"))) << ini.toStdString();
}
