/*
 * Exercises TBoundModule, which reads a module file, checks it and binds its exports. Load sets
 * Status, Library and FileName, and DLLInstances counts the libraries kept loaded. Broken ELF
 * variants of the built modules, a FIFO and plain text must be refused before any of their code
 * runs. The tests watch for that through marker files the modules' constructors write, named by
 * environment variables. Later tests read the information texts and reactions, reload one file,
 * and feed a module that returns garbage or throws.
 */
#include <gtest/gtest.h>

#include <elf.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>

#include <QFileInfo>

#include "bound_module.h"
#include "dll_instances.h"
#include "module_world.h"
#include "prompt_service.h"

// Each case uses a fresh TBoundModule whose initial status is "NOT READY." with a full stop,
// unlike the "NOT READY" given to the text file. FileName is set only when the load succeeds.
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
  // Install runs inside the loop, so each module file exists only from its own case on. gone.zmb
  // is never written, and text.zmb was written beforehand as plain text.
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
  // Unset so that later tests in the same process do not inherit the marker path.
  qunsetenv("ZEL_TEST_CTOR_MARK");
}

namespace {

// A built module changed into another file of the AddOn folder.
QString Variant(const TModuleWorld& w, const char* module, const QString& as,
                const std::function<void(QByteArray&)>& change) {
  QFile in(QStringLiteral(ZEL_TEST_MODULE_DIR "/") + QLatin1String(module) + QStringLiteral(".zmb"));
  EXPECT_TRUE(in.open(QIODevice::ReadOnly));
  QByteArray bytes = in.readAll();
  // The bytes are edited in memory only; the built file under ZEL_TEST_MODULE_DIR is left as it
  // is, and the changed copy's path is returned.
  change(bytes);
  return w.Write(QStringLiteral("program/AddOn/") + as, bytes);
}

// The loader needs no section headers; the check reads the exports there.
void DropSectionHeaders(QByteArray& elf) {
  // The header is copied out and back with memcpy rather than read in place from the byte array.
  // Only e_shoff, e_shnum and e_shstrndx are zeroed, so the program headers still describe the
  // segments. The input must hold at least sizeof(Elf64_Ehdr) bytes.
  Elf64_Ehdr h;
  std::memcpy(&h, elf.constData(), sizeof h);
  h.e_shoff = 0;
  h.e_shnum = 0;
  h.e_shstrndx = 0;
  std::memcpy(elf.data(), &h, sizeof h);
}

// The first loadable segment claims more of the file than there is.
void StretchFirstSegment(QByteArray& elf) {
  Elf64_Ehdr h;
  std::memcpy(&h, elf.constData(), sizeof h);
  // Program header i sits at e_phoff + i * sizeof(Elf64_Phdr); that size is 56, so header 2 lies
  // 112 bytes past e_phoff. Only the first PT_LOAD entry is changed, after which the function
  // returns. Both its file and memory sizes grow by the whole file's length, so the segment claims
  // bytes past the end.
  for (int i = 0; i < h.e_phnum; ++i) {
    Elf64_Phdr p;
    const qsizetype at = qsizetype(h.e_phoff + quint64(i) * sizeof p);
    std::memcpy(&p, elf.constData() + at, sizeof p);
    if (p.p_type != PT_LOAD) continue;
    p.p_filesz += quint64(elf.size());
    p.p_memsz += quint64(elf.size());
    std::memcpy(elf.data() + at, &p, sizeof p);
    return;
  }
}

}  // namespace

// Every refused file must leave Library null, DLLInstances empty and both marker files absent.
// module-loaded is written by the echo module's constructor, and constructor-ran by not_module's.
TEST(BoundModule, OnlyFilesTheCheckReadsAsModulesAreLoaded) {
  TModuleWorld w;
  const QString loaded = w.Root() + QStringLiteral("/module-loaded");  // the echo module's constructor
  const QString mark = w.Root() + QStringLiteral("/constructor-ran");  // the library's that is no module
  qputenv("ZEL_TEST_MODULE_LOADED", QFile::encodeName(loaded));
  qputenv("ZEL_TEST_CTOR_MARK", QFile::encodeName(mark));
  const QString fifo = w.AddOn() + QStringLiteral("/fifo.zmb");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  // half and header cut the file; header keeps only the 64-byte ELF header. stretched overstates a
  // segment, and the headless pair lose their section headers. The FIFO is no regular file and
  // gets the plain-text status.
  const struct {
    QString File, Status;
  } refused[] = {
      {Variant(w, "echo", "half.zmb", [](QByteArray& b) { b.truncate(b.size() / 2); }), "Invalid Module: half.zmb"},
      {Variant(w, "echo", "header.zmb", [](QByteArray& b) { b.truncate(sizeof(Elf64_Ehdr)); }),
       "Invalid Module: header.zmb"},
      {Variant(w, "echo", "stretched.zmb", StretchFirstSegment), "Invalid Module: stretched.zmb"},
      {Variant(w, "echo", "headless.zmb", DropSectionHeaders), "Invalid Module: headless.zmb"},
      {Variant(w, "not_module", "headless_library.zmb", DropSectionHeaders), "Invalid Module: headless_library.zmb"},
      {fifo, "NOT READY"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.File.toStdString());
    TBoundModule m;
    m.Load(c.File);
    EXPECT_EQ(m.Status, c.Status);
    EXPECT_EQ(m.Library, nullptr);
    EXPECT_EQ(DLLInstances().Count(), 0);
  }
  EXPECT_FALSE(QFileInfo::exists(loaded));
  EXPECT_FALSE(QFileInfo::exists(mark));
  // The module itself is loaded as before.
  TBoundModule m;
  // Because the constructor appends a line, the marker holding exactly one "loaded" line shows
  // that the echo code ran only at this Load.
  m.Load(w.Install(QStringLiteral("echo")));
  EXPECT_EQ(m.Status, QStringLiteral("O.K."));
  EXPECT_EQ(w.Read(QStringLiteral("module-loaded")), QByteArray("loaded\n"));
  qunsetenv("ZEL_TEST_MODULE_LOADED");
  qunsetenv("ZEL_TEST_CTOR_MARK");
}

// Load on the wrong-spec file fills SpecText and ModuleName but leaves Spec at 0. Loading echo a
// second time while it is loaded changes no field, as the overwritten ModuleName "kept" shows.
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
  // Both reactions equal what the echo module's stdGetSendReactionType and stdGetRecvReactionType
  // return.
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

// The garbage module yields an empty name and version, an information text cut to 64 * 1024
// characters, and no reaction types. After Prepare(77) none of its data or preference calls may
// escape. SetDataString reports one warning through the scripted prompts, and Prepared stays true
// throughout.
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
