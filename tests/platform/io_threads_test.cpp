#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <memory>

#include <QSemaphore>

#include "eventually.h"
#include "io_threads.h"

// A child forked while the parent's I/O threads exist (one idle, one busy
// holding the hand-over mutex) gets I/O threads of its own: a job posted
// there runs and hands its result over. Before, the child woke an idle
// thread it did not have and waited for good.
TEST(IoThreads, AForkedChildRunsItsOwnJobs) {
  std::atomic<bool> ran{false};
  TIoThreads::Global().Post([&] { ran = true; });
  ASSERT_TRUE(Eventually([&] { return ran.load(); }));

  QSemaphore holding, release;
  TIoThreads::Global().Post([&] {
    TLockGuard lock(TIoThreads::HandOverMutex());
    holding.release();
    release.acquire();
  });
  holding.acquire();

  const pid_t child = fork();
  if (child == 0) {
    alarm(10);  // a child that waits for good ends here, failing the test
    auto result = std::make_shared<THandOver>();
    TIoThreads::Global().Post([result]() mutable { THandOver::Finish(result); });
    _exit(result->Await(5000) ? 0 : 1);
  }
  release.release();
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
