#pragma once

#include <atomic>

#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QString>

#include "watcher_thread.h"

// Watches a thumbnail sheet's folder and tells the sheet that it changed:
// names of files and folders, last-write times. A burst of changes gives one
// notice; notices are at least Interval apart, and a change inside the
// interval is told as soon as it has passed. The sheet gets a ChangedEvent.
//
// Only the folder itself is watched, not its sub-folders: the sheet shows
// the folder's own entries, and a recursive watch of a large tree would use
// up the system's inotify watches. A folder that cannot be watched ends the
// thread at once, and the sheet gets a FailedEvent (it beeps).
//
// A watcher thread like the shell's, whose owner frees it (start() starts it).
class TFolderChangeNotification : public TWatcherThread {
  Q_OBJECT
public:
  // The event the sheet receives (the message 1124 of the other platform).
  static const QEvent::Type ChangedEvent;
  static const QEvent::Type FailedEvent;
  static constexpr int DefaultIntervalMs = 5000;

  TFolderChangeNotification(QObject* window, const QString& folder, int intervalMs = DefaultIntervalMs);
  // Stops the thread and waits for it.
  ~TFolderChangeNotification() override;

  void Stop();
  QString Folder() const { return FFolder; }
  // False when the folder could not be watched.
  bool Watching() const { return FWatching.load(); }
  // True once the folder is watched: changes from then on are noticed.
  bool Ready() const { return FReady.load(); }

protected:
  void Watch() override;
  // The sheet gets an event made on its own thread, so that its event
  // filters (drop targets and the like) never read what this thread wrote.
  void Dispatch(int kind, const QString& text) override;

private:
  const QPointer<QObject> FWindow;  // the sheet
  const QString FFolder;
  const int FIntervalMs;
  QElapsedTimer FClock;
  qint64 FLastNotice;
  std::atomic<bool> FWatching{true};
  std::atomic<bool> FReady{false};
};
