/*
 * Tests the property form that a bound object opens on its panel. Items are added by kind or
 * parsed from text, and the tests check the widget each kind makes and the name=value lines kept
 * in Items. Editing a control, a scripted file or text dialog, or Cancel updates those lines and
 * fires OnChange. A host too small for the form is enlarged and later restored. The ways of
 * closing are also covered: Enter, Escape, a double click, OK and Cancel, where closing takes
 * effect only once events posted to the panel are delivered.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLineEdit>
#include <QWidget>

#include "custom_bound.h"
#include "prefence_edit.h"
#include "prompt_service.h"

namespace {

// Each test gets scripted dialog answers, an 800x800 host with the object's panel on it, the
// object's form, and a count of OnChange calls.
struct TEditFixture : ::testing::Test {
  // File and text dialogs take their answers from the lists queued here, and TextShown records the
  // text each text window was opened with.
  TScopedScriptedPrompts prompts;
  QWidget host;
  TCustomBound object{&host};
  TPrefenceEdit* edit = nullptr;
  int changes = 0;
  void SetUp() override {
    host.resize(800, 800);
    object.SetParentControl(&host);
    edit = object.Prefence();
    // Counting starts after setup; adding items leaves the count at 0, so only edits, dialog
    // answers and Cancel add to it.
    edit->OnChange = [this](TPrefenceEdit*) { ++changes; };
  }
};

}  // namespace

// One item of each kind is added; each kind's control is checked, then edits and dialog buttons
// are checked for how they write back into Items.
TEST_F(TEditFixture, EveryKindMakesItsControlsAndValues) {
  object.Panel()->resize(300, 600);
  auto* check = qobject_cast<QCheckBox*>(edit->AddItem(QStringLiteral("Flag"), QStringLiteral("CheckBox"), QStringLiteral("TRUE")));
  auto* text = qobject_cast<QLineEdit*>(edit->AddItem(QStringLiteral("Name"), QStringLiteral("EditText"), QStringLiteral("a b")));
  auto* info = qobject_cast<QLabel*>(edit->AddItem(QStringLiteral("Info"), QStringLiteral("InformationText"), QStringLiteral("just text")));
  auto* number = qobject_cast<QLineEdit*>(edit->AddItem(QStringLiteral("Count"), QStringLiteral("Integer"), QStringLiteral("a7")));
  auto* file = qobject_cast<QLineEdit*>(edit->AddItem(QStringLiteral("File"), QStringLiteral("FileDialog"), QString()));
  auto* combo = qobject_cast<QComboBox*>(edit->AddItem(QStringLiteral("Pick"), QStringLiteral("ComboBox"), QStringLiteral("one")));
  auto* lines = qobject_cast<QLineEdit*>(edit->AddItem(QStringLiteral("Notes"), QStringLiteral("TextLines"), QStringLiteral("a\\nb\\tc")));
  // Kind names match exactly: lowercase "checkbox" makes no control and, as the Lines check shows,
  // no item.
  EXPECT_EQ(edit->AddItem(QStringLiteral("X"), QStringLiteral("checkbox"), QStringLiteral("1")), nullptr);
  ASSERT_TRUE(check && text && info && number && file && combo && lines);
  EXPECT_TRUE(check->isChecked());
  EXPECT_EQ(info->text(), QStringLiteral("just text"));
  // An Integer control shows 0 for the non-numeric "a7", while Items keeps "a7" as given.
  EXPECT_EQ(number->text(), QStringLiteral("0"));
  EXPECT_TRUE(lines->isReadOnly());
  // InformationText adds no line, CheckBox keeps "TRUE" as written, and TextLines keeps its
  // backslash escapes as literal characters.
  EXPECT_EQ(edit->Items.Lines(), (QStringList{"Flag=TRUE", "Name=a b", "Count=a7", "File=", "Pick=one",
                                              "Notes=a\\nb\\tc"}));
  // Controls stack downwards in the order added.
  EXPECT_LT(check->y(), text->y());
  EXPECT_LT(text->y(), info->y());
  EXPECT_LT(combo->y(), lines->y());
  EXPECT_EQ(edit->Header->text(), QStringLiteral("- Custom : ") + object.ID + QStringLiteral(" - "));
  EXPECT_EQ(changes, 0);

  // The click stores lowercase "false"; this click and the edits below make four OnChange calls in
  // all.
  check->click();
  EXPECT_EQ(edit->GetValue(QStringLiteral("Flag")), QStringLiteral("false"));
  text->setText(QStringLiteral("typed"));
  EXPECT_EQ(edit->GetValue(QStringLiteral("Name")), QStringLiteral("typed"));
  number->setText(QStringLiteral("12"));
  // "12a" is rejected: the control falls back to 0, the stored value stays the last valid "12",
  // and no change is counted for it.
  number->setText(QStringLiteral("12a"));
  EXPECT_EQ(number->text(), QStringLiteral("0"));
  EXPECT_EQ(edit->GetValue(QStringLiteral("Count")), QStringLiteral("12"));
  combo->setEditText(QStringLiteral("two"));
  EXPECT_EQ(edit->GetValue(QStringLiteral("Pick")), QStringLiteral("two"));
  EXPECT_EQ(changes, 4);

  // The dialog buttons: a file chosen, then a cancelled text window, then an edited one.
  prompts->FileAnswers = {QStringLiteral("/tmp/chosen.txt")};
  prompts->TextAnswers = {std::nullopt, QStringLiteral("line 1\r\nline\t2\r\n")};
  // The buttons come in the order their items were added: the first belongs to FileDialog, the
  // second to TextLines.
  const QList<QPushButton*> buttons = edit->EditorPanel->findChildren<QPushButton*>();
  ASSERT_EQ(buttons.size(), 2);
  buttons[0]->click();
  EXPECT_EQ(edit->GetValue(QStringLiteral("File")), QStringLiteral("/tmp/chosen.txt"));
  EXPECT_EQ(file->text(), QStringLiteral("/tmp/chosen.txt"));
  buttons[1]->click();
  // The first text answer is nullopt, a cancelled window, so Notes keeps its value.
  EXPECT_EQ(edit->GetValue(QStringLiteral("Notes")), QStringLiteral("a\\nb\\tc"));
  buttons[1]->click();
  EXPECT_EQ(prompts->TextShown, (QStringList{"a\r\nb\tc", "a\r\nb\tc"}));
  EXPECT_EQ(edit->GetValue(QStringLiteral("Notes")), QStringLiteral("line 1\\nline\\t2\\n"));
  EXPECT_EQ(lines->text(), QStringLiteral("line 1\\nline\\t2\\n"));
}

// Each comma-separated entry is Name:Kind=Value, quotes let a name hold spaces, and only the first
// '=' splits the value, so a URL with '=' survives. Entries without a colon or an '=' are dropped.
TEST_F(TEditFixture, ValuesAndTheTextForm) {
  object.Panel()->resize(300, 600);
  edit->AddItemsFromText(QStringLiteral("HomePosition:EditText=https://example.org/a=b,Same:EditText=Same,"
                                        "\"Two Words:CheckBox=true\",NoColon=1,NoEquals:EditText"));
  EXPECT_EQ(edit->Items.Lines(), (QStringList{"HomePosition=https://example.org/a=b", "Same=Same", "Two Words=true"}));
  // GetValue gives empty for "Same" even though its line reads Same=Same, just as it does for a
  // name that was never added.
  EXPECT_EQ(edit->GetValue(QStringLiteral("Same")), QString());
  EXPECT_EQ(edit->GetValue(QStringLiteral("Missing")), QString());
  edit->SetValue(QStringLiteral("HomePosition"), QString());
  EXPECT_EQ(edit->GetValue(QStringLiteral("HomePosition")), QString());
  // Text joins the lines with CR LF and ends with one more.
  EXPECT_EQ(edit->Items.Text(), QStringLiteral("HomePosition=\r\nSame=Same\r\nTwo Words=true\r\n"));
}

// A 100x50 panel is too small for the form. Adding an item saves its bounds, widens it to 200 and
// makes it tall enough for the items plus a margin. Close puts it back.
TEST_F(TEditFixture, SmallHostsGrowAndComeBack) {
  object.Panel()->setGeometry(10, 20, 100, 50);
  edit->AddItem(QStringLiteral("Name"), QStringLiteral("EditText"), QString());
  EXPECT_TRUE(edit->BoundsSaved);
  EXPECT_EQ(object.Panel()->width(), 200);
  EXPECT_GE(object.Panel()->height(), edit->NextTop + 24);
  // OK and Cancel stand beside the header's text, not over it; the text
  // gives way from the left, its ID kept.
  const QRect header = edit->Header->geometry();
  const int shown = edit->Header->fontMetrics().horizontalAdvance(edit->Header->text());
  // The rect takes the header's text as right-aligned: with a 60-pixel advance and a header ending
  // at x=199, the text spans 140 to 199.
  const QRect text(header.right() + 1 - shown, header.y(), shown, header.height());
  EXPECT_TRUE(edit->Header->text().endsWith(object.ID + QStringLiteral(" - "))) << edit->Header->text().toStdString();
  for (QAbstractButton* b : {edit->OkButton(), edit->CancelButton()}) {
    EXPECT_FALSE(b->geometry().intersects(text)) << b->text().toStdString() << " under " << edit->Header->text().toStdString();
    EXPECT_TRUE(edit->EditorPanel->rect().contains(b->geometry())) << b->text().toStdString();
  }
  // A RestoreBounds check box, checked, is added only when the panel was enlarged.
  EXPECT_TRUE(edit->Items.Lines().contains(QStringLiteral("RestoreBounds=true")));
  edit->Close();
  EXPECT_EQ(object.Panel()->geometry(), QRect(10, 20, 100, 50));
  // Close resets the layout cursor and frees the editor panel, so the next AddItem builds a fresh
  // form.
  EXPECT_EQ(edit->NextTop, 0);
  EXPECT_FALSE(edit->EditorPanel);

  // Unchecking RestoreBounds keeps the enlarged size.
  edit->AddItem(QStringLiteral("Name"), QStringLiteral("EditText"), QString());
  // RestoreBounds starts checked, so this click unchecks it.
  qobject_cast<QCheckBox*>(edit->Control(QStringLiteral("RestoreBounds")))->click();
  const QRect grown = object.Panel()->geometry();
  edit->Close();
  EXPECT_EQ(object.Panel()->geometry(), grown);

  // A host that is big enough is left alone.
  object.Panel()->setGeometry(0, 0, 400, 400);
  edit->AddItem(QStringLiteral("Name"), QStringLiteral("EditText"), QString());
  EXPECT_FALSE(edit->BoundsSaved);
  // No RestoreBounds item here, only Name.
  EXPECT_EQ(edit->Items.Count(), 1);
  edit->Close();
  EXPECT_EQ(object.Panel()->geometry(), QRect(0, 0, 400, 400));
}

// Enter stores the text at once but closes the form through a posted event, so the form survives
// the signal and goes only when the panel's posted events are delivered.
TEST_F(TEditFixture, EnterStoresAndClosesAfterTheKeyEvent) {
  object.Panel()->resize(300, 300);
  auto* text = qobject_cast<QLineEdit*>(edit->AddItem(QStringLiteral("Name"), QStringLiteral("EditText"), QString()));
  text->setText(QStringLiteral("done"));
  emit text->returnPressed();
  EXPECT_TRUE(edit->EditorPanel);
  QCoreApplication::sendPostedEvents(object.Panel());
  EXPECT_FALSE(edit->EditorPanel);
}

// Each "description|patterns" pair becomes one Qt filter joined by ";;". A description that
// already names its patterns is kept; otherwise the patterns are appended in parentheses, with ';'
// turned into spaces.
TEST(FileFilter, PairsBecomeQtFilters) {
  EXPECT_EQ(QtFileFilter(QStringLiteral("Application (*.exe)|*.exe|ShortCut (*.lnk)|*.lnk")),
            QStringLiteral("Application (*.exe);;ShortCut (*.lnk)"));
  EXPECT_EQ(QtFileFilter(QStringLiteral("Pictures|*.png;*.jpg")), QStringLiteral("Pictures (*.png *.jpg)"));
}

// The way out of the form: Escape closes it, Enter applies and closes it
// from any control, a double click closes it on a check box too.
TEST_F(TEditFixture, EscapeEnterAndDoubleClickCloseTheForm) {
  object.Panel()->resize(120, 60);  // small: the form brings "RestoreBounds"
  // Opens the form through the object, with no sender, and reports whether it opened.
  const auto open = [this] {
    object.PrefenceOpen(nullptr);
    return edit->IsOpen();
  };
  const auto closedAfterEvents = [this] {
    QCoreApplication::sendPostedEvents(object.Panel());
    return !edit->IsOpen() && !edit->EditorPanel;
  };
  const QString expected = QStringLiteral("C00042");
  struct Case {
    const char* control;
    QEvent::Type type;
    int key;
  } cases[] = {
      {"Relation", QEvent::KeyPress, Qt::Key_Escape},
      {"RestoreBounds", QEvent::KeyPress, Qt::Key_Escape},
      {"Relation", QEvent::KeyPress, Qt::Key_Return},
      {"RestoreBounds", QEvent::KeyPress, Qt::Key_Enter},
      {"RestoreBounds", QEvent::MouseButtonDblClick, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    ASSERT_TRUE(open());
    auto* control = edit->EditorPanel->findChild<QWidget*>(QLatin1String(c.control));
    ASSERT_NE(control, nullptr);
    // A combo box is given text first, so Enter has something to apply.
    if (auto* combo = qobject_cast<QComboBox*>(control)) combo->setEditText(expected);
    if (c.type == QEvent::KeyPress) {
      QKeyEvent key(QEvent::KeyPress, c.key, Qt::NoModifier);
      // A combo box's keys go to its line edit, where typing lands, not to the combo itself.
      QCoreApplication::sendEvent(qobject_cast<QComboBox*>(control) ? qobject_cast<QComboBox*>(control)->lineEdit()
                                                                    : control,
                                  &key);
    } else {
      QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
      QCoreApplication::sendEvent(control, &dbl);
    }
    EXPECT_TRUE(closedAfterEvents());
    // Every way of closing gives back the saved 120x60 size, since RestoreBounds is left checked.
    EXPECT_EQ(object.Panel()->size(), QSize(120, 60));  // restored
  }
}

// OK closes the form keeping what changed; Cancel gives every item back its
// value from when the form opened, tells the object once, and closes.
TEST_F(TEditFixture, OkKeepsAndCancelGivesBackTheValues) {
  object.Panel()->resize(300, 400);
  const auto closedAfterEvents = [this] {
    QCoreApplication::sendPostedEvents(object.Panel());
    return !edit->IsOpen() && !edit->EditorPanel;
  };
  struct Case {
    bool cancel;
    QStringList after;
    int changes;  // typing twice, and Cancel once more
  } cases[] = {
      {false, {"Name=typed", "Flag=false"}, 2},
      {true, {"Name=first", "Flag=true"}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cancel);
    changes = 0;
    // After the previous case closed, AddItem builds a new form with these starting values.
    auto* text = qobject_cast<QLineEdit*>(edit->AddItem(QStringLiteral("Name"), QStringLiteral("EditText"), QStringLiteral("first")));
    auto* flag = qobject_cast<QCheckBox*>(edit->AddItem(QStringLiteral("Flag"), QStringLiteral("CheckBox"), QStringLiteral("true")));
    ASSERT_TRUE(text && flag && edit->OkButton() && edit->CancelButton());
    EXPECT_FALSE(edit->OkButton()->toolTip().isEmpty());
    EXPECT_TRUE(edit->EditorPanel->rect().contains(edit->CancelButton()->geometry()));
    text->setText(QStringLiteral("typed"));
    flag->click();
    QStringList seen;
    // The handler is swapped after the edits, so `seen` holds only what the closing button
    // reports.
    edit->OnChange = [&](TPrefenceEdit* e) {
      ++changes;
      seen = e->Items.Lines();
    };
    // Set to 2 to stand for the two edits, so each case's expected total shows whether the button
    // adds a call.
    changes = 2;
    (c.cancel ? edit->CancelButton() : edit->OkButton())->click();
    EXPECT_EQ(changes, c.changes);
    // Cancel calls OnChange once, with the starting values already restored.
    if (c.cancel) EXPECT_EQ(seen, c.after);  // what the object was told
    EXPECT_EQ(edit->Items.Lines(), c.after);  // until the form goes
    EXPECT_TRUE(closedAfterEvents());
    // Puts back the fixture's counting handler for the next case.
    edit->OnChange = [this](TPrefenceEdit*) { ++changes; };
  }
}
