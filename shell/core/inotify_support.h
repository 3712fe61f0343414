#pragma once

#include <functional>

#include <QString>
#include <QThread>
#include <QtGlobal>

// The change-notification filter bits the watchers take.
enum : quint32 {
  FILE_NOTIFY_CHANGE_FILE_NAME = 0x1,
  FILE_NOTIFY_CHANGE_DIR_NAME = 0x2,
  FILE_NOTIFY_CHANGE_ATTRIBUTES = 0x4,
  FILE_NOTIFY_CHANGE_SIZE = 0x8,
  FILE_NOTIFY_CHANGE_LAST_WRITE = 0x10,
  FILE_NOTIFY_CHANGE_LAST_ACCESS = 0x20,
  FILE_NOTIFY_CHANGE_CREATION = 0x40,
  FILE_NOTIFY_CHANGE_SECURITY = 0x100,
};

namespace Inotify {

// A folder that keeps changing (a busy temporary folder, a long download)
// is still reported: at the latest this many quiet periods after its
// changes began, even though it never went quiet.
constexpr int LongestWaitFactor = 4;

// The inotify events that can answer a filter.
quint32 MaskFor(quint32 filter);
// Whether one event (its inotify mask) is a change the filter asks for.
bool Matches(quint32 filter, quint32 eventMask);
// Reads every pending event of fd; true when any of them matches the filter.
bool Drain(int fd, quint32 filter);
// inotify_add_watch, failing with ENOSPC once a test's budget of watches is spent.
int AddWatch(int fd, const QString& path, quint32 mask);
// For tests: from now on at most count watches can be added (as if the
// system's max_user_watches were reached); a negative count lifts the limit.
void SetWatchBudgetForTests(int count);

// An eventfd that stands for an event: Signal sets it, Reset clears it.
class TEvent {
public:
  TEvent();
  ~TEvent();
  TEvent(const TEvent&) = delete;
  TEvent& operator=(const TEvent&) = delete;
  int Fd() const { return FFd; }
  void Signal();
  void Reset();

private:
  int FFd;
};

// The watcher threads alive, so that the program's end can stop them and
// wait for them before the application object goes.
void RegisterThread(QThread* thread, std::function<void()> stop);
void UnregisterThread(QThread* thread);
void StopAllThreads();

// Polls the given descriptors (negative ones are left out) up to timeoutMs
// (-1: without limit); the index of the first one ready, -2 on a time-out,
// -1 on an error.
int WaitAny(const int* fds, int count, int timeoutMs);

}  // namespace Inotify
