#pragma once

#include <functional>
#include <memory>

#include <QMutex>
#include <QPointer>
#include <QString>
#include "inotify_support.h"
#include "watcher_thread.h"

// Watches one folder (not its sub-folders) for the changes of a filter and,
// after a quiet period without further change, calls back on the thread
// that created it (the user-interface thread). It starts at once and frees
// itself when it ends (after Stop, or when the system refuses it).
class TShFilesWatcher : public TWatcherThread {
  Q_OBJECT
public:
  using TCallback = std::function<void(TShFilesWatcher* watcher, const QString& folder)>;
  static constexpr int DefaultQuietMs = 2000;

  // target: the callback is called only while it exists.
  TShFilesWatcher(const QString& folder, quint32 filter, TCallback callback, QObject* target,
                  int quietMs = DefaultQuietMs);
  ~TShFilesWatcher() override;

  // Watches another folder: a missing folder, or an empty path, watches nothing.
  void SetFolder(const QString& path);

  // The same in two steps, for folders whose disk may not answer: the
  // request is made on the creating thread without a call to the disk, the
  // watch is opened on any other thread (OpenRequested may block there as
  // long as the disk does) and handed over, unless the watcher is gone or
  // another folder was asked for meanwhile.
  class TRequest;
  std::shared_ptr<TRequest> RequestFolder(const QString& path);
  static void OpenRequested(const std::shared_ptr<TRequest>& request);
  // Clears the callback and ends the thread.
  void Stop();
  QString Folder() const;
  quint32 Filter() const { return FFilter; }

  // Stops every watcher still running and waits for it (at program end).
  static void StopAll();

protected:
  void Watch() override;
  void Dispatch(int kind, const QString& folder) override;

private:
  // A new inotify instance watching folder; -1 for none.
  int OpenWatch(const QString& folder) const;

  mutable QMutex FLock;  // guards the folder, the callback and the handed-over watch
  QString FFolder;
  // The watch is made by SetFolder itself, so that a change right after it
  // returns is seen; the thread takes it over.
  int FNextFd = -1;
  bool FHasNext = false;
  const quint32 FFilter;
  TCallback FCallback;
  QPointer<QObject> FTarget;
  const int FQuietMs;
  Inotify::TEvent FFolderChanged;
  std::shared_ptr<TRequest> FRequest;  // the folder last asked for by RequestFolder
};
