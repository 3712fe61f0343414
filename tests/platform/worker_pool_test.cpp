#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include <QMutex>
#include <QWaitCondition>

#include "lock_guard.h"
#include "worker_pool.h"

// Every index exactly once, whatever the split, and the work really spread.
TEST(WorkerPool, ParallelForCoversEveryIndexOnce) {
  TWorkerPool pool(3);
  struct Case {
    int n, parts;
  } cases[] = {{0, 4}, {1, 4}, {5, 1}, {7, 3}, {1000, 8}, {1000, 1000}, {3, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.n << " in " << c.parts);
    std::vector<std::atomic<int>> seen(size_t(c.n));
    std::atomic<int> calls{0};
    pool.ParallelFor(c.n, c.parts, [&](int begin, int end) {
      ++calls;
      ASSERT_LT(begin, end);
      for (int i = begin; i < end; ++i) ++seen[size_t(i)];
    });
    for (int i = 0; i < c.n; ++i) EXPECT_EQ(seen[size_t(i)].load(), 1) << i;
    EXPECT_EQ(calls.load(), std::min(c.n, c.parts));
  }
}

// Called from the pool's own workers, with every worker busy, it still ends:
// the caller runs the parts nobody took.
TEST(WorkerPool, ParallelForFromItsOwnWorkersNeverWaitsForItself) {
  TWorkerPool pool(2);
  QMutex m;
  QWaitCondition c;
  int done = 0;
  std::atomic<long> sum{0};
  for (int j = 0; j < 4; ++j) {
    pool.Post([&] {
      pool.ParallelFor(100, 8, [&](int begin, int end) {
        pool.ParallelFor(end - begin, 4, [&](int b, int e) { sum += e - b; });
      });
      TLockGuard lock(m);
      ++done;
      c.wakeAll();
    });
  }
  TLockGuard lock(m);
  while (done < 4) ASSERT_TRUE(lock.Wait(c, 20000));
  EXPECT_EQ(sum.load(), 400);
}

TEST(WorkerPool, JobsRunAndErrorsReachTheCaller) {
  std::atomic<int> ran{0};
  {
    TWorkerPool pool(2);
    for (int i = 0; i < 50; ++i) pool.Post([&] { ++ran; });
    EXPECT_THROW(pool.ParallelFor(10, 5,
                                  [](int begin, int) {
                                    if (begin >= 6) throw std::runtime_error("part failed");
                                  }),
                 std::runtime_error);
  }  // the destructor waits for what was posted
  EXPECT_EQ(ran.load(), 50);
  EXPECT_GE(TWorkerPool::Global().ThreadCount(), 1);
}
