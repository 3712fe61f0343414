/*
 * Checks the slave object: a layout function that decides where a captured window and its panels
 * sit, and the object itself running without X11, where it keeps its record and preference fields
 * but starts no program. The first test runs SlaveCaptureLayout over a table of cases. The second
 * builds two objects on one host, loads records, arranges them and then reads the scripted
 * prompts' messages and the preference editor.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QWidget>

#include "prefence_edit.h"
#include "prompt_service.h"
#include "slave_bound.h"
#include "string_list_ex.h"
#include "temp_world.h"

TEST(SlaveObject, CapturedWindowKeepsItsSizeOrTakesTheWantedOne) {
  struct TCase {
    int WantW, WantH;
    QSize Window, Panel;
    bool Fills;
    QRect Inner, Placed;
    QSize NewPanel;
  };
  // fill is the 200x150 panel inset by one pixel on each side, and every case passes it as the
  // inner area.
  const QRect fill(1, 1, 198, 148);
  // In the second case the 150-wide window fits but its height is cut to 140, so the inner panel
  // is 158x148 and centred at x = (200 - 158) / 2 = 21. A wanted 300x200 grows the panel to
  // 320x220, while a wanted 120x90 leaves it at 200x150, so here the panel never shrinks.
  const TCase cases[] = {
      // Own size: the inner panel hugs the window, centred; a window larger
      // than the pane is fitted into it, and the pane keeps its size.
      {0, 0, {300, 200}, {200, 150}, false, {1, 1, 198, 148}, {4, 4, 190, 140}, {200, 150}},
      {0, 0, {150, 200}, {200, 150}, false, {21, 1, 158, 148}, {4, 4, 150, 140}, {200, 150}},
      {-1, 50, {100, 80}, {200, 150}, false, {46, 31, 108, 88}, {4, 4, 100, 80}, {200, 150}},
      // Wanted size: the inner panel fills the object, which grows to hold
      // that size (not the window's own).
      {300, 200, {500, 100}, {200, 150}, true, fill, {4, 4, 300, 200}, {320, 220}},
      {120, 90, {100, 80}, {200, 150}, true, fill, {4, 4, 120, 90}, {200, 150}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.WantW << "x" << c.WantH);
    const TSlaveLayout l = SlaveCaptureLayout(c.WantW, c.WantH, c.Window, fill, c.Panel);
    EXPECT_EQ(l.InnerFills, c.Fills);
    EXPECT_EQ(l.Inner, c.Inner);
    EXPECT_EQ(l.Window, c.Placed);
    EXPECT_EQ(l.Panel, c.NewPanel);
    // The wanted size written back is the placed window's size, so an own-size 300x200 window
    // reports 190x140.
    EXPECT_EQ(QSize(l.WantWidth, l.WantHeight), c.Placed.size());
  }
}

TEST(SlaveObject, RecordsPreferencesAndTheMessagesWithoutX11) {
  TTempWorld w;
  TScopedScriptedPrompts prompts;
  const QString program = w.Write(QStringLiteral("program/tools/viewer"), "#!/bin/sh\n");
  QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner);
  QWidget host;
  TSlaveBound a(&host), b(&host);
  // Each object draws its own hot key name: a fixed prefix followed by 16 or 17 digits.
  EXPECT_NE(a.HotKeyName, b.HotKeyName);
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^atm_zel32_hotkey\\d{16,17}$")).match(a.HotKeyName).hasMatch());
  // Before any record is loaded the object neither sends nor receives any word.
  EXPECT_EQ(a.RecvMask | a.SendMask, 0u);

  a.SetParentControl(&host);
  EXPECT_EQ(a.Panel()->Caption(), QStringLiteral("Slave"));
  // Field 10 holds the program path in contracted form, and fields 11 and 12 hold the wanted width
  // and height; the path expands to the file written under the world's program folder.
  a.SetRecord(QStringLiteral("Slave,C00005,0,0,400,400,,1100,-,-,::ZEL32/tools/viewer,320,240"));
  EXPECT_EQ(a.TargetPath, program);
  EXPECT_EQ(QSize(a.WantWidth, a.WantHeight), QSize(320, 240));
  EXPECT_EQ(a.InnerPanel()->geometry(), a.Panel()->rect().adjusted(1, 1, -1, -1));
  // No X11 here (as under Wayland): the object says so once and starts nothing.
  a.Arrange();
  EXPECT_EQ(prompts->Messages(), QStringList{"Attach fail."});
  EXPECT_EQ(a.ProcessId(), 0);
  const QStringList fields = SplitCommaText(a.GetRecord());
  // The record keeps the contracted path, not the expanded one.
  EXPECT_EQ(fields.mid(10), (QStringList{"::ZEL32/tools/viewer", "320", "240"}));
  EXPECT_EQ(fields.value(0), QStringLiteral("Slave"));

  // A missing program is named at every arrangement.
  b.SetParentControl(&host);
  b.SetRecord(QStringLiteral("Slave,C00006,0,0,300,200,,1100,-,-,/nowhere/tool,0,0"));
  b.Arrange();
  // mid(1) skips a's message; b's missing path is reported twice, each time as the text, CR LF,
  // and then the path.
  EXPECT_EQ(prompts->Messages().mid(1),
            (QStringList{"File not found. \r\n/nowhere/tool", "File not found. \r\n/nowhere/tool"}));

  a.PrefenceOpen(nullptr);
  EXPECT_EQ(a.Prefence()->Items.Lines(),
            (QStringList{"Relation=", "TargetPath=" + program, "WantWidth=320", "WantHeight=240"}));
  QStringList labels;
  for (QLabel* l : a.Prefence()->EditorPanel->findChildren<QLabel*>()) labels << l->text();
  EXPECT_TRUE(labels.contains("Input fullpath of application or Hit F11 to capture window."));
  EXPECT_TRUE(labels.contains("This object is very unstable. Beware to use this."));
  EXPECT_TRUE(labels.contains("Many applications won't capture by this handler."));
  EXPECT_FALSE(a.HotKeyRegistered());
  // Typing into an editor field updates the object at once, and text that is not a number gives a
  // wanted width of 0.
  qobject_cast<QLineEdit*>(a.Prefence()->Control(QStringLiteral("WantWidth")))->setText(QStringLiteral("12a"));
  EXPECT_EQ(a.WantWidth, 0);
  qobject_cast<QLineEdit*>(a.Prefence()->Control(QStringLiteral("TargetPath")))->setText(QString());
  EXPECT_EQ(a.TargetPath, QString());
}
