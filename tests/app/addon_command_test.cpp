#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTableWidget>
#include <QTimer>

#include "addon_mgr.h"
#include "bound_relater.h"
#include "debug_bound.h"
#include "module_bound.h"
#include "project_manager.h"
#include "prompt_service.h"
#include "temp_world.h"

namespace {

// The echo module in the program's AddOn folder; its path, empty when it could not be put there.
QString InstallEchoModule(const TTempWorld& w) {
  QDir().mkpath(w.ProgramFolder() + QStringLiteral("/AddOn"));
  const QString echo = w.ProgramFolder() + QStringLiteral("/AddOn/echo.zmb");
  return QFile::copy(QStringLiteral(ZEL_TEST_ECHO_MODULE), echo) ? echo : QString();
}

}  // namespace

TEST(AddonCommand, TheChosenModuleBecomesAnObjectAndTheDebugListCountsIt) {
  TTempWorld w;
  TScopedScriptedPrompts prompts;
  const QString echo = InstallEchoModule(w);
  ASSERT_FALSE(echo.isEmpty());
  TProjectManager m(w.ProgramFolder());
  m.CreateStartupWindows();
  // The Add-on manager is made at start, after the Projects dialog.
  const QList<QDialog*> windows = m.findChildren<QDialog*>(Qt::FindDirectChildrenOnly);
  auto* mgr = m.findChild<TAddOnMgr*>();
  ASSERT_TRUE(mgr);
  EXPECT_GT(windows.indexOf(mgr), windows.indexOf(m.ProjectsForm()));

  // Closing the window chooses nothing: no object, relations resolved all the same.
  QTimer::singleShot(0, mgr, [mgr] { mgr->close(); });
  m.AddonClick();
  EXPECT_EQ(m.Placement().List()->Count(), 0);

  QTimer::singleShot(0, mgr, [mgr] {
    mgr->ListView1->setCurrentCell(0, 0);
    mgr->ListView1DblClick();
  });
  m.AddonClick();
  ASSERT_EQ(m.Placement().List()->Count(), 1);
  auto* module = qobject_cast<TModuleBound*>(m.Placement().List()->Item(0));
  ASSERT_TRUE(module);
  EXPECT_TRUE(module->Module()->Prepared);
  EXPECT_EQ(module->Module()->FileName, echo);
  EXPECT_EQ(LibraryListDescription(), QStringLiteral("echo.zmb:1\r\n"));
}

// A module runs inside the program: one that crashes takes it down. What is
// stored is on the disk before any module is loaded (the echo module's
// constructor copies zel32.ini as it finds it).
TEST(AddonCommand, TheDataFileIsWrittenBeforeAModuleIsLoaded) {
  TTempWorld w;
  TScopedScriptedPrompts prompts;
  const QString echo = InstallEchoModule(w);
  ASSERT_FALSE(echo.isEmpty());
  const QString snapshot = w.Root() + QStringLiteral("/at-load.ini");
  qputenv("ZEL_TEST_SNAPSHOT_FROM", QFile::encodeName(w.ProgramFolder() + QStringLiteral("/zel32.ini")));
  qputenv("ZEL_TEST_SNAPSHOT_TO", QFile::encodeName(snapshot));
  TProjectManager m(w.ProgramFolder());
  m.CreateStartupWindows();
  auto* mgr = m.findChild<TAddOnMgr*>();
  ASSERT_TRUE(mgr);

  // Listing the modules loads each of them.
  m.StoreProject(QStringLiteral("Stored"), QStringLiteral("\"label,C00001,1,1,40,40,,1100,-,-,kept\""));
  QTimer::singleShot(0, mgr, [mgr] { mgr->close(); });
  m.AddonClick();
  EXPECT_TRUE(w.Read(QStringLiteral("at-load.ini")).contains("\r\nStored=\"label,C00001,"));

  // So does opening a project with a module object.
  QFile::remove(snapshot);
  const QString module = QStringLiteral("\"module,C00002,1,1,200,100,,1100,-,-,%1,\"").arg(echo);
  m.StoreProject(QStringLiteral("WithModule"), module);
  m.OpenProject(QStringLiteral("WithModule"));
  ASSERT_EQ(m.Placement().List()->Count(), 1);
  EXPECT_TRUE(w.Read(QStringLiteral("at-load.ini")).contains("\r\nWithModule=\"module,C00002,"));
  qunsetenv("ZEL_TEST_SNAPSHOT_FROM");
  qunsetenv("ZEL_TEST_SNAPSHOT_TO");
}
