#pragma once

#include <QMutex>
#include <QPointer>
#include <QString>
#include <QThread>

#include "inotify_support.h"

// The common part of the change watchers: a thread that hands its notices,
// in the order it posts them, to the interface thread (which creates every
// watcher) through the program's one hand-over, RunOnInterfaceThread. A
// watcher that deletes itself frees itself there once the watching has
// ended; any other is freed by its owner.
class TWatcherThread : public QThread {
  Q_OBJECT
public:
  ~TWatcherThread() override;

  // For an owner that stops waiting for a watcher (its thread still waits
  // on a disk that does not answer): the watcher frees itself on the
  // interface thread once its watching has ended, or at once when it has.
  void DeleteWhenEnded();

protected:
  explicit TWatcherThread(bool DeletesItself = true);
  // Starts the thread and registers it with the program's end.
  void Begin();
  // The watching itself (in the thread); returns when it is to end.
  virtual void Watch() = 0;
  // Thread side: hands a notice to the interface thread.
  void Post(int kind, const QString& text = QString());
  // Interface-thread side: one notice, unless the watcher is gone by then.
  virtual void Dispatch(int kind, const QString& text) = 0;
  // Asks the thread to end, and waits for it: what a watcher's destructor
  // does before its own members go, since the thread reads them.
  void End();
  // Asks the thread to end.
  Inotify::TEvent FTerminate;

private:
  void run() final;

  static constexpr int Ended = -1;
  QMutex FEndLock;  // guards the two flags below
  bool FDeletesItself;
  bool FWatchEnded = false;
  // Made on the creating thread; each notice carries a copy, so that a
  // notice for a watcher deleted meanwhile is dropped.
  const QPointer<TWatcherThread> FSelf;
};
