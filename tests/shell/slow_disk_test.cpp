// List and tree panes sent to a disk that answers late, or not at all (a
// network share whose server is overloaded or gone): the window never waits
// for it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <thread>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include "disk_tripwire.h"
#include "file_operation.h"
#include "file_operation_dialog.h"
#include "heartbeat.h"
#include "properties_dialog.h"
#include "shell_drop_target.h"
#include "shell_file_list.h"
#include "shell_list_view.h"
#include "shell_tree_view.h"
#include "shell_world.h"
#include "slow_mount.h"

namespace {

QString Photo(int i) { return QStringLiteral("photo%1.jpg").arg(i, 2, 10, QChar(u'0')); }

}  // namespace

// The tripwire the slow-disk tests rely on sees the calls of Qt and of the
// program on the interface thread, and only those.
TEST(SlowDisks, TheTripwireCatchesTheInterfaceThreadsCallsOnly) {
  if (!TDiskTripwire::Works()) GTEST_SKIP() << "calls cannot be caught in this build";
  TShellWorld w;
  const QString guarded = w.Root() + QStringLiteral("/guarded");
  w.MakeFile(guarded + QStringLiteral("/a.txt"), 3);
  TDiskTripwire trip(guarded);
  std::thread([&] {
    QFileInfo(guarded + QStringLiteral("/a.txt")).exists();
    QDir(guarded).entryList();
  }).join();
  QFileInfo(w.Home()).exists();
  EXPECT_EQ(trip.Calls(), QStringList());
  QFileInfo(guarded + QStringLiteral("/a.txt")).exists();
  struct stat st;
  ::lstat(QFile::encodeName(guarded).constData(), &st);
  QDir(guarded).entryList();
  QFile f(guarded + QStringLiteral("/a.txt"));
  f.open(QIODevice::ReadOnly);
  const QStringList calls = trip.Calls();
  ASSERT_GE(calls.size(), 4) << calls.join(u'\n').toStdString();
  EXPECT_TRUE(calls.first().endsWith(QStringLiteral("/guarded/a.txt"))) << calls.first().toStdString();
  EXPECT_TRUE(calls.filter(QStringLiteral("lstat ")).size() == 1) << calls.join(u'\n').toStdString();
}

TEST(SlowDisks, ALargeFolderShowsItsFirstRowsWhileTheRestIsRead) {
  // A share sends a large folder in many answers, each late: the rows read
  // first are shown, in their order, and the rows on screen get their data,
  // long before the last names come.
  TShellWorld w;
  constexpr int Total = 1500;
  for (int i = 0; i < Total; ++i)
    w.MakeFile(w.Root() + QStringLiteral("/share/") + QStringLiteral("photo%1.jpg").arg(i, 4, 10, QChar(u'0')), 1);
  TSlowMount mount(w.Root() + QStringLiteral("/share"), w.Root() + QStringLiteral("/mnt"), 40);
  ASSERT_TRUE(mount.Mounted()) << "FUSE is not available here";
  TNoGrace grace;
  TShellListView view;
  view.resize(500, 300);
  view.show();
  ASSERT_TRUE(view.ShowPath(mount.Path()));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        view.ItemView()->viewport()->grab();
        return view.Count() > 0 && !view.Item(0)->DataPending();
      },
      60000));
  const int early = view.Count();
  EXPECT_LT(early, Total) << "the first screen waited for the whole folder";
  QStringList names;
  for (int i = 0; i < early; ++i) names << view.Item(i)->GetDisplayName();
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  // Every name, in order; their data follows, which takes a minute here.
  ASSERT_TRUE(QTest::qWaitFor([&] { return view.Count() == Total; }, 60000)) << view.Count();
  for (int i = 0; i < Total; ++i)
    ASSERT_EQ(view.Item(i)->GetDisplayName(), QStringLiteral("photo%1.jpg").arg(i, 4, 10, QChar(u'0')));
}

TEST(SlowDisks, AListPaneNeverWaitsForItsFolder) {
  TShellWorld w;
  for (int i = 0; i < 30; ++i) w.MakeFile(w.Root() + QStringLiteral("/share/") + Photo(29 - i), 100 + i);
  w.MakeFile(w.Home() + QStringLiteral("/local.txt"), 1);
  TSlowMount mount(w.Root() + QStringLiteral("/share"), w.Root() + QStringLiteral("/mnt"), 40);
  ASSERT_TRUE(mount.Mounted()) << "FUSE is not available here";
  TNoGrace grace;
  THeartbeat beat;
  TDiskTripwire trip(mount.Path());

  // Every call answers after 40 ms: the rows come in as they are read,
  // and in the end all are there, sorted, with their sizes.
  TShellListView view;
  view.resize(500, 400);
  view.show();
  ASSERT_TRUE(view.ShowPath(mount.Path()));
  EXPECT_EQ(view.ListingNote(), QStringLiteral("Loading..."));
  // The names come first, in their order, before the rows' data; the rows
  // on screen get theirs first, also after a scroll to the end.
  view.resize(500, 140);
  ASSERT_TRUE(QTest::qWaitFor([&] { return view.Count() == 30; }, 60000));
  ASSERT_TRUE(view.FileList().Loading());
  EXPECT_EQ(view.Item(29)->GetDisplayName(), Photo(29));
  EXPECT_TRUE(view.Item(29)->DataPending());
  view.ItemView()->scrollTo(view.ItemView()->model()->index(29, 0));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        view.ItemView()->viewport()->grab();  // painted, as a screen would
        return !view.Item(29)->DataPending();
      },
      60000));
  // The rows in between come later; but for the one read first, which was
  // on screen alone for a moment.
  int between = 0;
  for (int i = 8; i < 18; ++i) between += view.Item(i)->DataPending() ? 0 : 1;
  EXPECT_LE(between, 1) << "the rows in between come later";
  view.resize(500, 400);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view.FileList().Loading(); }, 120000)) << view.Count();
  ASSERT_EQ(view.Count(), 30);
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(view.Item(i)->GetDisplayName(), Photo(i));
    EXPECT_EQ(view.Item(i)->FileData().Size, quint64(129 - i));
  }
  EXPECT_EQ(view.ListingNote(), QString());

  // Renamed in place, the row keeps the name typed while the disk answers.
  view.SetFocusedRow(0);
  ASSERT_TRUE(view.EditCaption());
  QLineEdit* editor = nullptr;
  for (QLineEdit* e : view.ItemView()->findChildren<QLineEdit*>())
    if (e->isVisible()) editor = e;
  ASSERT_NE(editor, nullptr);
  editor->setText(QStringLiteral("renamed.jpg"));
  QTest::keyClick(editor, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(w.Root() + QStringLiteral("/share/renamed.jpg")); }, 10000));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (int i = 0; i < view.Count(); ++i)
          if (view.Item(i)->GetDisplayName() == QLatin1String("renamed.jpg")) return !view.FileList().Loading();
        return false;
      },
      60000));

  // A drag over the pane: a row says from its listing what it takes (a
  // file in a writable folder: no drop, but it may move); whether the
  // share's folder takes a drop is asked of an I/O thread, and the drop is
  // refused until the disk has answered.
  EXPECT_EQ(TShellListView::RowAttributes(view.Item(1), SFGAO_DROPTARGET | SFGAO_CANMOVE | SFGAO_FOLDER, 0),
            quint32(SFGAO_CANMOVE));
  QMimeData dragged;
  dragged.setUrls({QUrl::fromLocalFile(w.Home() + QStringLiteral("/local.txt"))});
  TFolderDropHover hover;
  const QByteArray share = view.FileList().FolderIDList();
  EXPECT_EQ(hover.Over(share, &dragged, QPoint(), 0, DROPEFFECT_COPY | DROPEFFECT_MOVE), quint32(DROPEFFECT_NONE));
  quint32 effect = DROPEFFECT_NONE;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return (effect = hover.Over(share, &dragged, QPoint(), 0, DROPEFFECT_COPY | DROPEFFECT_MOVE)) != 0; },
      10000));
  EXPECT_EQ(effect, quint32(DROPEFFECT_COPY)) << "another file system: copied";
  hover.Leave();

  // Properties of a picture there: the window comes at once and fills in
  // when the disk has answered.
  {
    TPropertiesDialog properties({mount.Path() + u'/' + Photo(3)}, {Photo(3)});
    const QLabel* type = properties.findChild<QLabel*>(QStringLiteral("PropertiesType"));
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->text(), QStringLiteral("The disk does not answer yet..."));
    EXPECT_TRUE(QTest::qWaitFor([&] { return type->text().contains(QStringLiteral("image/jpeg")); }, 10000))
        << type->text().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return properties.SizeText().contains(QStringLiteral("bytes")); }, 10000))
        << properties.SizeText().toStdString();
  }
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
  EXPECT_EQ(trip.Calls(), QStringList()) << "file calls of the interface thread on the share";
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
  // The last album holds no folder: it shows as one that may until its own details say.
  for (int i = 5; i >= 0; --i) QDir().mkpath(w.Root() + QStringLiteral("/share/album%1").arg(i) + (i < 5 ? "/sub" : ""));
  TSlowMount mount(w.Root() + QStringLiteral("/share"), w.Root() + QStringLiteral("/mnt"), 40);
  ASSERT_TRUE(mount.Mounted()) << "FUSE is not available here";
  // The share is a volume of the computer, as a disk mounted by the system would be.
  w.SetMounts({QStringLiteral("/dev/sdz1 %1 vfat").arg(w.Stick()), QStringLiteral("/dev/sdy1 %1 ext4").arg(mount.Path())});
  TNoGrace grace;
  THeartbeat beat;
  TDiskTripwire trip(mount.Path());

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

  // Opened, the share's folders come in by name, in order, before their
  // details: each with its expand mark, then as its disk tells.
  tree->expand(volume);
  ASSERT_TRUE(QTest::qWaitFor([&] { return m->rowCount(volume) == 6 && DiskState(volume) == "answered"; }, 60000))
      << m->rowCount(volume) << " " << DiskState(volume).toStdString();
  for (int i = 0; i < 6; ++i) {
    const QModelIndex album = m->index(i, 0, volume);
    EXPECT_EQ(album.data().toString(), QStringLiteral("album%1").arg(i));
    EXPECT_TRUE(m->hasChildren(album)) << i;
  }
  const QPersistentModelIndex empty = m->index(5, 0, volume);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !m->hasChildren(empty); }, 60000)) << "the empty album's details";
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(m->hasChildren(m->index(i, 0, volume))) << i;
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
  EXPECT_EQ(trip.Calls(), QStringList()) << "file calls of the interface thread on the share";
  mount.Release();
  std::printf("longest wait of the window with a tree: %lld ms on the slow disk, %lld ms on the dead one\n",
              (long long)slow, (long long)dead_);
}

// A copy whose disk stops answering. Asked to stop (its Cancel, or the
// program's end, which asks by itself once the work has moved nothing for a
// while) the wait ends although the disk still does not answer: the work
// stays on its thread, and once the disk answers it removes what it had half
// made, goes into the undo history and is gone.
TEST(SlowDisks, AFileOperationOnADeadDiskNeverHoldsItsWait) {
  const struct {
    const char* Why;
    bool Ending;  // the program's end instead of a click on Cancel
  } cases[] = {{"Cancel", false}, {"the program's end", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Why);
    TShellWorld w;
    QStringList files;
    for (int i = 0; i < 3; ++i) files << w.MakeFile(w.Home() + QStringLiteral("/photos/") + Photo(i), 3 << 20);
    TSlowMount mount(w.Root() + QStringLiteral("/share"), w.Root() + QStringLiteral("/mnt"), 20);
    ASSERT_TRUE(mount.Mounted()) << "FUSE is not available here";
    QList<int> recorded;  // what the undo history was told of
    SetFileOperationRecorder([&](const TFileOperation& done) { recorded << done.Operation(); });
    QObject scope;
    QTimer cancel;
    QObject::connect(&cancel, &QTimer::timeout, &scope, [&] {
      for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* button = top->findChild<QPushButton*>(QStringLiteral("FileOperationCancel"));
        if (button && top->isVisible() && button->isEnabled()) button->click();
      }
    });
    if (c.Ending)
      SetFileOperationsEnding(true);
    else
      cancel.start(50);
    // The disk answers again in the end whatever happens: a wait that held
    // on until then fails the test instead of never ending.
    bool answeredAgain = false;
    QTimer::singleShot(60000, &scope, [&] {
      answeredAgain = true;
      mount.Release();
    });
    mount.Hang();
    EXPECT_EQ(RunFileOperation(FO_COPY, files, mount.Path()), kFileOperationCancelled);
    EXPECT_FALSE(answeredAgain) << "the wait held on until the disk answered";
    cancel.stop();
    SetFileOperationsEnding(false);
    EXPECT_EQ(LeftFileOperations(), 1);
    EXPECT_EQ(recorded, QList<int>());
    mount.Release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return LeftFileOperations() == 0 && !recorded.isEmpty(); }, 30000));
    EXPECT_EQ(recorded, QList<int>{FO_COPY});
    for (const QFileInfo& f : QDir(w.Root() + QStringLiteral("/share")).entryInfoList(QDir::Files | QDir::Hidden))
      EXPECT_EQ(f.size(), 3 << 20) << "half made: " << f.fileName().toStdString();
    SetFileOperationRecorder(nullptr);
  }
}
