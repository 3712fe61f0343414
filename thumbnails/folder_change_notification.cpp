/*
 * Runs an inotify watch on one folder in the watcher thread and turns its changes into events
 * posted to the sheet. Watch opens the watch, or posts FailedEvent and returns when it cannot. It
 * then waits on the stop signal and the watch together. Changes only set a pending flag, so a
 * burst yields one ChangedEvent, and FLastNotice keeps notices more than FIntervalMs apart.
 */
#include "folder_change_notification.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <QCoreApplication>

// Each registered type is unique to the process, so the sheet can tell these two events from any
// other.
const QEvent::Type TFolderChangeNotification::ChangedEvent = QEvent::Type(QEvent::registerEventType());
const QEvent::Type TFolderChangeNotification::FailedEvent = QEvent::Type(QEvent::registerEventType());

namespace {
constexpr quint32 kFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE;
}  // namespace

TFolderChangeNotification::TFolderChangeNotification(QObject* window, const QString& folder, int intervalMs)
    : TWatcherThread(false), FWindow(window), FFolder(folder), FIntervalMs(intervalMs) {
  FClock.start();
  FLastNotice = FClock.elapsed();
}

TFolderChangeNotification::~TFolderChangeNotification() { End(); }

void TFolderChangeNotification::Dispatch(int kind, const QString&) {
  // FWindow is a QPointer, so it is null once the sheet is destroyed and nothing is sent.
  if (!FWindow) return;
  QEvent e(static_cast<QEvent::Type>(kind));
  QCoreApplication::sendEvent(FWindow, &e);
}

void TFolderChangeNotification::Stop() { FTerminate.Signal(); }

void TFolderChangeNotification::Watch() {
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  // A descriptor that opened but could not take the watch is closed here before failing, so it
  // does not leak.
  if (fd < 0 || Inotify::AddWatch(fd, FFolder, Inotify::MaskFor(kFilter)) < 0) {
    if (fd >= 0) ::close(fd);
    FWatching = false;
    Post(FailedEvent);
    return;
  }
  FReady = true;
  bool pending = false;
  for (;;) {
    int timeout = -1;
    // This waits out the rest of the interval plus one ms. For example, with 5000 ms and the last
    // notice 3000 ms ago, the timeout is 2001, so the wake lands just past the strict test below.
    if (pending) timeout = int(qMax<qint64>(0, FIntervalMs + 1 - qAbs(FClock.elapsed() - FLastNotice)));
    const int fds[2] = {FTerminate.Fd(), fd};
    const int ready = Inotify::WaitAny(fds, 2, timeout);
    // ready gives the place in fds that woke the wait, and place 0 is the stop signal.
    if (ready == 0 || ready == -1) break;
    if (ready == 1 && Inotify::Drain(fd, kFilter)) pending = true;
    const qint64 now = FClock.elapsed();
    if (pending && qAbs(now - FLastNotice) > FIntervalMs) {
      FLastNotice = now;
      pending = false;
      Post(ChangedEvent);
    }
  }
  ::close(fd);
}
