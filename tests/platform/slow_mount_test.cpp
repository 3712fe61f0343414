#include <gtest/gtest.h>

#include <atomic>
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
  std::atomic<bool> answered{false};
  std::atomic<pid_t> tid{0};
  std::thread caller([&] {
    tid = ::gettid();
    struct stat st;
    ::stat(QFile::encodeName(mount.Path() + QStringLiteral("/a.txt")).constData(), &st);
    answered = true;
  });
  // The call is in the kernel, waiting for the file system's answer.
  const auto waiting = [&] {
    QFile wchan(QStringLiteral("/proc/self/task/%1/wchan").arg(tid.load()));
    return tid.load() > 0 && wchan.open(QIODevice::ReadOnly) && wchan.readAll().contains("wait_answer");
  };
  EXPECT_TRUE(Eventually(waiting));
  EXPECT_FALSE(answered.load());
  mount.Release();
  EXPECT_TRUE(Eventually([&] { return answered.load(); }));
  caller.join();
}
