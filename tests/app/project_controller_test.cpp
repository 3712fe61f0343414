#include <gtest/gtest.h>

#include <optional>

#include <QWidget>

#include "bound_relater.h"
#include "custom_bound.h"
#include "data_file_manager.h"
#include "grid_scroll_box.h"
#include "object_placement.h"
#include "object_registry.h"
#include "project_controller.h"
#include "prompt_service.h"
#include "register_kinds.h"
#include "temp_world.h"

namespace {

// The object placement and the project controller alone, on a bare window:
// what the main window composes works without it.
struct TProjectWorld {
  TTempWorld World;
  TScopedScriptedPrompts Prompts;
  QWidget Window;
  TGridScrollBox* Box = new TGridScrollBox(&Window);
  std::unique_ptr<TDataFileManager> File;
  std::unique_ptr<TObjectPlacement> Placement;
  std::unique_ptr<TProjectController> Projects;

  explicit TProjectWorld(const QByteArray& projects) {
    if (!IsBoundKindRegistered(QStringLiteral("label"))) RegisterBuiltInKinds();
    World.Write(QStringLiteral("program/zel32.ini"),
                "[QUORVANE -Deskloom v1.8 -]\r\n[Application]\r\n[Project]\r\n" + projects);
    File = std::make_unique<TDataFileManager>(World.ProgramFolder());
    File->Load();
    Placement = std::make_unique<TObjectPlacement>(&Window, Box);
    Projects = std::make_unique<TProjectController>(*File, *Placement);
  }
  int Open(const QString& name, int* steps = nullptr) {
    Placement->Clear();
    return Projects->Open(
        name, [this](const QString& record) { return Placement->Create(record, true, TObjectServices(), {}); },
        [steps](int, int) {
          if (steps) ++*steps;
        });
  }
};

}  // namespace

TEST(ProjectController, OpensStoresAndFollowsTheLayoutWithoutTheWindow) {
  TProjectWorld w("P=\"label,C00001,5,5,50,50,,1100,-,-,Hello\",\"spaceship,C00002\"\r\n");
  int steps = 0;
  EXPECT_EQ(w.Open(QStringLiteral("P"), &steps), 2);
  EXPECT_EQ(steps, 2);
  ASSERT_EQ(w.Placement->Count(), 1);
  EXPECT_EQ(w.Projects->UnopenedRecords(), 1);
  EXPECT_EQ(w.Projects->Current(), QStringLiteral("P"));
  TCustomBound* label = w.Placement->Items().first();
  EXPECT_TRUE(label->Locked);
  EXPECT_FALSE(w.Placement->DesignChanged());

  // Opened counts as stored; moving the object is a change, storing it ends that.
  w.Projects->MarkStored();
  EXPECT_FALSE(w.Projects->LayoutChanged());
  const int movedTo = label->Panel()->x() + 40;
  label->Panel()->move(movedTo, label->Panel()->y());
  EXPECT_TRUE(w.Projects->LayoutChanged());
  w.Projects->Store(QStringLiteral("Q"), w.Placement->Records());
  w.Projects->MarkStored();
  EXPECT_FALSE(w.Projects->LayoutChanged());
  EXPECT_EQ(w.Projects->Names(), (QStringList{"P", "Q"}));

  // The stored layout opens as it was left; a name without a line opens nothing.
  EXPECT_EQ(w.Open(QStringLiteral("q")), 1);
  ASSERT_EQ(w.Placement->Count(), 1);
  EXPECT_EQ(w.Placement->Items().first()->Panel()->x(), movedTo);
  EXPECT_EQ(w.Open(QStringLiteral("Nowhere")), -1);
  EXPECT_EQ(w.Placement->Count(), 0);
  EXPECT_EQ(w.Projects->UnopenedRecords(), 0);
  EXPECT_FALSE(w.Projects->LayoutChanged());  // nothing to lose
}

TEST(ProjectController, AsksForANameAndRefusesOnesThatCannotBeStored) {
  TProjectWorld w("NewProject=\"label,C1\"\r\n");
  struct TCase {
    std::optional<QString> Typed;
    QString Result;
  } cases[] = {
      {QStringLiteral("Holiday"), QStringLiteral("Holiday")},
      {std::nullopt, QString()},                // cancelled
      {QString(), QString()},                   // no name
      {QStringLiteral("a=b"), QString()},       // "=" would end the name in its line
  };
  for (const TCase& c : cases) {
    w.Prompts->InputAnswers = {c.Typed};
    EXPECT_EQ(w.Projects->AskName(QStringLiteral("Last")), c.Result) << c.Typed.value_or(QStringLiteral("(cancel)")).toStdString();
  }
  // Nothing open yet: a free new name is offered.
  EXPECT_EQ(w.Projects->UniqueName(), QStringLiteral("NewProject(1)"));
}
