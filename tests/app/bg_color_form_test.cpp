/*
 * Tests the colour preferences dialog, TBgColorForm, built in a temporary world whose program
 * folder holds colors.txt and whose colour prompts are scripted, so no test waits on a real
 * dialog. The tests cover four things: whether the passed-in scheme selects "Default" or "Custom",
 * how the colour buttons and the border box edit the custom scheme, how colors.txt is read into
 * rows, and how the file is written on OK while lines the dialog cannot read are kept. ClickList
 * and ClickRow drive the list with synthetic mouse events, because selecting a row from code alone
 * does not load its scheme.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFrame>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include "bg_color_form.h"
#include "prompt_service.h"
#include "temp_world.h"

namespace {

// The cell test below shows colour 000000FF painted as QColor(255, 0, 0), so the low byte is red
// and 0x00800000 has blue at 128.
constexpr TColor kRed = 0x000000FF, kGreen = 0x0000FF00, kNavy = 0x00800000, kCream = 0x00E0F0FF;

// Each test gets a fresh world and a fresh prompt script, so files written and answers queued by
// one test never reach another.
struct TBgColorFormFixture : ::testing::Test {
  TTempWorld world;
  TScopedScriptedPrompts prompts;

  QString ColorsPath() const { return world.ProgramFolder() + QStringLiteral("/colors.txt"); }
  // The path is relative to the world root and names the same file as ColorsPath.
  void WriteColors(const QByteArray& text) const { world.Write(QStringLiteral("program/colors.txt"), text); }
  QByteArray ReadColors() const { return world.Read(QStringLiteral("program/colors.txt")); }

  static TWindowColors Scheme(TColor mainFG, TColor mainBG, TColor clientFG, TColor clientBG, bool border) {
    TWindowColors s;
    s.MainText = mainFG;
    s.MainBackground = mainBG;
    s.ClientText = clientFG;
    s.ClientBackground = clientBG;
    s.Border = border;
    return s;
  }

  // A click on the list's viewport, as the mouse gives it.
  static void ClickList(TBgColorForm& form, QPoint p) {
    // visualRect and mapToGlobal need a shown, laid-out widget; without this, row rectangles would
    // be empty and the click would hit nothing.
    if (!form.isVisible()) {
      form.resize(500, 400);
      form.show();
      QCoreApplication::processEvents();
    }
    QWidget* v = form.ListView1->viewport();
    // The press and then the release are sent straight to the viewport and handled synchronously.
    // The press carries LeftButton as its held button and the release carries none, as a real
    // mouse does.
    for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent e(type, QPointF(p), QPointF(v->mapToGlobal(p)), Qt::LeftButton,
                    type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QCoreApplication::sendEvent(v, &e);
    }
  }
  static void ClickRow(TBgColorForm& form, int row) {
    ClickList(form, form.ListView1->visualRect(form.ListView1->model()->index(row, 0)).center());
  }
};

// Panels and radio buttons show a scheme through their Window and WindowText roles; the edit boxes
// use Base and Text instead.
QColor Background(const QWidget* w) { return w->palette().color(QPalette::Window); }
QColor Foreground(const QWidget* w) { return w->palette().color(QPalette::WindowText); }

}  // namespace

TEST_F(TBgColorFormFixture, DefaultIsSelectedOnlyForTheExactDefaultScheme) {
  const TWindowColors d = DefaultColorScheme();
  EXPECT_EQ(d, Scheme(clWindowText, clBtnFace, clWindowText, clWindow, true));
  // The last case gives the button face as the same colour in plain RGB. It must not select
  // "Default", so the dialog compares the stored colour values and not the colours they render to.
  const struct {
    const char* what;
    TWindowColors values;
    bool selectsDefault;
  } cases[] = {
      {"the default scheme", d, true},
      {"main FG differs", Scheme(kRed, clBtnFace, clWindowText, clWindow, true), false},
      {"main BG differs", Scheme(clWindowText, kCream, clWindowText, clWindow, true), false},
      {"client FG differs", Scheme(clWindowText, clBtnFace, kNavy, clWindow, true), false},
      {"client BG differs", Scheme(clWindowText, clBtnFace, clWindowText, kGreen, true), false},
      {"border off", Scheme(clWindowText, clBtnFace, clWindowText, clWindow, false), false},
      {"the button face as plain RGB", Scheme(clWindowText, QColorToColor(ColorToQColor(clBtnFace)), clWindowText,
                                             clWindow, true), false},
  };
  for (const auto& c : cases) {
    TBgColorForm form(world.ProgramFolder(), c.values);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Color Prefences"));
    EXPECT_EQ(form.rbDefault->isChecked(), c.selectsDefault) << c.what;
    EXPECT_EQ(form.rbCustom->isChecked(), !c.selectsDefault) << c.what;
    // The custom panel shows what was passed in, whichever is selected.
    EXPECT_EQ(form.CustomScheme(), c.values) << c.what;
    EXPECT_EQ(Background(form.Panel2), ColorToQColor(c.values.MainBackground)) << c.what;
    EXPECT_EQ(Foreground(form.Panel2), ColorToQColor(c.values.MainText)) << c.what;
    EXPECT_EQ(form.Edit2->palette().color(QPalette::Base), ColorToQColor(c.values.ClientBackground)) << c.what;
    EXPECT_EQ(form.Edit2->palette().color(QPalette::Text), ColorToQColor(c.values.ClientText)) << c.what;
    EXPECT_EQ(form.Edit2->hasFrame(), c.values.Border) << c.what;
    EXPECT_EQ(form.cbBorder->isChecked(), c.values.Border) << c.what;
    EXPECT_EQ(Background(form.rbCustom), ColorToQColor(c.values.MainBackground)) << c.what;
    // The default panel always shows the default scheme.
    EXPECT_EQ(Background(form.Panel1), ColorToQColor(clBtnFace));
    EXPECT_EQ(form.Edit1->palette().color(QPalette::Base), ColorToQColor(clWindow));
  }
}

TEST_F(TBgColorFormFixture, TheResultFollowsTheSelectionAndOnlyOkAccepts) {
  const TWindowColors custom = Scheme(kRed, kCream, kNavy, kGreen, false);
  {
    // Default and OK: the default scheme, border on, though "Border" is off.
    TBgColorForm form(world.ProgramFolder(), custom);
    // cbBorder stays off, yet the result has its border on, because choosing "Default" returns
    // DefaultColorScheme whole and ignores the custom controls.
    form.rbDefault->click();
    EXPECT_FALSE(form.cbBorder->isChecked());
    form.btnOK->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.ResultScheme(), DefaultColorScheme());
    EXPECT_TRUE(form.ResultScheme().Border);
  }
  {
    TBgColorForm form(world.ProgramFolder(), custom);
    form.btnOK->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.ResultScheme(), custom);
  }
  {
    TBgColorForm form(world.ProgramFolder(), custom);
    form.btnCancel->click();
    EXPECT_EQ(form.result(), QDialog::Rejected);
  }
  {
    TBgColorForm form(world.ProgramFolder(), custom);
    form.show();
    form.close();
    EXPECT_EQ(form.result(), QDialog::Rejected);
  }
}

TEST_F(TBgColorFormFixture, ColourButtonsEditTheCustomSchemeAndSelectIt) {
  const struct {
    const char* button;
    TColor TWindowColors::*field;
  } cases[] = {
      {"btnFG", &TWindowColors::MainText},
      {"btnBG", &TWindowColors::MainBackground},
      {"btnCLFG", &TWindowColors::ClientText},
      {"btnCLBG", &TWindowColors::ClientBackground},
  };
  const TWindowColors start = DefaultColorScheme();
  for (const auto& c : cases) {
    TBgColorForm form(world.ProgramFolder(), start);
    ASSERT_TRUE(form.rbDefault->isChecked());
    auto* button = form.findChild<QPushButton*>(QLatin1String(c.button));
    ASSERT_NE(button, nullptr) << c.button;

    // Cancelled: nothing changes, but "Custom" is selected.
    prompts->Calls.clear();
    // No colour answer is queued, so the scripted prompt counts as cancelled. It records one call,
    // whose text is the current colour in its text form.
    button->click();
    ASSERT_EQ(prompts->Calls.size(), 1u);
    EXPECT_EQ(prompts->Calls[0].What, QStringLiteral("color"));
    EXPECT_EQ(prompts->Calls[0].Text, ColorToText(start.*c.field)) << c.button;  // opens on the current value
    EXPECT_EQ(form.CustomScheme(), start) << c.button;
    EXPECT_TRUE(form.rbCustom->isChecked()) << c.button;

    // Chosen: only that value changes and is shown.
    prompts->ColorAnswers.push_back(kRed);
    // "Default" is selected again first, so that selecting "Custom" afterwards can only come from
    // the button press.
    form.rbDefault->click();
    button->click();
    TWindowColors expected = start;
    expected.*c.field = kRed;
    EXPECT_EQ(form.CustomScheme(), expected) << c.button;
    EXPECT_TRUE(form.rbCustom->isChecked()) << c.button;
    EXPECT_EQ(Background(form.Panel2), ColorToQColor(expected.MainBackground)) << c.button;
    EXPECT_EQ(Foreground(form.Panel2), ColorToQColor(expected.MainText)) << c.button;
    EXPECT_EQ(Foreground(form.rbCustom), ColorToQColor(expected.MainText)) << c.button;
    EXPECT_EQ(form.Edit2->palette().color(QPalette::Base), ColorToQColor(expected.ClientBackground)) << c.button;
    EXPECT_EQ(form.Edit2->palette().color(QPalette::Text), ColorToQColor(expected.ClientText)) << c.button;
  }

  TBgColorForm form(world.ProgramFolder(), start);
  form.cbBorder->click();
  EXPECT_FALSE(form.CustomScheme().Border);
  EXPECT_FALSE(form.Edit2->hasFrame());
  EXPECT_TRUE(form.rbCustom->isChecked());
  form.cbBorder->click();
  EXPECT_TRUE(form.Edit2->hasFrame());
}

// The file lists its fields as name, main FG, client FG, main BG, client BG, border. A line with
// fewer than six fields is dropped, a line with more keeps only its first six, and a quoted name
// may contain a comma.
TEST_F(TBgColorFormFixture, ReadsSchemesDroppingShortLinesAndReadingBadColoursAsBlack) {
  WriteColors(
      "Warm,00000000,00000080,00E0F0FF,00FFFFFF,True\r\n"
      "\r\n"
      "Short,00000000,00000000,00FFFFFF,00FFFFFF\r\n"
      "\"Night, late\",0000FF00,garbage,00400000,,false\n"
      "Extra,000000FF,00000000,00FFFFFF,00FFFFFF,TRUE,more\r\n");
  TBgColorForm form(world.ProgramFolder(), DefaultColorScheme());
  ASSERT_EQ(form.RowCount(), 3);
  EXPECT_EQ(form.Row(0), QStringList({"Warm", "00000000", "00000080", "00E0F0FF", "00FFFFFF", "True"}));
  EXPECT_EQ(form.Row(1), QStringList({"Night, late", "0000FF00", "garbage", "00400000", "", "false"}));
  EXPECT_EQ(form.Row(2), QStringList({"Extra", "000000FF", "00000000", "00FFFFFF", "00FFFFFF", "TRUE"}));
  EXPECT_EQ(form.ListView1->item(1, 0)->text(), QStringLiteral("Night, late"));
  EXPECT_FALSE(form.btnDelete->isEnabled());
  EXPECT_TRUE(form.rbDefault->isChecked());

  // Clicking a row loads it into the custom scheme; unreadable colours are black.
  ClickRow(form, 1);
  EXPECT_TRUE(form.btnDelete->isEnabled());
  EXPECT_TRUE(form.rbCustom->isChecked());
  EXPECT_EQ(form.CustomScheme(), Scheme(0x0000FF00, 0x00400000, clBlack, clBlack, false));
  EXPECT_FALSE(form.Edit2->hasFrame());
  ClickRow(form, 2);
  // "TRUE" in upper case reads as true, so the border test ignores case.
  EXPECT_EQ(form.CustomScheme(), Scheme(kRed, clWhite, clBlack, clWhite, true));

  // A click that selects no row disables "Delete" and still selects "Custom".
  form.rbDefault->click();
  form.ListView1->clearSelection();
  // x = 5 and three pixels above the bottom lie below the three rows, so the click hits no row.
  // Without a row, the custom scheme keeps row 2's colours.
  ClickList(form, QPoint(5, form.ListView1->viewport()->height() - 3));
  EXPECT_FALSE(form.btnDelete->isEnabled());
  EXPECT_TRUE(form.rbCustom->isChecked());
  EXPECT_EQ(form.CustomScheme(), Scheme(kRed, clWhite, clBlack, clWhite, true));
}

TEST_F(TBgColorFormFixture, OkWritesTheListKeepingLinesThatHoldNoScheme) {
  WriteColors("Warm,00000000,00000080,00E0F0FF,00FFFFFF,True\n\nbroken line\n");
  {
    TBgColorForm form(world.ProgramFolder(), Scheme(clBlack, clWhite, clBlack, clWhite, true));
    // A new name starts as "My Color". Adding writes it quoted because it contains a blank, while
    // "Plain" is written without quotes.
    EXPECT_EQ(form.Edit3->text(), QStringLiteral("My Color"));
    form.btnAdd->click();
    form.Edit3->setText(QStringLiteral("Plain"));
    prompts->ColorAnswers.push_back(kNavy);
    form.btnCLBG->click();
    form.cbBorder->click();
    form.btnAdd->click();
    form.btnOK->click();
  }
  // Every line comes back with CRLF endings, including the empty line and "broken line", which are
  // kept where they stood. New rows are appended in the order they were added.
  EXPECT_EQ(ReadColors(),
            "Warm,00000000,00000080,00E0F0FF,00FFFFFF,True\r\n"
            "\r\n"
            "broken line\r\n"
            "\"My Color\",00000000,00000000,00FFFFFF,00FFFFFF,True\r\n"
            "Plain,00000000,00000000,00FFFFFF,00800000,False\r\n");

  // Read back, the rows are the same; system colours keep their encoding.
  TBgColorForm form(world.ProgramFolder(), DefaultColorScheme());
  ASSERT_EQ(form.RowCount(), 3);
  EXPECT_EQ(form.Row(1), QStringList({"My Color", "00000000", "00000000", "00FFFFFF", "00FFFFFF", "True"}));
  form.btnAdd->click();
  // The default scheme is stored in its system-colour encoding rather than as resolved RGB, so
  // reading the row back gives exactly DefaultColorScheme.
  EXPECT_EQ(form.Row(3), QStringList({"My Color", "80000008", "80000008", "8000000F", "80000005", "True"}));
  ClickRow(form, 3);
  EXPECT_EQ(form.CustomScheme(), DefaultColorScheme());
}

TEST_F(TBgColorFormFixture, AnEmptyListLeavesTheFileAlone) {
  const QByteArray before = "Warm,00000000,00000080,00E0F0FF,00FFFFFF,True\r\nCold,00FF0000,00000000,00FFFFFF,"
                            "00FFFFFF,False\r\n";
  WriteColors(before);
  {
    TBgColorForm form(world.ProgramFolder(), DefaultColorScheme());
    ASSERT_EQ(form.RowCount(), 2);
    ClickRow(form, 1);
    form.btnDelete->click();
    EXPECT_EQ(form.RowCount(), 1);
    EXPECT_EQ(form.Row(0).value(0), QStringLiteral("Warm"));
    ClickRow(form, 0);
    form.btnDelete->click();
    EXPECT_EQ(form.RowCount(), 0);
    EXPECT_FALSE(form.btnDelete->isEnabled());
    form.btnDelete->click();  // nothing selected: nothing happens
    form.btnOK->click();
  }
  // Every row was deleted before OK, yet the file is byte for byte unchanged, deleted rows
  // included: an empty list writes nothing.
  EXPECT_EQ(ReadColors(), before);

  // Without a file the list is empty, and closing makes none.
  QFile::remove(ColorsPath());
  {
    TBgColorForm form(world.ProgramFolder(), DefaultColorScheme());
    EXPECT_EQ(form.RowCount(), 0);
    form.btnOK->click();
  }
  // OK with no rows does not create the file when it is missing.
  EXPECT_FALSE(QFileInfo::exists(ColorsPath()));
}

TEST_F(TBgColorFormFixture, MainAndClientCellsShowTheRowsColours) {
  WriteColors("Warm,000000FF,00800000,0000FFFF,0000FF00,True\r\n");
  TBgColorForm form(world.ProgramFolder(), DefaultColorScheme());
  form.resize(500, 400);
  form.show();
  QCoreApplication::processEvents();
  // The viewport is grabbed once and each cell is checked in that image. Column 1 must show main
  // BG 0000FFFF as yellow behind main FG red, and column 2 must show client BG green behind client
  // FG navy.
  const QImage shot = form.ListView1->viewport()->grab().toImage();
  const struct {
    int column;
    QColor bg, fg;
  } cells[] = {{1, QColor(255, 255, 0), QColor(255, 0, 0)}, {2, QColor(0, 255, 0), QColor(0, 0, 128)}};
  for (const auto& c : cells) {
    const QRect r = form.ListView1->visualRect(form.ListView1->model()->index(0, c.column));
    ASSERT_TRUE(r.isValid());
    int bg = 0, fg = 0;
    // The scan stops two pixels short of the right edge, because those two columns are left
    // unfilled and must not dilute the background count.
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right() - 2; ++x) {
        const QColor p = shot.pixelColor(x, y);
        bg += p == c.bg;
        fg += p == c.fg;
      }
    // The cell's background must cover more than half of the scanned area, and more than ten
    // pixels must be in the text colour, which shows that text was drawn.
    EXPECT_GT(bg, r.height() * (r.width() - 2) / 2) << c.column;  // filled
    EXPECT_GT(fg, 10) << c.column;                                 // "abc123"
    // The last two pixels of the cell are not filled, and the text starts
    // one pixel in: the first column is background all the way down.
    for (int y = r.top(); y <= r.bottom(); ++y) {
      EXPECT_NE(shot.pixelColor(r.right(), y), c.bg) << c.column;
      EXPECT_NE(shot.pixelColor(r.right() - 1, y), c.bg) << c.column;
      EXPECT_EQ(shot.pixelColor(r.left(), y), c.bg) << c.column;
    }
  }
  // The name column is 125 wide and each colour column 75.
  EXPECT_EQ(form.ListView1->columnWidth(0), 125);
  EXPECT_EQ(form.ListView1->columnWidth(1), 75);
  EXPECT_EQ(form.ListView1->columnWidth(2), 75);
  EXPECT_TRUE(form.ListView1->showGrid());
}

// Cancel writes nothing; OK keeps what it does not understand: comments, short
// and empty lines, and fields beyond the sixth.
TEST_F(TBgColorFormFixture, CancelWritesNothingAndOkKeepsUnknownLines) {
  // The comment line has fewer than six fields, so only "Dark" and "Light" become rows. "Dark"
  // still keeps its seventh field in the file.
  const QByteArray original =
      "# name, main FG, client FG, main BG, client BG, border\n"
      "Dark,00FFFFFF,00FFFFFF,00202020,00101010,True,my seventh field\n"
      "short,1,2\n"
      "\n"
      "Light,00000000,00000000,00FFFFFF,00FFFFFF,False\n";
  WriteColors(original);
  {
    TBgColorForm form(world.ProgramFolder(), DefaultColorScheme());
    ASSERT_EQ(form.RowCount(), 2);
    EXPECT_EQ(form.Row(0).value(0), QStringLiteral("Dark"));
    form.btnAdd->click();
    form.btnCancel->click();
  }
  // Adding a row and then pressing Cancel leaves the file exactly as it was.
  EXPECT_EQ(ReadColors(), original);
  {
    TBgColorForm form(world.ProgramFolder(), DefaultColorScheme());
    // The original file uses LF endings while any write produces CRLF, so an identical file proves
    // that nothing was written.
    form.btnOK->click();  // nothing changed: nothing written
  }
  EXPECT_EQ(ReadColors(), original);
  {
    TBgColorForm form(world.ProgramFolder(), DefaultColorScheme());
    // Clicking "Light" loads its colours and border-off into the custom scheme. Deleting the row
    // keeps that scheme, so "New one" is added with Light's values.
    ClickRow(form, 1);
    form.btnDelete->click();
    form.Edit3->setText(QStringLiteral("New one"));
    form.btnAdd->click();
    form.btnOK->click();
  }
  // Only the "Light" line is gone. The comment, the seven-field "Dark" line, the short line and
  // the empty line stay in place, now with CRLF endings.
  EXPECT_EQ(ReadColors(),
            "# name, main FG, client FG, main BG, client BG, border\r\n"
            "Dark,00FFFFFF,00FFFFFF,00202020,00101010,True,my seventh field\r\n"
            "short,1,2\r\n"
            "\r\n"
            "\"New one\",00000000,00000000,00FFFFFF,00FFFFFF,False\r\n");
}
