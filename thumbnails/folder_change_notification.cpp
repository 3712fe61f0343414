#include "folder_change_notification.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QMutex>
#include <QPointer>

#include "cross_thread.h"


const QEvent::Type TFolderChangeNotification::ChangedEvent = QEvent::Type(QEvent::registerEventType());
const QEvent::Type TFolderChangeNotification::FailedEvent = QEvent::Type(QEvent::registerEventType());

namespace {
constexpr quint32 kFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE;

// The events made on the watching thread are posted to this object, which
// lives on the sheet's thread and has no event filters, so nothing reads them
// before they are taken over. The sheet gets an event of the same type made on
// its own thread: the sheet's event filters (drop targets and the like) then
// never look at memory another thread wrote.
class TRelay : public QObject {
public:
  explicit TRelay(QObject* window) : FWindow(window) {
    if (window) moveToThread(window->thread());
  }
  bool event(QEvent* e) override {
    ReceivedEvent(e);
    const QEvent::Type type = e->type();
    if (type != TFolderChangeNotification::ChangedEvent && type != TFolderChangeNotification::FailedEvent)
      return QObject::event(e);
    if (FWindow) {
      QEvent copy(type);
      QCoreApplication::sendEvent(FWindow, &copy);
    }
    return true;
  }

private:
  QPointer<QObject> FWindow;
};
}  // namespace

TFolderChangeNotification::TFolderChangeNotification(QObject* window, const QString& folder, int intervalMs)
    : FRelay(new TRelay(window)), FFolder(folder), FIntervalMs(intervalMs) {
  FClock.start();
  FLastNotice = FClock.elapsed();
}

TFolderChangeNotification::~TFolderChangeNotification() {
  Stop();
  wait();
  // QThread tells of its end inside Qt, where ThreadSanitizer cannot see.
  QtTsan::futexAcquire(this);
  // Later: the sheet may be handling one of its events right now.
  FRelay->deleteLater();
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
    PostAcross(FRelay, new QEvent(FailedEvent));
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
      PostAcross(FRelay, new QEvent(ChangedEvent));
    }
  }
  ::close(fd);
}
