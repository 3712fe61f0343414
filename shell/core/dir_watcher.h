#pragma once

#include <functional>
#include <memory>

#include <QByteArray>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWaitCondition>
#include "inotify_support.h"
#include "watcher_thread.h"

// Device-change events.
enum : quint32 {
  DBT_DEVICEARRIVAL = 0x8000,
  DBT_DEVICEREMOVECOMPLETE = 0x8004,
};

// One volume notice: a medium mounted or unmounted (kind 1), or a network
// volume (kind 2, without text or list).
struct TDeviceChangeData {
  QString Text;  // "Usbstick (sdb1)" on arrival, " (sdb1)" on removal
  quint32 Event = 0;
  int Kind = 0;
  QByteArray IdList;  // the volume's absolute list
};

// Watches a set of folders for the changes of a filter (a tree passes
// folder names) and calls back after 1500 ms without further change; also
// hands on volume notices after 1000 ms without a newer one. Callbacks run
// on the thread that created the watcher (the user-interface thread). It
// starts at once and frees itself when it ends.
class TShDirWatcher : public TWatcherThread {
  Q_OBJECT
public:
  using TDeviceCallback = std::function<void(const TDeviceChangeData& notice)>;
  using TChangeCallback = std::function<void()>;
  static constexpr int DefaultQuietMs = 1500;
  static constexpr int DeviceQuietMs = 1000;

  TShDirWatcher(const QStringList* folders, quint32 filter, TDeviceCallback deviceCallback, QObject* deviceTarget,
                TChangeCallback changeCallback, QObject* changeTarget, int quietMs = DefaultQuietMs,
                int deviceQuietMs = DeviceQuietMs);
  ~TShDirWatcher() override;

  // Watches the folders of the list that exist (none with no list).
  void SetFolders(const QStringList* folders);
  // Stores a notice for delivery (only while a device callback is set); a
  // newer notice within the quiet time replaces it.
  void PostDeviceNotice(std::unique_ptr<TDeviceChangeData> notice);
  // Clears both callbacks and ends the thread.
  void Stop();

  QStringList Folders() const;
  bool Busy() const;
  quint32 Filter() const { return FFilter; }

protected:
  void Watch() override;
  void Dispatch(int kind, const QString& text) override;

private:
  enum { ChangeNotice, DeviceNotice };
  bool DeviceQuiet();  // false when terminated meanwhile

  // A new inotify instance watching every folder of the list; folders that
  // cannot be watched leave the list. -1 when none is watched.
  int OpenWatches(QStringList& folders) const;
  // Notes the folders asked for; the number of the request.
  quint64 Ask(const QStringList* folders);
  // Waits the listing grace at most until the thread opened request asked.
  void AwaitOpened(quint64 asked);
  // Thread side: opens the watches of the folders last asked for, in place
  // of those of fd (kept when the folders are the same); the new descriptor.
  int OpenAsked(int fd);

  // Guards the folder lists, the request numbers, the busy flag, the
  // callbacks and the pending notice.
  mutable QMutex FLock;
  QStringList FFolders;  // watched
  // Asked for: the watches are opened on the watcher's thread, since adding a
  // watch waits on the folder's disk.
  QStringList FWanted;
  bool FWantAny = false;
  quint64 FAsked = 0, FOpened = 0;
  QWaitCondition FOpenedCondition;
  bool FBusy = false;
  const quint32 FFilter;
  TDeviceCallback FDeviceCallback;
  QPointer<QObject> FDeviceTarget;
  TChangeCallback FChangeCallback;
  QPointer<QObject> FChangeTarget;
  std::unique_ptr<TDeviceChangeData> FPending;
  const int FQuietMs, FDeviceQuietMs;
  Inotify::TEvent FDeviceNotice, FFoldersChanged;
};
