/*
 * Builds a label and a memo pad with the mouse, relates them, saves the layout as a named project
 * and quits. It then sets LoadDefaultAtStart in the data file and starts the program again. The
 * object list and the label's record, read over the control channel in the first run, must match
 * what the second run reports.
 */
#include <gtest/gtest.h>

#include <QPoint>
#include <QThread>

#include "harness.h"

TEST(Projects, ASavedLayoutComesBackAfterARestart) {
  TE2eWorld w;
  ASSERT_TRUE(w.X().Ok());
  QProcess* zel = nullptr;
  QStringList windows{w.StartPlaced(900, 700, {}, &zel)};
  ASSERT_FALSE(windows.first().isEmpty());

  w.ChooseMenu(QStringLiteral("Objects1"), QStringLiteral("mnuAddLabel1"));
  w.ChooseMenu(QStringLiteral("Objects1"), QStringLiteral("MemoPad1"));
  const QList<TE2eObject> objects = w.Objects();
  ASSERT_EQ(objects.size(), 2);
  const QString label = objects[0].ID, memo = objects[1].ID;
  // Place the memo pad by dragging its frame, and relate the label to it.
  const QPoint grip(objects[1].Rect.x() + 2, objects[1].Rect.center().y());
  w.DragMouse(grip, grip + QPoint(300, 120));
  w.ClickAt(objects[0].Rect.center(), 2);
  w.Click(QStringLiteral("Relation"));
  w.TypeText(memo);
  w.Click(QStringLiteral("Caption"));
  w.Keys(windows.first(), {QStringLiteral("ctrl+a")});
  w.TypeText(QStringLiteral("Inbox"));
  w.Keys(windows.first(), {QStringLiteral("Return")});
  // Reading the record before it ends with the typed caption would capture it before Return took
  // effect.
  ASSERT_TRUE(WaitFor([&] { return w.Ask(QStringLiteral("record ") + label).endsWith(QStringLiteral(",Inbox")); }));
  const QStringList before = w.Ask(QStringLiteral("objects")).split(u'\n', Qt::SkipEmptyParts);
  const QString labelRecord = w.Ask(QStringLiteral("record ") + label);
  // The commas on both sides make the memo id match a whole field, not part of one.
  EXPECT_TRUE(labelRecord.contains(u',' + memo + u',')) << labelRecord.toStdString();
  EXPECT_TRUE(labelRecord.endsWith(QStringLiteral(",Inbox"))) << labelRecord.toStdString();

  // File > Save Project, name it, OK.
  w.ChooseMenu(QStringLiteral("File1"), QStringLiteral("Save1"));
  ASSERT_EQ(w.WaitForWindows(QStringLiteral("^Project$")).size(), 1);
  w.Keys(w.Windows(QStringLiteral("^Project$")).first(), {QStringLiteral("ctrl+a")});
  w.TypeText(QStringLiteral("Mail desk"));
  w.Keys(w.Windows(QStringLiteral("^Project$")).first(), {QStringLiteral("Return")});
  EXPECT_TRUE(WaitFor([&] { return w.Ask(QStringLiteral("title")) == QLatin1String("Mail desk"); }));
  // After saving, the main window's title is the project name, so the window is found again by
  // that title.
  w.Keys(w.Windows(QStringLiteral("^Mail desk$")).value(0), {QStringLiteral("alt+f"), QStringLiteral("e")});
  ASSERT_TRUE(TE2eWorld::WaitExit(zel));

  QString ini = QString::fromUtf8(w.ReadFile(QStringLiteral("program/zel32.ini")));
  EXPECT_TRUE(ini.contains(QStringLiteral("\r\nMail desk=\"Label,") + label)) << ini.toStdString();
  EXPECT_TRUE(ini.contains(QStringLiteral("\r\nDEFAULT=\"Label,") + label)) << ini.toStdString();
  EXPECT_TRUE(ini.contains(QStringLiteral("\r\nProject=Mail desk\r\n")));
  // The replace changes nothing when the file holds no LoadDefaultAtStart=False line; with True,
  // the second start opens DEFAULT.
  ini.replace(QStringLiteral("LoadDefaultAtStart=False"), QStringLiteral("LoadDefaultAtStart=True"));
  w.WriteFile(QStringLiteral("program/zel32.ini"), ini.toUtf8());

  // Start again: after a moment DEFAULT opens with the same layout and relation.
  zel = w.Start();
  // The reopened DEFAULT carries the saved project's name with " (inherited)", and exactly one
  // such window must come within ten seconds.
  windows = w.WaitForWindows(QStringLiteral("^Mail desk \\(inherited\\)$"), 10000);
  ASSERT_EQ(windows.size(), 1);
  // The same object lines must come back in the same order as before saving.
  EXPECT_EQ(w.Ask(QStringLiteral("objects")).split(u'\n', Qt::SkipEmptyParts), before);
  EXPECT_EQ(w.Ask(QStringLiteral("record ") + label), labelRecord);
  w.Screenshot(QStringLiteral("projects-reopened"), windows.first());
  w.Keys(windows.first(), {QStringLiteral("alt+f"), QStringLiteral("e")});
  ASSERT_TRUE(TE2eWorld::WaitExit(zel));
}
