#include "bound_module.h"

#include <cstring>

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>
#include <QThread>

#include "module_file.h"
#include "prompt_service.h"

namespace {

// Longest texts taken from a module: descriptive texts, and data strings and
// preference texts. Anything longer is garbage and is cut.
constexpr size_t kInfoLimit = 64 * 1024;
constexpr size_t kTextLimit = 16 * 1024 * 1024;

const char* const kRequiredExports[] = {"stdGetModuleSpec",  "stdGetModuleInfo",     "stdPrepare",
                                        "stdParentChange",   "stdRelease",           "stdSetDataString",
                                        "stdGetDataString",  "stdRecvCommand",       "stdSetPtrSendCommand",
                                        "stdPrefenceOpen",   "stdPrefenceChanged",   "stdPrefenceClose"};

// Live wrappers by the context they gave their module.
QHash<quintptr, TBoundModule*>& LiveContexts() {
  static QHash<quintptr, TBoundModule*> contexts;
  return contexts;
}

// Runs a call into a module with its code kept mapped; whatever the module
// throws ends here. False when it threw.
template <typename F>
bool Guarded(TLibraryHandle library, F&& call) {
  TLibraryCall keep(library);
  try {
    call();
    return true;
  } catch (...) {
    return false;
  }
}

template <typename T>
T Resolve(TLibraryHandle library, const char* name) {
  return reinterpret_cast<T>(library->resolve(name));
}

}  // namespace

QString ModuleText(const char* text, size_t limit) {
  if (!text) return {};
  return QString::fromUtf8(text, qsizetype(strnlen(text, limit)));
}

TBoundModule::TBoundModule() {
  static quintptr next = 0x5A10;
  FContext = reinterpret_cast<void*>(next++);
  LiveContexts().insert(quintptr(FContext), this);
}

TBoundModule::~TBoundModule() {
  Unload();
  LiveContexts().remove(quintptr(FContext));
}

void TBoundModule::ClearExports() {
  stdGetModuleSpec = nullptr;
  stdGetModuleInfo = nullptr;
  stdPrepare = nullptr;
  stdParentChange = nullptr;
  stdRelease = nullptr;
  stdSetDataString = nullptr;
  stdGetDataString = nullptr;
  stdGetSendReactionType = nullptr;
  stdGetRecvReactionType = nullptr;
  stdRecvCommand = nullptr;
  stdSetPtrSendCommand = nullptr;
  stdPrefenceOpen = nullptr;
  stdPrefenceChanged = nullptr;
  stdPrefenceClose = nullptr;
}

void TBoundModule::Load(const QString& fileName) {
  // The name is kept only while its library is loaded, so this is the file
  // already loaded (or no file at all).
  if (fileName == FileName) return;
  if (Library) Unload();
  Status = QStringLiteral("NOT READY");
  const QString name = QFileInfo(fileName).fileName();
  const QString invalid = QStringLiteral("Invalid Module: ") + name;
  if (fileName.isEmpty() || !QFileInfo::exists(fileName)) {
    Status = QStringLiteral("File Not Found: ") + name;
    return;
  }
  SpecText = QStringLiteral("00000000");
  ModuleName = fileName;
  Version = Information = Holder = Location = Manual = QStringLiteral("unknown");
  SendReaction = RecvReaction = 0;

  // The file checked is the file loaded: a bare name would send the loader
  // searching the system's library folders.
  const QString path = QFileInfo(fileName).absoluteFilePath();
  // Only a file the check reads as a module is loaded at all: loading runs
  // the library's constructors, and loading a file cut short faults.
  const TModuleFileExports exports = ReadModuleFileExports(path);
  if (exports.Kind == TModuleFileExports::NotLoadable) return;
  if (exports.Kind != TModuleFileExports::Listed) {
    Status = invalid;
    return;
  }
  for (const char* required : kRequiredExports)
    if (!exports.Functions.contains(required)) {
      Status = invalid;
      return;
    }

  Library = DLLInstances().Acquire(path);
  if (!Library) return;
  stdGetModuleSpec = Resolve<TStdGetModuleSpec>(Library, "stdGetModuleSpec");
  stdGetModuleInfo = Resolve<TStdGetModuleInfo>(Library, "stdGetModuleInfo");
  if (!stdGetModuleSpec || !stdGetModuleInfo) {
    Status = invalid;
    Unload();
    return;
  }
  const bool answered = Guarded(Library, [this] {
    Spec = stdGetModuleSpec();
    stdGetSendReactionType = Resolve<TStdGetReactionType>(Library, "stdGetSendReactionType");
    stdGetRecvReactionType = Resolve<TStdGetReactionType>(Library, "stdGetRecvReactionType");
    SpecText = QStringLiteral("%1").arg(Spec, 8, 16, QLatin1Char('0')).toUpper();
    QString* const texts[] = {&ModuleName, &Version, &Information, &Holder, &Location, &Manual};
    for (int i = 0; i < 6; ++i) *texts[i] = ModuleText(stdGetModuleInfo(i), kInfoLimit);
    if (stdGetSendReactionType) SendReaction = stdGetSendReactionType();
    if (stdGetRecvReactionType) RecvReaction = stdGetRecvReactionType();
  });
  if (!answered) {
    Status = invalid;
    Unload();
    return;
  }
  if (Spec != ZEL_ADDON_SPEC) {
    Status = QStringLiteral("UnSupported module spec: ") + SpecText + u':' + name;
    Unload();
    return;
  }
  stdPrepare = Resolve<TStdPrepare>(Library, "stdPrepare");
  stdParentChange = Resolve<TStdParentChange>(Library, "stdParentChange");
  stdRelease = Resolve<TStdRelease>(Library, "stdRelease");
  stdSetDataString = Resolve<TStdSetDataString>(Library, "stdSetDataString");
  stdGetDataString = Resolve<TStdGetDataString>(Library, "stdGetDataString");
  stdRecvCommand = Resolve<TStdRecvCommand>(Library, "stdRecvCommand");
  stdSetPtrSendCommand = Resolve<TStdSetPtrSendCommand>(Library, "stdSetPtrSendCommand");
  stdPrefenceOpen = Resolve<TStdPrefenceOpen>(Library, "stdPrefenceOpen");
  stdPrefenceChanged = Resolve<TStdPrefenceText>(Library, "stdPrefenceChanged");
  stdPrefenceClose = Resolve<TStdPrefenceText>(Library, "stdPrefenceClose");
  // Never call through a missing entry: such a module is refused whole.
  if (!stdPrepare || !stdParentChange || !stdRelease || !stdSetDataString || !stdGetDataString || !stdRecvCommand ||
      !stdSetPtrSendCommand || !stdPrefenceOpen || !stdPrefenceChanged || !stdPrefenceClose) {
    Status = invalid;
    Unload();
    return;
  }
  FileName = fileName;
  Status = QStringLiteral("O.K.");
}

void TBoundModule::Prepare(uint32_t instance) {
  if (!Library) return;
  Instance = instance;
  const TStdPrepare prepare = stdPrepare;
  bool prepared = false;
  Guarded(Library, [&] { prepared = (prepare(instance) & 0xFFu) != 0; });
  Prepared = prepared;
  if (Prepared) {
    const TStdSetPtrSendCommand setCallback = stdSetPtrSendCommand;
    void* const context = FContext;
    Guarded(Library, [&] { setCallback(instance, &TBoundModule::HostSendCommand, context); });
  } else {
    // Say what went wrong; the load itself was fine.
    Status = QStringLiteral("Prepare Failed: ") + QFileInfo(FileName).fileName();
    Unload();
  }
}

void TBoundModule::ParentChange(uint32_t newInstance) {
  if (!Library) return;
  if (!Prepared) {
    Prepare(newInstance);
    return;
  }
  const TStdParentChange change = stdParentChange;
  const uint32_t old = Instance;
  Instance = newInstance;
  Guarded(Library, [&] { change(old, newInstance); });
}

void TBoundModule::Unload() {
  const TLibraryHandle library = Library;
  const bool prepared = Prepared;
  const TStdRelease release = stdRelease;
  const uint32_t instance = Instance;
  Spec = 0;
  Instance = 0;
  Prepared = false;
  Library = nullptr;
  FileName.clear();
  ClearExports();
  if (!library) return;
  if (prepared && release) {
    // Released once no code of the library runs: an instance that is busy
    // sending a word is not destroyed under its own feet.
    DLLInstances().RunWhenIdle(library, [release, instance] {
      try {
        release(instance);
      } catch (...) {
      }
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
  }
  DLLInstances().ReleaseHandle(library);
}

QString TBoundModule::GetDataString() {
  if (!Library) return {};
  const TStdGetDataString get = stdGetDataString;
  const uint32_t instance = Instance;
  QString text;
  Guarded(Library, [&] { text = ModuleText(get(instance), kTextLimit); });
  return text;
}

void TBoundModule::SetDataString(const QString& text) {
  if (!Library) return;
  const TStdSetDataString set = stdSetDataString;
  const uint32_t instance = Instance;
  const QByteArray bytes = text.toUtf8();
  if (!Guarded(Library, [&] { set(instance, bytes.constData()); }))
    ShowMessage(QStringLiteral("Project Data has broken or Invalid data format."), TMsgKind::Warning);
}

bool TBoundModule::RecvCommand(uint32_t word, const char* data, int size) {
  if (!Library) return false;
  const TStdRecvCommand recv = stdRecvCommand;
  const uint32_t instance = Instance;
  bool accepted = false;
  Guarded(Library, [&] { accepted = (recv(instance, word, data, uint32_t(qMax(0, size))) & 0xFFu) != 0; });
  return accepted;
}

QString TBoundModule::PrefenceOpen() {
  if (!Library) return {};
  const TStdPrefenceOpen open = stdPrefenceOpen;
  const uint32_t instance = Instance;
  QString text;
  Guarded(Library, [&] { text = ModuleText(open(instance), kTextLimit); });
  return text;
}

void TBoundModule::PrefenceChanged(const QString& text) { SendPrefenceText(stdPrefenceChanged, text); }

void TBoundModule::PrefenceClose(const QString& text) { SendPrefenceText(stdPrefenceClose, text); }

void TBoundModule::SendPrefenceText(TStdPrefenceText send, const QString& text) {
  if (!Library) return;
  const uint32_t instance = Instance;
  const QByteArray bytes = text.toUtf8();
  Guarded(Library, [&] { send(instance, bytes.constData()); });
}

uint32_t TBoundModule::HostSendCommand(void* context, uint32_t, uint32_t word, const char* data, uint32_t size) {
  // Words come on the user-interface thread only; the objects live there.
  if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread()) return 0;
  TBoundModule* module = LiveContexts().value(quintptr(context));
  if (!module || !module->Prepared || !module->OnSend) return 0;
  TLibraryCall keep(module->Library);
  // The receivers get a terminated copy no longer than the module said.
  QByteArray payload;
  const char* text = nullptr;
  int length = 0;
  if (data) {
    // size counts the terminator: the text is at most size - 1 bytes long.
    payload = QByteArray(data, qsizetype(size == 0 ? 0 : strnlen(data, size - 1)));
    text = payload.constData();
    length = int(payload.size()) + 1;
  }
  // The wrapper may be gone before the word has travelled.
  const auto send = module->OnSend;
  bool accepted = false;
  try {
    accepted = send(word, text, length);
  } catch (...) {
  }
  return accepted ? 1u : 0u;
}
