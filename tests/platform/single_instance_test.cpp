/*
 * Exercises TSingleInstance, which allows one running instance through a lock file and hands later
 * command lines over a local socket. Each test first points XDG_RUNTIME_DIR at a fresh temporary
 * folder before asking for LockFileName or SocketName, so runs never meet each other's files. A
 * second start either finds the lock free and takes it, or calls Hand to pass its lines to the
 * Listen callback of the instance already running.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <thread>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>

#include "single_instance.h"

TEST(SingleInstance, SecondAcquireFailsUntilTheFirstEnds) {
  QTemporaryDir runtime;
  qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
  EXPECT_TRUE(TSingleInstance::LockFileName().startsWith(runtime.path()));
  {
    // The lock is held for the life of the object. Leaving this scope destroys first, which frees
    // the lock for third.
    TSingleInstance first;
    ASSERT_TRUE(first.Acquire());
    TSingleInstance second;
    EXPECT_FALSE(second.Acquire());
  }
  TSingleInstance third;
  EXPECT_TRUE(third.Acquire());
}

TEST(SingleInstance, ALockOfADeadProcessIsTakenOver) {
  QTemporaryDir runtime;
  qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
  // A lock file as a process that no longer exists would have left it.
  QFile f(TSingleInstance::LockFileName());
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The file holds a process id, a name and this host's name, one per line. The process id is
  // larger than any live process can have, so Acquire must treat the holder as gone.
  f.write("999999999\nzel32\n" + QSysInfo::machineHostName().toUtf8() + "\n");
  f.close();
  TSingleInstance instance;
  EXPECT_TRUE(instance.Acquire());
}

TEST(SingleInstance, ASecondStartHandsItsPathsToTheRunningOne) {
  QTemporaryDir runtime;
  qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
  // A socket file a dead instance left behind does not stand in the way.
  QFile stale(TSingleInstance::SocketName());
  ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  stale.close();
  TSingleInstance running;
  ASSERT_TRUE(running.Acquire());
  QStringList received;
  bool called = false;
  ASSERT_TRUE(running.Listen([&](const QStringList& lines) {
    received = lines;
    called = true;
  }));
  // Only the user may connect.
  EXPECT_EQ(QFileInfo(TSingleInstance::SocketName()).permissions() & (QFile::ReadOther | QFile::WriteOther |
                                                                      QFile::ReadGroup | QFile::WriteGroup),
            QFile::Permissions());
  const QStringList lines{QStringLiteral("folder /tmp/a b"), QStringLiteral("file /tmp/ü.jpg")};
  std::atomic<int> handed{-1};
  // Hand blocks for up to its 10000 ms timeout, so it runs on another thread while this one pumps
  // the event loop that delivers the connection to the callback. handed stays -1 until Hand
  // returns.
  std::thread second([&] { handed = TSingleInstance::Hand(lines, 10000) ? 1 : 0; });
  QDeadlineTimer deadline(10000);
  while ((!called || handed < 0) && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  second.join();
  EXPECT_EQ(handed, 1);
  EXPECT_EQ(received, lines);
}

TEST(SingleInstance, ASocketOfAnotherUserIsNeverSpokenTo) {
  if (getuid() != 0) GTEST_SKIP() << "making another user's file needs root";
  QTemporaryDir runtime;
  qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
  QFile other(TSingleInstance::SocketName());
  ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  other.close();
  // Once the socket belongs to another uid, Hand must refuse to use it and report false.
  ASSERT_EQ(chown(QFile::encodeName(other.fileName()).constData(), 4242, 4242), 0);
  EXPECT_FALSE(TSingleInstance::Hand({QStringLiteral("folder /tmp")}, 1000));
}

TEST(SingleInstance, CommandLinePathsBecomeFolderAndFileLines) {
  QTemporaryDir dir;
  QFile(dir.filePath(QStringLiteral("p.jpg"))).open(QIODevice::WriteOnly);
  const QString before = QDir::currentPath();
  QDir::setCurrent(dir.path());
  // Relative names are resolved against the current folder, hence the setCurrent calls around this
  // one. Existing entries become "file " or "folder " lines with absolute paths in argument order.
  // "missing" and "-x" name nothing and yield no line.
  const QStringList lines = TSingleInstance::LinesFor({QStringLiteral("p.jpg"), dir.path(), QStringLiteral("missing"),
                                                       QStringLiteral("-x")});
  QDir::setCurrent(before);
  EXPECT_EQ(lines,
            QStringList({QStringLiteral("file ") + dir.filePath(QStringLiteral("p.jpg")),
                         QStringLiteral("folder ") + dir.path()}));
}
