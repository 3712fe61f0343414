#pragma once

#include <climits>

#include <QDeadlineTimer>
#include <QMutex>
#include <QWaitCondition>

#if defined(__SANITIZE_THREAD__) && __has_include(<sanitizer/tsan_interface.h>)
#include <sanitizer/tsan_interface.h>
#define ZEL_TSAN_MUTEX_NOTES 1
#endif

// Waits on a condition with its mutex held by the caller (a QMutexLocker or
// a TLockGuard); false when the deadline passed first.
//
// Under ThreadSanitizer QMutex tells the checker when it is locked and
// unlocked, but QWaitCondition gives the mutex up and takes it back inside
// Qt's own library, which is not built for the checker: without a word the
// checker would believe the waiting thread still held it. This says so.
inline bool WaitOn(QWaitCondition& condition, QMutex& mutex,
                   QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever)) {
#if defined(ZEL_TSAN_MUTEX_NOTES)
  __tsan_mutex_pre_unlock(&mutex, 0);
  __tsan_mutex_post_unlock(&mutex, 0);
#endif
  const bool woken = condition.wait(&mutex, deadline);
#if defined(ZEL_TSAN_MUTEX_NOTES)
  __tsan_mutex_pre_lock(&mutex, 0);
  __tsan_mutex_post_lock(&mutex, 0, 0);
#endif
  return woken;
}

// Holds a QMutex for a scope, and waits on a condition with it.
class TLockGuard {
public:
  explicit TLockGuard(QMutex& mutex) : FMutex(mutex) { FMutex.lock(); }
  ~TLockGuard() { FMutex.unlock(); }
  TLockGuard(const TLockGuard&) = delete;
  TLockGuard& operator=(const TLockGuard&) = delete;

  // Waits on a condition, giving up the mutex meanwhile; true unless the
  // time ran out.
  bool Wait(QWaitCondition& condition, unsigned long milliseconds = ULONG_MAX) {
    return WaitOn(condition, FMutex,
                  milliseconds == ULONG_MAX ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(qint64(milliseconds)));
  }

private:
  QMutex& FMutex;
};
