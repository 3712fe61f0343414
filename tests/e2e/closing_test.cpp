#include <gtest/gtest.h>

#include <QFileInfo>

#include "harness.h"

namespace {

// zel32.ini whose project DEFAULT (opened at start) holds a memo pad on
// memoFile and a label that sends to it.
QByteArray MemoProject(const QString& memoFile) {
  return "[QUORVANE -Deskloom v1.8 -]\r\n[Application]\r\nLoadDefaultAtStart=True\r\nLeft=0\r\nTop=0\r\n"
         "Width=640\r\nHeight=480\r\n[Project]\r\n"
         "DEFAULT=\"memopad,C00001,8,8,300,200,,1100,-,-,False,\"\"" +
         memoFile.toUtf8() + "\"\",$80000005,$80000008\",\"label,C00002,320,8,100,40,C00001,1100,-,-,Hello\"\r\n";
}

}  // namespace

// A window manager's close request closes the program at every moment:
// while a project with a long memo opens, right after, and right after the
// pad has taken a 10 MB line.
TEST(Closing, ACloseRequestAlwaysCloses) {
  enum Moment { DuringTheLoad, AfterTheLoad, AfterALongLine };
  for (Moment moment : {DuringTheLoad, AfterTheLoad, AfterALongLine}) {
    SCOPED_TRACE(int(moment));
    TE2eWorld w;
    ASSERT_TRUE(w.X().Ok());
    w.WriteFile(QStringLiteral("program/memo/long.txt"), QByteArray(4 * 1024 * 1024, 'x') + '\n');
    w.WriteFile(QStringLiteral("program/zel32.ini"), MemoProject(w.ProgramFolder() + QStringLiteral("/memo/long.txt")));
    QProcess* zel = w.Start();
    const QString window = w.WaitForWindows(QStringLiteral("^Deskloom$")).value(0);
    ASSERT_FALSE(window.isEmpty());
    // The caption names the project once its objects begin to be made, and
    // says "(inherited)" once they are all there.
    const QString loaded = moment == DuringTheLoad ? QStringLiteral("DEFAULT") : QStringLiteral(" (inherited)");
    ASSERT_TRUE(WaitFor([&] { return w.Title(window) == loaded; }, 30000)) << w.Title(window).toStdString();
    if (moment == AfterALongLine) {
      ASSERT_EQ(w.Ask(QStringLiteral("send C00002 4040800A ") + QString(10 * 1024 * 1024, u'y')), QStringLiteral("true"));
    }
    w.CloseWindow(window);
    ASSERT_TRUE(TE2eWorld::WaitExit(zel, 60000)) << "the close request was lost";
    EXPECT_EQ(zel->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(zel->exitCode(), 0);
    // DEFAULT was stored whole: both objects, the pad's text in its file.
    const QByteArray ini = w.ReadFile(QStringLiteral("program/zel32.ini"));
    EXPECT_TRUE(ini.contains("\r\nDEFAULT=\"memopad,C00001,") && ini.contains("\"Label,C00002,")) << ini.left(2000).toStdString();
    EXPECT_EQ(QFileInfo(w.ProgramFolder() + QStringLiteral("/memo/long.txt")).size(),
              4 * 1024 * 1024 + 1 + (moment == AfterALongLine ? 10 * 1024 * 1024 + 1 : 0));
  }
}

// A pad whose file cannot be written says "Saving Fail." while the main
// window is still there; once that is answered the program ends, and so
// a new start gets its window.
TEST(Closing, AFailedMemoSaveStillEndsTheProgram) {
  TE2eWorld w;
  ASSERT_TRUE(w.X().Ok());
  // A folder stands where the pad's file should be.
  w.WriteFile(QStringLiteral("program/memo/notes.txt/inside"), "x");
  w.WriteFile(QStringLiteral("program/zel32.ini"), MemoProject(w.ProgramFolder() + QStringLiteral("/memo/notes.txt")));
  QProcess* zel = w.Start();
  const QString window = w.WaitForWindows(QStringLiteral("^Deskloom$")).value(0);
  ASSERT_FALSE(window.isEmpty());
  // Opening the pad's "file" says it is left alone.
  const QString refused = w.WaitForWindows(QStringLiteral("^Information$")).value(0);
  ASSERT_FALSE(refused.isEmpty());
  w.Keys(refused, {QStringLiteral("Return")});
  ASSERT_TRUE(WaitFor([&] { return w.Title(window) == QLatin1String(" (inherited)"); }));
  w.Click(QStringLiteral("MemoEditor"));
  w.TypeText(QStringLiteral("typed before closing"));
  ASSERT_TRUE(WaitFor([&] { return w.Ask(QStringLiteral("text C00001")) == QLatin1String("typed before closing"); }));

  w.CloseWindow(window);
  const QString failed = w.WaitForWindows(QStringLiteral("^Information$")).value(0);
  ASSERT_FALSE(failed.isEmpty());
  EXPECT_TRUE(w.Windows(QStringLiteral("inherited")).contains(window)) << "the main window went before the message";
  w.Screenshot(QStringLiteral("closing-saving-fail"));
  w.Keys(failed, {QStringLiteral("Return")});
  ASSERT_TRUE(TE2eWorld::WaitExit(zel, 20000)) << "the program stayed without its window";
  EXPECT_EQ(zel->exitCode(), 0);
  EXPECT_TRUE(QFileInfo(w.ProgramFolder() + QStringLiteral("/memo/notes.txt")).isDir());

  QProcess* again = w.Start();
  EXPECT_FALSE(w.WaitForWindows(QStringLiteral("^Deskloom$")).isEmpty());
  again->terminate();
}
