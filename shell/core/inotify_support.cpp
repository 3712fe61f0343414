/*
 * Turns change-notification filter bits into inotify masks and back, and gives watcher threads
 * their shared plumbing. MaskFor picks the events to subscribe to. Drain empties a descriptor's
 * queue and uses Matches to tell whether any event read is one the filter asked for. AddWatch
 * wraps inotify_add_watch with a shared countdown that tests set. TEvent and WaitAny let a thread
 * sleep on its inotify descriptor and a wake-up eventfd at once. A locked table of registered
 * threads lets the application's end stop them and wait for them.
 */
#include "inotify_support.h"

#include <QDeadlineTimer>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace Inotify {

namespace {
// -1 means no limit; otherwise this is the number of watches still allowed.
std::atomic<int> gBudget{-1};
constexpr quint32 kNames = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr quint32 kSelf = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;
}  // namespace

quint32 MaskFor(quint32 filter) {
  // Every mask takes IN_ONLYDIR, so a watch only attaches to a directory, and kSelf, so removal,
  // move or unmount of the folder is reported whatever the filter.
  quint32 m = kSelf | IN_ONLYDIR;
  if (filter & (FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_CREATION)) m |= kNames;
  if (filter & (FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SECURITY)) m |= IN_ATTRIB;
  if (filter & FILE_NOTIFY_CHANGE_SIZE) m |= IN_MODIFY | IN_CLOSE_WRITE;
  // Setting a file's time (touch) is an attribute change to inotify.
  if (filter & FILE_NOTIFY_CHANGE_LAST_WRITE) m |= IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB;
  if (filter & FILE_NOTIFY_CHANGE_LAST_ACCESS) m |= IN_ACCESS;
  return m;
}

bool Matches(quint32 filter, quint32 e) {
  // A change to the folder itself, a dropped watch or an overflowed queue answers every filter,
  // since the watcher can no longer trust what it knows.
  if (e & (kSelf | IN_IGNORED | IN_Q_OVERFLOW)) return true;
  const bool dir = e & IN_ISDIR;
  // A name event is judged by whether it names a directory: e.g. IN_CREATE of a plain file under a
  // filter of FILE_NOTIFY_CHANGE_CREATION alone passes only through the third test.
  if (e & kNames) {
    if (dir && (filter & FILE_NOTIFY_CHANGE_DIR_NAME)) return true;
    if (!dir && (filter & FILE_NOTIFY_CHANGE_FILE_NAME)) return true;
    if ((e & IN_CREATE) && (filter & FILE_NOTIFY_CHANGE_CREATION)) return true;
    return false;
  }
  if (e & IN_ATTRIB)
    return filter & (FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SECURITY | FILE_NOTIFY_CHANGE_LAST_WRITE);
  if (e & (IN_MODIFY | IN_CLOSE_WRITE)) return filter & (FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE);
  if (e & IN_ACCESS) return filter & FILE_NOTIFY_CHANGE_LAST_ACCESS;
  return false;
}

bool Drain(int fd, quint32 filter) {
  bool any = false;
  alignas(inotify_event) char buffer[16 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // The loop ends when read returns 0 or -1; on a non-blocking descriptor that happens once the
    // queue is empty.
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* ev = reinterpret_cast<const inotify_event*>(buffer + at);
      if (Matches(filter, ev->mask)) any = true;
      // Each record is the fixed header followed by len bytes of name, so the next record starts
      // after their sum.
      at += ssize_t(sizeof(inotify_event) + ev->len);
    }
  }
  return any;
}

int AddWatch(int fd, const QString& path, quint32 mask) {
  int budget = gBudget.load();
  while (budget >= 0) {
    if (budget == 0) {
      errno = ENOSPC;
      return -1;
    }
    // On failure, compare_exchange_weak reloads budget with the current value and the loop tries
    // again; a negative budget skips the loop entirely.
    if (gBudget.compare_exchange_weak(budget, budget - 1)) break;
  }
  return ::inotify_add_watch(fd, QFile::encodeName(path).constData(), mask);
}

void SetWatchBudgetForTests(int count) { gBudget = count; }

// The counter starts at zero and the descriptor is non-blocking, so Reset on an unsignalled event
// returns at once.
TEvent::TEvent() : FFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

TEvent::~TEvent() {
  if (FFd >= 0) ::close(FFd);
}

void TEvent::Signal() {
  // Each write adds 1 to the eventfd counter, and one read returns and zeroes the whole counter,
  // so several Signals are cleared by a single Reset.
  const quint64 one = 1;
  [[maybe_unused]] const ssize_t n = ::write(FFd, &one, sizeof one);
}

void TEvent::Reset() {
  quint64 value;
  [[maybe_unused]] const ssize_t n = ::read(FFd, &value, sizeof value);
}

namespace {
QMutex gThreadsLock;
QHash<QThread*, std::function<void()>>& Threads() {
  static QHash<QThread*, std::function<void()>> threads;
  return threads;
}
}  // namespace

void RegisterThread(QThread* thread, std::function<void()> stop) {
  static bool routine = false;
  QMutexLocker lock(&gThreadsLock);
  // The post routine is added once, and only after an application object exists.
  if (!routine && QCoreApplication::instance()) {
    qAddPostRoutine(StopAllThreads);
    routine = true;
  }
  Threads().insert(thread, std::move(stop));
}

void UnregisterThread(QThread* thread) {
  QMutexLocker lock(&gThreadsLock);
  Threads().remove(thread);
}

void StopAllThreads() {
  QHash<QThread*, std::function<void()>> threads;
  {
    QMutexLocker lock(&gThreadsLock);
    // The stop callbacks run on a copy, outside the lock.
    threads = Threads();
  }
  for (auto it = threads.begin(); it != threads.end(); ++it) it.value()();
  // A thread that waits on a disk that never answers (adding a watch on a
  // dead share) is left where it hangs: the program ends without it.
  const QDeadlineTimer deadline(1000);
  for (auto it = threads.begin(); it != threads.end(); ++it) it.key()->wait(deadline);
}

int WaitAny(const int* fds, int count, int timeoutMs) {
  // At most eight descriptors are polled; any beyond the eighth non-negative one are ignored.
  pollfd p[8];
  int map[8];
  int used = 0;
  for (int i = 0; i < count && used < 8; ++i) {
    if (fds[i] < 0) continue;
    p[used] = {fds[i], POLLIN, 0};
    map[used++] = i;
  }
  for (;;) {
    const int rc = ::poll(p, nfds_t(used), timeoutMs);
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0) return -1;
    if (rc == 0) return -2;
    for (int k = 0; k < used; ++k)
      if (p[k].revents) return map[k];
    return -2;
  }
}

}  // namespace Inotify
