// List and tree panes sent to a disk that answers late, or not at all (a
// network share whose server is overloaded or gone): the window never waits
// for it.
#include <gtest/gtest.h>

#include <algorithm>

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include "shell_file_list.h"
#include "shell_list_view.h"
#include "shell_tree_view.h"
#include "shell_world.h"
#include "slow_mount.h"

namespace {

// The interface thread's heartbeat: a timer every 10 ms that notes how late
// it came at worst.
class THeartbeat {
public:
  THeartbeat() {
    FTimer.setInterval(10);
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      const qint64 now = FClock.elapsed();
      FWorst = std::max(FWorst, now - FLast - 10);
      FLast = now;
    });
    Reset();
    FTimer.start();
  }
  void Reset() {
    FClock.start();
    FLast = 0;
    FWorst = 0;
  }
  qint64 WorstMs() const { return FWorst; }

private:
  QTimer FTimer;
  QElapsedTimer FClock;
  qint64 FLast = 0, FWorst = 0;
};

// The panes let rows come as they are read, without a grace.
class TNoGrace {
public:
  TNoGrace() : FOld(TShellFileList::ListingGrace()) { TShellFileList::SetListingGrace(0); }
  ~TNoGrace() { TShellFileList::SetListingGrace(FOld); }

private:
  int FOld;
};

// The longest the window may wait. Under ThreadSanitizer everything runs
// many times slower: there the test is about races, not time.
#if defined(__SANITIZE_THREAD__)
constexpr qint64 kLongestWaitMs = 1000;
#else
constexpr qint64 kLongestWaitMs = 100;
#endif

QString Photo(int i) { return QStringLiteral("photo%1.jpg").arg(i, 2, 10, QChar(u'0')); }

}  // namespace

TEST(SlowDisks, AListPaneNeverWaitsForItsFolder) {
  TShellWorld w;
  for (int i = 0; i < 30; ++i) w.MakeFile(w.Root() + QStringLiteral("/share/") + Photo(29 - i), 100 + i);
  w.MakeFile(w.Home() + QStringLiteral("/local.txt"), 1);
  TSlowMount mount(w.Root() + QStringLiteral("/share"), w.Root() + QStringLiteral("/mnt"), 40);
  ASSERT_TRUE(mount.Mounted()) << "FUSE is not available here";
  TNoGrace grace;
  THeartbeat beat;

  // Every call answers after 40 ms: the rows come in as they are read,
  // and in the end all are there, sorted, with their sizes.
  TShellListView view;
  view.resize(500, 400);
  view.show();
  ASSERT_TRUE(view.ShowPath(mount.Path()));
  EXPECT_EQ(view.ListingNote(), QStringLiteral("Loading..."));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view.FileList().Loading(); }, 120000)) << view.Count();
  ASSERT_EQ(view.Count(), 30);
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(view.Item(i)->GetDisplayName(), Photo(i));
    EXPECT_EQ(view.Item(i)->FileData().Size, quint64(129 - i));
  }
  EXPECT_EQ(view.ListingNote(), QString());
  const qint64 slow = beat.WorstMs();
  EXPECT_LT(slow, kLongestWaitMs) << "the window waited " << slow << " ms";

  // The server is gone: a pane sent there says so after a while and the
  // window goes on; sent elsewhere, it shows that folder at once and the
  // late answer, when it comes, is dropped.
  mount.Hang();
  beat.Reset();
  TShellListView second;
  second.resize(500, 400);
  second.show();
  ASSERT_TRUE(second.ShowPath(mount.Path()));
  EXPECT_TRUE(QTest::qWaitFor([&] { return second.FileList().NotResponding(); }, 10000));
  EXPECT_EQ(second.ListingNote(), QStringLiteral("The folder does not answer. Still waiting..."));
  ASSERT_TRUE(second.ShowPath(w.Home()));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !second.FileList().Loading(); }, 10000));
  EXPECT_EQ(second.ListingNote(), QString());
  const qint64 dead = beat.WorstMs();
  EXPECT_LT(dead, kLongestWaitMs) << "the window waited " << dead << " ms";
  mount.Release();
  QTest::qWait(300);
  ASSERT_GT(second.Count(), 0);
  for (int i = 0; i < second.Count(); ++i) EXPECT_FALSE(second.Item(i)->GetDisplayName().startsWith(u"photo"));
  RecordProperty("StallSlowMs", int(slow));
  RecordProperty("StallDeadMs", int(dead));
  std::printf("longest wait of the window: %lld ms on the slow disk, %lld ms on the dead one\n", (long long)slow,
              (long long)dead);
}

namespace {

QString DiskState(const QModelIndex& index) {
  switch (index.data(TShellTreeModel::DiskStateRole).toInt()) {
    case 0: return QStringLiteral("answered");
    case 1: return QStringLiteral("reading");
    default: return QStringLiteral("not responding");
  }
}

// The node among a parent's children with a text; invalid when none.
QModelIndex Child(const QAbstractItemModel* m, const QModelIndex& parent, const QString& text) {
  for (int r = 0; r < m->rowCount(parent); ++r)
    if (m->index(r, 0, parent).data().toString() == text) return m->index(r, 0, parent);
  return {};
}

}  // namespace

TEST(SlowDisks, ATreeNeverWaitsForItsFoldersNorForAVolumeThatIsGone) {
  TShellWorld w;
  for (int i = 5; i >= 0; --i) QDir().mkpath(w.Root() + QStringLiteral("/share/album%1/sub").arg(i));
  TSlowMount mount(w.Root() + QStringLiteral("/share"), w.Root() + QStringLiteral("/mnt"), 40);
  ASSERT_TRUE(mount.Mounted()) << "FUSE is not available here";
  // The share is a volume of the computer, as a disk mounted by the system would be.
  w.SetMounts({QStringLiteral("/dev/sdz1 %1 vfat").arg(w.Stick()), QStringLiteral("/dev/sdy1 %1 ext4").arg(mount.Path())});
  TNoGrace grace;
  THeartbeat beat;

  auto tree = std::make_unique<TShellTreeView>();
  tree->resize(400, 600);
  tree->show();
  TShellTreeModel* m = tree->Model();
  const QModelIndex root = m->index(0, 0);
  QPersistentModelIndex volume;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const QModelIndex computer = Child(m, root, QStringLiteral("Computer"));
        volume = Child(m, computer, mount.Path());
        return volume.isValid() && DiskState(volume) == QStringLiteral("answered");
      },
      60000));

  // Opened, the share's folders come in as its disk answers, in order, each
  // with its expand mark.
  tree->expand(volume);
  ASSERT_TRUE(QTest::qWaitFor([&] { return m->rowCount(volume) == 6 && DiskState(volume) == "answered"; }, 60000))
      << m->rowCount(volume) << " " << DiskState(volume).toStdString();
  for (int i = 0; i < 6; ++i) {
    const QModelIndex album = m->index(i, 0, volume);
    EXPECT_EQ(album.data().toString(), QStringLiteral("album%1").arg(i));
    EXPECT_TRUE(m->hasChildren(album));
  }
  const qint64 slow = beat.WorstMs();
  EXPECT_LT(slow, kLongestWaitMs) << "the window waited " << slow << " ms";

  // The server is gone. A refresh leaves the share's node reading; after a
  // while it says that the disk does not answer. Another folder is chosen at once.
  mount.Hang();
  beat.Reset();
  QTest::keyClick(tree.get(), Qt::Key_F5);
  EXPECT_TRUE(QTest::qWaitFor([&] { return DiskState(volume) == QStringLiteral("not responding"); }, 10000))
      << DiskState(volume).toStdString();
  ASSERT_TRUE(tree->SelectPath(w.Home()));
  EXPECT_TRUE(QTest::qWaitFor([&] { return tree->SelectedPath() == w.Home(); }, 10000))
      << tree->SelectedPath().toStdString();

  // A new tree while the share is gone: the computer's other volumes come
  // at once, the share among them as not responding.
  TShellTreeView second;
  second.resize(400, 600);
  second.show();
  QPersistentModelIndex stick, dead;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        const QModelIndex computer = Child(second.Model(), second.Model()->index(0, 0), QStringLiteral("Computer"));
        stick = Child(second.Model(), computer, QStringLiteral("MY STICK"));
        dead = Child(second.Model(), computer, mount.Path());
        return stick.isValid() && dead.isValid();
      },
      10000));
  EXPECT_EQ(DiskState(stick), QStringLiteral("answered"));
  EXPECT_EQ(DiskState(dead), QStringLiteral("not responding"));
  const qint64 dead_ = beat.WorstMs();
  EXPECT_LT(dead_, kLongestWaitMs) << "the window waited " << dead_ << " ms";
  mount.Release();
  std::printf("longest wait of the window with a tree: %lld ms on the slow disk, %lld ms on the dead one\n",
              (long long)slow, (long long)dead_);
}
