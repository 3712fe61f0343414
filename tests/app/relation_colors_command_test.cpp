/*
 * Tests three main-window commands on a real TProjectManager: Relation1 toggles a relation surface
 * that replaces the scroll box, limits the menus and locks the window size; drags on that surface
 * link one object to another; BackgroundColor1 opens a colour dialog whose result reaches the
 * window, its objects and the settings. The fixture builds a temporary world, scripted prompts and
 * the window, and adds helpers to read menu state, send a mouse drag and act inside a modal
 * dialog. Each test drives commands through Commands().Run and checks the window's getters
 * afterwards.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>

#include "bg_color_form.h"
#include "bound_keeper.h"
#include "bound_relater.h"
#include "custom_bound.h"
#include "data_file_manager.h"
#include "grid_scroll_box.h"
#include "paint_box_ex.h"
#include "project_manager.h"
#include "prompt_service.h"
#include "string_list_ex.h"
#include "temp_world.h"

namespace {

// Members are built in declaration order and destroyed in reverse, so the world and the prompts
// exist before m and outlive it.
struct TMainCommandsFixture : ::testing::Test {
  TTempWorld world;
  TScopedScriptedPrompts prompts;
  std::unique_ptr<TProjectManager> m = std::make_unique<TProjectManager>(world.ProgramFolder());

  // Names of the top-level menus and the visible items of Objects, only the
  // enabled ones or all.
  QStringList Entries(bool enabledOnly) const {
    // Menu-bar entries come first, then the Objects1 items, so a test can compare the whole list
    // with one QStringList.
    QStringList out;
    for (QAction* a : m->menuBar()->actions())
      if (!enabledOnly || a->isEnabled()) out << a->objectName();
    for (QAction* a : m->Commands().Menu(QStringLiteral("Objects1"))->actions())
      if (!a->isSeparator() && a->isVisible() && (!enabledOnly || a->isEnabled())) out << a->objectName();
    return out;
  }
  QStringList Enabled() const { return Entries(true); }

  // Coordinates are local to the relation surface, so callers pass points inside object panels as
  // that surface lays them out.
  void Drag(QPoint from, QPoint to) {
    QWidget* s = m->Placement().List()->RelationSurface();
    const auto send = [s](QEvent::Type type, QPoint p, Qt::MouseButton b, Qt::MouseButtons bs) {
      // sendEvent delivers the event synchronously, so the relation is made or cleared before Drag
      // returns.
      QMouseEvent e(type, QPointF(p), QPointF(s->mapToGlobal(p)), b, bs, Qt::NoModifier);
      QCoreApplication::sendEvent(s, &e);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // During a move Qt reports the button as NoButton and the held buttons separately, so the left
    // button goes in the buttons argument only.
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  }

  // Runs what the open colour dialog should do once its modal loop runs.
  void WhenTheColorDialogOpens(std::function<void(TBgColorForm*)> act) {
    // Queued, the lambda runs only once some event loop handles posted events, in practice the
    // dialog's modal loop inside Commands().Run. It must therefore be set up before Run; if the
    // dialog is not found or not visible, it records a failure and does nothing.
    QMetaObject::invokeMethod(
        qApp,
        [this, act] {
          auto* form = m->findChild<TBgColorForm*>();
          if (!form || !form->isVisible()) {
            ADD_FAILURE() << "no colour dialog";
            return;
          }
          act(form);
        },
        Qt::QueuedConnection);
  }
};

}  // namespace

TEST_F(TMainCommandsFixture, RelationManagerCommandHoldsTheMenusAndTheWindowSize) {
  m->show();
  QCoreApplication::processEvents();
  // The negative lookahead keeps every name except exactly "Delete1" ("Delete10" would stay), so
  // before relation mode every entry except Delete1 must be enabled.
  ASSERT_EQ(Enabled(), Entries(false).filter(QRegularExpression(QStringLiteral("^(?!Delete1$)"))));
  // Saved so the relation surface can later be checked to take exactly the scroll box's place.
  const QRect area = m->ScrollBox()->geometry();

  m->Commands().Run(QStringLiteral("Relation1"));
  ASSERT_TRUE(m->Placement().List()->RelationManagerShown());
  EXPECT_TRUE(m->Commands().IsOn(QStringLiteral("Relation1")));
  EXPECT_FALSE(m->ScrollBox()->isVisible());
  EXPECT_EQ(m->Placement().List()->RelationSurface()->geometry(), area);
  EXPECT_TRUE(m->Placement().List()->RelationSurface()->isVisible());
  EXPECT_EQ(Enabled(), QStringList({"Objects1", "Help1", "Relation1"}));
  EXPECT_FALSE(m->ResizeAllowed());
  const QSize size = m->size();
  // The resize is asked for while ResizeAllowed() is false, so the size must not change.
  m->resize(size + QSize(120, 60));
  EXPECT_EQ(m->size(), size);

  // A second Run of the same command switches relation mode off again.
  m->Commands().Run(QStringLiteral("Relation1"));
  EXPECT_FALSE(m->Placement().List()->RelationManagerShown());
  EXPECT_FALSE(m->Commands().IsOn(QStringLiteral("Relation1")));
  EXPECT_TRUE(m->ScrollBox()->isVisible());
  // Leaving relation mode leaves no TPaintBoxEx child behind.
  EXPECT_EQ(m->findChild<TPaintBoxEx*>(), nullptr);
  // Every item comes back enabled, "Delete" included, as the command has it.
  EXPECT_EQ(Enabled(), Entries(false));
  EXPECT_TRUE(m->ResizeAllowed());
  m->resize(size + QSize(120, 60));
  EXPECT_EQ(m->size(), size + QSize(120, 60));
}

TEST_F(TMainCommandsFixture, RelatingOnTheMainWindow) {
  m->resize(700, 500);
  m->show();
  // The assertion below shows that fields three to six of the record are the panel's x, y, width
  // and height.
  TCustomBound* label = m->CreateObject(QStringLiteral("label,C00001,10,10,100,80"), false);
  TCustomBound* memo = m->CreateObject(QStringLiteral("memopad,C00002,300,10,100,80"), false);
  ASSERT_TRUE(label && memo);
  QCoreApplication::processEvents();
  ASSERT_EQ(label->Panel()->geometry(), QRect(10, 10, 100, 80));

  m->Commands().Run(QStringLiteral("Relation1"));
  // Labels and memo pads send nothing: a drag between them clears.
  label->Keeper()->AddRelation(memo);
  // (60,50) lies in the label's panel (10..110, 10..90) and (350,50) in the memo's (300..400).
  Drag(QPoint(60, 50), QPoint(350, 50));
  EXPECT_EQ(label->Keeper()->TargetCount(), 0);
  // Given a sender's mask, the same drag relates, once.
  label->SendMask = 0x41800000;
  Drag(QPoint(60, 50), QPoint(350, 50));
  // The repeated drag must not add a second entry: the relation text stays the single name
  // "C00002".
  Drag(QPoint(60, 50), QPoint(350, 50));
  EXPECT_EQ(label->Keeper()->GetRelationText(), QStringLiteral("C00002"));
  m->Commands().Run(QStringLiteral("Relation1"));
  // After relation mode is left, the seventh comma field of the label's record, section 6 counted
  // from zero, holds the target's name.
  EXPECT_EQ(label->GetRecord().section(u',', 6, 6), QStringLiteral("C00002"));
}

TEST_F(TMainCommandsFixture, ForeBackColorTakesAnAcceptedSchemeIntoTheSettings) {
  constexpr TColor kCream = 0x00E0F0FF, kNavy = 0x00800000;
  TCustomBound* label = m->CreateObject(QStringLiteral("label"), false);
  ASSERT_NE(label, nullptr);

  // Cancelled: nothing changes.
  prompts->ColorAnswers.push_back(kCream);
  WhenTheColorDialogOpens([](TBgColorForm* f) {
    EXPECT_TRUE(f->rbDefault->isChecked());
    f->btnBG->click();
    f->btnCancel->click();
  });
  m->Commands().Run(QStringLiteral("BackgroundColor1"));
  // Cancel keeps the default background even though kCream was chosen in the dialog.
  EXPECT_EQ(m->Color(), clBtnFace);

  // OK with a custom scheme.
  prompts->ColorAnswers.push_back(kCream);
  prompts->ColorAnswers.push_back(kNavy);
  WhenTheColorDialogOpens([](TBgColorForm* f) {
    f->btnBG->click();
    f->btnCLFG->click();
    // The border starts checked, as the last block shows, so this click turns it off.
    f->cbBorder->click();
    f->btnOK->click();
  });
  m->Commands().Run(QStringLiteral("BackgroundColor1"));
  EXPECT_EQ(m->Color(), kCream);
  // btnCLFG sets the window text colour, so the font colour keeps its default.
  EXPECT_EQ(m->FontColor(), clWindowText);
  EXPECT_EQ(m->WindowTextColor(), kNavy);
  EXPECT_EQ(m->WindowBackgroundColor(), clWindow);
  EXPECT_FALSE(m->WindowBorder());
  EXPECT_EQ(m->ScrollBox()->palette().color(QPalette::Window), ColorToQColor(kCream));
  EXPECT_EQ(label->Panel()->palette().color(QPalette::Window), ColorToQColor(kCream));
  m->WriteSettings(3);
  auto section = m->DataFile()->GetApplicationSection();
  // Colours are written as "$" followed by eight hex digits.
  EXPECT_EQ(section->Values(QStringLiteral("BackgroundColor")), QStringLiteral("$00E0F0FF"));
  EXPECT_EQ(section->Values(QStringLiteral("WindowTextColor")), QStringLiteral("$00800000"));
  EXPECT_EQ(section->Values(QStringLiteral("WindowBorder")), QStringLiteral("False"));

  // The dialog opens on the current values; Default and OK restores the
  // defaults with the border on.
  WhenTheColorDialogOpens([](TBgColorForm* f) {
    EXPECT_TRUE(f->rbCustom->isChecked());
    EXPECT_FALSE(f->cbBorder->isChecked());
    f->rbDefault->click();
    f->btnOK->click();
  });
  m->Commands().Run(QStringLiteral("BackgroundColor1"));
  EXPECT_EQ(m->Color(), clBtnFace);
  EXPECT_EQ(m->WindowTextColor(), clWindowText);
  EXPECT_TRUE(m->WindowBorder());
  // The dialog is created for each run and no TBgColorForm child is left after it closes.
  EXPECT_EQ(m->findChild<TBgColorForm*>(), nullptr);  // a new dialog each time, gone after
}
