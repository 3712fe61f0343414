#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include "bitmap24.h"
#include "object_draw.h"
#include "pipeline_form.h"
#include "temp_world.h"

namespace {

struct TPipelineFixture : ::testing::Test {
  TTempWorld world;
  std::unique_ptr<TObjectDraw> surface;
  std::unique_ptr<TPipelineForm> form;
  int redraws = 0;

  explicit TPipelineFixture(const QByteArray& pipelineTxt = {}) {
    if (!pipelineTxt.isEmpty()) world.Write("program/pipeline.txt", pipelineTxt);
    surface = std::make_unique<TObjectDraw>();
    surface->resize(80, 60);
    QImage picture = Bitmap24::New(40, 30);
    Bitmap24::Fill(picture, qRgb(40, 120, 200));
    surface->Visuals().Adopt(picture);
    // As the viewer does: the costs are refreshed after every redraw.
    surface->OnRedrawn = [this](TCustomObjectDraw*) {
      ++redraws;
      if (form->isVisible()) form->RefreshCosts();
    };
    form = std::make_unique<TPipelineForm>();
  }
  TGraphicsFilters& Filters() { return surface->Visuals().Filters(); }
  void Choose(const QString& keyword) {
    const int i = form->ComboBox1->findText(keyword);
    ASSERT_GE(i, 0) << keyword.toStdString();
    form->ComboBox1->setCurrentIndex(i);
    form->FilterChosen(i);
  }
  void SelectRow(int r) { form->ListView1->setCurrentItem(form->ListView1->topLevelItem(r)); }
  QStringList Column(int c) const {
    QStringList out;
    for (int r = 0; r < form->ListView1->topLevelItemCount(); ++r) out << form->ListView1->topLevelItem(r)->text(c);
    return out;
  }
};

struct TNamedFixture : TPipelineFixture {
  TNamedFixture() : TPipelineFixture("Portrait=Contrast,Level=20,Complement\r\nHalf=ResizeFilter,Rate=50,Complement\r\n") {}
};

}  // namespace

TEST_F(TPipelineFixture, OpensWithTheSurfacesFiltersAndPipeline) {
  form->OpenFor(surface.get());
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->windowTitle(), "Pipeline");
  QStringList keywords;
  for (int i = 0; i < form->ComboBox1->count(); ++i) keywords << form->ComboBox1->itemText(i);
  EXPECT_EQ(keywords, (QStringList{"Nearest", "BiLinear", "AverageOperation", "Complement", "SoftFilter",
                                   "NegaPosiReverse", "SepiaColor", "Contrast", "Gamma", "Rotate", "Median",
                                   "ResizeFilter"}));
  EXPECT_EQ(form->ComboBox1->currentIndex(), -1);
  EXPECT_EQ(form->Rows(), QStringList{"Complement||0ms."});
  EXPECT_FALSE(form->Edit1->isEnabled());
  EXPECT_FALSE(form->UpDown1->isEnabled());
  EXPECT_TRUE(form->CheckBox1->isChecked());
  for (QPushButton* b : {form->Button6, form->Button7, form->Button2, form->Button5, form->Button3})
    EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
  for (QPushButton* b : {form->Button1, form->Button4}) EXPECT_TRUE(b->isEnabled());
  form->Button4->click();
  EXPECT_FALSE(form->isVisible());
}

TEST_F(TPipelineFixture, TheListShowsEntriesAsRowsOfFilterAndParameters) {
  form->OpenFor(surface.get());
  struct Case {
    const char* pipeline;
    QStringList filters, params;
  };
  const Case cases[] = {
      {"SoftFilter,Contrast,Level=20,Complement", {"SoftFilter", "Contrast", "Complement"}, {"", "Level=20", ""}},
      // Entries before the first filter belong to none.
      {"Level=5,Gamma,Level=3", {"Gamma"}, {"Level=3"}},
      {"ResizeFilter,Rate=50,Limit=1", {"ResizeFilter"}, {"Rate=50, Limit=1"}},
      {"", {}, {}},
  };
  for (const Case& c : cases) {
    Filters().SetPipelineText(QLatin1String(c.pipeline));
    form->FillFromPipeline();
    EXPECT_EQ(Column(0), c.filters) << c.pipeline;
    EXPECT_EQ(Column(1), c.params) << c.pipeline;
  }
}

TEST_F(TPipelineFixture, AddModifyDeleteApplyAtOnce) {
  form->OpenFor(surface.get());
  // SepiaColor has no parameters.
  Choose("SepiaColor");
  EXPECT_FALSE(form->Edit1->isEnabled());
  EXPECT_EQ(form->Edit1->text(), "");
  form->AddClick();
  EXPECT_EQ(Filters().PipelineText(), "Complement,SepiaColor");
  EXPECT_EQ(form->StatusText(), "OK");
  EXPECT_EQ(redraws, 1);
  // The shown picture is sepia: red above green above blue.
  const QRgb px = surface->Picture().pixel(40, 30);
  EXPECT_GT(qRed(px), qGreen(px));
  EXPECT_GT(qGreen(px), qBlue(px));
  EXPECT_EQ(Column(2).size(), 2);
  EXPECT_TRUE(Column(2)[1].endsWith("ms."));  // refreshed after the redraw

  // Contrast starts from its defaults; Level=150 is applied as 100.
  Choose("Contrast");
  EXPECT_TRUE(form->Edit1->isEnabled());
  EXPECT_EQ(form->Edit1->text(), "Level=0");
  form->Edit1->setText("Level=150");
  form->AddClick();
  EXPECT_EQ(Filters().PipelineText(), "Complement,SepiaColor,Contrast,Level=100");
  EXPECT_EQ(Column(1)[2], "Level=100");

  // Selecting a row chooses its filter (without regard to case) and
  // parameters.
  SelectRow(2);
  EXPECT_TRUE(form->Button2->isEnabled());
  EXPECT_TRUE(form->Button5->isEnabled());
  EXPECT_EQ(form->ComboBox1->currentText(), "Contrast");
  EXPECT_EQ(form->Edit1->text(), "Level=100");
  form->Edit1->setText("Level=-20");
  form->ModifyClick();
  EXPECT_EQ(Filters().PipelineText(), "Complement,SepiaColor,Contrast,Level=-20");
  SelectRow(1);
  form->DeleteClick();
  EXPECT_EQ(Filters().PipelineText(), "Complement,Contrast,Level=-20");
  form->ListView1->clearSelection();
  EXPECT_EQ(form->ComboBox1->currentIndex(), -1);
  EXPECT_FALSE(form->Edit1->isEnabled());
  EXPECT_FALSE(form->Button2->isEnabled());

  // The same filter twice: each row keeps its own parameters, and the
  // pipeline (what is saved) holds both.
  Choose("Contrast");
  form->Edit1->setText("Level=60");
  form->AddClick();
  Choose("Contrast");
  form->Edit1->setText("Level=30");
  form->AddClick();
  EXPECT_EQ(Column(1), (QStringList{"", "Level=-20", "Level=60", "Level=30"}));
  EXPECT_EQ(Filters().PipelineText(), "Complement,Contrast,Level=-20,Contrast,Level=60,Contrast,Level=30");
  SelectRow(3);
  form->DeleteClick();
  SelectRow(2);
  form->DeleteClick();
  form->ListView1->clearSelection();

  // Two interpolating filters: said, and applied all the same.
  Choose("BiLinear");
  form->AddClick();
  EXPECT_EQ(form->StatusText(), "Duplicate Interpolation.");
  EXPECT_EQ(Filters().PipelineText(), "Complement,Contrast,Level=-20,BiLinear");

  // Without Auto Apply, Apply does it.
  form->CheckBox1->setChecked(false);
  EXPECT_TRUE(form->Button3->isEnabled());
  Choose("Gamma");
  form->AddClick();
  EXPECT_EQ(Filters().PipelineText(), "Complement,Contrast,Level=-20,BiLinear");
  form->Button3->click();
  EXPECT_EQ(Filters().PipelineText(), "Complement,Contrast,Level=-20,BiLinear,Gamma,Level=0");
}

TEST_F(TPipelineFixture, RowsAreReorderedByDragging) {
  Filters().SetPipelineText("Nearest,SoftFilter,Gamma,Level=3,Median,Threshold=5");
  form->OpenFor(surface.get());
  struct Case {
    int from, onto;
    QStringList after;
  };
  const Case cases[] = {
      // Onto a row below: after it. Onto a row above: before it. Below the
      // rows: last.
      {0, 2, {"SoftFilter", "Gamma", "Nearest", "Median"}},
      {3, 1, {"SoftFilter", "Median", "Gamma", "Nearest"}},
      {0, -1, {"Median", "Gamma", "Nearest", "SoftFilter"}},
  };
  for (const Case& c : cases) {
    form->MoveRow(c.from, c.onto);
    EXPECT_EQ(Column(0), c.after);
  }
  EXPECT_EQ(Filters().PipelineText(), "Median,Threshold=5,Gamma,Level=3,Nearest,SoftFilter");
}

TEST_F(TPipelineFixture, ADoubleClickedParameterStepsWithTheArrows) {
  form->OpenFor(surface.get());
  Filters().SetPipelineText("Complement,ResizeFilter,Rate=100,Limit=1");
  form->FillFromPipeline();
  SelectRow(1);
  ASSERT_TRUE(form->Edit1->isEnabled());
  ASSERT_EQ(form->Edit1->text(), "Rate=100, Limit=1");
  // The word under the pointer, cut at its comma.
  form->Edit1->SelectWordAt(2);
  EXPECT_EQ(form->Edit1->selectedText(), "Rate=100,");
  form->EditDoubleClicked();
  EXPECT_EQ(form->Token(), "Rate=100");
  EXPECT_TRUE(form->UpDown1->isEnabled());
  form->Step(1);
  EXPECT_EQ(form->Edit1->text(), "Rate=101, Limit=1");
  // With Auto Apply the row is modified and applied.
  EXPECT_EQ(Filters().PipelineText(), "Complement,ResizeFilter,Rate=101,Limit=1");
  form->Step(-1);
  form->Step(-1);
  EXPECT_EQ(form->Edit1->text(), "Rate=99, Limit=1");

  struct Case {
    const char* text;
    int at;
    const char* token;  // empty: none remembered
    const char* stepped;
  };
  const Case cases[] = {
      // Every occurrence, without regard to case.
      {"level=5 LEVEL=5", 2, "level=5", "level=6 level=6"},
      // Not an integer: 0.
      {"Level=x", 1, "Level=x", "Level=0"},
      // "=" must come after the first character.
      {"=5", 0, "", "=5"},
      {"Level", 2, "", "Level"},
  };
  form->CheckBox1->setChecked(false);
  for (const Case& c : cases) {
    form->Edit1->setText(QLatin1String(c.text));
    form->Edit1->SelectWordAt(c.at);
    form->EditDoubleClicked();
    EXPECT_EQ(form->Token(), QLatin1String(c.token)) << c.text;
    form->Step(1);
    EXPECT_EQ(form->Edit1->text(), QLatin1String(c.stepped)) << c.text;
  }
  // Disabling the line disables the arrows.
  form->SetEditEnabled(false);
  EXPECT_FALSE(form->UpDown1->isEnabled());
  EXPECT_NE(form->Edit1->palette().color(QPalette::Disabled, QPalette::Base),
            form->palette().color(QPalette::Active, QPalette::Base));
}

TEST_F(TPipelineFixture, CostsFollowEveryRedrawAndTheCostHeaderRefills) {
  form->OpenFor(surface.get());
  Filters().SetPipelineText("Complement,Gamma,Level=5");
  surface->Redraw();
  EXPECT_EQ(Column(0), (QStringList{"Complement", "Gamma"}));
  // With the parameter line enabled only the Params and Cost cells change.
  SelectRow(1);
  Filters().SetPipelineText("Complement,Gamma,Level=7");
  surface->Redraw();
  EXPECT_EQ(Column(1)[1], "Level=7");
  // A click on the "Cost" header fills the list from the pipeline again.
  Filters().SetPipelineText("Nearest");
  emit form->ListView1->header()->sectionClicked(1);
  EXPECT_EQ(Column(0), (QStringList{"Complement", "Gamma"}));
  emit form->ListView1->header()->sectionClicked(2);
  EXPECT_EQ(Column(0), QStringList{"Nearest"});
}

TEST_F(TNamedFixture, NamedPipelinesAreChosenSavedAndDeleted) {
  form->OpenFor(surface.get());
  QStringList names;
  for (int i = 0; i < form->ComboBox2->count(); ++i) names << form->ComboBox2->itemText(i);
  EXPECT_EQ(names, (QStringList{"Portrait", "Half"}));

  // Typed in another letter case: applied.
  form->ComboBox2->setEditText("portrait");
  EXPECT_EQ(Filters().PipelineText(), "Contrast,Level=20,Complement");
  EXPECT_EQ(Column(0), (QStringList{"Contrast", "Complement"}));
  EXPECT_EQ(form->StatusText(), "OK");
  EXPECT_TRUE(form->Button6->isEnabled());

  // A hand-made pipeline that gives ResizeFilter only its rate: the missing
  // limit is put in, and Complement still runs after it.
  form->ComboBox2->setEditText("Half");
  EXPECT_EQ(Filters().PipelineText(), "ResizeFilter,Rate=50,Limit=1,Complement");
  EXPECT_EQ(form->Rows()[0].section(u'|', 0, 1), "ResizeFilter|Rate=50, Limit=1");
  EXPECT_EQ(surface->Visuals().Result().size(), QSize(80, 60));  // resampled into the view

  // Saved under a new name: a line is added and the name offered.
  Filters().SetPipelineText("Complement,SepiaColor");
  form->ComboBox2->setEditText("Warm");
  form->SaveClick();
  EXPECT_EQ(world.Read("program/pipeline.txt"),
            "Portrait=Contrast,Level=20,Complement\r\nHalf=ResizeFilter,Rate=50,Complement\r\n"
            "Warm=Complement,SepiaColor\r\n");
  EXPECT_GE(form->ComboBox2->findText("Warm"), 0);

  // Saved with an empty pipeline under an existing name: the line goes, the
  // name stays offered until the next start.
  Filters().SetPipelineText("");
  form->ComboBox2->setEditText("Half");
  Filters().SetPipelineText("");
  form->SaveClick();
  EXPECT_EQ(world.Read("program/pipeline.txt"),
            "Portrait=Contrast,Level=20,Complement\r\nWarm=Complement,SepiaColor\r\n");
  EXPECT_GE(form->ComboBox2->findText("Half"), 0);

  // Delete beside the names: the line and the item go; the file waits for Save.
  form->ComboBox2->setCurrentIndex(form->ComboBox2->findText("Portrait"));
  form->NameComboClicked();
  EXPECT_TRUE(form->Button7->isEnabled());
  form->DeleteNameClick();
  EXPECT_EQ(form->ComboBox2->findText("Portrait"), -1);
  EXPECT_FALSE(form->NamedPipelines().Contains("Portrait"));
  EXPECT_TRUE(world.Read("program/pipeline.txt").startsWith("Portrait="));

  // Names that could not be read back are refused.
  for (const char* bad : {"", "a=b"}) {
    form->ComboBox2->setEditText(QLatin1String(bad));
    form->SaveClick();
    EXPECT_TRUE(form->StatusText().startsWith("A pipeline name")) << bad;
  }
}

TEST_F(TNamedFixture, AFailedSaveSaysSoAndKeepsTheListAsItWas) {
  form->OpenFor(surface.get());
  // A folder where the file should be: it cannot be written.
  QFile::remove(world.ProgramFolder() + "/pipeline.txt");
  ASSERT_TRUE(QDir().mkpath(world.ProgramFolder() + "/pipeline.txt"));
  form->ComboBox2->setEditText("Warm");
  form->SaveClick();
  EXPECT_EQ(form->StatusText(), "Save fail.(Check diskspace and file-attributes.)");
  EXPECT_FALSE(form->NamedPipelines().Contains("Warm"));
  EXPECT_EQ(form->ComboBox2->findText("Warm"), -1);
}
