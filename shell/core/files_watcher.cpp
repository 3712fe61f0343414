#include "files_watcher.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QWaitCondition>
#include <QMutexLocker>

#include "io_threads.h"
#include "lock_guard.h"

TShFilesWatcher::TShFilesWatcher(const QString& folder, quint32 filter, TCallback callback, QObject* target,
                                 int quietMs)
    : FFilter(filter), FCallback(std::move(callback)), FTarget(target), FQuietMs(quietMs) {
  if (QFileInfo(folder).isDir()) FFolder = folder;
  FNextFd = OpenWatch(FFolder);
  FHasNext = true;
  Begin();
}

class TShFilesWatcher::TRequest {
public:
  QMutex Lock;  // guards Watcher; the watcher's own lock is taken inside it, never around it
  TShFilesWatcher* Watcher;
  const QString Path;
  TRequest(TShFilesWatcher* watcher, const QString& path) : Watcher(watcher), Path(path) {}
};

std::shared_ptr<TShFilesWatcher::TRequest> TShFilesWatcher::RequestFolder(const QString& path) {
  auto request = std::make_shared<TRequest>(this, path);
  std::shared_ptr<TRequest> old;
  {
    QMutexLocker lock(&FLock);
    old = std::exchange(FRequest, request);
  }
  if (old) {
    QMutexLocker lock(&old->Lock);
    old->Watcher = nullptr;
  }
  return request;
}

void TShFilesWatcher::OpenRequested(const std::shared_ptr<TRequest>& request) {
  {
    QMutexLocker lock(&request->Lock);
    if (!request->Watcher) return;
  }
  // The disk is asked here, with no lock held.
  const QString folder = !request->Path.isEmpty() && QFileInfo(request->Path).isDir() ? request->Path : QString();
  int fd = -1;
  if (!folder.isEmpty()) {
    QMutexLocker lock(&request->Lock);
    if (!request->Watcher) return;
    const quint32 filter = request->Watcher->FFilter;
    lock.unlock();
    fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd >= 0 && Inotify::AddWatch(fd, folder, Inotify::MaskFor(filter)) < 0) {
      ::close(fd);
      fd = -1;
    }
  }
  QMutexLocker lock(&request->Lock);
  TShFilesWatcher* watcher = request->Watcher;
  if (!watcher) {
    if (fd >= 0) ::close(fd);
    return;
  }
  {
    QMutexLocker own(&watcher->FLock);
    watcher->FFolder = fd >= 0 ? folder : QString();
    if (watcher->FNextFd >= 0) ::close(watcher->FNextFd);
    watcher->FNextFd = fd;
    watcher->FHasNext = true;
  }
  watcher->FFolderChanged.Signal();
}

TShFilesWatcher::~TShFilesWatcher() {
  std::shared_ptr<TRequest> request;
  {
    QMutexLocker lock(&FLock);
    request = std::move(FRequest);
  }
  if (request) {
    // A request still opening hands nothing over to a watcher that is gone.
    QMutexLocker lock(&request->Lock);
    request->Watcher = nullptr;
  }
  FTerminate.Signal();
  wait();
  if (FNextFd >= 0) ::close(FNextFd);
}

int TShFilesWatcher::OpenWatch(const QString& folder) const {
  if (folder.isEmpty()) return -1;
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return -1;
  // A folder that cannot be watched (gone, or no watches left) is not watched.
  if (Inotify::AddWatch(fd, folder, Inotify::MaskFor(FFilter)) < 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void TShFilesWatcher::SetFolder(const QString& path) {
  if (!path.isEmpty()) {
    // Opened on an I/O thread, since the folder's disk may not answer; a
    // local folder is watched when this returns, so that a change right
    // after it is seen.
    auto opened = std::make_shared<THandOver>();
    auto request = RequestFolder(path);
    TIoThreads::Global().Post([request, opened]() mutable {
      OpenRequested(request);
      THandOver::Finish(opened);
    });
    opened->Await(TIoThreads::Grace());
    return;
  }
  RequestFolder(QString());  // a request still opening is superseded
  const QString folder;
  {
    QMutexLocker lock(&FLock);
    if (path == FFolder || folder == FFolder) return;
    FFolder = folder;
    if (FNextFd >= 0) ::close(FNextFd);
    FNextFd = OpenWatch(folder);
    FHasNext = true;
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

void TShFilesWatcher::Dispatch(int, const QString& folder) {
  TCallback callback;
  QPointer<QObject> target;
  {
    QMutexLocker lock(&FLock);
    callback = FCallback;
    target = FTarget;
  }
  if (callback && target) callback(this, folder);
}

void TShFilesWatcher::Watch() {
  int fd = -1;
  QString watched;
  // Takes over the watch SetFolder made.
  auto takeOver = [&] {
    QMutexLocker lock(&FLock);
    if (!FHasNext) return;
    if (fd >= 0) ::close(fd);
    fd = FNextFd;
    watched = FFolder;
    FNextFd = -1;
    FHasNext = false;
  };
  takeOver();
  bool running = true;
  while (running) {
    const int fds[3] = {FTerminate.Fd(), FFolderChanged.Fd(), fd};
    const int ready = Inotify::WaitAny(fds, 3, -1);
    if (ready == 0 || ready == -1) break;
    if (ready == 1) {
      FFolderChanged.Reset();
      takeOver();
      continue;
    }
    if (!Inotify::Drain(fd, FFilter)) continue;
    // A burst: wait until the folder has been quiet for the whole period, or
    // until it has been changing for the longest wait.
    QDeadlineTimer quiet(FQuietMs), longest(qint64(FQuietMs) * Inotify::LongestWaitFactor);
    for (;;) {
      const int again = Inotify::WaitAny(fds, 3, int(std::min(quiet.remainingTime(), longest.remainingTime())));
      if (again == 0 || again == -1) {
        running = false;
        break;
      }
      if (again == 1) {
        // Another folder: the burst belonged to the old one.
        FFolderChanged.Reset();
        takeOver();
        break;
      }
      if (again == 2) {
        if (Inotify::Drain(fd, FFilter)) quiet.setRemainingTime(FQuietMs);
        continue;
      }
      Post(0, watched);
      break;
    }
  }
  if (fd >= 0) ::close(fd);
}
