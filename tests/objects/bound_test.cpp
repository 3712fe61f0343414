/*
 * Covers behaviour shared by bound objects: the ten-field record and how a bad field stops
 * parsing, grid snapping, dragging by zone, selection with the Top and Bottom menu commands, path
 * contraction to the program folder, drawing new identifiers, and the common items of the
 * preference editor. Mouse input goes straight to the panel handlers. Drag presses, moves and
 * releases at one local point while only the global point shifts.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QWidget>

#include "bound_keeper.h"
#include "custom_bound.h"
#include "errors.h"
#include "label_bound.h"
#include "prefence_edit.h"
#include "prompt_service.h"
#include "string_list_ex.h"
#include "temp_world.h"

namespace {

QMouseEvent Mouse(QEvent::Type type, QPoint local, QPoint global, Qt::MouseButtons buttons) {
  // Press and release report the left button as the one that changed, while a move reports none;
  // buttons gives the held state.
  return QMouseEvent(type, QPointF(local), QPointF(global),
                     type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
}

// Drags the panel from a point in it by (dx, dy).
void Drag(TCustomBound& o, QPoint from, int dx, int dy) {
  const QPoint g(500, 500);
  auto down = Mouse(QEvent::MouseButtonPress, from, g, Qt::LeftButton);
  o.PanelMouseDown(o.Panel(), &down);
  // The local point stays fixed and only the global point moves, so the change in geometry follows
  // the global offset.
  auto move = Mouse(QEvent::MouseMove, from, g + QPoint(dx, dy), Qt::LeftButton);
  o.PanelMouseMove(o.Panel(), &move);
  auto up = Mouse(QEvent::MouseButtonRelease, from, g + QPoint(dx, dy), Qt::NoButton);
  o.PanelMouseUp(o.Panel(), &up);
}

}  // namespace

TEST(Bound, FreshRecordHasTenFields) {
  QWidget host;
  TCustomBound o(&host);
  o.SetParentControl(&host);
  TStringListEx f;
  f.SetCommaText(o.GetRecord());
  ASSERT_EQ(f.Count(), 10);
  EXPECT_EQ(f.Get(0), QStringLiteral("Custom"));
  EXPECT_EQ(f.Get(1), o.ID);
  EXPECT_TRUE(o.ID.startsWith(u'C'));
  EXPECT_EQ(o.ID.size(), 6);
  // Fields 2 to 5 are the geometry, so field 4 is the default width of 200; field 7 holds the
  // left, top, right and bottom anchors as digits.
  EXPECT_EQ(f.Get(4), QStringLiteral("200"));
  EXPECT_EQ(f.Get(6), QString());
  EXPECT_EQ(f.Get(7), QStringLiteral("1100"));
  EXPECT_EQ(f.Get(8), QStringLiteral("-"));
  EXPECT_EQ(f.Get(9), QStringLiteral("-"));
  EXPECT_EQ(o.Kind, QStringLiteral("Custom"));
  EXPECT_LT(o.Panel()->x(), 50);
}

TEST(Bound, RecordsRoundTripAndBadFieldsStopWhereTheyAre) {
  TScopedScriptedPrompts prompts;
  QWidget host;
  TLabelBound a(&host);
  a.SetParentControl(&host);
  a.Panel()->setGeometry(12, 34, 56, 78);
  a.AnchorRight = true;
  // The comma and quotes check that the comma text quotes the caption and reads it back intact.
  a.Panel()->SetCaption(QStringLiteral("two words, a \"quote\""));
  const QString record = a.GetRecord();
  TLabelBound b(&host);
  b.SetParentControl(&host);
  b.SetRecord(record);
  EXPECT_EQ(b.ID, a.ID);
  EXPECT_EQ(b.Panel()->geometry(), QRect(12, 34, 56, 78));
  EXPECT_EQ(b.Caption(), a.Caption());
  // AnchorRight added to the default 1100 gives 1110.
  EXPECT_EQ(b.AnchorText(), QStringLiteral("1110"));
  EXPECT_EQ(b.GetRecord(), record);
  // Loading a record also fills the reference geometry.
  EXPECT_TRUE(b.ReferenceValid);
  EXPECT_EQ(b.ReferenceLeft, 12);

  // Fields apply in order, and a bad one ends parsing with EConvertError while keeping what came
  // before. An x in the width keeps 5,6 with the old 200x200. In the second case -40,-3 clamp to
  // 0,0 and 1x2 is raised to 20x20 before the anchor field "-" fails. 99999999 and 2147483647
  // clamp to 32000. A two-field record also throws; only the full record ending in hi does not.
  struct Case {
    const char* record;
    QRect geometry;
    const char* anchors;
  } cases[] = {
      {"Label,C00001,5,6,x,9", QRect(5, 6, 200, 200), "1100"},
      {"Label,C00001,-40,-3,1,2,,-", QRect(0, 0, 20, 20), "1100"},
      {"Label,C00001,99999999,7,2147483647,30,C12345,0011,-,-,hi", QRect(32000, 7, 32000, 30), "0011"},
      {"Label,C00001", QRect(7, 7, 200, 200), "1100"},
  };
  for (const auto& c : cases) {
    TLabelBound o(&host);
    o.SetParentControl(&host);
    o.Panel()->setGeometry(7, 7, 200, 200);
    bool threw = false;
    try {
      o.SetRecord(QLatin1String(c.record));
    } catch (const EConvertError&) {
      threw = true;
    }
    // The ID is taken in every case because it comes before any bad field.
    EXPECT_EQ(o.ID, QStringLiteral("C00001")) << c.record;
    EXPECT_EQ(o.Panel()->geometry(), c.geometry) << c.record;
    EXPECT_EQ(o.AnchorText(), QLatin1String(c.anchors)) << c.record;
    EXPECT_EQ(threw, !QByteArray(c.record).endsWith("hi")) << c.record;
  }
}

TEST(Bound, SnapsToTheGrid) {
  QWidget host;
  TCustomBound o(&host);
  o.SetParentControl(&host);
  // In these cases x, y, width and height each go to the nearest multiple of 4, with ties going
  // down: 6 to 4, 7 to 8, 41 to 40, 2 to 0, 43 to 44. A line width of 1 adds 1 to the position and
  // takes 1 from the size.
  struct Case {
    QRect before;
    int lineWidth;
    QRect after;
  } cases[] = {
      {QRect(6, 7, 41, 42), 0, QRect(4, 8, 40, 40)},
      {QRect(5, 2, 43, 40), 0, QRect(4, 0, 44, 40)},
      {QRect(6, 7, 41, 42), 1, QRect(5, 9, 39, 39)},
  };
  for (const auto& c : cases) {
    o.GridLineWidth = c.lineWidth;
    o.Panel()->setGeometry(c.before);
    o.SnapToGrid();
    EXPECT_EQ(o.Panel()->geometry(), c.after);
  }
}

TEST(Bound, DraggingMovesAndResizesByZone) {
  QWidget host;
  host.resize(800, 800);
  TCustomBound o(&host);
  o.SetParentControl(&host);
  // The panel starts at 100,100 with size 100x80. (5,5) lies in a corner zone and resizes from
  // that corner, while (10,5) only moves. Dragging the bottom-right by -83,-63 would give 17x17
  // but stops at the minimum of 20x20, and a move by -150 stops at the host's origin.
  struct Case {
    QPoint at;
    int dx, dy;
    QRect after;
  } cases[] = {
      {{50, 50}, 10, 20, QRect(110, 120, 100, 80)},   // move
      {{10, 5}, 10, 20, QRect(110, 120, 100, 80)},    // x = 10 is outside the corner zone: move
      {{5, 5}, 10, 20, QRect(110, 120, 90, 60)},      // top-left
      {{5, 75}, 10, 20, QRect(110, 100, 90, 100)},    // bottom-left
      {{95, 5}, 10, 20, QRect(100, 120, 110, 60)},    // top-right
      {{95, 75}, 10, 20, QRect(100, 100, 110, 100)},  // bottom-right
      {{95, 75}, -83, -63, QRect(100, 100, 20, 20)},  // three beyond the minimum
      {{50, 50}, -150, -150, QRect(0, 0, 100, 80)},   // not past the top-left corner of the host
  };
  for (const auto& c : cases) {
    o.Panel()->setGeometry(100, 100, 100, 80);
    Drag(o, c.at, c.dx, c.dy);
    EXPECT_EQ(o.Panel()->geometry(), c.after) << c.at.x() << "," << c.at.y();
    // Releasing resets the drag mode every time.
    EXPECT_EQ(o.DragMode, 0);
  }
  o.Locked = true;
  o.Panel()->setGeometry(100, 100, 100, 80);
  Drag(o, {50, 50}, 10, 10);
  // A locked object neither moves nor resizes.
  EXPECT_EQ(o.Panel()->geometry(), QRect(100, 100, 100, 80));
}

TEST(Bound, SelectingAndTheTopAndBottomCommands) {
  QWidget host;
  TCustomBound o(&host);
  o.SetParentControl(&host);
  QStringList events;
  o.OnSelect = [&](TCustomBound*) { events << "select"; };
  o.OnTop = [&](TCustomBound*) { events << "top"; };
  o.OnBottom = [&](TCustomBound*) { events << "bottom"; };
  auto down = Mouse(QEvent::MouseButtonPress, {50, 50}, {50, 50}, Qt::LeftButton);
  // Pressing the panel selects the object.
  o.PanelMouseDown(o.Panel(), &down);
  const QList<QAction*> items = o.PopupMenu()->actions();
  ASSERT_EQ(items.size(), 4);
  EXPECT_EQ(items[0]->text(), QStringLiteral("Top"));
  // The Top action's data is 100; items 0 and 1 are the Top and Bottom commands, which call OnTop
  // and OnBottom.
  EXPECT_EQ(items[0]->data().toInt(), 100);
  EXPECT_TRUE(items[2]->isSeparator());
  EXPECT_EQ(items[3]->text(), QStringLiteral("Edit"));
  items[0]->trigger();
  items[1]->trigger();
  EXPECT_EQ(events, (QStringList{"select", "top", "bottom"}));
}

TEST(Bound, PathsContractToTheProgramFolder) {
  TTempWorld w;
  TScopedScriptedPrompts prompts;
  QWidget host;
  TCustomBound o(&host);
  const QString file = w.ProgramFolder() + QStringLiteral("/memo/a.txt");
  // A path under the program folder contracts to the ::ZEL32 prefix and expands back to the same
  // file.
  EXPECT_EQ(o.ContractPath(file), QStringLiteral("::ZEL32/memo/a.txt"));
  EXPECT_EQ(o.ExpandPath(QStringLiteral("::ZEL32/memo/a.txt")), file);
  QString p = QStringLiteral("/plain");
  // A path with no prefix is left as it is and reported as unchanged.
  EXPECT_FALSE(o.ExpandPathInPlace(p));
  o.DynamicPath = true;
  // With DynamicPath each contraction asks for a path: the first answer is used as given, and the
  // cancelled second one leaves the full path.
  prompts->InputAnswers = {QStringLiteral("::R:Personal/a.txt"), std::nullopt};
  EXPECT_EQ(o.ContractPath(file), QStringLiteral("::R:Personal/a.txt"));
  EXPECT_EQ(o.ContractPath(file), file);
  EXPECT_EQ(prompts->Calls[0].Text, QStringLiteral("DynamicPath|ID"));
}

TEST(Bound, NewIdentifiersAvoidUsedOnes) {
  // Fill the whole space but one identifier: it must be the one drawn.
  QSet<QString>& used = UsedIDs();
  const QSet<QString> saved = used;
  used.clear();
  // C00000 to C32766 except C00042 are taken, so the draw must find the single free identifier;
  // the global set is saved and restored around the test.
  for (int n = 0; n < 32767; ++n)
    if (n != 42) used.insert(QStringLiteral("C%1").arg(n, 5, 10, QLatin1Char('0')));
  EXPECT_EQ(NewObjectID(), QStringLiteral("C00042"));
  used = saved;
}

TEST(Bound, EditOpensAndClosesTheCommonItems) {
  TScopedScriptedPrompts prompts;
  QWidget host;
  TCustomBound o(&host);
  o.SetParentControl(&host);
  o.Expert = true;
  o.PrefenceOpen(nullptr);
  ASSERT_TRUE(o.Prefence()->IsOpen());
  // With Expert set, the editor adds the four anchor items after the relation.
  EXPECT_EQ(o.Prefence()->Items.Lines(),
            (QStringList{"Relation=", "AnchorLeft=True", "AnchorTop=True", "AnchorRight=False", "AnchorBottom=False"}));
  o.Prefence()->SetValue(QStringLiteral("AnchorRight"), QStringLiteral("TRUE"));
  // TRUE counts as true and no as false, so right is set and left cleared, giving 0110.
  o.Prefence()->SetValue(QStringLiteral("AnchorLeft"), QStringLiteral("no"));
  o.PrefenceChanged(nullptr);
  EXPECT_EQ(o.AnchorText(), QStringLiteral("0110"));
  // Edit again closes, once the current event is over.
  o.PrefenceOpen(nullptr);
  // A second PrefenceOpen closes the editor, but its panel is removed only once posted events are
  // delivered.
  EXPECT_FALSE(o.Prefence()->IsOpen());
  EXPECT_TRUE(o.Prefence()->EditorPanel);
  QCoreApplication::sendPostedEvents(o.Panel());
  EXPECT_FALSE(o.Prefence()->EditorPanel);
}
