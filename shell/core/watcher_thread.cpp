#include "watcher_thread.h"

#include <QMutex>

#include "hand_over.h"

TWatcherThread::TWatcherThread(bool DeletesItself) : FDeletesItself(DeletesItself), FSelf(this) {}

TWatcherThread::~TWatcherThread() {
  Inotify::UnregisterThread(this);
  End();
}

void TWatcherThread::Begin() {
  Inotify::RegisterThread(this, [this] { FTerminate.Signal(); });
  start();
}

void TWatcherThread::End() {
  FTerminate.Signal();
  wait();
  // QThread tells of its end inside Qt, where ThreadSanitizer cannot see.
  QtTsan::futexAcquire(this);
}

void TWatcherThread::run() {
  Watch();
  bool post;
  {
    QMutexLocker lock(&FEndLock);
    FWatchEnded = true;
    post = FDeletesItself;
  }
  if (post) Post(Ended);
  QtTsan::futexRelease(this);
}

void TWatcherThread::DeleteWhenEnded() {
  {
    QMutexLocker lock(&FEndLock);
    FDeletesItself = true;
    if (!FWatchEnded) return;  // its end will say so
  }
  // Ended, or about to: no notice of it comes, so it goes now. No signal
  // of the thread's end is used for this: Qt sends it from the ending
  // thread, reading the object where the checker cannot see the hand-over.
  wait();
  QtTsan::futexAcquire(this);
  deleteLater();
}

void TWatcherThread::Post(int kind, const QString& text) {
  RunOnInterfaceThread([self = FSelf, kind, text] {
    if (!self) return;
    if (kind != Ended) {
      self->Dispatch(kind, text);
      return;
    }
    // The thread has ended: the object goes.
    self->wait();
    QtTsan::futexAcquire(self.data());
    self->deleteLater();
  });
}
