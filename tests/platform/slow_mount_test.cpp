#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include "eventually.h"
#include "slow_mount.h"
#include "temp_world.h"

// The tests' slow and dead disks work as the tests of the panes assume: calls
// are answered with the backing folder's data, and while the mount hangs a
// call waits until it is released.
TEST(SlowMount, AnswersLateOrNotAtAll) {
  TTempWorld w;
  w.Write(QStringLiteral("backing/a.txt"), "abc");
  TSlowMount mount(w.Root() + QStringLiteral("/backing"), w.Root() + QStringLiteral("/mnt"), 20);
  ASSERT_TRUE(mount.Mounted()) << "FUSE is not available here";
  QFile f(mount.Path() + QStringLiteral("/a.txt"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "abc");

  mount.Hang();
  // Shared with the caller, which a failing test leaves behind (the mount's
  // end then fails its call).
  struct TCall {
    std::atomic<bool> Answered{false};
    std::atomic<pid_t> Tid{0};
  };
  const auto call = std::make_shared<TCall>();
  std::atomic<bool>& answered = call->Answered;
  std::atomic<pid_t>& tid = call->Tid;
  std::thread caller([call, path = QFile::encodeName(mount.Path() + QStringLiteral("/a.txt"))] {
    call->Tid = ::gettid();
    struct stat st;
    ::stat(path.constData(), &st);
    call->Answered = true;
  });
  // The call is in the kernel, waiting for the file system's answer.
  const auto waiting = [&] {
    QFile wchan(QStringLiteral("/proc/self/task/%1/wchan").arg(tid.load()));
    return tid.load() > 0 && wchan.open(QIODevice::ReadOnly) && wchan.readAll().contains("wait_answer");
  };
  EXPECT_TRUE(Eventually(waiting));
  EXPECT_FALSE(answered.load());
  mount.Release();
  const bool released = Eventually([&] { return answered.load(); });
  EXPECT_TRUE(released) << "the call still waits after the release";
  if (released)
    caller.join();
  else
    caller.detach();
}
