// Closing the main window while a file operation of one of its panes waits
// for a slow or a dead share.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "custom_bound.h"
#include "data_object.h"
#include "eventually.h"
#include "file_operation_dialog.h"
#include "file_operations.h"
#include "heartbeat.h"
#include "project_manager.h"
#include "prompt_service.h"
#include "shell_list_view.h"
#include "slow_mount.h"
#include "temp_world.h"

// A close request (the window manager's, the session's) that comes while a
// paste onto a share waits keeps the window and its panes until the paste
// is over, and then closes with the workspace stored. On a share that
// answers, the files are copied whole first; on one whose server is gone the
// window goes all the same, and once the share answers again nothing half
// copied is left there.
TEST(Closing, ACloseRequestDuringAFileOperationWaitsForItButNotForADeadDisk) {
  const struct {
    const char* Share;
    bool Dead;
  } cases[] = {{"slow", false}, {"dead", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Share);
    TTempWorld w;
    TScopedScriptedPrompts prompts;
    constexpr qint64 Size = 1 << 20;
    QStringList photos;
    for (int i = 0; i < 3; ++i)
      photos << w.Write(QStringLiteral("photos/p%1.jpg").arg(i), QByteArray(Size, char('a' + i)));
    TSlowMount mount(w.Root() + QStringLiteral("/share"), w.Root() + QStringLiteral("/mnt"), 20);
    ASSERT_TRUE(mount.Mounted()) << "FUSE is not available here";
    TNoGrace grace;
    QPointer<TProjectManager> m = new TProjectManager(w.ProgramFolder());
    m->show();
    QPointer<TCustomBound> pane = m->CreateObject(
        QStringLiteral("listview,C00001,8,8,400,300,,1100,-,-,,") + mount.Path() + QStringLiteral(",report"), true);
    ASSERT_FALSE(pane.isNull());
    auto* list = m->findChild<TShellListView*>();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(Eventually([&] { return !list->FileList().Loading(); }));
    CopyFilesToClipboard(photos, DROPEFFECT_COPY);
    if (c.Dead) mount.Hang();

    // The close request comes while the paste waits.
    bool closedThen = true, paneThen = false;
    QTimer::singleShot(100, m, [&] {
      closedThen = m->close();
      paneThen = !pane.isNull();
    });
    QTest::keyClick(list->ItemView(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_FALSE(closedThen) << "the window closed under the paste";
    EXPECT_TRUE(paneThen);
    ASSERT_FALSE(pane.isNull()) << "the pane went while its paste waited";
    // The paste is over: the close comes by itself.
    EXPECT_TRUE(Eventually([&] {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return m.isNull();
    }));
    EXPECT_TRUE(w.Read(QStringLiteral("program/zel32.ini")).contains("\r\nDEFAULT=\"ListView,C00001,"))
        << w.Read(QStringLiteral("program/zel32.ini")).toStdString();
    if (c.Dead) {
      EXPECT_EQ(LeftFileOperations(), 1);
      mount.Release();
      EXPECT_TRUE(Eventually([] { return LeftFileOperations() == 0; }));
    }
    const QFileInfoList copied =
        QDir(w.Root() + QStringLiteral("/share")).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    if (!c.Dead) {
      EXPECT_EQ(copied.size(), 3);
    }
    for (const QFileInfo& f : copied) EXPECT_EQ(f.size(), Size) << "half copied: " << f.fileName().toStdString();
    delete m;
  }
}
