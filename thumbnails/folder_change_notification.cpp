#include "folder_change_notification.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QMutex>
#include <QPointer>

#include "hand_over.h"

const QEvent::Type TFolderChangeNotification::ChangedEvent = QEvent::Type(QEvent::registerEventType());
const QEvent::Type TFolderChangeNotification::FailedEvent = QEvent::Type(QEvent::registerEventType());

namespace {
constexpr quint32 kFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE;
}  // namespace

TFolderChangeNotification::TFolderChangeNotification(QObject* window, const QString& folder, int intervalMs)
    : FWindow(window), FFolder(folder), FIntervalMs(intervalMs) {
  FClock.start();
  FLastNotice = FClock.elapsed();
}

TFolderChangeNotification::~TFolderChangeNotification() {
  Stop();
  wait();
  // QThread tells of its end inside Qt, where ThreadSanitizer cannot see.
  QtTsan::futexAcquire(this);
}

void TFolderChangeNotification::Tell(QEvent::Type type) {
  // The sheet gets an event made on its own thread, so that its event
  // filters (drop targets and the like) never read what this thread wrote.
  RunOnInterfaceThread([window = FWindow, type] {
    if (!window) return;
    QEvent e(type);
    QCoreApplication::sendEvent(window, &e);
  });
}

void TFolderChangeNotification::Stop() { FStop.Signal(); }

void TFolderChangeNotification::run() {
  Watch();
  QtTsan::futexRelease(this);
}

void TFolderChangeNotification::Watch() {
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0 || Inotify::AddWatch(fd, FFolder, Inotify::MaskFor(kFilter)) < 0) {
    if (fd >= 0) ::close(fd);
    FWatching = false;
    Tell(FailedEvent);
    return;
  }
  FReady = true;
  bool pending = false;
  for (;;) {
    int timeout = -1;
    if (pending) timeout = int(qMax<qint64>(0, FIntervalMs + 1 - qAbs(FClock.elapsed() - FLastNotice)));
    const int fds[2] = {FStop.Fd(), fd};
    const int ready = Inotify::WaitAny(fds, 2, timeout);
    if (ready == 0 || ready == -1) break;
    if (ready == 1 && Inotify::Drain(fd, kFilter)) pending = true;
    const qint64 now = FClock.elapsed();
    if (pending && qAbs(now - FLastNotice) > FIntervalMs) {
      FLastNotice = now;
      pending = false;
      Tell(ChangedEvent);
    }
  }
  ::close(fd);
}
