#pragma once

#include <functional>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

// The tests' one way to wait: lets events run until the condition holds;
// false when it did not within the deadline. pollMs is the pause between two
// looks, longer where a look is costly (the end-to-end tests ask another
// process).
inline bool Eventually(const std::function<bool()>& condition, int ms = 20000, int pollMs = 1) {
  QDeadlineTimer deadline(ms);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(pollMs);
  }
  return true;
}
