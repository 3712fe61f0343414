#include <gtest/gtest.h>

#include <functional>

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenuBar>
#include <QScrollBar>
#include <QTimer>

#include "bound_relater.h"
#include "custom_bound.h"
#include "eventually.h"
#include "grid_scroll_box.h"
#include "project_manager.h"
#include "prompt_service.h"
#include "temp_world.h"
#include "window_fit.h"

namespace {

struct TLayoutFixture : ::testing::Test {
  TTempWorld world;
  TScopedScriptedPrompts prompts;
  TProjectManager m{world.ProgramFolder()};

  // Sizes the window so that the fit's target is W x H.
  void Target(int W, int H) {
    m.ScrollBox()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m.ScrollBox()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m.show();
    const QSize chrome = m.size() - m.ScrollBox()->viewport()->size();
    m.resize(QSize(W + 2, H + 2) + chrome);
    QCoreApplication::processEvents();
    ASSERT_EQ(m.ScrollBox()->viewport()->size(), QSize(W + 2, H + 2));
  }
  TCustomBound* Add(QRect r) {
    TCustomBound* o = m.CreateObject(QStringLiteral("label"), true);
    o->Panel()->setGeometry(r);
    o->StoreReferenceBounds(true);
    return o;
  }
};

}  // namespace

TEST_F(TLayoutFixture, FittingScalesFromTheReferenceBoundsWithoutDrift) {
  Target(400, 300);
  // The references span 0..200 by 0..100; the target is 400 by 300.
  TCustomBound* a = Add(QRect(0, 0, 100, 50));
  TCustomBound* b = Add(QRect(100, 50, 100, 50));
  TCustomBound* c = Add(QRect(10, 10, 3, 3));    // too small: 10 from the fit, then 20 from Arrange
  TCustomBound* d = Add(QRect(0, 60, 199, 10));  // ends 2 short of W after scaling: closes up
  m.FitObjectsToWindow(false);
  EXPECT_EQ(a->Panel()->geometry(), QRect(0, 0, 200, 150));
  EXPECT_EQ(b->Panel()->geometry(), QRect(200, 150, 200, 150));
  EXPECT_EQ(c->Panel()->geometry(), QRect(20, 30, 20, 20));
  EXPECT_EQ(d->Panel()->geometry(), QRect(0, 180, 400, 30));
  m.FitObjectsToWindow(false);
  EXPECT_EQ(a->Panel()->geometry(), QRect(0, 0, 200, 150));
  EXPECT_EQ(d->Panel()->geometry(), QRect(0, 180, 400, 30));
  // Rounding goes to the even neighbour: 0.5 * 5 = 2.5 -> 2, 1.5 * 5 -> 8.
  Target(200, 100);
  a->Panel()->setGeometry(5, 5, 100, 50);
  a->StoreReferenceBounds(true);
  b->Panel()->setGeometry(15, 15, 300, 150);
  b->StoreReferenceBounds(true);
  c->Panel()->setGeometry(0, 0, 400, 200);
  c->StoreReferenceBounds(true);
  m.FitObjectsToWindow(false);
  EXPECT_EQ(a->Panel()->geometry().topLeft(), QPoint(2, 2));
  EXPECT_EQ(b->Panel()->geometry().topLeft(), QPoint(8, 8));
}

TEST_F(TLayoutFixture, TheMenuSwitchAsksAboutNewObjectsAndRestoreComesBack) {
  Target(400, 300);
  TCustomBound* a = Add(QRect(0, 0, 100, 50));
  m.CreateObject(QStringLiteral("label"), false)->Panel()->setGeometry(100, 50, 100, 50);  // design changed
  prompts->MessageAnswers = {TMsgResult::Cancel};
  m.Commands().Run(QStringLiteral("FitToWindow1"));
  EXPECT_FALSE(m.Commands().IsOn(QStringLiteral("FitToWindow1")));
  EXPECT_TRUE(m.Commands().IsEnabled(QStringLiteral("Restore1")));
  EXPECT_EQ(a->Panel()->geometry(), QRect(0, 0, 100, 50));
  prompts->MessageAnswers = {TMsgResult::Ok};
  m.Commands().Run(QStringLiteral("FitToWindow1"));
  EXPECT_TRUE(m.Commands().IsOn(QStringLiteral("FitToWindow1")));
  EXPECT_FALSE(m.Commands().IsEnabled(QStringLiteral("Restore1")));
  EXPECT_FALSE(m.Placement().DesignChanged());
  EXPECT_EQ(a->Panel()->geometry(), QRect(0, 0, 200, 150));
  m.Commands().Run(QStringLiteral("FitToWindow1"));
  m.Commands().Run(QStringLiteral("Restore1"));
  EXPECT_EQ(a->Panel()->geometry(), QRect(0, 0, 100, 50));
  // Expert mode leaves placement to the objects' anchors.
  m.Commands().Run(QStringLiteral("Expert1"));
  a->Panel()->setGeometry(1, 1, 5, 5);
  m.FitObjectsToWindow(false);
  EXPECT_EQ(a->Panel()->geometry(), QRect(1, 1, 20, 20));
}

// Following the window: a resize refits only once it has rested for a
// moment; with objects placed since the last reference points, it first asks
// (OK takes new reference points and refits, CANCEL puts the old size back).
TEST_F(TLayoutFixture, AResizeRefitsWhenItEndsAndAsksFirstAfterDesignChanges) {
  Target(400, 300);
  TCustomBound* a = Add(QRect(0, 0, 100, 50));
  Add(QRect(100, 50, 100, 50));
  m.Commands().Run(QStringLiteral("FitToWindow1"));  // takes the reference points first
  ASSERT_FALSE(m.Placement().DesignChanged());
  ASSERT_EQ(a->Panel()->geometry(), QRect(0, 0, 200, 150));
  prompts->Calls.clear();

  QElapsedTimer resting;
  resting.start();
  Target(200, 100);
  EXPECT_EQ(a->Panel()->geometry(), QRect(0, 0, 200, 150));  // still resizing
  ASSERT_TRUE(Eventually([&] { return a->Panel()->geometry() == QRect(0, 0, 100, 50); }));
  EXPECT_GE(resting.elapsed(), 140);

  // A label added since: every size change now asks first.
  m.CreateObject(QStringLiteral("label"), false)->Panel()->setGeometry(0, 60, 40, 20);
  ASSERT_TRUE(m.Placement().DesignChanged());
  ASSERT_FALSE(prompts->Calls.empty());  // adding one while following asks too
  const QSize small = m.size();
  struct Case {
    TMsgResult answer;
    QSize size;           // the window's size after the answer
    QRect a;              // where the first label ends up
    bool designChanged;
  } cases[] = {
      {TMsgResult::Cancel, small, QRect(0, 0, 100, 50), true},
      {TMsgResult::Ok, small + QSize(200, 200), QRect(0, 0, 200, 150), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.answer));
    prompts->Calls.clear();
    prompts->MessageAnswers = {c.answer};
    m.resize(small + QSize(200, 200));
    ASSERT_TRUE(Eventually([&] { return !prompts->Calls.empty() && m.size() == c.size; }));
    ASSERT_EQ(prompts->Calls.size(), 1u);
    EXPECT_TRUE(prompts->Calls[0].Text.startsWith(QLatin1String("Currently mode is following change of window size.")))
        << prompts->Calls[0].Text.toStdString();
    EXPECT_EQ(prompts->Calls[0].Buttons, TMsgButtons::OkCancel);
    EXPECT_EQ(a->Panel()->geometry(), c.a);
    EXPECT_EQ(m.Placement().DesignChanged(), c.designChanged);
  }
  // Once the reference points are new, resizing asks no more.
  prompts->Calls.clear();
  Target(200, 100);
  EXPECT_TRUE(Eventually([&] { return a->Panel()->geometry() == QRect(0, 0, 100, 50); }));
  EXPECT_TRUE(prompts->Calls.empty());
}

TEST_F(TLayoutFixture, FullScreenComesBackToTheSameBoundsAndRefits) {
  m.show();
  m.setGeometry(30, 40, 500, 400);
  QCoreApplication::processEvents();
  const QRect before = m.geometry();
  TCustomBound* a = Add(QRect(0, 0, 100, 50));
  a->Panel()->setGeometry(3, 3, 30, 30);  // a fit puts it back where its reference says
  m.Commands().Run(QStringLiteral("FullScreen1"));
  EXPECT_TRUE(m.Commands().IsOn(QStringLiteral("FullScreen1")));
  EXPECT_TRUE(m.isFullScreen());
  EXPECT_NE(a->Panel()->geometry(), QRect(3, 3, 30, 30));
  m.Commands().Run(QStringLiteral("FullScreen1"));
  QCoreApplication::processEvents();
  EXPECT_FALSE(m.isFullScreen());
  EXPECT_EQ(m.geometry(), before);
  // Escape also leaves full screen; outside it, it does nothing.
  m.Commands().Run(QStringLiteral("FullScreen1"));
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(&m, &escape);
  QCoreApplication::processEvents();
  EXPECT_FALSE(m.Commands().IsOn(QStringLiteral("FullScreen1")));
  EXPECT_EQ(m.geometry(), before);
  QCoreApplication::sendEvent(&m, &escape);
  EXPECT_FALSE(m.Commands().IsOn(QStringLiteral("FullScreen1")));
}

// A maximised window left for full screen comes back maximised, by the
// command and by Escape alike, and restored afterwards it has the size it
// had before it was maximised.
TEST_F(TLayoutFixture, FullScreenFromAMaximisedWindowComesBackMaximised) {
  const auto Text = [](QRect r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
  };
  m.show();
  m.setGeometry(30, 40, 500, 400);
  QCoreApplication::processEvents();
  const QRect normal = m.geometry();
  m.showMaximized();
  ASSERT_TRUE(Eventually([&] { return m.isMaximized() && m.geometry() != normal; }));
  const QRect maximised = m.geometry();
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  const struct {
    const char* Way;
    std::function<void()> Leave;
  } ways[] = {
      {"FullScreen1", [&] { m.Commands().Run(QStringLiteral("FullScreen1")); }},
      {"Escape", [&] { QCoreApplication::sendEvent(&m, &escape); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.Way);
    m.Commands().Run(QStringLiteral("FullScreen1"));
    ASSERT_TRUE(Eventually([&] { return m.isFullScreen(); }));
    way.Leave();
    QCoreApplication::processEvents();
    EXPECT_FALSE(m.Commands().IsOn(QStringLiteral("FullScreen1")));
    EXPECT_FALSE(m.isFullScreen());
    EXPECT_TRUE(m.isMaximized());
    EXPECT_TRUE(Eventually([&] { return m.geometry() == maximised; })) << Text(m.geometry());
  }
  m.showNormal();
  EXPECT_TRUE(Eventually([&] { return m.geometry() == normal; })) << Text(m.geometry());
}

TEST_F(TLayoutFixture, TheHiddenMenuComesBackNearTheTop) {
  m.show();
  m.Commands().Run(QStringLiteral("HideMenu1"));
  EXPECT_TRUE(m.Commands().IsOn(QStringLiteral("HideMenu1")));
  EXPECT_TRUE(m.menuBar()->isHidden());
  EXPECT_TRUE(m.findChild<QTimer*>(QStringLiteral("Timer1"))->isActive());
  EXPECT_EQ(m.findChild<QTimer*>(QStringLiteral("Timer1"))->interval(), 1000);
  QCursor::setPos(m.centralWidget()->mapToGlobal(QPoint(50, 200)));
  m.MenuRecallTick();
  EXPECT_TRUE(m.menuBar()->isHidden());
  QCursor::setPos(m.centralWidget()->mapToGlobal(QPoint(50, 10)));
  m.MenuRecallTick();
  EXPECT_FALSE(m.menuBar()->isHidden());
  EXPECT_FALSE(m.Commands().IsOn(QStringLiteral("HideMenu1")));
  EXPECT_FALSE(m.findChild<QTimer*>(QStringLiteral("Timer1"))->isActive());
}

TEST_F(TLayoutFixture, SwitchesReachEveryObject) {
  TCustomBound* a = Add(QRect(6, 7, 41, 42));
  m.Commands().Run(QStringLiteral("FitToGrid1"));
  EXPECT_TRUE(m.ScrollBox()->ShowGrid());
  EXPECT_EQ(a->Panel()->geometry(), QRect(4, 8, 40, 40));
  m.Commands().Run(QStringLiteral("Bevels1"));
  EXPECT_EQ(a->Panel()->BevelOuter(), TOverallPanel::TBevel::None);
  m.Commands().Run(QStringLiteral("Dynamic1"));
  EXPECT_TRUE(a->Dynamic);
  m.Commands().Run(QStringLiteral("Static1"));
  EXPECT_FALSE(a->Dynamic);
  a->Panel()->setGeometry(10, 10, 50, 50);
  m.Commands().Run(QStringLiteral("InitReferencePoint1"));
  EXPECT_EQ(a->ReferenceLeft, 10);
}

TEST_F(TLayoutFixture, TheFitAlonePlacesObjectsOutOfExpertMode) {
  Target(400, 300);
  TCustomBound* a = Add(QRect(0, 0, 100, 50));
  TCustomBound* b = Add(QRect(100, 50, 100, 50));
  b->AnchorRight = true;  // left and right: its width follows the window
  m.Commands().Run(QStringLiteral("FitToWindow1"));
  const QRect fitted = b->Panel()->geometry();
  EXPECT_EQ(fitted, QRect(200, 150, 200, 150));
  Target(300, 300);
  QCoreApplication::processEvents();
  m.FitObjectsToWindow(false);
  EXPECT_EQ(b->Panel()->geometry(), QRect(150, 150, 150, 150));  // the fit's, not the fit's minus the anchor
  EXPECT_EQ(a->Panel()->geometry(), QRect(0, 0, 150, 150));
  EXPECT_FALSE(b->FollowAnchors);
  m.Commands().Run(QStringLiteral("Expert1"));
  EXPECT_TRUE(b->FollowAnchors);
}

// The fit alone, as a function of sizes.
TEST(WindowFit, ScalesFromTheOriginRoundsHalfToEvenAndClosesUp) {
  struct Case {
    QList<QRect> frames;
    int W, H;
    QList<QRect> expected;
  } cases[] = {
      // Doubling across, tripling down; too small grows to 10; 2 short of W closes up.
      {{QRect(0, 0, 100, 50), QRect(100, 50, 100, 50), QRect(10, 10, 3, 3), QRect(0, 60, 199, 10)},
       400,
       300,
       {QRect(0, 0, 200, 150), QRect(200, 150, 200, 150), QRect(20, 30, 10, 10), QRect(0, 180, 400, 30)}},
      // 0.5 * 5 = 2.5 goes to 2, 1.5 * 5 = 7.5 to 8.
      {{QRect(5, 5, 100, 50), QRect(15, 15, 300, 150), QRect(0, 0, 400, 200)},
       200,
       100,
       {QRect(2, 2, 50, 25), QRect(8, 8, 150, 75), QRect(0, 0, 200, 100)}},
      // A frame left of or above 0 widens the box; scaled from 0,0 its position stays at 0.
      {{QRect(-50, -50, 100, 100)}, 300, 300, {QRect(0, 0, 300, 300)}},
      // A window too small for anything still fits to 10 by 10.
      {{QRect(0, 0, 40, 40)}, 0, -3, {QRect(0, 0, 10, 10)}},
  };
  for (const Case& c : cases) EXPECT_EQ(FitFramesToWindow(c.frames, c.W, c.H, 4), c.expected) << c.W << "x" << c.H;
}

TEST(WindowFit, NewObjectsGoWhereThereIsRoom) {
  const QSize s(200, 200);
  struct Case {
    QList<QRect> taken;
    int width;
    QPoint preferred;
    QPoint expected;
  } cases[] = {
      {{}, 600, QPoint(-1, -1), QPoint(0, 0)},
      {{QRect(0, 0, 200, 200)}, 600, QPoint(-1, -1), QPoint(204, 0)},
      {{QRect(0, 0, 200, 200), QRect(204, 0, 200, 200)}, 450, QPoint(-1, -1), QPoint(0, 204)},  // row full
      {{QRect(30, 30, 50, 50)}, 600, QPoint(-1, -1), QPoint(204, 0)},        // any overlap counts
      {{QRect(0, 0, 200, 200)}, 100, QPoint(-1, -1), QPoint(0, 204)},        // narrower than one: one a row
      {{QRect(0, 0, 200, 200)}, 600, QPoint(301, 50), QPoint(300, 48)},      // under the mouse, on the grid
      {{QRect(0, 0, 200, 200)}, 600, QPoint(100, 100), QPoint(204, 0)},      // under the mouse is taken
  };
  for (const Case& c : cases)
    EXPECT_EQ(FreeSpot(c.taken, s, c.width, 4, c.preferred), c.expected) << c.width << " " << c.preferred.x();
}

// A new pane takes the largest free room in sight, a grid step from the
// frames and the edges, as large as wanted there; under the mouse when that
// is in the room; nothing when the room is below the least size.
TEST(WindowFit, NewPanesTakeTheLargestFreeRoomInSight) {
  const QRect visible(0, 0, 800, 600);
  const QSize wanted(400, 600), least(200, 200);  // the room decides; the caller picks the size
  struct Case {
    QList<QRect> taken;
    QRect visible;
    QPoint preferred;
    QRect expected;
  } cases[] = {
      {{}, visible, QPoint(-1, -1), QRect(4, 4, 400, 592)},                               // empty: half the width
      {{QRect(0, 0, 300, 600)}, visible, QPoint(-1, -1), QRect(304, 4, 400, 592)},       // right of a tall pane
      {{QRect(0, 0, 800, 400)}, visible, QPoint(-1, -1), QRect(4, 404, 400, 192)},       // too low a strip: none
      {{QRect(0, 0, 300, 300), QRect(500, 0, 300, 300)}, visible, QPoint(-1, -1), QRect(4, 304, 400, 292)},
      {{}, visible, QPoint(601, 303), QRect(396, 4, 400, 592)},                          // towards the mouse
      {{}, QRect(0, 800, 800, 600), QPoint(-1, -1), QRect(4, 804, 400, 592)},            // scrolled down
      {{QRect(0, 0, 790, 590)}, visible, QPoint(-1, -1), QRect()},                       // no room
  };
  for (const Case& c : cases) {
    QRect expected = c.expected;
    if (expected.height() < least.height()) expected = QRect();
    EXPECT_EQ(NewPaneBounds(c.taken, c.visible, 4, wanted, least, c.preferred), expected)
        << c.taken.size() << " " << c.preferred.x();
  }
}
