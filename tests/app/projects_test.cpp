/*
 * Tests how TProjectManager stores, opens and maintains projects, each test starting from a
 * zel32.ini whose [Project] section holds the given lines. The fixture writes that file, builds
 * the manager on the program folder, and reads results back through the in-memory project section,
 * the Projects1 menu and the placement list. Scripted prompts answer each question from queued
 * answers in order and record the calls, so every test fixes its answers before the step that
 * asks. Some checks read zel32.ini from the disk to prove that saves reach the file at once.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

#include "bound_keeper.h"
#include "bound_relater.h"
#include "custom_bound.h"
#include "data_file_manager.h"
#include "grid_scroll_box.h"
#include "label_bound.h"
#include "project_manager.h"
#include "projects_form.h"
#include "prompt_service.h"
#include "string_list_ex.h"
#include "temp_world.h"

namespace {

// Each test must call Start before touching m; prompts is declared before m, so it outlives the
// manager.
struct TProjectFixture : ::testing::Test {
  TTempWorld world;
  TScopedScriptedPrompts prompts;
  std::unique_ptr<TProjectManager> m;

  // The header and empty [Application] section come first; projects must end each line with "\r\n"
  // to stay a separate line of the [Project] section.
  void Start(const QByteArray& projects = {}) {
    world.Write(QStringLiteral("program/zel32.ini"),
                "[QUORVANE -Deskloom v1.8 -]\r\n[Application]\r\n[Project]\r\n" + projects);
    m = std::make_unique<TProjectManager>(world.ProgramFolder());
  }
  // The section as the data file manager holds it in memory, which can differ from the disk until
  // it is written.
  QStringList ProjectLines() const { return m->DataFile()->GetProjectSection()->Lines(); }
  QStringList ProjectNames() const {
    QStringList out;
    // The name is the text before the first "="; a line with no "=" yields the whole line.
    for (const QString& l : ProjectLines()) out << l.section(u'=', 0, 0);
    return out;
  }
  QStringList MenuProjects() const {
    QStringList out;
    const QList<QAction*> items = m->Commands().Menu(QStringLiteral("Projects1"))->actions();
    // Starts at index 2, so the first two actions are left out and the rest are compared with
    // project names.
    for (int i = 2; i < items.size(); ++i) out << items[i]->text();
    return out;
  }
  QStringList Ids() const {
    QStringList out;
    // Placement list order, which the "Top" command changes and which saving must keep.
    for (TCustomBound* o : m->Placement().List()->Items()) out << o->ID;
    return out;
  }
};

}  // namespace

TEST_F(TProjectFixture, SaveReopenKeepsOrderGeometryAndRelations) {
  Start();
  TCustomBound* memo = m->CreateObject(QStringLiteral("memopad"), false);
  TCustomBound* label = m->CreateObject(QStringLiteral("label"), false);
  TCustomBound* debug = m->CreateObject(QStringLiteral("debug"), false);
  memo->Panel()->setGeometry(10, 20, 150, 100);
  label->Panel()->setGeometry(200, 20, 80, 40);
  debug->Panel()->setGeometry(10, 200, 300, 200);
  label->Keeper()->AddRelation(memo);
  label->Keeper()->AddRelation(debug);
  memo->PopupMenu()->actions()[0]->trigger();  // "Top": to the end of the list
  // Top moved memo from first to last: memo,label,debug became label,debug,memo.
  const QStringList ids{label->ID, debug->ID, memo->ID};
  // The label's relations in the order they were added, joined by a comma.
  const QString relations = memo->ID + u',' + debug->ID;
  EXPECT_EQ(Ids(), ids);

  // The one queued answer is taken by the project name prompt checked on the next lines.
  prompts->InputAnswers = {QStringLiteral("Desk One")};
  m->SaveProject();
  EXPECT_EQ(prompts->Calls.back().Text, QStringLiteral("Project|Input project name"));
  EXPECT_EQ(m->windowTitle(), QStringLiteral("Desk One"));
  EXPECT_FALSE(m->Placement().DesignChanged());
  EXPECT_EQ(MenuProjects(), QStringList{"Desk One"});

  // The name matches "Desk One" without regard to case, yet the title shows the name as typed.
  m->OpenProject(QStringLiteral("desk one"));
  EXPECT_EQ(Ids(), ids);
  for (TCustomBound* o : m->Placement().List()->Items()) EXPECT_TRUE(o->Locked);
  EXPECT_TRUE(m->Commands().IsOn(QStringLiteral("Locked1")));
  EXPECT_EQ(m->Placement().List()->Item(0)->Panel()->geometry(), QRect(200, 20, 80, 40));
  EXPECT_EQ(m->Placement().List()->Item(0)->Keeper()->GetRelationText(), relations);
  // Item(2) is memo, whose first source is the label: the relation is rebuilt from the stored
  // records.
  EXPECT_EQ(m->Placement().List()->Item(2)->Keeper()->Source(0), m->Placement().List()->Item(0));
  EXPECT_FALSE(m->Placement().DesignChanged());
  EXPECT_EQ(m->windowTitle(), QStringLiteral("desk one"));

  // Saving under the same name in other letter case replaces the line.
  prompts->InputAnswers = {QStringLiteral("DESK ONE")};
  m->SaveProject();
  EXPECT_EQ(ProjectNames(), QStringList{"DESK ONE"});
}

TEST_F(TProjectFixture, SwitchingStoresDefaultFirstAndRecordsThatMakeNothingAreCounted) {
  // Of the three records only the label makes an object; spaceship and hologram make nothing and
  // are counted as unopened.
  Start("Other=\"label,C00001,5,5,50,50,,1100,-,-,Hello\",\"spaceship,C00002\",\"hologram,C00003,1,1,30,30\"\r\n");
  EXPECT_EQ(MenuProjects(), QStringList{"Other"});
  TCustomBound* a = m->CreateObject(QStringLiteral("label"), false);
  const QString id = a->ID;
  // The new object is a change not stored yet: Cancel stays, Discard goes on.
  prompts->ChoiceAnswers = {2, 1};
  // Action 2 is the first project entry, here Other.
  m->Commands().Menu(QStringLiteral("Projects1"))->actions()[2]->trigger();
  EXPECT_EQ(m->Placement().List()->Count(), 1);
  EXPECT_EQ(ProjectNames(), QStringList{"Other"});
  m->Commands().Menu(QStringLiteral("Projects1"))->actions()[2]->trigger();
  EXPECT_EQ(prompts->Calls.back().What, QStringLiteral("choose"));
  EXPECT_TRUE(prompts->Calls.back().Text.endsWith(QStringLiteral("|Save,Discard,Cancel")));
  // Even with Discard the open layout is stored as DEFAULT before Other opens, holding the new
  // label's ID.
  EXPECT_EQ(ProjectNames(), (QStringList{"Other", "DEFAULT"}));
  EXPECT_TRUE(ProjectLines()[1].contains(id));
  ASSERT_EQ(m->Placement().List()->Count(), 1);
  EXPECT_EQ(qobject_cast<TLabelBound*>(m->Placement().List()->Item(0))->Caption(), QStringLiteral("Hello"));
  EXPECT_EQ(m->Projects().UnopenedRecords(), 2);
  EXPECT_TRUE(m->StatusText(2).startsWith(QStringLiteral("Objects this version cannot open: 2.")));

  // The same project again stores DEFAULT and reopens it, locked.
  m->Placement().List()->Item(0)->Locked = false;
  // Reopening Other stores the unlocked object in DEFAULT and opens Other's objects locked again.
  m->Commands().Menu(QStringLiteral("Projects1"))->actions()[2]->trigger();
  EXPECT_TRUE(m->Placement().List()->Item(0)->Locked);
  EXPECT_TRUE(ProjectLines()[1].contains(QStringLiteral("C00001")));

  // A name without a line empties the window and shows the name.
  m->OpenProject(QStringLiteral("Nowhere"));
  EXPECT_EQ(m->Placement().List()->Count(), 0);
  EXPECT_EQ(m->windowTitle(), QStringLiteral("Nowhere"));
}

TEST_F(TProjectFixture, NewProjectNamesAndQuestions) {
  // Both names are taken without regard to case, so the first free name is NewProject(2).
  Start("NewProject=\"label,C1\"\r\nnewproject(1)=\"label,C2\"\r\n");
  m->Commands().Run(QStringLiteral("New1"));
  EXPECT_EQ(m->Projects().Current(), QStringLiteral("NewProject(2)"));
  EXPECT_EQ(m->windowTitle(), QStringLiteral("NewProject(2)"));
  EXPECT_TRUE(prompts->Calls.empty());  // nothing open: no question

  // A layout with changes not stored: Save / Discard / Cancel.
  m->CreateObject(QStringLiteral("label"), false);
  // Cancel first leaves the object in place; Discard next clears it without any message.
  prompts->ChoiceAnswers = {2, 1};
  m->Commands().Run(QStringLiteral("New1"));
  EXPECT_EQ(m->Placement().List()->Count(), 1);
  m->Commands().Run(QStringLiteral("New1"));
  EXPECT_EQ(m->Placement().List()->Count(), 0);
  EXPECT_TRUE(prompts->Messages().isEmpty());
  // A stored layout left as it was: "Clear Confirmation" as before.
  m->OpenProject(QStringLiteral("NewProject"));
  ASSERT_EQ(m->Placement().List()->Count(), 1);
  // An opened, unchanged layout asks the old clear question instead: Cancel keeps it, Ok clears.
  prompts->MessageAnswers = {TMsgResult::Cancel, TMsgResult::Ok};
  m->Commands().Run(QStringLiteral("New1"));
  EXPECT_EQ(m->Placement().List()->Count(), 1);
  m->Commands().Run(QStringLiteral("New1"));
  EXPECT_EQ(m->Placement().List()->Count(), 0);
  EXPECT_EQ(prompts->Messages(), (QStringList{"Clear Confirmation", "Clear Confirmation"}));
  EXPECT_EQ(m->LastProject(), QString());
  // Neither New nor clearing stores anything, so the section keeps its two lines.
  EXPECT_EQ(ProjectNames().size(), 2);  // nothing stored
  EXPECT_FALSE(m->Commands().IsOn(QStringLiteral("Locked1")));

  // Saving with no objects does nothing at all; an empty name is refused.
  prompts->Calls.clear();
  // With no objects Save returns before any prompt.
  m->Commands().Run(QStringLiteral("Save1"));
  EXPECT_TRUE(prompts->Calls.empty());
  m->CreateObject(QStringLiteral("label"), false);
  prompts->InputAnswers = {QString()};
  m->Commands().Run(QStringLiteral("Save1"));
  // Each refused name beeps once and shows a message naming the reason.
  EXPECT_EQ(prompts->Beeps, 1);
  EXPECT_EQ(prompts->Messages().last(), QStringLiteral("Input project name"));
  EXPECT_EQ(ProjectNames().size(), 2);
  // A name with "=" would end early and spoil its records: refused.
  prompts->InputAnswers = {QStringLiteral("a=b")};
  m->Commands().Run(QStringLiteral("Save1"));
  EXPECT_EQ(prompts->Beeps, 2);
  EXPECT_EQ(prompts->Messages().last(), QStringLiteral("A project name cannot contain \"=\"."));
  EXPECT_EQ(ProjectNames().size(), 2);
}

TEST_F(TProjectFixture, SavingWhileFollowingTheWindowAsksFirst) {
  Start();
  // Turning FitToWindow on makes object creation ask a question, answered Ok on the next line.
  m->Commands().Run(QStringLiteral("FitToWindow1"));
  prompts->MessageAnswers = {TMsgResult::Ok};  // creating with FitToWindow on
  m->CreateObject(QStringLiteral("label"), false);
  // Design changed: OK restores the reference points, Cancel ends.
  prompts->MessageAnswers = {TMsgResult::Cancel};
  m->SaveProject();
  EXPECT_TRUE(ProjectLines().isEmpty());
  EXPECT_TRUE(prompts->Messages().last().startsWith(QStringLiteral("If you continue operation, \r\n")));
  // Two Ok answers are queued for the questions before the name prompt takes "Fitted".
  prompts->MessageAnswers = {TMsgResult::Ok, TMsgResult::Ok};
  prompts->InputAnswers = {QStringLiteral("Fitted")};
  m->SaveProject();
  EXPECT_EQ(ProjectNames(), QStringList{"Fitted"});
  // Saving leaves FitToWindow on.
  EXPECT_TRUE(m->Commands().IsOn(QStringLiteral("FitToWindow1")));
  // Not changed since: OK, Ignore or Cancel.
  prompts->MessageAnswers = {TMsgResult::Ignore};
  prompts->InputAnswers = {QStringLiteral("Plain")};
  m->SaveProject();
  EXPECT_TRUE(prompts->Messages().last().startsWith(QStringLiteral("Push OK., in order to save data")));
  EXPECT_EQ(prompts->Calls.back().What, QStringLiteral("input"));
  EXPECT_EQ(ProjectNames(), (QStringList{"Fitted", "Plain"}));
}

TEST_F(TProjectFixture, ClosingStoresDefaultOnlyWithObjects) {
  Start("DEFAULT=\"label,C00009,1,1,40,40,,1100,-,-,kept\"\r\n");
  // Ownership is given up so closing the window ends it; running posted deferred deletes finishes
  // that before the file is read.
  TProjectManager* raw = m.release();
  raw->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // No objects were open, so the stored DEFAULT line is kept as it was.
  EXPECT_TRUE(world.Read(QStringLiteral("program/zel32.ini")).contains("DEFAULT=\"label,C00009,1,1,40,40,,1100,-,-,kept\""));
}

TEST_F(TProjectFixture, TwoHundredObjectsOpenWithTheGaugeAndLeaveNothingBehind) {
  QStringList records;
  // IDs are five-digit, zero-padded from C00001; positions fill a 20-wide grid, e.g. i=21 gives
  // C00022 at x=44, y=24.
  for (int i = 0; i < 200; ++i)
    records << QStringLiteral("label,C%1,%2,%3,40,20,,1100,-,-,n%4").arg(i + 1, 5, 10, QLatin1Char('0')).arg(i % 20 * 44).arg(i / 20 * 24).arg(i);
  Start("Big=" + JoinCommaText(records).toUtf8() + "\r\n");
  // Counted before opening, to prove per-object menus are gone afterwards.
  const qsizetype menus = m->findChildren<QMenu*>().size();
  m->OpenProject(QStringLiteral("Big"));
  EXPECT_EQ(m->Placement().List()->Count(), 200);
  QWidget* host = m->ScrollBox()->widget();
  EXPECT_EQ(host->findChildren<TOverallPanel*>(QString(), Qt::FindDirectChildrenOnly).size(), 200);
  // A name without a line empties the window; deferred deletes must run before the host's children
  // are counted.
  m->OpenProject(QStringLiteral("none"));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(host->findChildren<QWidget*>().size(), 0);
  EXPECT_EQ(m->findChildren<QMenu*>().size(), menus);
}

TEST_F(TProjectFixture, ProjectsDialogRenamesReordersAndDeletes) {
  // The line without "=" is listed with an empty name; "C=" has no records, so its count is 0.
  Start("A=\"label,C1\",\"label,C2\"\r\nB=\"label,C3\"\r\nno equals sign\r\nC=\r\n");
  m->Commands().Run(QStringLiteral("Maintenance1"));
  TForm2* f = m->ProjectsForm();
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->isVisible());
  EXPECT_EQ(f->Names(), (QStringList{"A", "B", "", "C"}));
  EXPECT_EQ(f->Counts(), (QStringList{"2", "1", "3", "0"}));

  // A name with "=" is refused and the cell keeps the old name.
  f->ListView1->topLevelItem(0)->setText(0, QStringLiteral("x=y"));
  EXPECT_EQ(f->Names().first(), QStringLiteral("A"));  // refused
  f->ListView1->topLevelItem(0)->setText(0, QStringLiteral("Renamed"));
  f->Apply();
  // A second Apply changes nothing; the nameless line no longer appears among the stored lines.
  f->Apply();
  EXPECT_EQ(ProjectLines(), (QStringList{"Renamed=\"label,C1\",\"label,C2\"", "B=\"label,C3\"", "C="}));
  EXPECT_EQ(MenuProjects(), (QStringList{"Renamed", "B", "C"}));
  EXPECT_EQ(f->Names(), (QStringList{"Renamed", "B", "", "C"}));
  // Undo refills the list from the stored lines, dropping the nameless row.
  f->Undo1->trigger();

  // Drags: the last onto the first, then the first onto the last, then onto empty space.
  f->MoveRow(2, 0);
  EXPECT_EQ(f->Names(), (QStringList{"C", "Renamed", "B"}));
  f->MoveRow(0, 2);
  EXPECT_EQ(f->Names(), (QStringList{"Renamed", "B", "C"}));
  f->MoveRow(0, -1);
  EXPECT_EQ(f->Names(), (QStringList{"B", "C", "Renamed"}));

  // Deleting and then CANCEL keeps the project; Undo refills.
  f->ListView1->setCurrentItem(f->ListView1->topLevelItem(0));
  f->Delete1->trigger();
  EXPECT_EQ(f->Names(), (QStringList{"C", "Renamed"}));
  // Cancel drops the list's deletion, leaving the stored names as they were.
  f->CancelButton->click();
  EXPECT_EQ(ProjectNames(), (QStringList{"Renamed", "B", "C"}));
  m->Commands().Run(QStringLiteral("Maintenance1"));
  f->Undo1->trigger();
  EXPECT_EQ(f->Names(), (QStringList{"Renamed", "B", "C"}));
  f->MoveRow(2, 0);
  f->OkButton->click();
  EXPECT_FALSE(f->isVisible());
  EXPECT_EQ(ProjectNames(), (QStringList{"C", "Renamed", "B"}));

  // A double click opens the row's project under its stored name.
  m->Commands().Run(QStringLiteral("Maintenance1"));
  // The edited cell is not applied, so the double click opens the project by its stored name B.
  f->ListView1->topLevelItem(2)->setText(0, QStringLiteral("unapplied"));
  emit f->ListView1->itemDoubleClicked(f->ListView1->topLevelItem(2), 0);
  EXPECT_EQ(m->Projects().Current(), QStringLiteral("B"));
  EXPECT_EQ(m->Placement().List()->Count(), 1);
  EXPECT_TRUE(f->isVisible());
  // Opening stored DEFAULT (B has an object now): the list shows it, so OK keeps it.
  emit f->ListView1->itemDoubleClicked(f->ListView1->topLevelItem(0), 0);
  EXPECT_TRUE(f->Names().contains(QStringLiteral("DEFAULT")));
  f->OkButton->click();
  EXPECT_TRUE(ProjectNames().contains(QStringLiteral("DEFAULT")));
}

// Saving a project and applying the Projects dialog write zel32.ini at once
// (quietly), so a crash afterwards loses nothing; a failure still says so.
TEST_F(TProjectFixture, SavedProjectsReachTheDiskAtOnce) {
  Start("Old=\"label,C1\"\r\n");
  m->CreateObject(QStringLiteral("label"), false);
  prompts->InputAnswers = {QStringLiteral("Kept")};
  m->SaveProject();
  // The saved record begins with "Label," while the hand-written lines use "label,".
  EXPECT_TRUE(world.Read(QStringLiteral("program/zel32.ini")).contains("\r\nKept=\"Label,"));
  EXPECT_TRUE(prompts->Messages().isEmpty());

  m->Commands().Run(QStringLiteral("Maintenance1"));
  TForm2* f = m->ProjectsForm();
  f->ListView1->topLevelItem(0)->setText(0, QStringLiteral("Renamed"));
  f->ApplyButton->click();
  EXPECT_TRUE(world.Read(QStringLiteral("program/zel32.ini")).contains("\r\nRenamed=\"label,C1\"\r\n"));
  f->close();

  // Opening another project stores the open one as DEFAULT, on the disk too.
  m->Commands().Menu(QStringLiteral("Projects1"))->actions()[2]->trigger();
  EXPECT_TRUE(world.Read(QStringLiteral("program/zel32.ini")).contains("\r\nDEFAULT=\"Label,"));
  m->Commands().Run(QStringLiteral("Maintenance1"));
  m->CreateObject(QStringLiteral("memopad"), false);
  // Discarding still stores the open layout first, so DEFAULT on disk holds the label and the new
  // pad: two records.
  prompts->ChoiceAnswers = {1};  // the new pad is not saved: Discard, DEFAULT keeps it
  emit f->ListView1->itemDoubleClicked(f->ListView1->topLevelItem(0), 0);
  f->close();
  TStringListEx onDisk;
  onDisk.SetText(QString::fromUtf8(world.Read(QStringLiteral("program/zel32.ini"))));
  EXPECT_EQ(SplitCommaText(onDisk.Values(QStringLiteral("DEFAULT"))).size(), 2);

  // A folder where the file should be: the save fails and says so.
  QFile::remove(world.ProgramFolder() + QStringLiteral("/zel32.ini"));
  // A folder under the file's name makes writing fail.
  QDir().mkpath(world.ProgramFolder() + QStringLiteral("/zel32.ini"));
  prompts->InputAnswers = {QStringLiteral("Again")};
  m->SaveProject();
  // The failure shows exactly one message.
  EXPECT_EQ(prompts->Messages(), QStringList{"zel32.ini saving process can not continue."});
  // The folder is removed again after the check.
  QDir(world.ProgramFolder() + QStringLiteral("/zel32.ini")).removeRecursively();
}
