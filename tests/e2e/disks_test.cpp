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

// Files copied in one pane and pasted into a pane on a share, and the
// window manager's close request right behind the paste: the copy is not
// torn off. On a share that answers, the files arrive whole and then the
// program ends; on one whose server is gone the window goes after a few
// seconds all the same, and once the share answers again the program ends
// without leaving a half file there. The workspace is stored either way.
TEST(Disks, ACloseRequestDuringAPasteOntoAShareEndsTheProgramSafely) {
  const struct {
    const char* Share;
    bool Dead;
  } cases[] = {{"slow", false}, {"dead", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Share);
    TE2eWorld w;
    ASSERT_TRUE(w.X().Ok());
    constexpr int Size = 2 << 20;
    for (int i = 0; i < 3; ++i) w.WriteFile(QStringLiteral("home/photos/p%1.jpg").arg(i), QByteArray(Size, char('a' + i)));
    TSlowMount mount(w.Root() + QStringLiteral("/share"), w.Root() + QStringLiteral("/mnt"), 20);
    ASSERT_TRUE(mount.Mounted()) << "FUSE is not available here";
    const QByteArray projects = "DEFAULT=\"listview,C00001,8,8,380,300,,1100,-,-,," + w.Home().toUtf8() +
                                "/photos,report\",\"listview,C00002,400,8,380,300,,1100,-,-,," +
                                mount.Path().toUtf8() + ",report\"\r\n";
    QProcess* zel = nullptr;
    const QString window = w.StartPlaced(800, 360, "LoadDefaultAtStart=True\r\n", &zel, projects);
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(WaitFor([&] { return w.Title(window) == QLatin1String(" (inherited)"); }, 20000));
    w.ClickAt(w.Place(QStringLiteral("C00001"), QStringLiteral("p0.jpg")).center());
    w.Press({QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")});
    w.ClickAt(w.Objects()[1].Rect.bottomRight() - QPoint(40, 40));
    if (c.Dead) mount.Hang();
    // Right behind the keys: the request reaches the window while the copy waits.
    w.Xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+v")});
    w.CloseWindow(window);
    EXPECT_TRUE(WaitFor([&] { return w.Windows(QStringLiteral("inherited")).isEmpty(); }, 30000))
        << "the window stayed";
    w.Screenshot(QStringLiteral("disks-closed-during-paste-") + QLatin1String(c.Share));
    if (c.Dead) mount.Release();
    ASSERT_TRUE(TE2eWorld::WaitExit(zel, 30000)) << "the program did not end";
    EXPECT_EQ(zel->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(zel->exitCode(), 0);
    const QByteArray ini = w.ReadFile(QStringLiteral("program/zel32.ini"));
    EXPECT_TRUE(ini.contains("\r\nDEFAULT=\"ListView,C00001,") && ini.contains("\"ListView,C00002,"))
        << ini.toStdString();
    const QFileInfoList copied =
        QDir(w.Root() + QStringLiteral("/share")).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    if (!c.Dead) {
      EXPECT_EQ(copied.size(), 3);
    }
    for (const QFileInfo& f : copied) EXPECT_EQ(f.size(), Size) << "half copied: " << f.fileName().toStdString();
  }
}
