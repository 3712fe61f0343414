#pragma once

#include <algorithm>

#include <QElapsedTimer>
#include <QTimer>

#include "io_threads.h"

// The interface thread's heartbeat: a timer every 10 ms that notes how late
// it came at worst, which is how long the window could not answer.
class THeartbeat {
public:
  THeartbeat() {
    FTimer.setInterval(10);
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      const qint64 now = FClock.elapsed();
      FWorst = std::max(FWorst, now - FLast - 10);
      FLast = now;
    });
    Reset();
    FTimer.start();
  }
  void Reset() {
    FClock.start();
    FLast = 0;
    FWorst = 0;
  }
  qint64 WorstMs() const { return FWorst; }

private:
  QTimer FTimer;
  QElapsedTimer FClock;
  qint64 FLast = 0, FWorst = 0;
};

// Panes let answers of the disk come as they are read, without a grace.
class TNoGrace {
public:
  TNoGrace() : FOld(TIoThreads::Grace()) { TIoThreads::SetGrace(0); }
  ~TNoGrace() { TIoThreads::SetGrace(FOld); }

private:
  int FOld;
};

// The longest the window may wait. Under ThreadSanitizer everything runs
// many times slower: there the tests are about races, not time.
#if defined(__SANITIZE_THREAD__)
constexpr qint64 kLongestWaitMs = 1000;
#else
constexpr qint64 kLongestWaitMs = 100;
#endif
