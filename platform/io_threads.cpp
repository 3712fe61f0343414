#include "io_threads.h"

#include <pthread.h>

#include <atomic>
#include <thread>

#include <QtGlobal>

#include "lock_guard.h"

namespace {
std::atomic<int> GGrace{-1};  // -1: not read yet

// Made once and never destroyed: threads may hand over at exit.
QMutex* GHandOverMutex = nullptr;
TIoThreads* GThreads = nullptr;
}  // namespace

void TIoThreads::MakeGlobals() {
  static const bool made = [] {
    GHandOverMutex = new QMutex;
    GThreads = new TIoThreads();
    pthread_atfork(nullptr, nullptr, &TIoThreads::StartAfreshInChild);
    return true;
  }();
  (void)made;
}

// A child forked while I/O threads exist (a test acting as another user)
// has none of them, only the parent's count of them, and perhaps a mutex
// one of them held at the fork: a job posted there would wait for good. The
// child starts afresh with a pool and a hand-over mutex of its own.
void TIoThreads::StartAfreshInChild() {
  GHandOverMutex = new QMutex;
  GThreads = new TIoThreads();
}

int TIoThreads::Grace() {
  if (GGrace < 0) {
    bool ok = false;
    const int fromEnvironment = qEnvironmentVariableIntValue("ZEL32_LISTING_GRACE_MS", &ok);
    GGrace = ok && fromEnvironment >= 0 ? fromEnvironment : 30;
  }
  return GGrace;
}

void TIoThreads::SetGrace(int ms) { GGrace = std::max(0, ms); }

QMutex& TIoThreads::HandOverMutex() {
  MakeGlobals();
  return *GHandOverMutex;
}

TIoThreads& TIoThreads::Global() {
  MakeGlobals();
  return *GThreads;
}

void TIoThreads::Post(std::function<void()> job) {
  TLockGuard lock(FMutex);
  FJobs.push_back(std::move(job));
  // Each idle thread takes one job; more jobs than idle threads start more.
  if (qsizetype(FJobs.size()) > FIdle && FThreads < MaxThreads) {
    ++FThreads;
    std::thread([this] { Work(); }).detach();
  } else {
    FWake.wakeOne();
  }
}

int TIoThreads::ThreadCount() {
  TLockGuard lock(FMutex);
  return FThreads;
}

void TIoThreads::Work() {
  for (;;) {
    std::function<void()> job;
    {
      TLockGuard lock(FMutex);
      while (FJobs.empty()) {
        ++FIdle;
        const bool woken = lock.Wait(FWake, IdleMs);
        --FIdle;
        if (!woken && FJobs.empty()) {
          --FThreads;
          return;
        }
      }
      job = std::move(FJobs.front());
      FJobs.pop_front();
    }
    job();
  }
}
