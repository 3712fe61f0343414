/*
 * Watches one folder on its own thread through inotify and, once changes have stopped for a quiet
 * period, posts the callback to the thread that owns the watcher object. The run loop waits on
 * three descriptors: the terminate signal, the folder-changed signal and the inotify watch.
 * SetFolder and Stop change shared state under FLock and then raise a signal. When the thread
 * finishes, the object deletes itself through deleteLater, and Stop clears the callback so that
 * queued deliveries do nothing.
 */
#include "files_watcher.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QMutexLocker>

TShFilesWatcher::TShFilesWatcher(const QString& folder, quint32 filter, TCallback callback, QObject* target,
                                 int quietMs)
    : FFilter(filter), FCallback(std::move(callback)), FTarget(target), FQuietMs(quietMs) {
  // A path that is not a directory leaves the folder empty, so run opens no watch.
  if (QFileInfo(folder).isDir()) FFolder = folder;
  connect(this, &QThread::finished, this, &QObject::deleteLater);
  Inotify::RegisterThread(this, [this] { Stop(); });
  start();
}

TShFilesWatcher::~TShFilesWatcher() {
  Inotify::UnregisterThread(this);
  FTerminate.Signal();
  wait();
}

void TShFilesWatcher::SetFolder(const QString& path) {
  {
    QMutexLocker lock(&FLock);
    const QString folder = !path.isEmpty() && QFileInfo(path).isDir() ? path : QString();
    // Nothing changes when either the given path or its checked form equals the current folder.
    if (path == FFolder || folder == FFolder) return;
    FFolder = folder;
  }
  FFolderChanged.Signal();
}

void TShFilesWatcher::Stop() {
  {
    QMutexLocker lock(&FLock);
    FCallback = nullptr;
  }
  FTerminate.Signal();
}

QString TShFilesWatcher::Folder() const {
  QMutexLocker lock(&FLock);
  return FFolder;
}

void TShFilesWatcher::StopAll() { Inotify::StopAllThreads(); }

void TShFilesWatcher::Deliver(const QString& folder) {
  QMetaObject::invokeMethod(
      this,
      [this, folder] {
        TCallback callback;
        QPointer<QObject> target;
        {
          QMutexLocker lock(&FLock);
          callback = FCallback;
          target = FTarget;
        }
        // The callback runs after the lock is released, and only while both it and the target
        // still exist.
        if (callback && target) callback(this, folder);
      },
      Qt::QueuedConnection);
}

void TShFilesWatcher::run() {
  int fd = -1;
  QString watched;
  const quint32 mask = Inotify::MaskFor(FFilter);
  // Opens a fresh watch on the current folder; none when it is empty or gone.
  auto open = [&]() -> bool {
    if (fd >= 0) ::close(fd);
    fd = -1;
    watched = Folder();
    if (watched.isEmpty()) return true;
    fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return false;  // no inotify instance left: the watcher ends
    if (Inotify::AddWatch(fd, watched, mask) < 0) {
      // A folder that cannot be watched (gone, or no watches left) is not watched.
      ::close(fd);
      fd = -1;
    }
    return true;
  };
  bool running = open();
  while (running) {
    const int fds[3] = {FTerminate.Fd(), FFolderChanged.Fd(), fd};
    const int ready = Inotify::WaitAny(fds, 3, -1);
    if (ready == 0 || ready == -1) break;
    if (ready == 1) {
      // The signal is reset before reopening so that it does not wake the loop again.
      FFolderChanged.Reset();
      running = open();
      continue;
    }
    if (!Inotify::Drain(fd, FFilter)) continue;
    // A burst: wait until the folder has been quiet for the whole period.
    QDeadlineTimer quiet(FQuietMs);
    for (;;) {
      const int again = Inotify::WaitAny(fds, 3, int(quiet.remainingTime()));
      if (again == 0 || again == -1) {
        running = false;
        break;
      }
      if (again == 1) {
        FFolderChanged.Reset();
        running = open();
        break;
      }
      if (again == 2) {
        // Each further event restarts the full period: with 200 ms, events at 0 and 150 ms are
        // delivered near 350 ms.
        if (Inotify::Drain(fd, FFilter)) quiet.setRemainingTime(FQuietMs);
        continue;
      }
      Deliver(watched);
      running = open();
      break;
    }
  }
  if (fd >= 0) ::close(fd);
}
