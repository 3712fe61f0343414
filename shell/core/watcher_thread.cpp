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
  if (FDeletesItself) Post(Ended);
  QtTsan::futexRelease(this);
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
