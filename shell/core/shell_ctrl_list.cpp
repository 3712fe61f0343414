/*
 * Keeps the program's shell views and, while any exist, watches the mount table. The first Add
 * starts the watch and the Remove that empties the list stops it. A change runs CheckMounts, which
 * rereads the table and compares it with the kept copy through NoticesFor. Each resulting notice
 * is posted as its own copy to the watcher of every live entry.
 */
#include "shell_ctrl_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSocketNotifier>

TShellCtrlList& TShellCtrlList::Instance() {
  // Created once and never deleted; every call returns the same object.
  static TShellCtrlList* list = new TShellCtrlList;  // lives as long as the program
  return *list;
}

TShellCtrlList::~TShellCtrlList() { StopWatch(); }

void TShellCtrlList::Add(QObject* view, TShDirWatcher* watcher) {
  if (!view) return;
  // A view already held is ignored, and the watcher given the first time is kept.
  for (const TEntry& e : FViews)
    if (e.View == view) return;
  FViews.append({view, watcher});
  connect(view, &QObject::destroyed, this, [this, view] { Remove(view); });
  // Watching starts only when the first view joins.
  if (FViews.size() == 1) StartWatch();
}

void TShellCtrlList::Remove(QObject* view) {
  for (qsizetype i = 0; i < FViews.size(); ++i) {
    // Entries whose view is already destroyed are dropped here as well.
    if (FViews[i].View == view || FViews[i].View.isNull()) {
      FViews.removeAt(i);
      --i;
    }
  }
  if (FViews.isEmpty()) StopWatch();
}

int TShellCtrlList::Count() const { return int(FViews.size()); }

bool TShellCtrlList::Watching() const { return FNotifier || FFileWatcher; }

void TShellCtrlList::StartWatch() {
  const QString table = ShellRoots::MountTable();
  // The table read now is the baseline, so later checks report only changes made after watching
  // began.
  FTable = ReadMountTable(table);
  if (table.startsWith(QLatin1String("/proc/"))) {
    // The kernel marks the mount table with a priority event on every mount and unmount.
    FFd = ::open(QFile::encodeName(table).constData(), O_RDONLY | O_CLOEXEC);
    if (FFd >= 0) {
      FNotifier = std::make_unique<QSocketNotifier>(FFd, QSocketNotifier::Exception);
      connect(FNotifier.get(), &QSocketNotifier::activated, this, [this] { CheckMounts(); });
    }
  } else {
    // The table's folder is watched too, because a file replaced by a rename leaves the watcher's
    // file list; the handlers add it back once it exists again.
    FFileWatcher = std::make_unique<QFileSystemWatcher>(QStringList{table, QFileInfo(table).absolutePath()});
    connect(FFileWatcher.get(), &QFileSystemWatcher::fileChanged, this, [this](const QString& file) {
      if (!FFileWatcher->files().contains(file) && QFileInfo::exists(file)) FFileWatcher->addPath(file);
      CheckMounts();
    });
    connect(FFileWatcher.get(), &QFileSystemWatcher::directoryChanged, this, [this] {
      const QString table = ShellRoots::MountTable();
      if (!FFileWatcher->files().contains(table) && QFileInfo::exists(table)) FFileWatcher->addPath(table);
      CheckMounts();
    });
  }
}

void TShellCtrlList::StopWatch() {
  FNotifier.reset();
  FFileWatcher.reset();
  // The notifier is freed before its descriptor is closed.
  if (FFd >= 0) ::close(FFd);
  FFd = -1;
}

void TShellCtrlList::CheckMounts() {
  const QList<TMountEntry> table = ReadMountTable(ShellRoots::MountTable());
  // The notices are worked out against the old table before it is replaced.
  const std::vector<TDeviceChangeData> notices = NoticesFor(FTable, table);
  FTable = table;
  for (const TDeviceChangeData& notice : notices) {
    for (const TEntry& e : FViews)
      if (e.View && e.Watcher) e.Watcher->PostDeviceNotice(std::make_unique<TDeviceChangeData>(notice));
  }
}

std::vector<TDeviceChangeData> TShellCtrlList::NoticesFor(const QList<TMountEntry>& before,
                                                          const QList<TMountEntry>& after) {
  auto contains = [](const QList<TMountEntry>& table, const TMountEntry& m) {
    for (const TMountEntry& t : table)
      if (t.MountPoint == m.MountPoint && t.Device == m.Device) return true;
    return false;
  };
  auto notice = [](const TMountEntry& m, quint32 event) {
    TDeviceChangeData d;
    d.Event = event;
    // A network notice carries only its event and kind, with no text or id list.
    if (m.IsNetwork()) {
      d.Kind = 2;
      return d;
    }
    d.Kind = 1;
    QString name;
    // The label is looked up only on arrival; a removal's text holds just the device name in
    // brackets.
    if (event == DBT_DEVICEARRIVAL) {
      name = VolumeName(m.Device);
      if (name.isEmpty()) {
        // No label: the mount point's folder name, as the volume is shown elsewhere.
        name = QFileInfo(m.MountPoint).fileName().toLower();
        if (!name.isEmpty()) name[0] = name[0].toUpper();
      }
    }
    d.Text = name + QStringLiteral(" (%1)").arg(m.DeviceName());
    d.IdList = IdList::Concat(IdList::Make(TIdKind::Computer, QStringLiteral("Computer")),
                                IdList::Make(TIdKind::Volume, m.MountPoint));
    return d;
  };
  std::vector<TDeviceChangeData> out;
  for (const TMountEntry& m : before)
    if ((m.IsBlockDevice() || m.IsNetwork()) && !contains(after, m)) out.push_back(notice(m, DBT_DEVICEREMOVECOMPLETE));
  for (const TMountEntry& m : after)
    if ((m.IsBlockDevice() || m.IsNetwork()) && !contains(before, m)) out.push_back(notice(m, DBT_DEVICEARRIVAL));
  return out;
}
