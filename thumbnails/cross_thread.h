#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QMutex>
#include <QWaitCondition>

// Hand-overs between threads that happen inside Qt's library, which (from
// Debian) is not built for ThreadSanitizer, told to the checker. Without the
// checker they are the plain Qt calls.

// QWaitCondition::wait with its mutex held by the caller: the mutex is let go
// meanwhile, so a thread that takes it is not taken for a second owner.
inline bool WaitOn(QWaitCondition& condition, QMutex& mutex, QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever)) {
  QBasicMutex* m = &mutex;
  QtTsan::mutexPreUnlock(m, 0u);
  QtTsan::mutexPostUnlock(m, 0u);
  const bool woken = condition.wait(&mutex, deadline);
  QtTsan::mutexPreLock(m, 0u);
  QtTsan::mutexPostLock(m, 0u, 0);
  return woken;
}

// Posts an event made on this thread to an object of another thread; the
// receiver calls ReceivedEvent before it reads the event.
inline void PostAcross(QObject* receiver, QEvent* e) {
  QtTsan::futexRelease(e);
  QCoreApplication::postEvent(receiver, e);
}
inline void ReceivedEvent(QEvent* e) { QtTsan::futexAcquire(e); }
