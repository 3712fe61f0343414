#pragma once

#include <QDeadlineTimer>
#include <QMutex>
#include <QWaitCondition>

// QWaitCondition::wait with its mutex held by the caller. The mutex is let go
// inside Qt's library, which (from Debian) is not built for ThreadSanitizer:
// this tells the checker, so that a thread that takes the mutex meanwhile is
// not taken for a second owner. Without the checker it is the plain wait.
inline bool WaitOn(QWaitCondition& condition, QMutex& mutex, QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever)) {
  QBasicMutex* m = &mutex;
  QtTsan::mutexPreUnlock(m, 0u);
  QtTsan::mutexPostUnlock(m, 0u);
  const bool woken = condition.wait(&mutex, deadline);
  QtTsan::mutexPreLock(m, 0u);
  QtTsan::mutexPostLock(m, 0u, 0);
  return woken;
}
