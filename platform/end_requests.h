#pragma once

#include <QObject>

class QSocketNotifier;

// The requests to end the program that come as signals rather than as a
// closed window: SIGTERM (a logout, a shutdown, `kill`), SIGHUP (the
// terminal it was started from closes) and SIGINT (Ctrl+C there). Each is
// told once, on the interface thread, through Requested; the same signal a
// second time ends the program at once, as it would have without this.
// One at a time in a process.
class TEndRequests : public QObject {
  Q_OBJECT
public:
  explicit TEndRequests(QObject* parent = nullptr);
  ~TEndRequests() override;
  // False when the signals could not be taken (they then end the program as before).
  bool Listening() const { return FNotifier != nullptr; }

signals:
  void Requested(int signalNumber);

private:
  int FPipe[2] = {-1, -1};
  QSocketNotifier* FNotifier = nullptr;
};
