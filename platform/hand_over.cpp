#include "hand_over.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMutex>
#include <QObject>

namespace {

const QEvent::Type CallEvent = QEvent::Type(QEvent::registerEventType());

class TCall : public QEvent {
public:
  explicit TCall(std::function<void()> fn) : QEvent(CallEvent), Fn(std::move(fn)) {}
  std::function<void()> Fn;
};

// Lives on the interface thread and runs the calls posted to it.
class TReceiver : public QObject {
public:
  bool event(QEvent* e) override {
    // Everything the posting thread wrote into the call happened before
    // (for other events this tells the checker nothing).
    QtTsan::futexAcquire(e);
    if (e->type() != CallEvent) return QObject::event(e);
    static_cast<TCall*>(e)->Fn();
    return true;
  }
};

TReceiver* Receiver() {
  static TReceiver* receiver = [] {
    auto* r = new TReceiver;
    if (QCoreApplication* app = QCoreApplication::instance()) r->moveToThread(app->thread());
    return r;
  }();
  return receiver;
}

}  // namespace

void RunOnInterfaceThread(std::function<void()> fn) {
  if (!QCoreApplication::instance()) return;
  auto* call = new TCall(std::move(fn));
  QtTsan::futexRelease(call);
  QCoreApplication::postEvent(Receiver(), call);
}
