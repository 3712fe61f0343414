#pragma once

#include <functional>
#include <memory>

// Runs a function on the interface thread and waits until it has run: how
// the keeper's thread hands its events to the user interface. The owner
// aborts it before it waits for the worker, so a worker never waits for an
// interface thread that is itself waiting for the worker. Make it on the
// interface thread.
class TSynchronizer {
public:
  TSynchronizer();
  ~TSynchronizer();
  TSynchronizer(const TSynchronizer&) = delete;
  TSynchronizer& operator=(const TSynchronizer&) = delete;

  // Runs fn on the interface thread (at once when called there). False when
  // the synchronizer was aborted before fn ran.
  bool Run(const std::function<void()>& fn);
  // From now on Run returns false without running anything; a Run that is
  // waiting returns at once.
  void Abort();
  bool Aborted() const;

private:
  struct TShared;
  std::shared_ptr<TShared> FShared;  // also held by the calls on their way
};
