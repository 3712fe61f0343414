#include "synchronizer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include "cross_thread.h"

struct TSynchronizer::TCall {
  const std::function<void()>* Fn = nullptr;  // borrowed from the waiting caller
  bool Running = false;
  bool Done = false;
};

namespace {

const QEvent::Type CallEvent = QEvent::Type(QEvent::registerEventType());

struct TCallEvent : QEvent {
  TCallEvent(TSynchronizer* sync, std::shared_ptr<TSynchronizer::TCall> call)
      : QEvent(CallEvent), Sync(sync), Call(std::move(call)) {}
  TSynchronizer* Sync;
  std::shared_ptr<TSynchronizer::TCall> Call;
};

}  // namespace

// Lives on the context's thread and runs the calls posted to it. The calls
// travel as events made before they are posted, so ThreadSanitizer sees
// them handed over (Qt's event queue is out of its sight).
class TSynchronizer::TReceiver : public QObject {
public:
  bool event(QEvent* e) override {
    ReceivedEvent(e);
    if (e->type() != CallEvent) return QObject::event(e);
    auto* call = static_cast<TCallEvent*>(e);
    call->Sync->Deliver(*call->Call);
    return true;
  }
};

TSynchronizer::TSynchronizer(QObject* context) : FReceiver(std::make_unique<TReceiver>()) {
  if (context) FReceiver->moveToThread(context->thread());
}

TSynchronizer::~TSynchronizer() { Abort(); }

bool TSynchronizer::Run(const std::function<void()>& fn) {
  if (QThread::currentThread() == FReceiver->thread()) {
    if (Aborted()) return false;
    fn();
    return true;
  }
  auto call = std::make_shared<TCall>();
  call->Fn = &fn;
  QMutexLocker lock(&FLock);
  if (FAborted) return false;
  PostAcross(FReceiver.get(), new TCallEvent(this, call));
  while (!call->Done && !(FAborted && !call->Running)) WaitOn(FDone, FLock);
  return call->Done;
}

void TSynchronizer::Deliver(TCall& call) {
  {
    QMutexLocker lock(&FLock);
    if (FAborted) return;
    call.Running = true;
  }
  (*call.Fn)();
  QMutexLocker lock(&FLock);
  call.Done = true;
  FDone.wakeAll();
}

void TSynchronizer::Abort() {
  QMutexLocker lock(&FLock);
  FAborted = true;
  FDone.wakeAll();
}

bool TSynchronizer::Aborted() const {
  QMutexLocker lock(&FLock);
  return FAborted;
}
