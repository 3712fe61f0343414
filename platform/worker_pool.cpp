/*
 * Runs jobs on a fixed set of threads that share one queue guarded by FMutex. Post appends a job
 * and wakes one worker. Work takes jobs from the front and counts each in FRunning while it runs,
 * waking FIdle once the queue is empty and nothing runs. The destructor waits on FIdle, then sets
 * FStopping. ParallelFor splits a range into parts that posted jobs and the caller claim through
 * one atomic counter.
 */
#include "worker_pool.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>

#include "lock_guard.h"

// At least one thread is started even for a zero or negative count.
TWorkerPool::TWorkerPool(int threads) {
  FThreads.reserve(size_t(std::max(1, threads)));
  for (int i = 0; i < std::max(1, threads); ++i) FThreads.emplace_back([this] { Work(); });
}

TWorkerPool::~TWorkerPool() {
  {
    // FStopping is set only after the queue has drained and no job runs, so woken workers find
    // nothing and return.
    TLockGuard lock(FMutex);
    while (!FJobs.empty() || FRunning > 0) lock.Wait(FIdle);
    FStopping = true;
    FWake.wakeAll();
  }
  // Joined outside the lock, since each worker must take FMutex to leave Work.
  for (std::thread& t : FThreads) t.join();
}

TWorkerPool& TWorkerPool::Global() {
  // Never deleted, so no destructor joins these threads; hardware_concurrency may report 0, hence
  // the floor of 1.
  static TWorkerPool* pool = new TWorkerPool(int(std::max(1u, std::thread::hardware_concurrency())));
  return *pool;
}

void TWorkerPool::Post(std::function<void()> job) {
  TLockGuard lock(FMutex);
  FJobs.push_back(std::move(job));
  FWake.wakeOne();
}

void TWorkerPool::Work() {
  for (;;) {
    std::function<void()> job;
    {
      TLockGuard lock(FMutex);
      while (FJobs.empty() && !FStopping) lock.Wait(FWake);
      // The queue is empty here only when stopping, so queued jobs all run before a worker ends.
      if (FJobs.empty()) return;
      job = std::move(FJobs.front());
      FJobs.pop_front();
      ++FRunning;
    }
    // Runs unlocked so Post and other workers are not held up.
    job();
    TLockGuard lock(FMutex);
    if (--FRunning == 0 && FJobs.empty()) FIdle.wakeAll();
  }
}

void TWorkerPool::ParallelFor(int n, int parts, const std::function<void(int, int)>& fn) {
  if (n <= 0) return;
  // No part is ever empty: n=3 with parts=8 gives 3 parts of one index each.
  parts = std::clamp(parts, 1, n);
  if (parts == 1) {
    fn(0, n);
    return;
  }
  // Shared with jobs that may start only after this call returned: they find
  // no part left and touch nothing else.
  struct TShared {
    std::atomic<int> Next{0};
    int N = 0, Parts = 0, Finished = 0;
    const std::function<void(int, int)>* Fn = nullptr;
    std::exception_ptr Error;
    QMutex Mutex;
    QWaitCondition Done;
  };
  auto shared = std::make_shared<TShared>();
  shared->N = n;
  shared->Parts = parts;
  shared->Fn = &fn;
  const auto work = [shared] {
    for (;;) {
      const int i = shared->Next.fetch_add(1);
      if (i >= shared->Parts) return;
      // qint64 keeps N*i from overflowing; n=10, parts=3 gives [0,3), [3,6), [6,10).
      const int begin = int(qint64(shared->N) * i / shared->Parts);
      const int end = int(qint64(shared->N) * (i + 1) / shared->Parts);
      std::exception_ptr error;
      try {
        (*shared->Fn)(begin, end);
      } catch (...) {
        error = std::current_exception();
      }
      TLockGuard lock(shared->Mutex);
      // Only the first exception is kept.
      if (error && !shared->Error) shared->Error = error;
      if (++shared->Finished == shared->Parts) shared->Done.wakeAll();
    }
  };
  // Posts no more jobs than there are parts beyond the caller's own, and no more than the pool has
  // threads; 8 parts on 4 threads posts 4 jobs.
  for (int i = 1; i < std::min(parts, ThreadCount() + 1); ++i) Post(work);
  // The caller claims parts too, so the call finishes even when no worker is free.
  work();
  TLockGuard lock(shared->Mutex);
  while (shared->Finished < shared->Parts) lock.Wait(shared->Done);
  if (shared->Error) std::rethrow_exception(shared->Error);
}
