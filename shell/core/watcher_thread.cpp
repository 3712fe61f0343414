#include "watcher_thread.h"

#include <QMutexLocker>
#include <QSocketNotifier>

TWatcherThread::TWatcherThread() : FNotifier(new QSocketNotifier(FDelivery.Fd(), QSocketNotifier::Read, this)) {
  connect(FNotifier, &QSocketNotifier::activated, this, [this] { Deliver(); });
}

TWatcherThread::~TWatcherThread() {
  Inotify::UnregisterThread(this);
  FTerminate.Signal();
  wait();
}

void TWatcherThread::Begin() {
  Inotify::RegisterThread(this, [this] { FTerminate.Signal(); });
  start();
}

void TWatcherThread::run() {
  Watch();
  Post(Ended);
}

void TWatcherThread::Post(int kind, const QString& text) {
  {
    QMutexLocker lock(&FQueueLock);
    FQueue.append({kind, text});
  }
  FDelivery.Signal();
}

void TWatcherThread::Deliver() {
  FDelivery.Reset();
  QList<QPair<int, QString>> notices;
  {
    QMutexLocker lock(&FQueueLock);
    notices.swap(FQueue);
  }
  for (const auto& [kind, text] : notices) {
    if (kind != Ended) {
      Dispatch(kind, text);
      continue;
    }
    // The thread has ended: the object goes.
    FNotifier->setEnabled(false);
    wait();
    deleteLater();
    return;
  }
}
