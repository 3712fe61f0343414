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

TEST(AddonCommand, TheChosenModuleBecomesAnObjectAndTheDebugListCountsIt) {
  TTempWorld w;
  TScopedScriptedPrompts prompts;
  QDir().mkpath(w.ProgramFolder() + QStringLiteral("/AddOn"));
  const QString echo = w.ProgramFolder() + QStringLiteral("/AddOn/echo.zmb");
  ASSERT_TRUE(QFile::copy(QStringLiteral(ZEL_TEST_ECHO_MODULE), echo));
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
  EXPECT_EQ(m.Objects()->Count(), 0);

  QTimer::singleShot(0, mgr, [mgr] {
    mgr->ListView1->setCurrentCell(0, 0);
    mgr->ListView1DblClick();
  });
  m.AddonClick();
  ASSERT_EQ(m.Objects()->Count(), 1);
  auto* module = qobject_cast<TModuleBound*>(m.Objects()->Item(0));
  ASSERT_TRUE(module);
  EXPECT_TRUE(module->Module()->Prepared);
  EXPECT_EQ(module->Module()->FileName, echo);
  EXPECT_EQ(LibraryListDescription(), QStringLiteral("echo.zmb:1\r\n"));
}
