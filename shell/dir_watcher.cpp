/*
 * Watches a list of folders with inotify on its own thread and, through Post and Dispatch, reports
 * a change on the interface thread once it has been quiet for FQuietMs or has gone on too long,
 * and a device notice once FDeviceQuietMs pass without a newer one. SetFolders builds a new
 * inotify descriptor under FLock and signals FFoldersChanged; Watch then takes that descriptor
 * over. PostDeviceNotice keeps only the newest notice in FPending. Dispatch reads the callbacks
 * under the lock and calls one only while its target object still exists; Stop clears them.
 */
#include "dir_watcher.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QMutexLocker>

TShDirWatcher::TShDirWatcher(const QStringList* folders, quint32 filter, TDeviceCallback deviceCallback,
                             QObject* deviceTarget, TChangeCallback changeCallback, QObject* changeTarget, int quietMs,
                             int deviceQuietMs)
    : FFilter(filter),
      FDeviceCallback(std::move(deviceCallback)),
      FDeviceTarget(deviceTarget),
      FChangeCallback(std::move(changeCallback)),
      FChangeTarget(changeTarget),
      FQuietMs(quietMs),
      FDeviceQuietMs(deviceQuietMs) {
  if (folders) SetFolders(folders);
  // The thread takes over the watches at its start anyway, so the signal SetFolders gave is not
  // needed.
  FFoldersChanged.Reset();
  {
    QMutexLocker lock(&FLock);
    // Reached without watches only when no folders were given: OpenWatches then returns -1, and
    // FHasNext makes Watch's first takeOver take it.
    if (!FHasNext) FNextFd = OpenWatches(FFolders);
    FHasNext = true;
  }
  Begin();
}

TShDirWatcher::~TShDirWatcher() {
  FTerminate.Signal();
  wait();
  // A descriptor made by SetFolders that Watch never took over; Watch closes its own.
  if (FNextFd >= 0) ::close(FNextFd);
}

int TShDirWatcher::OpenWatches(QStringList& folders) const {
  // -1 when there is nothing to watch. folders keeps only the folders that could be watched, so
  // Folders reports those.
  if (folders.isEmpty()) return -1;
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return -1;
  const quint32 mask = Inotify::MaskFor(FFilter);
  // From the last folder to the first; one that cannot be watched leaves the list.
  for (qsizetype i = folders.size() - 1; i >= 0; --i)
    if (Inotify::AddWatch(fd, folders[i], mask) < 0) folders.removeAt(i);
  if (folders.isEmpty()) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void TShDirWatcher::SetFolders(const QStringList* folders) {
  QStringList next;
  if (folders) {
    for (const QString& f : *folders) {
      // Each existing folder gets one trailing "/", duplicates go and the list is sorted, so "/a"
      // and "/a/" count once and order does not matter.
      if (f.isEmpty() || !QFileInfo(f).isDir()) continue;
      const QString folder = f.endsWith(u'/') ? f : f + u'/';
      if (!next.contains(folder)) next.append(folder);
    }
    next.sort();
  }
  {
    QMutexLocker lock(&FLock);
    // An unchanged list reopens nothing and wakes nothing; a null list always empties the watches.
    if (folders && next == FFolders) return;
    FFolders = next;
    // Closes a descriptor made earlier that Watch has not taken over yet.
    if (FNextFd >= 0) ::close(FNextFd);
    FNextFd = OpenWatches(FFolders);
    FHasNext = true;
  }
  FFoldersChanged.Signal();
}

void TShDirWatcher::PostDeviceNotice(std::unique_ptr<TDeviceChangeData> notice) {
  {
    QMutexLocker lock(&FLock);
    // With no device callback the notice is dropped; otherwise only the newest is kept.
    if (!FDeviceCallback) return;
    FPending = std::move(notice);
  }
  FDeviceNotice.Signal();
}

void TShDirWatcher::Stop() {
  {
    QMutexLocker lock(&FLock);
    // After this, Dispatch finds no callback and calls nothing; the thread is asked to end but not
    // waited for.
    FDeviceCallback = nullptr;
    FChangeCallback = nullptr;
  }
  FTerminate.Signal();
}

QStringList TShDirWatcher::Folders() const {
  QMutexLocker lock(&FLock);
  return FFolders;
}

bool TShDirWatcher::Busy() const {
  QMutexLocker lock(&FLock);
  return FBusy;
}

void TShDirWatcher::Dispatch(int kind, const QString&) {
  if (kind == ChangeNotice) {
    TChangeCallback callback;
    QPointer<QObject> target;
    {
      QMutexLocker lock(&FLock);
      callback = FChangeCallback;
      target = FChangeTarget;
    }
    // Copied under the lock and called outside it, so the callback may call back into the watcher.
    if (callback && target) callback();
    return;
  }
  std::unique_ptr<TDeviceChangeData> notice;
  TDeviceCallback callback;
  QPointer<QObject> target;
  {
    QMutexLocker lock(&FLock);
    notice = std::move(FPending);
    callback = FDeviceCallback;
    target = FDeviceTarget;
  }
  if (notice && callback && target) callback(*notice);
}

bool TShDirWatcher::DeviceQuiet() {
  // A newer notice within the quiet time replaces the pending one and starts it again.
  for (;;) {
    const int fds[2] = {FTerminate.Fd(), FDeviceNotice.Fd()};
    const int ready = Inotify::WaitAny(fds, 2, FDeviceQuietMs);
    // A result of 0 (FTerminate) or -1 ends the thread: false is returned only then.
    if (ready == 0 || ready == -1) return false;
    if (ready == 1) {
      FDeviceNotice.Reset();
      continue;
    }
    Post(DeviceNotice);
    return true;
  }
}

void TShDirWatcher::Watch() {
  int fd = -1;
  // Takes over the watches SetFolders made.
  auto takeOver = [&] {
    QMutexLocker lock(&FLock);
    if (!FHasNext) return;
    if (fd >= 0) ::close(fd);
    fd = FNextFd;
    FNextFd = -1;
    FHasNext = false;
  };
  takeOver();
  bool running = true;
  // A change seen and waiting for its quiet period. It stays pending across
  // device notices and new folder lists, so that no change is lost.
  bool pending = false;
  // Each batch of events moves quiet FQuietMs ahead; longest is set only at the first change, so
  // steady changes are still reported after FQuietMs times LongestWaitFactor.
  QDeadlineTimer quiet, longest;
  while (running) {
    {
      QMutexLocker lock(&FLock);
      FBusy = pending;
    }
    const int fds[4] = {FTerminate.Fd(), FDeviceNotice.Fd(), FFoldersChanged.Fd(), fd};
    const int ready =
        Inotify::WaitAny(fds, 4, pending ? int(std::min(quiet.remainingTime(), longest.remainingTime())) : -1);
    switch (ready) {
      case 0:
      case -1:
        running = false;
        break;
      case 1:
        FDeviceNotice.Reset();
        running = DeviceQuiet();
        break;
      case 2:
        FFoldersChanged.Reset();
        takeOver();
        break;
      case 3:
        // Only events that pass FFilter make a change pending.
        if (Inotify::Drain(fd, FFilter)) {
          if (!pending) longest.setRemainingTime(qint64(FQuietMs) * Inotify::LongestWaitFactor);
          pending = true;
          quiet.setRemainingTime(FQuietMs);
        }
        break;
      default:  // quiet for the whole period, or changing for too long
        // The next change starts a new quiet period and a new longest limit.
        pending = false;
        Post(ChangeNotice);
        break;
    }
  }
  {
    QMutexLocker lock(&FLock);
    FBusy = false;
  }
  if (fd >= 0) ::close(fd);
}
