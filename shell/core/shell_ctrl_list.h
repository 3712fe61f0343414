#pragma once

#include <memory>
#include <vector>

#include <QList>
#include <QObject>
#include <QPointer>

#include "dir_watcher.h"
#include "shell_namespace.h"

class QFileSystemWatcher;
class QSocketNotifier;

// The live shell views of the program. While it holds any, it watches the
// mount table and hands every tree's watcher a notice for each volume that
// is mounted or unmounted (a block device: kind 1; a network file system:
// kind 2). List views are held too but ignore volume notices.
class TShellCtrlList : public QObject {
  Q_OBJECT
public:
  static TShellCtrlList& Instance();

  // A view joins with its folder watcher (a tree) or none (a list).
  void Add(QObject* view, TShDirWatcher* watcher);
  void Remove(QObject* view);
  int Count() const;
  bool Watching() const;

  // Reads the mount table again and hands on the notices of what changed.
  void CheckMounts();

  // The notices that a change of the mount table gives, in table order:
  // removals first, then arrivals.
  static std::vector<TDeviceChangeData> NoticesFor(const QList<TMountEntry>& before, const QList<TMountEntry>& after);

private:
  TShellCtrlList() = default;
  ~TShellCtrlList() override;
  void StartWatch();
  void StopWatch();

  struct TEntry {
    QPointer<QObject> View;
    QPointer<TShDirWatcher> Watcher;
  };
  QList<TEntry> FViews;
  QList<TMountEntry> FTable;
  int FFd = -1;
  std::unique_ptr<QSocketNotifier> FNotifier;
  std::unique_ptr<QFileSystemWatcher> FFileWatcher;
};
