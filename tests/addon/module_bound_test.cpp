/*
 * Tests TModuleBound, the project object that hosts a module inside a panel. TModuleProject
 * supplies a host widget and a temporary world, and Make builds, parents and optionally loads an
 * object. Words go from TSender through the object's keeper to the module, whose echo reaches a
 * TLabelBound. TDeleter deletes an object in the middle of such a delivery. Settle lets work
 * posted for later, such as releases and form closing, run before the checks.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>

#include "bound_keeper.h"
#include "command_trace.h"
#include "debug_bound.h"
#include "dll_instances.h"
#include "label_bound.h"
#include "module_bound.h"
#include "module_world.h"
#include "prefence_edit.h"
#include "prompt_service.h"
#include "string_list_ex.h"

namespace {

// The project window of these tests.
struct TModuleProject {
  // World is declared before Host, so Host and everything parented to it are destroyed before the
  // temporary folder and the log variable go away.
  TModuleWorld World;
  QWidget Host;
  TModuleProject() { Host.resize(800, 600); }

  // The object is parented to Host both as widget owner and as parent control, and its panel is
  // sized 400x400. A file is set only when one is given, so an empty path leaves an unloaded
  // object for the SetRecord tests.
  std::unique_ptr<TModuleBound> Make(const QString& file = {}) {
    auto m = std::make_unique<TModuleBound>(&Host);
    m->SetParentControl(&Host);
    m->Panel()->resize(400, 400);
    if (!file.isEmpty()) m->SetModuleFile(file);
    return m;
  }
};

QString Field(const QString& record, int i) { return SplitCommaText(record).value(i); }

// Runs the event queue three times so that releases and closes posted during a test take place
// before its checks.
void Settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Sends the words of the tests' modules.
class TSender : public TCustomBound {
public:
  explicit TSender(QWidget* w) : TCustomBound(w, "TSenderBound") { SendMask = 0x21800000; }
};

// Deletes an object when it receives a word: a project changing under a word
// that is still travelling.
class TDeleter : public TCustomBound {
public:
  std::function<void()> OnReceive;
  explicit TDeleter(QWidget* w) : TCustomBound(w, "TDeleterBound") { RecvMask = 0xFFFF0000; }
  // The base class handles the word first; then OnReceive may delete an object in mid-delivery.
  // The word is always reported as taken.
  bool RecvCommand(TCustomBound* s, uint32_t& word, const char* data, int size) override {
    TCustomBound::RecvCommand(s, word, data, size);
    if (OnReceive) OnReceive();
    return true;
  }
};

}  // namespace

// Two objects of one file get distinct instances but one Library; the debug memo lists it with LF,
// while Describe uses CR LF. Deleting one leaves a count of 1, and the other still answers. Once
// both are gone the memo shows "NONE", and the describer is then set to a fixed "NONE" for later
// tests.
TEST(ModuleObject, ObjectsOfOneFileShareItsLibraryAsTheDebugListShows) {
  TModuleProject p;
  const QString echo = p.World.Install(QStringLiteral("echo"));
  SetLibraryListDescriber([] { return DLLInstances().Describe(); });
  auto a = p.Make(echo), b = p.Make(echo);
  ASSERT_TRUE(a->Module()->Prepared && b->Module()->Prepared);
  EXPECT_NE(a->Module()->Instance, b->Module()->Instance);
  EXPECT_EQ(a->Module()->Library, b->Module()->Library);
  TDebugBound debug(&p.Host);
  debug.SetParentControl(&p.Host);
  debug.Refresh();
  EXPECT_EQ(debug.InstanceMemo()->toPlainText(), QStringLiteral("echo.zmb:2\n"));

  a.reset();
  Settle();
  EXPECT_EQ(DLLInstances().Describe(), QStringLiteral("echo.zmb:1\r\n"));
  // The remaining object still talks to its module.
  TLabelBound label(&p.Host);
  b->Keeper()->AddRelation(&label);
  TScopedPayload text(QStringLiteral("still here"));
  // Low byte 0x34 is the echo module's update case, which calls back with "echo:" plus the text;
  // the label, related to b, receives it.
  uint32_t word = 0x20808034;
  EXPECT_TRUE(b->RecvCommand(nullptr, word, text.Data(), text.Size()));
  EXPECT_EQ(label.Caption(), QStringLiteral("echo:still here"));

  b.reset();
  Settle();
  debug.Refresh();
  EXPECT_EQ(debug.InstanceMemo()->toPlainText(), QStringLiteral("NONE"));
  SetLibraryListDescriber([] { return QStringLiteral("NONE"); });
}

// An instance id is the panel's native window id. Destroying that window and calling Arrange gives
// a new winId. LastHandle and the module's Instance must both follow it, and words must still be
// delivered under the new id.
TEST(ModuleObject, TheInstanceFollowsThePanelToANewWindow) {
  TModuleProject p;
  TLabelBound label(&p.Host);
  auto m = p.Make(p.World.Install(QStringLiteral("echo")));
  m->Keeper()->AddRelation(&label);
  const uint32_t before = m->Module()->Instance;
  // The panel's window is made anew (as when it moves to another window).
  struct TWindowed : QWidget {
    using QWidget::destroy;
  };
  // A pointer to the protected QWidget::destroy, made public by a local subclass's
  // using-declaration, can be applied to any QWidget, here the panel.
  void (QWidget::*destroyWindow)(bool, bool) = &TWindowed::destroy;
  (m->Panel()->*destroyWindow)(true, true);
  m->Arrange();
  const uint32_t after = uint32_t(m->Panel()->winId());
  ASSERT_NE(after, before);
  EXPECT_EQ(m->LastHandle, after);
  EXPECT_EQ(m->Module()->Instance, after);
  // The module moved its instance: words still reach it under the new id.
  TScopedPayload text(QStringLiteral("moved"));
  uint32_t word = 0x20808034;
  EXPECT_TRUE(m->RecvCommand(nullptr, word, text.Data(), text.Size()));
  EXPECT_EQ(label.Caption(), QStringLiteral("echo:moved"));
}

// Without a file, the object has the caption "Module" and no masks. In the record, field 10
// "::ZEL32/AddOn/echo.zmb" resolves to the world's AddOn/echo.zmb, and field 11 is the data given
// to the module. The masks then come from the module's reactions, and GetRecord writes 12 fields
// with the path kept unresolved.
TEST(ModuleObject, RecordCarriesTheFileAndTheModulesData) {
  TModuleProject p;
  p.World.Install(QStringLiteral("echo"));
  auto m = p.Make();
  EXPECT_EQ(m->Panel()->Caption(), QStringLiteral("Module"));
  EXPECT_EQ(m->RecvMask | m->SendMask, 0u);
  m->SetRecord(QStringLiteral("module,C00077,12,14,400,400,,1100,-,-,::ZEL32/AddOn/echo.zmb,\"stored data\""));
  ASSERT_TRUE(m->Module()->Prepared);
  EXPECT_EQ(m->Module()->FileName, p.World.AddOn() + QStringLiteral("/echo.zmb"));
  EXPECT_EQ(m->Module()->Instance, uint32_t(m->Panel()->winId()));
  EXPECT_EQ(m->Panel()->Caption(), QStringLiteral("echo.zmb"));
  EXPECT_EQ(m->RecvMask, 0x21800000u);
  EXPECT_EQ(m->SendMask, 0x21800000u);
  const QString record = m->GetRecord();
  EXPECT_EQ(Field(record, 0), QStringLiteral("module"));
  EXPECT_EQ(Field(record, 10), QStringLiteral("::ZEL32/AddOn/echo.zmb"));
  EXPECT_EQ(Field(record, 11), QStringLiteral("stored data"));
  EXPECT_EQ(SplitCommaText(record).size(), 12);
}

// The form holds the object's Relation and Module lines, followed by the module's items from
// stdPrefenceOpen as Name=value lines. Note's empty value is stored as TStringListEx::EmptyMarker.
// Closing by a second PrefenceOpen or by Return both hand the values to stdPrefenceClose, which
// the echo module keeps as its data, so field 11 shows the greeting.
TEST(ModuleObject, PreferencesMergeTheModulesItemsAndReachItHoweverTheFormCloses) {
  TModuleProject p;
  const QString echo = p.World.Install(QStringLiteral("echo"));
  auto m = p.Make(echo);
  m->PrefenceOpen(nullptr);
  TPrefenceEdit* editor = m->Prefence();
  EXPECT_EQ(editor->Items.Lines(),
            (QStringList{"Relation=", "Module=" + echo, "Greeting=hello", "Note=" + TStringListEx::EmptyMarker}));
  // The empty value is kept as the marker, but the field shows nothing.
  EXPECT_EQ(qobject_cast<QLineEdit*>(editor->Control(QStringLiteral("Note")))->text(), QString());
  qobject_cast<QLineEdit*>(editor->Control(QStringLiteral("Greeting")))->setText(QStringLiteral("howdy"));
  m->PrefenceOpen(nullptr);  // "Edit" again closes
  Settle();
  EXPECT_FALSE(editor->IsOpen());
  EXPECT_EQ(Field(m->GetRecord(), 11), QStringLiteral("howdy"));

  // Enter in a field closes the form too; the module still gets the values.
  m->PrefenceOpen(nullptr);
  auto* greeting = qobject_cast<QLineEdit*>(editor->Control(QStringLiteral("Greeting")));
  greeting->setText(QStringLiteral("bye"));
  emit greeting->returnPressed();
  Settle();
  EXPECT_FALSE(editor->IsOpen());
  EXPECT_EQ(Field(m->GetRecord(), 11), QStringLiteral("bye"));
}

// Putting another file in the Module field prepares an instance of other.zmb and leaves only that
// library loaded. The old data "old" is not carried over, so field 11 is empty.
TEST(ModuleObject, RenamedModuleStartsAFreshInstanceWithoutTheOldData) {
  TModuleProject p;
  const QString first = p.World.Install(QStringLiteral("echo"));
  const QString second = p.World.Install(QStringLiteral("echo"), QStringLiteral("other.zmb"));
  auto m = p.Make(first);
  m->Module()->SetDataString(QStringLiteral("old"));
  m->PrefenceOpen(nullptr);
  qobject_cast<QLineEdit*>(m->Prefence()->Control(QStringLiteral("Module")))->setText(second);
  m->PrefenceOpen(nullptr);
  Settle();
  ASSERT_TRUE(m->Module()->Prepared);
  EXPECT_EQ(m->Module()->FileName, second);
  EXPECT_EQ(m->PendingFile, second);
  EXPECT_EQ(Field(m->GetRecord(), 11), QString());
  EXPECT_EQ(DLLInstances().Describe(), QStringLiteral("other.zmb:1\r\n"));
}

// A missing file fills an error memo with "ERROR:" and the status, sets no masks, and leaves
// GetRecord returning the stored path and data. The garbage module does prepare, but taking its
// data from SetRecord produces one warning.
TEST(ModuleObject, AModuleThatCannotStartShowsTheErrorAndTheRecordKeepsItsData) {
  TModuleProject p;
  TScopedScriptedPrompts prompts;
  auto m = p.Make();
  m->SetRecord(QStringLiteral("module,C00078,0,0,400,300,,1100,-,-,::ZEL32/AddOn/gone.zmb,\"keep me\""));
  ASSERT_TRUE(m->ErrorMemo());
  EXPECT_FALSE(m->ErrorMemo()->isHidden());
  EXPECT_EQ(m->ErrorMemo()->toPlainText(), QStringLiteral("ERROR:\nFile Not Found: gone.zmb"));
  EXPECT_EQ(m->ErrorMemo()->geometry(), QRect(4, 164, 392, 122));
  EXPECT_EQ(m->RecvMask | m->SendMask, 0u);
  const QString record = m->GetRecord();
  EXPECT_EQ(Field(record, 10), QStringLiteral("::ZEL32/AddOn/gone.zmb"));
  EXPECT_EQ(Field(record, 11), QStringLiteral("keep me"));
  // Opening and closing the form without a change keeps the file named.
  m->PrefenceOpen(nullptr);
  m->PrefenceOpen(nullptr);
  Settle();
  EXPECT_EQ(Field(m->GetRecord(), 10), QStringLiteral("::ZEL32/AddOn/gone.zmb"));

  // A module that throws while taking its data: the warning, and on.
  p.World.Install(QStringLiteral("garbage"));
  auto g = p.Make();
  g->SetRecord(QStringLiteral("module,C00079,0,0,400,300,,1100,-,-,::ZEL32/AddOn/garbage.zmb,data"));
  EXPECT_TRUE(g->Module()->Prepared);
  EXPECT_EQ(prompts->Messages(), QStringList{"Project Data has broken or Invalid data format."});
}

// The sender is related to m, and m to the label. Word 0x20808073 makes echo send "truncated-here"
// with a size of 10, and the label shows "truncated". Word 0x20808000 reaches echo's default case,
// which returns 0. Word 0x20808061 makes echo call the callback saved from the last released
// instance, and the program answers 0, which echo logs as "stale refused".
TEST(ModuleObject, WordsTravelBothWaysAndADeadObjectIsNeverCalledBack) {
  TModuleProject p;
  const QString echo = p.World.Install(QStringLiteral("echo"));
  TSender sender(&p.Host);
  TLabelBound label(&p.Host);
  auto m = p.Make(echo);
  sender.Keeper()->AddRelation(m.get());
  m->Keeper()->AddRelation(&label);
  const auto send = [&sender](uint32_t word, const QString& text) {
    TScopedPayload payload(text);
    return sender.SendCommand(word, payload.Data(), payload.Size());
  };
  EXPECT_TRUE(send(0x20808034, QStringLiteral("abc")));
  EXPECT_EQ(label.Caption(), QStringLiteral("echo:abc"));
  // The module said its text was 10 bytes long; no more is read.
  EXPECT_TRUE(send(0x20808073, QString()));
  EXPECT_EQ(label.Caption(), QStringLiteral("truncated"));
  EXPECT_FALSE(send(0x20808000, QString()));

  // A module calling back an object that is gone reaches nothing.
  auto gone = p.Make(echo);
  gone.reset();
  Settle();
  EXPECT_FALSE(send(0x20808061, QString()));
  EXPECT_TRUE(p.World.Log().contains(QStringLiteral("stale refused")));
}

// TDeleter resets m inside the echo callback of the close case (low byte 0x35), so m is null when
// SendCommand returns. The module had already logged "after-callback alive" with no release. Only
// Settle runs stdRelease, which logs busy=0 because in_callback was cleared, and unloads the
// library.
TEST(ModuleObject, AnObjectDeletedWhileItsModuleSendsIsReleasedOnlyAfterwards) {
  TModuleProject p;
  const QString echo = p.World.Install(QStringLiteral("echo"));
  TSender sender(&p.Host);
  TDeleter deleter(&p.Host);
  auto m = p.Make(echo);
  const uint32_t instance = m->Module()->Instance;
  sender.Keeper()->AddRelation(m.get());
  m->Keeper()->AddRelation(&deleter);
  // Capturing m by reference lets the handler reset the test's own pointer while the module is
  // still inside its call.
  deleter.OnReceive = [&m] { m.reset(); };
  TScopedPayload payload(QStringLiteral("bye"));
  EXPECT_TRUE(sender.SendCommand(0x20808035, payload.Data(), payload.Size()));
  EXPECT_EQ(m, nullptr);
  // The module ran on after the delivery with its instance intact...
  EXPECT_TRUE(p.World.Log().contains(QStringLiteral("after-callback alive %1").arg(instance)));
  EXPECT_FALSE(p.World.Log().contains(QStringLiteral("release")));
  // ...and is released, and its library freed, from the event loop.
  Settle();
  EXPECT_TRUE(p.World.Log().contains(QStringLiteral("release %1 busy=0").arg(instance)));
  EXPECT_EQ(DLLInstances().Count(), 0);
}
