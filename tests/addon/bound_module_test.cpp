#include <gtest/gtest.h>

#include <QFileInfo>

#include "bound_module.h"
#include "dll_instances.h"
#include "module_world.h"
#include "prompt_service.h"

TEST(BoundModule, LoadGivesEveryStatusAndLoadsOnlyModules) {
  TModuleWorld w;
  const QString mark = w.Root() + QStringLiteral("/constructor-ran");
  qputenv("ZEL_TEST_CTOR_MARK", QFile::encodeName(mark));
  w.Write(QStringLiteral("program/AddOn/text.zmb"), "this is no library\n");
  struct TCase {
    const char* Module;  // installed from the build; null: not installed
    const char* File;
    QString Status;
    bool Loaded;
  };
  const TCase cases[] = {
      {nullptr, "gone.zmb", "File Not Found: gone.zmb", false},
      {nullptr, "text.zmb", "NOT READY", false},
      {"not_module", "not_module.zmb", "Invalid Module: not_module.zmb", false},
      {"missing_export", "missing_export.zmb", "Invalid Module: missing_export.zmb", false},
      {"throwing_spec", "throwing_spec.zmb", "Invalid Module: throwing_spec.zmb", false},
      {"wrong_spec", "wrong_spec.zmb", "UnSupported module spec: 1A1A0008:wrong_spec.zmb", false},
      {"echo", "echo.zmb", "O.K.", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    if (c.Module) w.Install(QLatin1String(c.Module));
    TBoundModule m;
    EXPECT_EQ(m.Status, QStringLiteral("NOT READY."));
    const QString path = w.AddOn() + u'/' + QLatin1String(c.File);
    m.Load(path);
    EXPECT_EQ(m.Status, c.Status);
    EXPECT_EQ(m.Library != nullptr, c.Loaded);
    EXPECT_EQ(m.FileName, c.Loaded ? path : QString());
    EXPECT_EQ(DLLInstances().Count(), c.Loaded ? 1 : 0);
  }
  // A library that is no module was never loaded: its constructor never ran.
  EXPECT_FALSE(QFileInfo::exists(mark));
  qunsetenv("ZEL_TEST_CTOR_MARK");
}

TEST(BoundModule, ReadsInformationAndReactionsAndLoadsALoadedFileOnce) {
  TModuleWorld w;
  const QString echo = w.Install(QStringLiteral("echo"));
  const QString wrong = w.Install(QStringLiteral("wrong_spec"));
  TBoundModule m;
  m.Load(wrong);
  // The texts are read before the version is refused.
  EXPECT_EQ(m.SpecText, QStringLiteral("1A1A0008"));
  EXPECT_EQ(m.ModuleName, QStringLiteral("C Echo"));
  EXPECT_EQ(m.Spec, 0u);

  m.Load(echo);
  EXPECT_EQ(m.Status, QStringLiteral("O.K."));
  const QStringList texts{m.ModuleName, m.Version, m.Information, m.Holder, m.Location, m.Manual, m.SpecText};
  EXPECT_EQ(texts, (QStringList{"C Echo", "0.3", "Echoes text words", "Deskloom tests", "nowhere", "none", "1A1A0007"}));
  EXPECT_EQ(m.SendReaction, 0x21800000u);
  EXPECT_EQ(m.RecvReaction, 0x21800000u);
  m.ModuleName = QStringLiteral("kept");
  m.Load(echo);
  EXPECT_EQ(m.ModuleName, QStringLiteral("kept"));

  // After a failed load of another file nothing is loaded, and asking for the
  // first file again loads it rather than taking it as loaded.
  m.Load(wrong);
  EXPECT_EQ(m.Library, nullptr);
  m.Load(echo);
  EXPECT_EQ(m.Status, QStringLiteral("O.K."));
  EXPECT_NE(m.Library, nullptr);
}

TEST(BoundModule, GarbageFromAModuleIsCutOrIgnoredAndItsExceptionsStayThere) {
  TModuleWorld w;
  TScopedScriptedPrompts prompts;
  TBoundModule m;
  m.Load(w.Install(QStringLiteral("garbage")));
  ASSERT_EQ(m.Status, QStringLiteral("O.K."));
  EXPECT_EQ(m.ModuleName, QString());
  EXPECT_EQ(m.Version, QString());
  EXPECT_EQ(m.Information.size(), 64 * 1024);
  // No reaction types exported: no relations.
  EXPECT_EQ(m.SendReaction | m.RecvReaction, 0u);

  m.Prepare(77);
  ASSERT_TRUE(m.Prepared);
  m.SetDataString(QStringLiteral("anything"));
  EXPECT_EQ(prompts->Messages(), QStringList{"Project Data has broken or Invalid data format."});
  EXPECT_EQ(prompts->Calls.back().Kind, TMsgKind::Warning);
  EXPECT_FALSE(m.RecvCommand(0x20808034, "x", 2));
  EXPECT_EQ(m.GetDataString(), QString());
  EXPECT_EQ(m.PrefenceOpen(), QString());
  m.PrefenceChanged(QStringLiteral("a=b"));
  m.PrefenceClose(QStringLiteral("a=b"));
  EXPECT_TRUE(m.Prepared);

  // A module that makes no instance is unloaded and says why.
  TBoundModule refusing;
  refusing.Load(w.Install(QStringLiteral("refusing")));
  refusing.Prepare(78);
  EXPECT_FALSE(refusing.Prepared);
  EXPECT_EQ(refusing.Library, nullptr);
  EXPECT_EQ(refusing.Status, QStringLiteral("Prepare Failed: refusing.zmb"));
}
