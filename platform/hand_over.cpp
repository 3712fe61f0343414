#include "hand_over.h"

#include <deque>

#include <QCoreApplication>
#include <QMutex>
#include <QObject>

#include "lock_guard.h"

namespace {

// The calls waiting for the interface thread, in the order they came. They
// wait here under a mutex rather than travelling inside their own events:
// an event a worker made is read by every filter of the application before
// its receiver could say that the worker's writes came first (the file
// operation's input guard reads each event's type), and the checker, which
// cannot see into Qt's queue, took that for a race. The event that wakes the
// interface thread is made inside Qt and carries nothing of ours.
struct TQueue {
  QMutex Mutex;
  std::deque<std::function<void()>> Calls;  // goes with Mutex
  bool Posted = false;                      // goes with Mutex: a wake-up is on its way
};

TQueue& Queue() {
  static TQueue* queue = new TQueue;  // outlives every thread that posts
  return *queue;
}

void RunWaiting() {
  TQueue& queue = Queue();
  std::deque<std::function<void()>> calls;
  {
    TLockGuard lock(queue.Mutex);
    calls.swap(queue.Calls);
    queue.Posted = false;
  }
  // A call that posts another adds it to the next round, after these.
  for (std::function<void()>& fn : calls) fn();
}

// Lives on the interface thread; the wake-ups are queued calls of its slot,
// named rather than given as a function object, which would be made here
// and freed there out of the checker's sight.
class TReceiver : public QObject {
  Q_OBJECT
public slots:
  void Run() { RunWaiting(); }
};

TReceiver* Receiver() {
  static TReceiver* receiver = [] {
    auto* r = new TReceiver;
    if (QCoreApplication* app = QCoreApplication::instance()) r->moveToThread(app->thread());
    return r;
  }();
  return receiver;
}

// The receiver is made on the interface thread as the application starts,
// before any other thread could be the first to post: made on another
// thread, it would be read here after a hand-over inside Qt, which the
// checker cannot see.
void MakeReceiver() { Receiver(); }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(MakeReceiver)

void RunOnInterfaceThread(std::function<void()> fn) {
  if (!QCoreApplication::instance()) return;
  TQueue& queue = Queue();
  bool wake = false;
  {
    TLockGuard lock(queue.Mutex);
    queue.Calls.push_back(std::move(fn));
    wake = !queue.Posted;
    queue.Posted = true;
  }
  if (wake) QMetaObject::invokeMethod(Receiver(), "Run", Qt::QueuedConnection);
}

#include "hand_over.moc"
