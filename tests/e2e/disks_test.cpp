// Panes on a network share whose server is gone: the window goes on, says
// so, and a close request still stores the workspace and takes the window
// away at once.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include "harness.h"
#include "slow_mount.h"

TEST(Disks, PanesOnADeadShareNeitherFreezeTheWindowNorHoldItsClose) {
  TE2eWorld w;
  ASSERT_TRUE(w.X().Ok());
  for (int i = 0; i < 20; ++i) w.WriteFile(QStringLiteral("share/photo%1.jpg").arg(i), "x");
  TSlowMount mount(w.Root() + QStringLiteral("/share"), w.Root() + QStringLiteral("/mnt"), 20);
  ASSERT_TRUE(mount.Mounted()) << "FUSE is not available here";
  mount.Hang();
  // A list, a sheet, a picture and a tree, all on the share.
  const QByteArray share = mount.Path().toUtf8();
  const QByteArray projects = "DEFAULT=\"listview,C00002,8,8,480,420,,1100,-,-,," + share +
                              ",report\",\"thumbnail,C00003,500,8,300,200,,1100,-,-," + share +
                              "/*.*\",\"image,C00004,500,220,300,200,,1100,-,-," + share +
                              "/photo1.jpg\",\"treeview,C00005,820,8,250,420,,1100,-,-," + share + ",True,True\"\r\n";
  QProcess* zel = nullptr;
  const QString window = w.StartPlaced(1100, 500, "LoadDefaultAtStart=True\r\n", &zel, projects);
  ASSERT_FALSE(window.isEmpty());
  // The project opens whole, and the pane tells what it waits for.
  ASSERT_TRUE(WaitFor([&] { return w.Title(window) == QLatin1String(" (inherited)"); }, 20000))
      << w.Title(window).toStdString();
  EXPECT_TRUE(WaitFor([&] {
    return w.Ask(QStringLiteral("childtext C00002 ListingNote")) ==
           QLatin1String("The folder does not answer. Still waiting...");
  }, 10000)) << w.Ask(QStringLiteral("childtext C00002 ListingNote")).toStdString();
  EXPECT_TRUE(w.Ask(QStringLiteral("childtext C00002 LocationEdit")).startsWith(mount.Path()))
      << w.Ask(QStringLiteral("childtext C00002 LocationEdit")).toStdString();
  w.Screenshot(QStringLiteral("disks-dead-share"));

  // Closing: the window goes within 2 s and the workspace is stored.
  const QString ini = w.ProgramFolder() + QStringLiteral("/zel32.ini");
  const QDateTime before = QFileInfo(ini).lastModified();
  QElapsedTimer clock;
  clock.start();
  w.CloseWindow(window);
  EXPECT_TRUE(WaitFor([&] { return w.Windows(QStringLiteral("inherited")).isEmpty(); }, 2000))
      << "the window stayed for " << clock.elapsed() << " ms";
  EXPECT_LT(clock.elapsed(), 2000);
  EXPECT_TRUE(WaitFor([&] { return QFileInfo(ini).lastModified() > before; }, 2000));
  EXPECT_TRUE(w.ReadFile(QStringLiteral("program/zel32.ini")).contains(mount.Path().toUtf8()));
  // Threads still waiting in the kernel end once the share answers again.
  mount.Release();
  ASSERT_TRUE(TE2eWorld::WaitExit(zel, 20000));
  EXPECT_EQ(zel->exitCode(), 0);
}
