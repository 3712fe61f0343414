#include "synchronizer.h"

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include "hand_over.h"
#include "lock_guard.h"

namespace {
struct TCall {
  const std::function<void()>* Fn = nullptr;  // borrowed from the waiting caller
  bool Running = false;                       // goes with TShared::Lock
  bool Done = false;                          // goes with TShared::Lock
};
}  // namespace

struct TSynchronizer::TShared {
  QMutex Lock;
  QWaitCondition Done;
  bool Aborted = false;  // goes with Lock
  QThread* Thread = QThread::currentThread();

  void Deliver(TCall& call) {
    {
      TLockGuard lock(Lock);
      if (Aborted) return;  // the caller has gone; its function with it
      call.Running = true;
    }
    (*call.Fn)();
    TLockGuard lock(Lock);
    call.Done = true;
    Done.wakeAll();
  }
};

TSynchronizer::TSynchronizer() : FShared(std::make_shared<TShared>()) {}

TSynchronizer::~TSynchronizer() { Abort(); }

bool TSynchronizer::Run(const std::function<void()>& fn) {
  if (QThread::currentThread() == FShared->Thread) {
    if (Aborted()) return false;
    fn();
    return true;
  }
  auto call = std::make_shared<TCall>();
  call->Fn = &fn;
  TShared& shared = *FShared;
  TLockGuard lock(shared.Lock);
  if (shared.Aborted) return false;
  RunOnInterfaceThread([state = FShared, call] { state->Deliver(*call); });
  // An abort lets go at once, unless the function already runs.
  while (!call->Done && !(shared.Aborted && !call->Running)) lock.Wait(shared.Done);
  return call->Done;
}

void TSynchronizer::Abort() {
  TLockGuard lock(FShared->Lock);
  FShared->Aborted = true;
  FShared->Done.wakeAll();
}

bool TSynchronizer::Aborted() const {
  TLockGuard lock(FShared->Lock);
  return FShared->Aborted;
}
