#include "io_threads.h"

#include <atomic>
#include <thread>

#include <QtGlobal>

#include "lock_guard.h"

namespace {
std::atomic<int> GGrace{-1};  // -1: not read yet
}  // namespace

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
  static QMutex* mutex = new QMutex;  // never destroyed: threads may hand over at exit
  return *mutex;
}

TIoThreads& TIoThreads::Global() {
  static TIoThreads* threads = new TIoThreads();
  return *threads;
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
