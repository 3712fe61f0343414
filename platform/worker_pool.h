#pragma once

#include <deque>
#include <functional>
#include <thread>
#include <vector>

#include <QMutex>
#include <QWaitCondition>

// The program's one pool of worker threads for short jobs (rows of a filter,
// pictures of a thumbnail sheet, sort keys), as many as the machine has
// cores. Jobs are handed over under a QMutex of the pool's own, so that
// ThreadSanitizer sees every hand-over (Qt's own pools are invisible to it).
class TWorkerPool {
public:
  explicit TWorkerPool(int threads);
  // Waits for the jobs already queued, then ends and joins the threads (for
  // pools of limited life; the program's pool is never destroyed).
  ~TWorkerPool();
  TWorkerPool(const TWorkerPool&) = delete;
  TWorkerPool& operator=(const TWorkerPool&) = delete;

  // The program-wide pool, made on first use, sized to the cores. Its
  // threads are never joined: at exit the process ends them where they are.
  static TWorkerPool& Global();

  int ThreadCount() const { return int(FThreads.size()); }

  // Runs job on a worker, in the order posted.
  void Post(std::function<void()> job);

  // Calls fn(begin, end) for the parts of [0, n), at most parts of them, on
  // the workers and the calling thread together, and returns when all are
  // done. The caller takes whatever part no worker has taken yet, so a call
  // from a worker of the same pool (or with every worker busy) never waits
  // for a part nobody runs. An exception of fn is thrown again here.
  void ParallelFor(int n, int parts, const std::function<void(int begin, int end)>& fn);

private:
  void Work();

  QMutex FMutex;
  QWaitCondition FWake, FIdle;
  std::deque<std::function<void()>> FJobs;
  int FRunning = 0;
  bool FStopping = false;
  std::vector<std::thread> FThreads;
};
