#pragma once

#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QThread>

#include "inotify_support.h"

class QSocketNotifier;

// The common part of the change watchers: a thread that hands notices to the
// thread that created it (the user-interface thread) through a queue and an
// event descriptor that thread listens to. When the watching ends, the
// object frees itself on the creating thread.
class TWatcherThread : public QThread {
  Q_OBJECT
public:
  ~TWatcherThread() override;

protected:
  TWatcherThread();
  // Starts the thread and registers it with the program's end.
  void Begin();
  // The watching itself (in the thread); returns when it is to end.
  virtual void Watch() = 0;
  // Thread side: queues a notice for the creating thread.
  void Post(int kind, const QString& text = QString());
  // Creating-thread side: one notice.
  virtual void Dispatch(int kind, const QString& text) = 0;
  // Asks the thread to end.
  Inotify::TEvent FTerminate;

private:
  void run() final;
  void Deliver();

  static constexpr int Ended = -1;
  QMutex FQueueLock;  // guards the queue of notices
  QList<QPair<int, QString>> FQueue;
  Inotify::TEvent FDelivery;
  QSocketNotifier* FNotifier;
};
