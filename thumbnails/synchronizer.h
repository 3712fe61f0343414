#pragma once

#include <functional>
#include <memory>

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QWaitCondition>

// Runs a function on the thread of a context object (the user-interface
// thread) and waits until it has run: how a worker thread hands its events
// to the user interface. The owner aborts it before it waits for the worker,
// so a worker never waits for a user-interface thread that is itself
// waiting for the worker. Make it on the context's thread.
class TSynchronizer {
public:
  explicit TSynchronizer(QObject* context);
  ~TSynchronizer();
  TSynchronizer(const TSynchronizer&) = delete;
  TSynchronizer& operator=(const TSynchronizer&) = delete;

  // Runs fn on the context's thread (at once when called there). False when
  // the synchronizer was aborted before fn ran.
  bool Run(const std::function<void()>& fn);
  // From now on Run returns false without running anything; a Run that is
  // waiting returns at once.
  void Abort();
  bool Aborted() const;

  struct TCall;

private:
  class TReceiver;
  void Deliver(TCall& call);

  std::unique_ptr<TReceiver> FReceiver;
  mutable QMutex FLock;
  QWaitCondition FDone;
  bool FAborted = false;
};
