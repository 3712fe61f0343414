#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QFileInfo>
#include <QMutexLocker>
#include <QWaitCondition>
#include <QWheelEvent>

#include "custom_thumbnail_panel.h"
#include "disk_tripwire.h"
#include "lock_guard.h"
#include "temp_world.h"
#include "thumb_world.h"

namespace {

class TTestPanel : public TCustomThumbnailPanel {
public:
  using TCustomThumbnailPanel::TCustomThumbnailPanel;
  int NameHeight = 12;
  int MeasureTextHeight() override { return NameHeight; }
};

struct TPanelFixture : ::testing::Test {
  TTempWorld World;
  QString Pics = World.Root() + QStringLiteral("/pics");
  TTestPanel Panel;
  QStringList Changes;
  int Completions = 0;

  void SetUp() override {
    for (int i = 1; i <= 10; ++i) ThumbWorld::WritePicture(Pics + QStringLiteral("/p%1.png").arg(i, 2, 10, QLatin1Char('0')), 30, 20, i);
    Panel.ScrollBar()->setFixedWidth(16);
    Panel.resize(500, 300);
    Panel.show();
    Panel.SetCacheFolder(World.Temp());
    Panel.OnSelectChange = [this](TCustomThumbnailPanel*, const TThumbnail& t) {
      Changes << t.FileName().left(3) + (t.Selected ? u'+' : u'-');
    };
    const auto complete = Panel.Keeper()->OnComplete;
    Panel.Keeper()->OnComplete = [this, complete](TThumbnailKeeper* k) {
      complete(k);
      ++Completions;
    };
  }
  bool Show(const QString& spec) {
    const int before = Completions;
    Panel.SetDirectory(spec);
    return Eventually([&] { return Completions > before; });
  }
  QPoint CentreOf(int index) {
    QMutexLocker lock(&Panel.Keeper()->ListLock());
    const QRect cell = Panel.Keeper()->ListUnderLock().at(index)->Cell;
    return cell.center() - QPoint(0, Panel.ScrollBar()->value() * Panel.CellHeight);
  }
  void Click(QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier, Qt::MouseButton button = Qt::LeftButton) {
    QMouseEvent down(QEvent::MouseButtonPress, at, Panel.mapToGlobal(at), button, button, modifiers);
    QApplication::sendEvent(&Panel, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, at, Panel.mapToGlobal(at), button, Qt::NoButton, modifiers);
    QApplication::sendEvent(&Panel, &up);
  }
  QStringList Selected() {
    QStringList out;
    QMutexLocker lock(&Panel.Keeper()->ListLock());
    for (const TThumbnailRef& t : Panel.Keeper()->ListUnderLock())
      if (t->Selected) out << t->FileName().left(3);
    return out;
  }
};

}  // namespace

TEST_F(TPanelFixture, CellsOfNamedThumbnailsFourToARow) {
  ASSERT_TRUE(Show(Pics));
  EXPECT_EQ(Panel.CellWidth, 100);
  EXPECT_EQ(Panel.CellHeight, 112);
  QList<QRect> cells;
  {
    QMutexLocker lock(&Panel.Keeper()->ListLock());
    for (const TThumbnailRef& t : Panel.Keeper()->ListUnderLock()) cells << t->Cell;
  }
  ASSERT_EQ(cells.size(), 10);
  // Four cells with a gap beside each fit the 484 pixels beside the scroll
  // bar; the row spreads over all of them (121 each), so none is left unused.
  const QPoint expected[] = {{0, 0}, {121, 0}, {242, 0}, {363, 0}, {0, 112}, {121, 112}, {363, 112}};
  const int at[] = {0, 1, 2, 3, 4, 5, 7};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(cells[at[i]], QRect(expected[i], QSize(121, 112))) << at[i];
  // Ten thumbnails in rows of four: a range of 10 div 4 rows, two pages.
  EXPECT_EQ(Panel.ScrollBar()->pageStep(), 2);
  EXPECT_EQ(Panel.ScrollBar()->maximum(), 1);
  // Narrower than one cell: one thumbnail a row, and a range all the same.
  Panel.resize(90, 300);
  EXPECT_EQ(Panel.ScrollBar()->maximum(), 9);
  QMutexLocker lock(&Panel.Keeper()->ListLock());
  EXPECT_EQ(Panel.Keeper()->ListUnderLock().at(1)->Cell.topLeft(), QPoint(0, 112));
}

TEST_F(TPanelFixture, ClicksSelectWithShiftAndCtrlAndRaiseAnEventPerChange) {
  ASSERT_TRUE(Show(Pics));
  Click(CentreOf(1));
  EXPECT_EQ(Selected(), QStringList({"p02"}));
  EXPECT_EQ(Panel.Current->FileName(), QStringLiteral("p02.png"));
  Changes.clear();
  Click(CentreOf(4), Qt::ShiftModifier);
  EXPECT_EQ(Selected(), QStringList({"p02", "p03", "p04", "p05"}));
  EXPECT_EQ(Changes, QStringList({"p03+", "p04+", "p05+"}));
  EXPECT_EQ(Panel.SelectedPaths().size(), 4);
  Changes.clear();
  Click(CentreOf(8), Qt::ControlModifier);
  Click(CentreOf(2), Qt::ControlModifier);
  EXPECT_EQ(Selected(), QStringList({"p02", "p04", "p05", "p09"}));
  EXPECT_EQ(Changes, QStringList({"p09+", "p03-"}));
  EXPECT_FALSE(Panel.Current);
  // Shift keeps what was selected before, and copy or delete take it all.
  Click(CentreOf(6), Qt::ShiftModifier);
  EXPECT_EQ(Selected(), QStringList({"p02", "p03", "p04", "p05", "p06", "p07", "p09"}));
  EXPECT_EQ(Panel.SelectedPaths().size(), 7);
  // A click beside the cells deselects everything; a right click does
  // nothing in this panel.
  Changes.clear();
  Click(CentreOf(0), Qt::NoModifier, Qt::RightButton);
  EXPECT_EQ(Changes, QStringList());
  Click(QPoint(400, 250));
  EXPECT_EQ(Selected(), QStringList());
  EXPECT_EQ(Changes.size(), 7);
}

TEST_F(TPanelFixture, SelectionByPathsAndCurrent) {
  ASSERT_TRUE(Show(Pics));
  Panel.SetSelFileList({Pics.toUpper() + QStringLiteral("/P03.PNG"), Pics + QStringLiteral("/p07.png")});
  EXPECT_EQ(Selected(), QStringList({"p03", "p07"}));
  Changes.clear();
  Panel.SetSelFileList({Pics + QStringLiteral("/p07.png")});
  EXPECT_EQ(Changes, QStringList({"p03-"}));
  Panel.SelectByPath(Pics.toUpper() + QStringLiteral("/P09.PNG"), true, true);
  EXPECT_FALSE(Panel.Current);
  Panel.SelectByPath(Pics + QStringLiteral("/p09.png"), true, true);
  EXPECT_EQ(Panel.Current->FileName(), QStringLiteral("p09.png"));
  EXPECT_EQ(Panel.ScrollBar()->value(), 1);  // its row, as far as the range goes
  Changes.clear();
  Panel.SetCurrent(nullptr);
  EXPECT_EQ(Selected(), QStringList());
  EXPECT_EQ(Changes, QStringList({"p07-", "p09-"}));
}

TEST_F(TPanelFixture, RenderDrawsMarksAndTheProgressOverlay) {
  // No thumbnails: nothing but black, and no overlay.
  ASSERT_TRUE(Show(World.Root() + QStringLiteral("/nothing")));
  EXPECT_EQ(Panel.Done, 0);
  EXPECT_EQ(Panel.Count, 0);
  QImage empty(Panel.BackBuffer().size(), QImage::Format_RGB32);
  empty.fill(Qt::black);
  EXPECT_EQ(Panel.BackBuffer(), empty);

  ASSERT_TRUE(Show(Pics));
  const QImage plain = Panel.BackBuffer().copy();
  // Each cell shows its thumbnail from the data file, pixel for pixel.
  for (int i : {0, 5}) {
    // (in the middle of its cell's share of the row)
    const QPoint topLeft = CentreOf(i) - QPoint(50, 55);
    EXPECT_EQ(plain.copy(QRect(topLeft, QSize(100, 100))),
              Panel.Keeper()->GetThumbnailBitmap(i).convertToFormat(QImage::Format_RGB32))
        << i;
  }
  Click(CentreOf(0));
  const QImage marked = Panel.BackBuffer().copy();
  // The frame one pixel inside the cell is inverted, the rest of the picture not.
  EXPECT_EQ(marked.pixel(1, 50), plain.pixel(1, 50) ^ 0x00FFFFFFu);
  EXPECT_EQ(marked.pixel(30, 1), plain.pixel(30, 1) ^ 0x00FFFFFFu);
  EXPECT_EQ(marked.pixel(60, 60), plain.pixel(60, 60));
  // The progress: a strip along the bottom, filled a quarter; the middle
  // row is left as it was.
  Panel.Done = 1;
  Panel.Count = 4;
  Panel.Render();
  const QImage progress = Panel.BackBuffer();
  const int y = progress.height() - Panel.ProgressStripHeight() / 2;
  EXPECT_EQ(progress.pixel(10, y), qRgb(70, 110, 160));
  EXPECT_EQ(progress.pixel(progress.width() - 10, y), qRgb(32, 32, 32));
  EXPECT_EQ(progress.copy(0, 0, progress.width(), 224), marked.copy(0, 0, progress.width(), 224));
}

// A sheet shown no folder (its folder is not there) keeps no cache: no name
// is taken for it in Thumbnails.db.
TEST_F(TPanelFixture, ASheetShownNoFolderTakesNoCacheName) {
  ASSERT_TRUE(Show(QString()));
  EXPECT_EQ(Panel.Keeper()->CacheBase(), QString());
  EXPECT_FALSE(QFileInfo::exists(World.Temp() + QStringLiteral("/Thumbnails.db")));
  ASSERT_TRUE(Show(Pics));
  EXPECT_EQ(ThumbWorld::ReadAll(World.Temp() + QStringLiteral("/Thumbnails.db")).count("\r\n"), 1);
}

TEST_F(TPanelFixture, WheelAndScrollingGoByRows) {
  for (int i = 11; i <= 40; ++i) ThumbWorld::WritePicture(Pics + QStringLiteral("/p%1.png").arg(i), 20, 20, i);
  ASSERT_TRUE(Show(Pics));
  EXPECT_EQ(Panel.ScrollBar()->maximum(), 10 - 2 + 1);
  QWheelEvent down(QPointF(50, 50), Panel.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&Panel, &down);
  QApplication::sendEvent(&Panel, &down);
  EXPECT_EQ(Panel.ScrollBar()->value(), 2);
  EXPECT_TRUE(down.isAccepted());
  QWheelEvent up(QPointF(50, 50), Panel.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120), Qt::NoButton,
                 Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&Panel, &up);
  EXPECT_EQ(Panel.ScrollBar()->value(), 1);
  // A click lands on the thumbnail shown there, one row further down.
  Click(QPoint(50, 50));
  EXPECT_EQ(Panel.Current->Cell.top(), 112);
  // Resized, the sheet keeps the thumbnail first in view (the fifth) at the
  // top of its rows: two a row, then four again.
  Panel.resize(250, 300);
  EXPECT_EQ(Panel.ScrollBar()->value(), 2);
  Panel.resize(500, 300);
  EXPECT_EQ(Panel.ScrollBar()->value(), 1);
}

TEST(ThumbnailPanel, DestroyedWhileItsKeeperWorks) {
  TTempWorld world;
  const QString pics = world.Root() + QStringLiteral("/pics");
  for (int i = 0; i < 20; ++i) ThumbWorld::WritePicture(pics + QStringLiteral("/p%1.jpg").arg(i), 400, 300, i);
  for (int round = 0; round < 3; ++round) {
    auto panel = std::make_unique<TCustomThumbnailPanel>();
    panel->resize(300, 200);
    panel->SetCacheFolder(world.Temp());
    panel->SetDirectory(pics);
    ASSERT_TRUE(Eventually([&] { return panel->Keeper()->DoneCount() > round * 3; })) << round;
    panel.reset();
  }
}

namespace {

// A keeper whose pictures wait at a gate until the test lets them through,
// and that records the order in which they were started.
class TGatedKeeper : public TThumbnailKeeper {
public:
  QImage ReadPicture(const QString& Path, const QSize& ThumbSize, QSize* WholeSize) override {
    const QString name = QFileInfo(Path).fileName();
    {
      QMutexLocker lock(&FLock);
      FStarted << name;
      while (!FPassing(name)) WaitOn(FOpened, FLock);
    }
    return TThumbnailKeeper::ReadPicture(Path, ThumbSize, WholeSize);
  }
  void Let(std::function<bool(const QString&)> Passing) {
    QMutexLocker lock(&FLock);
    FPassing = std::move(Passing);
    FOpened.wakeAll();
  }
  QStringList Started() {
    QMutexLocker lock(&FLock);
    return FStarted;
  }

private:
  QMutex FLock;
  QWaitCondition FOpened;
  QStringList FStarted;
  std::function<bool(const QString&)> FPassing = [](const QString&) { return false; };
};

// The place of a picture named p000.png and so on in its folder.
int NumberOf(const QString& name) { return name.mid(1, 3).toInt(); }

}  // namespace

TEST(ThumbnailSheet, ScrolledToTheEndAtOnceItMakesThatScreenFirstAndWritesTheCacheInListOrder) {
  TTempWorld world;
  const QString pics = world.Root() + QStringLiteral("/pics");
  const int count = 302;
  for (int i = 0; i < count; ++i)
    ThumbWorld::WritePicture(pics + QStringLiteral("/p%1.png").arg(i, 3, 10, QLatin1Char('0')), 24, 16, i);
  auto owned = std::make_unique<TGatedKeeper>();
  TGatedKeeper& keeper = *owned;
  keeper.SetWorkerCount(2);
  TTestPanel panel(nullptr, std::move(owned));
  // Whatever fails, the pictures are let through before the panel ends.
  struct TOpenAtEnd {
    TGatedKeeper& Keeper;
    ~TOpenAtEnd() { Keeper.Let([](const QString&) { return true; }); }
  } openAtEnd{keeper};
  panel.ScrollBar()->setFixedWidth(16);
  panel.resize(500, 400);  // four cells a row, four rows in view (the last under the progress strip)
  panel.show();
  QDir().mkpath(world.Temp() + QStringLiteral("/sheet"));
  panel.SetCacheFolder(world.Temp() + QStringLiteral("/sheet"));
  int completions = 0;
  const auto complete = keeper.OnComplete;
  keeper.OnComplete = [&](TThumbnailKeeper* k) {
    complete(k);
    ++completions;
  };
  panel.SetDirectory(pics);

  // The whole sheet can be scrolled through as soon as the folder is
  // listed, before a single thumbnail is made: 76 rows, three to a page.
  ASSERT_TRUE(Eventually([&] { return panel.ScrollBar()->maximum() > 0; }, 5000));
  EXPECT_EQ(panel.ScrollBar()->maximum(), count / 4 - 3 + 1);
  // The two workers wait on the first pictures of the list, and the keeper
  // on the first or the third: nothing else can have started.
  ASSERT_TRUE(Eventually([&] { return keeper.Started().size() >= 2; })) << keeper.Started().join(u' ').toStdString();
  const QStringList before{QStringLiteral("p000.png"), QStringLiteral("p001.png"), QStringLiteral("p002.png")};
  for (const QString& name : keeper.Started()) EXPECT_TRUE(before.contains(name)) << name.toStdString();
  panel.ScrollBar()->setValue(panel.ScrollBar()->maximum());
  const int first = panel.ScrollBar()->value() * 4;
  ASSERT_EQ(first, 292);
  // From here on the pictures of the last part of the list may be read;
  // those between wait.
  const int between = 40, after = 200;
  keeper.Let([before, after](const QString& name) { return before.contains(name) || NumberOf(name) >= after; });

  // The last screen is made and painted while the pictures between still wait.
  const auto cached = [&](int from, int to) {
    QMutexLocker lock(&keeper.ListLock());
    int n = 0;
    for (int i = from; i < to; ++i) n += keeper.ListUnderLock().at(i)->Cached ? 1 : 0;
    return n;
  };
  const auto painted = [&](int index) {
    QRect cell;
    {
      QMutexLocker lock(&keeper.ListLock());
      cell = keeper.ListUnderLock().at(index)->Cell;
    }
    const QPoint topLeft = cell.center() - QPoint(50, 55) - QPoint(0, panel.ScrollBar()->value() * panel.CellHeight);
    return panel.BackBuffer().copy(QRect(topLeft, QSize(100, 100))) ==
           keeper.GetThumbnailBitmap(index).convertToFormat(QImage::Format_RGB32);
  };
  ASSERT_TRUE(Eventually([&] { return cached(first, count) == count - first && painted(first) && painted(count - 1); }));
  EXPECT_EQ(cached(between, after), 0);
  EXPECT_EQ(completions, 0);
  for (const QString& name : keeper.Started()) EXPECT_FALSE(NumberOf(name) >= between && NumberOf(name) < after) << name.toStdString();

  // Made narrower meanwhile (three cells a row), the sheet keeps the
  // thumbnail first in view in view, and the strip of the pass under way.
  const int firstShown = panel.ScrollBar()->value() * 4;
  panel.resize(400, 400);
  const int row = firstShown / 3, top = panel.ScrollBar()->value();
  EXPECT_TRUE(row >= top && row < top + panel.ScrollBar()->pageStep()) << row << " from " << top;
  EXPECT_GT(top, 0);
  EXPECT_LT(panel.Done, panel.Count);

  keeper.Let([](const QString&) { return true; });
  ASSERT_TRUE(Eventually([&] { return completions > 0; }));
  // The sheet stays where it was scrolled.
  EXPECT_EQ(panel.ScrollBar()->value(), top);
  EXPECT_EQ(keeper.Counts().Built, count);

  // The cache files are those a keeper making every thumbnail in list order writes.
  TThumbnailKeeper plain;
  QDir().mkpath(world.Temp() + QStringLiteral("/reference"));
  TKeeperDriver driver(plain, world.Temp() + QStringLiteral("/reference"));
  driver.Spec = pics;
  ASSERT_TRUE(driver.Pass());
  const QString ours = keeper.CacheBase(), theirs = driver.CacheBase();
  for (const char* ext : {".idx", ".db"}) {
    const QByteArray a = ThumbWorld::ReadAll(ours + QLatin1String(ext)), b = ThumbWorld::ReadAll(theirs + QLatin1String(ext));
    EXPECT_FALSE(a.isEmpty()) << ext;
    EXPECT_TRUE(a == b) << ext << ": " << a.size() << " bytes against " << b.size();
  }
  EXPECT_EQ(ThumbWorld::ReadAll(ours + QStringLiteral(".db")).size(), count * ThumbnailCache::EntrySize(100, 100));
}

// Two running programs share a cache folder, and the other one holds the
// lock of Thumbnails.db for a while: the sheet shown or given files answers
// at once, its keeper waits for the lock, and then names the folder's cache
// and writes its files as always.
TEST(ThumbnailSheet, ShownWhileAnotherProgramLocksTheCacheItAnswersAtOnceAndFillsOnceTheLockIsFree) {
  TTempWorld world;
  const QString pics = world.Root() + QStringLiteral("/pics");
  QStringList files;
  for (int i = 0; i < 3; ++i) files << ThumbWorld::WritePicture(pics + QStringLiteral("/p%1.png").arg(i), 30, 20, i);
  const QDateTime clock(QDate(2024, 3, 1), QTime(10, 0, 0, 7));
  ThumbnailCache::SetClock([clock] { return clock; });
  struct TClockAtEnd {
    ~TClockAtEnd() { ThumbnailCache::SetClock(nullptr); }
  } clockAtEnd;
  struct TCase {
    const char* name;
    std::function<void(TCustomThumbnailPanel&)> show;
  } const cases[] = {
      {"folder", [&](TCustomThumbnailPanel& panel) { panel.SetDirectory(pics); }},
      {"file list", [&](TCustomThumbnailPanel& panel) { panel.SetFileList(&files); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString cache = world.Temp() + QStringLiteral("/cache-") + QString::fromLatin1(c.name).replace(u' ', u'-');
    ASSERT_TRUE(QDir().mkpath(cache));
    const int other = ::open(QFile::encodeName(cache + u'/' + QLatin1String(ThumbnailCache::LockFileName)).constData(),
                             O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    TTestPanel panel;
    // Whatever fails, the lock is let go before the panel ends.
    struct TUnlockAtEnd {
      int Fd;
      ~TUnlockAtEnd() { ::close(Fd); }
    } unlock{other};
    panel.resize(500, 300);
    panel.show();
    panel.SetCacheFolder(cache);
    TThumbnailKeeper& keeper = *panel.Keeper();
    int completions = 0;
    const auto complete = keeper.OnComplete;
    keeper.OnComplete = [&](TThumbnailKeeper* k) {
      complete(k);
      ++completions;
    };
    {
      TDiskTripwire trip(cache);
      QElapsedTimer elapsed;
      elapsed.start();
      c.show(panel);
      // Far less than the three seconds the lock is waited for.
      EXPECT_LT(elapsed.elapsed(), 1000);
      EXPECT_EQ(trip.Calls(), QStringList());
    }
    // The keeper's pass has started and waits for the lock: no name yet.
    ASSERT_TRUE(Eventually([&] { return keeper.State() == TThumbnailKeeper::StateList; }));
    QElapsedTimer waited;
    waited.start();
    ASSERT_TRUE(Eventually([&] { return waited.elapsed() >= 200; }));
    EXPECT_EQ(keeper.State(), TThumbnailKeeper::StateList);
    EXPECT_EQ(keeper.CacheBase(), QString());
    EXPECT_FALSE(QFileInfo::exists(cache + QStringLiteral("/Thumbnails.db")));
    EXPECT_EQ(completions, 0);

    ::flock(other, LOCK_UN);
    ASSERT_TRUE(Eventually([&] { return completions > 0; }));
    const QString base = cache + QStringLiteral("/2024030110000007");
    EXPECT_EQ(keeper.CacheBase(), base);
    EXPECT_EQ(ThumbWorld::ReadAll(cache + QStringLiteral("/Thumbnails.db")), (pics + QStringLiteral("=2024030110000007\r\n")).toUtf8());
    EXPECT_EQ(ThumbWorld::ReadAll(base + QStringLiteral(".idx")).count("\r\n"), 3);
    EXPECT_EQ(ThumbWorld::ReadAll(base + QStringLiteral(".db")).size(), 3 * ThumbnailCache::EntrySize(100, 100));
    EXPECT_EQ(panel.Count, 3);
    EXPECT_EQ(keeper.Counts().Built, 3);
  }
}
