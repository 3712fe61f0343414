#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/time.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>

#include "dir_watcher.h"
#include "eventually.h"
#include "files_watcher.h"
#include "shell_ctrl_list.h"
#include "shell_file_list.h"
#include "shell_world.h"

namespace {

constexpr int kQuiet = 300;  // a short quiet period; the programs's own are longer

struct TNotices {
  QObject Target;
  int Count = 0;
  QStringList Folders;
  QElapsedTimer Since;  // restarted at every change the test makes
  qint64 QuietSeen = -1;
  TShFilesWatcher::TCallback Callback() {
    return [this](TShFilesWatcher*, const QString& folder) {
      ++Count;
      Folders.append(folder);
      QuietSeen = Since.elapsed();
    };
  }
};

void Touch(const QString& path, qint64 seconds) {
  const timeval t[2] = {{seconds, 0}, {seconds, 0}};
  ::utimes(QFile::encodeName(path).constData(), t);
}

}  // namespace

TEST(ChangeWatching, FiltersPickTheirEvents) {
  struct Case {
    quint32 Filter;
    quint32 Event;
    bool Matches;
  } cases[] = {
      {2, IN_CREATE | IN_ISDIR, true},     {2, IN_CREATE, false},           {2, IN_MOVED_TO | IN_ISDIR, true},
      {3, IN_DELETE, true},                {3, IN_MOVED_FROM | IN_ISDIR, true}, {3, IN_ATTRIB, false},
      {3, IN_MODIFY, false},               {28, IN_ATTRIB, true},           {28, IN_MODIFY, true},
      {28, IN_CLOSE_WRITE, true},          {28, IN_CREATE, false},          {28, IN_DELETE_SELF, true},
      {3, IN_IGNORED, true},               {2, IN_Q_OVERFLOW, true},        {3, IN_ACCESS, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Inotify::Matches(c.Filter, c.Event), c.Matches) << c.Filter << " " << std::hex << c.Event;
  EXPECT_TRUE(Inotify::MaskFor(28) & IN_ATTRIB);
  EXPECT_FALSE(Inotify::MaskFor(2) & IN_MODIFY);
}

TEST(ChangeWatching, ABurstOfNewFilesGivesOneNoticeAfterTheQuietPeriod) {
  TShellWorld w;
  const QString d = w.Home() + "/incoming";
  QDir().mkpath(d);
  TNotices n;
  QPointer<TShFilesWatcher> watcher = new TShFilesWatcher(d, 3, n.Callback(), &n.Target, kQuiet);
  for (int i = 0; i < 10; ++i) {
    w.MakeFile(d + QStringLiteral("/f%1").arg(i));
    n.Since.start();
  }
  ASSERT_TRUE(Eventually([&] { return n.Count > 0; }));
  EXPECT_GE(n.QuietSeen, kQuiet);  // never before the folder was quiet for the whole period
  // Another burst gives another single notice.
  w.MakeFile(d + "/late");
  n.Since.start();
  ASSERT_TRUE(Eventually([&] { return n.Count > 1; }));
  EXPECT_EQ(n.Count, 2);
  EXPECT_EQ(n.Folders, (QStringList{d, d}));
  watcher->Stop();
  ASSERT_TRUE(Eventually([&] { return watcher.isNull(); }));  // it ends and frees itself
}

TEST(ChangeWatching, TheAttributeWatcherSeesNewDatesAndSizes) {
  TShellWorld w;
  const QString d = w.Home() + "/attrs";
  const QString f = w.MakeFile(d + "/a.txt", 3);
  TNotices n;
  TShFilesWatcher* watcher = new TShFilesWatcher(d, 28, n.Callback(), &n.Target, kQuiet);
  Touch(f, 1000);
  ASSERT_TRUE(Eventually([&] { return n.Count == 1; }));
  QFile file(f);
  file.open(QIODevice::Append);
  file.write("more");
  file.close();
  ASSERT_TRUE(Eventually([&] { return n.Count == 2; }));
  watcher->Stop();
}

TEST(ChangeWatching, FollowingAnotherFolderAndAFolderThatGoesAway) {
  TShellWorld w;
  const QString a = w.Home() + "/a", b = w.Home() + "/b";
  QDir().mkpath(a);
  QDir().mkpath(b);
  TNotices n;
  TShFilesWatcher* watcher = new TShFilesWatcher(w.Home() + "/missing", 3, n.Callback(), &n.Target, kQuiet);
  EXPECT_EQ(watcher->Folder(), "");  // a missing folder is not watched
  watcher->SetFolder(a);
  EXPECT_EQ(watcher->Folder(), a);
  watcher->SetFolder(b);
  w.MakeFile(b + "/x");
  ASSERT_TRUE(Eventually([&] { return n.Count == 1; }));
  EXPECT_EQ(n.Folders.last(), b);
  // The watched folder itself is deleted: one more notice, then it watches nothing.
  QDir(b).removeRecursively();
  ASSERT_TRUE(Eventually([&] { return n.Count == 2; }));
  EXPECT_EQ(n.Folders.last(), b);
  watcher->Stop();
}

TEST(ChangeWatching, NoCallIntoAnOwnerThatIsGone) {
  TShellWorld w;
  const QString d = w.Home() + "/gone";
  QDir().mkpath(d);
  bool called = false;
  auto* target = new QObject;
  TShFilesWatcher* watcher =
      new TShFilesWatcher(d, 3, [&called](TShFilesWatcher*, const QString&) { called = true; }, target, kQuiet);
  // A second watcher on the same folder tells when the first one's notice is due.
  TNotices control;
  TShFilesWatcher* second = new TShFilesWatcher(d, 3, control.Callback(), &control.Target, kQuiet);
  w.MakeFile(d + "/x");
  delete target;
  ASSERT_TRUE(Eventually([&] { return control.Count > 0; }));
  QCoreApplication::processEvents();
  EXPECT_FALSE(called);
  watcher->Stop();
  second->Stop();
}

TEST(ChangeWatching, AFolderThatCannotBeWatchedIsDropped) {
  TShellWorld w;
  const QString a = w.Home() + "/a", b = w.Home() + "/b";
  QDir().mkpath(a);
  QDir().mkpath(b);
  QObject target;
  int changes = 0;
  // As if the system's max_user_watches were spent after one watch.
  Inotify::SetWatchBudgetForTests(1);
  const QStringList folders{a, b};
  TShDirWatcher* watcher =
      new TShDirWatcher(&folders, 2, nullptr, nullptr, [&changes] { ++changes; }, &target, kQuiet);
  // The list is watched from its last folder to its first: b gets the watch, a is dropped.
  ASSERT_TRUE(Eventually([&] { return watcher->Folders().size() == 1; }));
  EXPECT_EQ(watcher->Folders(), QStringList{b + "/"});
  Inotify::SetWatchBudgetForTests(-1);
  QDir().mkpath(b + "/new");
  ASSERT_TRUE(Eventually([&] { return changes == 1; }));
  watcher->Stop();
}

TEST(ChangeWatching, TenNewFoldersRefreshATreeOnce) {
  TShellWorld w;
  const QString d = w.Home() + "/tree";
  QDir().mkpath(d);
  QObject target;
  int changes = 0;
  QElapsedTimer since;
  qint64 quietSeen = -1;
  const QStringList folders{d, w.Home() + "/missing"};
  TShDirWatcher* watcher = new TShDirWatcher(&folders, 2, nullptr, nullptr,
                                             [&] {
                                               ++changes;
                                               quietSeen = since.elapsed();
                                             },
                                             &target, kQuiet);
  EXPECT_EQ(watcher->Folders(), QStringList{d + "/"});  // only folders that exist, with their "/"
  for (int i = 0; i < 10; ++i) {
    QDir().mkpath(d + QStringLiteral("/sub%1").arg(i));
    since.start();
  }
  ASSERT_TRUE(Eventually([&] { return changes == 1; }));
  EXPECT_GE(quietSeen, kQuiet);
  // A new list of folders: the new one is watched.
  const QString other = w.Home() + "/other";
  QDir().mkpath(other);
  const QStringList next{other};
  watcher->SetFolders(&next);
  EXPECT_EQ(watcher->Folders(), QStringList{other + "/"});
  QDir().mkpath(other + "/x");
  ASSERT_TRUE(Eventually([&] { return changes == 2; }));
  watcher->SetFolders(nullptr);
  EXPECT_TRUE(watcher->Folders().isEmpty());
  watcher->Stop();
}

TEST(ChangeWatching, AFolderThatNeverGoesQuietIsStillReported) {
  // Both watchers, on a folder that changes every 100 ms for four times their
  // longest wait: they report while it is still changing, now and then.
  TShellWorld w;
  for (const bool tree : {false, true}) {
    const QString d = w.Home() + (tree ? "/busy-tree" : "/busy-list");
    QDir().mkpath(d);
    QObject target;
    int notices = 0;
    QPointer<TWatcherThread> watcher;
    const QStringList folders{d};
    if (tree)
      watcher = new TShDirWatcher(&folders, 2, nullptr, nullptr, [&] { ++notices; }, &target, kQuiet);
    else
      watcher = new TShFilesWatcher(d, 3, [&](TShFilesWatcher*, const QString&) { ++notices; }, &target, kQuiet);
    QElapsedTimer busy;
    busy.start();
    for (int i = 0; busy.elapsed() < 4 * kQuiet * Inotify::LongestWaitFactor; ++i) {
      const QString sub = d + QStringLiteral("/s%1").arg(i);
      QDir().mkpath(sub);
      QDir().rmdir(sub);
      Eventually([] { return false; }, 100);
    }
    EXPECT_GE(notices, 2) << (tree ? "tree" : "list");
    EXPECT_LE(notices, 10) << (tree ? "tree" : "list");  // not one per change
    if (tree)
      static_cast<TShDirWatcher*>(watcher.data())->Stop();
    else
      static_cast<TShFilesWatcher*>(watcher.data())->Stop();
    ASSERT_TRUE(Eventually([&] { return watcher.isNull(); }));
  }
}

TEST(ChangeWatching, TwoDeviceNoticesWithinTheQuietTimeGiveTheLaterOne) {
  QObject target;
  QStringList delivered;
  TShDirWatcher* watcher = new TShDirWatcher(
      nullptr, 2, [&delivered](const TDeviceChangeData& d) { delivered.append(d.Text); }, &target, nullptr, nullptr);
  auto notice = [](const char* text) {
    auto d = std::make_unique<TDeviceChangeData>();
    d->Text = text;
    d->Kind = 1;
    d->Event = DBT_DEVICEARRIVAL;
    return d;
  };
  watcher->PostDeviceNotice(notice("first (sdb1)"));
  watcher->PostDeviceNotice(notice("Stick (sdb1)"));
  ASSERT_TRUE(Eventually([&] { return !delivered.isEmpty(); }));
  EXPECT_EQ(delivered, QStringList{"Stick (sdb1)"});
  // Without a device callback nothing is stored.
  watcher->Stop();
  watcher->PostDeviceNotice(notice("late"));
  QCoreApplication::processEvents();
  EXPECT_EQ(delivered.size(), 1);
}

TEST(ChangeWatching, MountTableChangesBecomeVolumeNotices) {
  TShellWorld w;
  const TMountEntry stick{"/dev/sdz1", w.Stick(), "vfat"};
  const TMountEntry bare{"/dev/sdy2", "/media/data", "ext4"};
  const TMountEntry share{"srv:/x", "/mnt/x", "nfs4"};
  const TMountEntry tmp{"tmpfs", "/run/user/1000", "tmpfs"};
  const std::vector<TDeviceChangeData> in = TShellCtrlList::NoticesFor({tmp}, {tmp, stick, bare, share});
  ASSERT_EQ(in.size(), 3u);
  EXPECT_EQ(in[0].Text, "My stick (sdz1)");  // the label in lower case with a capital
  EXPECT_EQ(in[0].Event, quint32(DBT_DEVICEARRIVAL));
  EXPECT_EQ(in[0].Kind, 1);
  EXPECT_EQ(PathFromIDList(in[0].IdList), w.Stick());
  EXPECT_EQ(in[1].Text, "Data (sdy2)");  // no label: the mount point's name
  EXPECT_EQ(in[2].Kind, 2);
  EXPECT_TRUE(in[2].Text.isEmpty());
  EXPECT_TRUE(in[2].IdList.isNull());
  const std::vector<TDeviceChangeData> out = TShellCtrlList::NoticesFor({stick, tmp}, {tmp});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].Text, " (sdz1)");
  EXPECT_EQ(out[0].Event, quint32(DBT_DEVICEREMOVECOMPLETE));
  EXPECT_EQ(out[0].IdList, in[0].IdList);
}

TEST(ChangeWatching, TreesHearOfVolumesThroughTheControlList) {
  TShellWorld w;
  w.SetMounts({});
  QObject tree, list;
  QList<TDeviceChangeData> heard;
  TShDirWatcher* watcher = new TShDirWatcher(
      nullptr, 2, [&heard](const TDeviceChangeData& d) { heard.append(d); }, &tree, nullptr, nullptr);
  TShellCtrlList& controls = TShellCtrlList::Instance();
  controls.Add(&tree, watcher);
  controls.Add(&list, nullptr);
  EXPECT_EQ(controls.Count(), 2);
  EXPECT_TRUE(controls.Watching());
  // The stick is mounted: the table file changes and the tree hears of it.
  w.SetMounts({QStringLiteral("/dev/sdz1 %1 vfat").arg(w.Stick())});
  ASSERT_TRUE(Eventually([&] { return heard.size() == 1; }));
  EXPECT_EQ(heard[0].Text, "My stick (sdz1)");
  controls.Remove(&tree);
  controls.Remove(&list);
  EXPECT_FALSE(controls.Watching());  // the watch goes with the last view
  watcher->Stop();
}

namespace {

class TCountingView : public TShellFileListOwner {
public:
  int Changes = 0, Repaints = 0;
  void ListChanged() override { ++Changes; }
  void Repaint() override { ++Repaints; }
};

}  // namespace

TEST(ChangeWatching, AListFollowsItsFolder) {
  TShellWorld w;
  const QString d = w.Home() + "/listed";
  const QString f = w.MakeFile(d + "/a.txt", 1);
  TCountingView view;
  auto list = std::make_unique<TShellFileList>(&view, true);
  list->SetFolder(IDListFromPath(d));
  ASSERT_EQ(list->Count(), 1);
  ASSERT_TRUE(Eventually([&] { return list->NameWatcher()->Folder() == d; }));
  // New files: the list fills again (after its own quiet period of 2 s).
  for (int i = 0; i < 5; ++i) w.MakeFile(d + QStringLiteral("/new%1").arg(i));
  ASSERT_TRUE(Eventually([&] { return list->Count() == 6 && view.Repaints > 0; }));
  const int changes = view.Changes, repaints = view.Repaints;
  // A new date only reads the file data again and repaints.
  Touch(f, 5000);
  // (A repaint of the notices before may still come first: wait for the date.)
  const auto rowA = [&]() -> TShellFileItem* {
    for (int i = 0; i < list->Count(); ++i)
      if (list->GetItem(i)->GetDisplayName() == "a.txt") return list->GetItem(i);
    return nullptr;
  };
  ASSERT_TRUE(Eventually([&] {
    return view.Repaints > repaints && rowA() && rowA()->FileData().LastWriteTime == 5000LL * 1000000000;
  }));
  EXPECT_EQ(view.Changes, changes);
  // While a button is held on a row, a new file waits for the release
  // instead of being lost.
  list->HoldChanges(true);
  w.MakeFile(d + QStringLiteral("/held"));
  ASSERT_TRUE(Eventually([&] { return list->ChangesWaiting(); }));
  EXPECT_EQ(list->Count(), 6);
  list->HoldChanges(false);
  ASSERT_TRUE(Eventually([&] { return list->Count() == 7; }));
  // The folder itself is deleted: the rows go.
  QDir(d).removeRecursively();
  ASSERT_TRUE(Eventually([&] { return list->Count() == 0; }));
  EXPECT_TRUE(list->FolderIDList().isNull());
  // Freeing the list while a change is pending calls nothing.
  const QString e = w.Home() + "/second";
  QDir().mkpath(e);
  list->SetFolder(IDListFromPath(e));
  ASSERT_TRUE(Eventually([&] { return list->NameWatcher()->Folder() == e; }));
  w.MakeFile(e + "/x");
  list.reset();
  TNotices control;
  TShFilesWatcher* after = new TShFilesWatcher(e, 3, control.Callback(), &control.Target, 2000);
  w.MakeFile(e + "/y");
  ASSERT_TRUE(Eventually([&] { return control.Count > 0; }));
  after->Stop();
}
