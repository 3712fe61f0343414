#include "dir_watcher.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QMutexLocker>

#include "lock_guard.h"
#include "io_threads.h"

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
  // The thread opens the watches; the first set before it waits for anything.
  const quint64 asked = Ask(folders);
  FFoldersChanged.Reset();
  Begin();
  AwaitOpened(asked);
}

TShDirWatcher::~TShDirWatcher() {
  FTerminate.Signal();
  wait();
}

int TShDirWatcher::OpenWatches(QStringList& folders) const {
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

quint64 TShDirWatcher::Ask(const QStringList* folders) {
  TLockGuard lock(FLock);
  FWanted = folders ? *folders : QStringList();
  FWantAny = folders != nullptr;
  return ++FAsked;
}

void TShDirWatcher::AwaitOpened(quint64 asked) {
  // A local folder's watches are there when this returns, so that a change
  // right after it is seen; a folder on a slow disk is watched when its disk
  // answers, and the caller does not wait for that.
  const QDeadlineTimer deadline(TIoThreads::Grace());
  TLockGuard lock(FLock);
  while (FOpened < asked && !deadline.hasExpired())
    lock.Wait(FOpenedCondition, ulong(std::max<qint64>(1, deadline.remainingTime())));
}

void TShDirWatcher::SetFolders(const QStringList* folders) {
  const quint64 asked = Ask(folders);
  FFoldersChanged.Signal();
  AwaitOpened(asked);
}

int TShDirWatcher::OpenAsked(int fd) {
  QStringList wanted;
  bool any;
  quint64 asked;
  QStringList current;
  {
    TLockGuard lock(FLock);
    wanted = FWanted;
    any = FWantAny;
    asked = FAsked;
    current = FFolders;
  }
  QStringList next;
  for (const QString& f : wanted) {
    if (f.isEmpty() || !QFileInfo(f).isDir()) continue;
    const QString folder = f.endsWith(u'/') ? f : f + u'/';
    if (!next.contains(folder)) next.append(folder);
  }
  next.sort();
  if (!any || next != current || fd < 0) {
    if (fd >= 0) ::close(fd);
    fd = OpenWatches(next);
  }
  TLockGuard lock(FLock);
  FFolders = next;
  FOpened = asked;
  FOpenedCondition.wakeAll();
  return fd;
}

void TShDirWatcher::PostDeviceNotice(std::unique_ptr<TDeviceChangeData> notice) {
  {
    QMutexLocker lock(&FLock);
    if (!FDeviceCallback) return;
    FPending = std::move(notice);
  }
  FDeviceNotice.Signal();
}

void TShDirWatcher::Stop() {
  {
    QMutexLocker lock(&FLock);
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
  int fd = OpenAsked(-1);
  bool running = true;
  // A change seen and waiting for its quiet period. It stays pending across
  // device notices and new folder lists, so that no change is lost.
  bool pending = false;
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
        fd = OpenAsked(fd);
        break;
      case 3:
        if (Inotify::Drain(fd, FFilter)) {
          if (!pending) longest.setRemainingTime(qint64(FQuietMs) * Inotify::LongestWaitFactor);
          pending = true;
          quiet.setRemainingTime(FQuietMs);
        }
        break;
      default:  // quiet for the whole period, or changing for too long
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
