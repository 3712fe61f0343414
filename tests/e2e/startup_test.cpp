/*
 * Runs the program in a test world and checks how it starts and ends. A first run opens one main
 * window with a control socket only its user can reach, and File > Exit ends it cleanly after
 * writing the data file and creating the temporary folder. A second start while one is running
 * exits at once, and after the first has ended a new start opens a window again.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QThread>

#include "harness.h"

TEST(Startup, FirstRunOpensTheWindowAndWritesTheDataFileAtExit) {
  TE2eWorld w;
  ASSERT_TRUE(w.X().Ok());
  QProcess* zel = w.Start();
  const QStringList windows = w.WaitForWindows(QStringLiteral("^Deskloom$"));
  ASSERT_EQ(windows.size(), 1);
  // Only this user may reach the test control channel.
  const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                          QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
  EXPECT_TRUE(QFileInfo(w.SocketName()).exists());
  // The mask keeps only the group and other bits, so an empty result means only the owner has any
  // access.
  EXPECT_EQ(QFileInfo(w.SocketName()).permissions() & others, QFileDevice::Permissions());
  w.Settle();
  const QString shot = w.Screenshot(QStringLiteral("startup-main-window"), windows.first());
  const QImage picture(shot);
  EXPECT_GE(picture.width(), 400);
  EXPECT_GE(picture.height(), 300);

  // File > Exit from the keyboard.
  w.Keys(windows.first(), {QStringLiteral("alt+f"), QStringLiteral("e")});
  ASSERT_TRUE(TE2eWorld::WaitExit(zel));
  EXPECT_EQ(zel->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(zel->exitCode(), 0);

  const QString ini = QString::fromUtf8(w.ReadFile(QStringLiteral("program/zel32.ini")));
  ASSERT_TRUE(ini.startsWith(QStringLiteral("[QUORVANE -Deskloom v1.8 -]\r\n[Application]\r\n\r\nWindowState=Normal\r\n")))
      << ini.toStdString();
  EXPECT_TRUE(ini.endsWith(QStringLiteral("DEBUG=No\r\n[Project]\r\n"))) << ini.toStdString();
  // The header checked above holds 4 line breaks, so the rest of the file must hold exactly 24; a
  // key line added or dropped changes the count.
  EXPECT_EQ(ini.count(QStringLiteral("\r\n")), 4 + 24);
  EXPECT_TRUE(ini.contains(QStringLiteral("\r\nProject=Deskloom\r\n")));
  EXPECT_TRUE(ini.contains(QStringLiteral("\r\nTemporaryPath=") + w.Home() + QStringLiteral("/.cache/quorvane_zel32\r\n")))
      << ini.toStdString();
  EXPECT_TRUE(QFileInfo(w.Home() + QStringLiteral("/.cache/quorvane_zel32")).isDir());
}

TEST(Startup, ASecondInstanceEndsAtOnceWithoutAWindow) {
  TE2eWorld w;
  ASSERT_TRUE(w.X().Ok());
  QProcess* first = w.Start();
  const QStringList windows = w.WaitForWindows(QStringLiteral("^Deskloom$"));
  ASSERT_EQ(windows.size(), 1);

  QProcess* second = w.Start();
  // The second instance must end by itself within 10 seconds, since no key is sent to it.
  ASSERT_TRUE(TE2eWorld::WaitExit(second, 10000));
  EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second->exitCode(), 0);
  EXPECT_EQ(w.Windows(QStringLiteral("^Deskloom$")).size(), 1);
  EXPECT_EQ(first->state(), QProcess::Running);

  w.Keys(windows.first(), {QStringLiteral("alt+f"), QStringLiteral("e")});
  ASSERT_TRUE(TE2eWorld::WaitExit(first));
  // Once the first one has ended, the program starts again.
  QProcess* third = w.Start();
  EXPECT_EQ(w.WaitForWindows(QStringLiteral("^Deskloom$")).size(), 1);
  // The test only needs the window to appear, so the third process is stopped rather than exited
  // through the menu.
  third->terminate();
}
