// WebZMB: the web-browser add-on module. Each module object of the program is
// one instance here: a panel on the object's panel holding the browser frame.
#include <unistd.h>

#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QPointer>
#include <QRecursiveMutex>
#include <QVBoxLayout>
#include <QWidget>

#include "command_words.h"
#include "main_frame.h"
#include "overall_panel.h"
#include "stack_list.h"
#include "string_list_ex.h"
#include "zel_addon.h"

namespace {

constexpr uint32_t kReactionType = MBSYS_THIRD | MBFLG_TEST | MBTAR_DIRECTORY_BIT;
const char* const kMakerHome = "https://quorvane.example/deskloom/";

// Follows the host panel: the instance's panel keeps 4 pixels inside it.
class THostHook : public QObject {
public:
  explicit THostHook(std::function<void()> resize) : FResize(std::move(resize)) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Move || e->type() == QEvent::Resize) FResize();
    return false;
  }

private:
  std::function<void()> FResize;
};

struct TModuleMain {
  uint32_t Wnd = 0;  // the host panel's window id: the instance identifier
  QPointer<QWidget> Host;
  // The host may free its panel (and ours with it) before it releases us.
  QPointer<TOverallPanel> Panel;
  QPointer<TMainFrameEx> Frame;
  TZelSendCommand Callback = nullptr;
  void* Context = nullptr;
  std::unique_ptr<THostHook> WindowHook;

  void ResizePanel() {
    if (Host && Panel) Panel->setGeometry(4, 4, qMax(0, Host->width() - 8), qMax(0, Host->height() - 8));
  }
  uint32_t Send(uint32_t word, const char* data, uint32_t size) const {
    const TZelSendCommand callback = Callback;
    return callback ? callback(Context, Wnd, word, data, size) : 0;
  }
};

// The instances and the one lock every instance export holds.
struct TInstanceList {
  QRecursiveMutex Lock;
  std::vector<std::unique_ptr<TModuleMain>> Items;

  ~TInstanceList() {
    // Widgets can only go while the application still exists; without it
    // the instances are left to the process's end.
    if (!QCoreApplication::instance()) {
      for (auto& m : Items) (void)m.release();
      return;
    }
    while (!Items.empty()) {
      std::unique_ptr<TModuleMain> m = std::move(Items.back());
      Items.pop_back();
      Free(std::move(m));
    }
  }

  TModuleMain* Find(uint32_t wnd) const {
    for (auto i = Items.rbegin(); i != Items.rend(); ++i)
      if ((*i)->Wnd == wnd) return i->get();
    return nullptr;
  }

  TModuleMain* FindOrCreate(uint32_t wnd) {
    for (const auto& m : Items)
      if (m->Wnd == wnd) return m.get();
    QWidget* host = QWidget::find(WId(wnd));
    if (!host) return nullptr;
    Items.push_back(std::make_unique<TModuleMain>());
    TModuleMain* m = Items.back().get();
    m->Wnd = wnd;
    m->Host = host;
    m->Panel = new TOverallPanel(host);
    m->Panel->setObjectName(QStringLiteral("WebZMBPanel"));
    m->Panel->SetCaption(QStringLiteral("-Internet Browser-"));
    m->WindowHook = std::make_unique<THostHook>([m] { m->ResizePanel(); });
    host->installEventFilter(m->WindowHook.get());
    m->ResizePanel();
    m->Frame = new TMainFrameEx(m->Panel);
    auto* layout = new QVBoxLayout(m->Panel);
    const int b = m->Panel->BevelWidth();
    layout->setContentsMargins(b, b, b, b);
    layout->addWidget(m->Frame);
    m->Frame->OnSendCommand = [m](uint32_t word, const char* data, uint32_t size) { return m->Send(word, data, size); };
    m->Panel->show();
    return m;
  }

  static void Free(std::unique_ptr<TModuleMain> m) {
    if (m->Host) m->Host->removeEventFilter(m->WindowHook.get());
    if (m->Frame) m->Frame->OnSendCommand = nullptr;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // Later, from the event loop: the browser may be in the middle of one of
    // its own signals when the host lets go of the instance.
    if (m->Panel) {
      m->Panel->hide();
      m->Panel->deleteLater();
    }
  }

  void Release(uint32_t wnd) {
    for (auto i = Items.rbegin(); i != Items.rend(); ++i)
      if ((*i)->Wnd == wnd) {
        std::unique_ptr<TModuleMain> m = std::move(*i);
        Items.erase(std::next(i).base());
        Free(std::move(m));
        return;
      }
  }
};

TStackList& Strings() {
  static TStackList strings;
  return strings;
}

TInstanceList& Instances() {
  static TInstanceList instances;
  return instances;
}

// The state exists from loading on, strings first.
[[maybe_unused]] const bool kStateMade = (Strings(), Instances(), true);

// Chromium refuses to start as root with its sandbox, and takes the whole
// program down with it. Run as root, the browser goes without the sandbox
// (say so) rather than end the program.
[[maybe_unused]] const bool kRootChecked = [] {
  if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qWarning("WebZMB: running as root, so web pages are shown without Chromium's sandbox");
  }
  return true;
}();

void SetHome(TModuleMain* m, const QString& home) {
  if (!m->Frame) return;
  m->Frame->HomePosition = home;
  m->Frame->GoHome();
}

}  // namespace

ZEL_ADDON_EXPORT uint32_t stdGetModuleSpec(void) { return ZEL_ADDON_SPEC; }

ZEL_ADDON_EXPORT const char* stdGetModuleInfo(int32_t index) {
  switch (index) {
    case 0: return Strings().Keep(QStringLiteral("Internet Browser"));
    case 1: return Strings().Keep(QStringLiteral("1.2"));
    case 2: return Strings().Keep(QStringLiteral("インターネットブラウザーコントロール"));
    case 3: return Strings().Keep(QStringLiteral("QUORVANE"));
    case 4:
    case 5: return Strings().Keep(QByteArray(kMakerHome));
    case 6:
    case 7: return Strings().Keep(CommandText(kReactionType));
    default: return Strings().Keep(QStringLiteral("Invalid Index"));
  }
}

ZEL_ADDON_EXPORT uint32_t stdGetSendReactionType(void) { return kReactionType; }
ZEL_ADDON_EXPORT uint32_t stdGetRecvReactionType(void) { return kReactionType; }

ZEL_ADDON_EXPORT uint32_t stdPrepare(uint32_t instance) {
  QMutexLocker lock(&Instances().Lock);
  try {
    return Instances().FindOrCreate(instance) ? 1u : 0u;
  } catch (...) {
    return 0u;
  }
}

ZEL_ADDON_EXPORT void stdRelease(uint32_t instance) {
  QMutexLocker lock(&Instances().Lock);
  Instances().Release(instance);
}

ZEL_ADDON_EXPORT void stdParentChange(uint32_t oldInstance, uint32_t newInstance) {
  QMutexLocker lock(&Instances().Lock);
  TModuleMain* old = Instances().Find(oldInstance);
  if (!old) return;
  const QString home = old->Frame ? old->Frame->HomePosition : QString();
  Instances().Release(oldInstance);
  if (TModuleMain* m = Instances().FindOrCreate(newInstance)) SetHome(m, home);
}

ZEL_ADDON_EXPORT void stdSetDataString(uint32_t instance, const char* text) {
  QMutexLocker lock(&Instances().Lock);
  if (TModuleMain* m = Instances().Find(instance)) SetHome(m, QString::fromUtf8(text ? text : ""));
}

ZEL_ADDON_EXPORT const char* stdGetDataString(uint32_t instance) {
  QMutexLocker lock(&Instances().Lock);
  TModuleMain* m = Instances().Find(instance);
  if (!m) return nullptr;
  if (!m->Frame) return Strings().Keep(QByteArray("N/A"));
  return Strings().Keep(m->Frame->HomePosition);
}

ZEL_ADDON_EXPORT uint32_t stdRecvCommand(uint32_t instance, uint32_t word, const char* data, uint32_t size) {
  QMutexLocker lock(&Instances().Lock);
  TModuleMain* m = Instances().Find(instance);
  return m && m->Frame && m->Frame->Receive(word, data, size) ? 1u : 0u;
}

ZEL_ADDON_EXPORT void stdSetPtrSendCommand(uint32_t instance, TZelSendCommand callback, void* context) {
  QMutexLocker lock(&Instances().Lock);
  if (TModuleMain* m = Instances().Find(instance)) {
    m->Callback = callback;
    m->Context = context;
  }
}

ZEL_ADDON_EXPORT const char* stdPrefenceOpen(uint32_t instance) {
  QMutexLocker lock(&Instances().Lock);
  TModuleMain* m = Instances().Find(instance);
  if (!m || !m->Frame) return nullptr;
  return Strings().Keep(JoinCommaText({QStringLiteral("HomePosition:EditText=") + m->Frame->HomePosition}));
}

ZEL_ADDON_EXPORT void stdPrefenceChanged(uint32_t, const char*) {}

ZEL_ADDON_EXPORT void stdPrefenceClose(uint32_t instance, const char* text) {
  QMutexLocker lock(&Instances().Lock);
  TModuleMain* m = Instances().Find(instance);
  if (!m || !m->Frame) return;
  // The values come as comma text, so an address is cut at a blank.
  TStringListEx values;
  values.SetCommaText(QString::fromUtf8(text ? text : ""));
  if (values.IndexOfName(QStringLiteral("HomePosition")) < 0) return;
  const QString home = values.Values(QStringLiteral("HomePosition"));
  if (home != m->Frame->HomePosition) SetHome(m, home);
}
