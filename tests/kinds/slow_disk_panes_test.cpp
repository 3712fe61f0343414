// The image pane and the thumbnail sheet on a disk that answers late, or not
// at all: the window never waits for it, and a sheet stuck on a dead share
// still goes when it is closed.
#include <gtest/gtest.h>

#include <atomic>

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>
#include <QWidget>

#include "disk_tripwire.h"
#include "environment.h"
#include "heartbeat.h"
#include "image_bound.h"
#include "prompt_service.h"
#include "shell_world.h"
#include "slow_mount.h"
#include "thumbnail_bound.h"
#include "thumbnail_keeper.h"
#include "thumbnail_panel.h"
#include "worker_pool.h"

namespace {

void Picture(const QString& path, QSize size, QColor color) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(color);
  ASSERT_TRUE(image.save(path));
}

// A thumbnail object shown on host, its cache in cacheFolder.
std::unique_ptr<TThumbnailBound> SheetOn(QWidget& host, const QString& cacheFolder) {
  host.resize(800, 800);
  host.show();
  auto sheet = std::make_unique<TThumbnailBound>(&host);
  TObjectServices services;
  services.TemporaryPath = cacheFolder;
  sheet->TakeServices(services);
  sheet->SetParentControl(&host);
  sheet->Panel()->setGeometry(0, 0, 480, 300);
  sheet->Arrange();
  return sheet;
}

}  // namespace

TEST(SlowDisks, AnImagePaneShowsWhatItHasUntilTheDiskAnswers) {
  TShellWorld w;
  TScopedScriptedPrompts prompts;
  QDir().mkpath(w.Root() + QStringLiteral("/share"));
  Picture(w.Root() + QStringLiteral("/share/far.png"), {400, 100}, QColor(200, 30, 30));
  Picture(w.Root() + QStringLiteral("/share/later.png"), {100, 400}, QColor(30, 200, 30));
  Picture(w.Home() + QStringLiteral("/near.png"), {100, 100}, QColor(30, 30, 200));
  TSlowMount mount(w.Root() + QStringLiteral("/share"), w.Root() + QStringLiteral("/mnt"), 40);
  ASSERT_TRUE(mount.Mounted()) << "FUSE is not available here";
  TNoGrace grace;
  QWidget host;
  host.resize(800, 800);
  TImageBound image(&host);
  image.SetParentControl(&host);
  image.Panel()->resize(200, 200);
  image.Arrange();
  host.show();
  THeartbeat beat;
  TDiskTripwire trip(mount.Path());

  // Slow: the picture comes when it is read.
  image.SetFile(mount.Path() + QStringLiteral("/far.png"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !image.Rendered().isNull(); }, 30000));
  EXPECT_EQ(image.Rendered().size(), QSize(200, 50));
  EXPECT_EQ(image.Rendered().pixelColor(5, 5), QColor(200, 30, 30));
  const qint64 slow = beat.WorstMs();
  EXPECT_LT(slow, kLongestWaitMs) << "the window waited " << slow << " ms";

  // Dead: the pane keeps the picture it has; another file, on a disk that
  // answers, shows at once, and the dead one's late answer is dropped.
  mount.Hang();
  beat.Reset();
  image.SetFile(mount.Path() + QStringLiteral("/later.png"));
  QTest::qWait(300);
  EXPECT_EQ(image.Rendered().pixelColor(5, 5), QColor(200, 30, 30));
  image.SetFile(w.Home() + QStringLiteral("/near.png"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return image.Rendered().size() == QSize(200, 200); }, 5000));
  const qint64 dead = beat.WorstMs();
  EXPECT_LT(dead, kLongestWaitMs) << "the window waited " << dead << " ms";
  mount.Release();
  QTest::qWait(300);
  EXPECT_EQ(image.FileName(), w.Home() + QStringLiteral("/near.png"));
  EXPECT_EQ(image.Rendered().pixelColor(5, 5), QColor(30, 30, 200));
  EXPECT_EQ(trip.Calls(), QStringList()) << "file calls of the interface thread on the share";
}

TEST(SlowDisks, AThumbnailSheetFillsFromASlowShareAndClosesOnADeadOne) {
  TShellWorld w;
  TScopedScriptedPrompts prompts;
  QDir().mkpath(w.Root() + QStringLiteral("/share/more"));
  for (int i = 0; i < 6; ++i)
    Picture(w.Root() + QStringLiteral("/share/p%1.png").arg(i), {64, 48}, QColor(20 * i, 100, 100));
  for (int i = 0; i < 3; ++i)
    Picture(w.Root() + QStringLiteral("/share/more/q%1.png").arg(i), {64, 48}, Qt::gray);
  TSlowMount mount(w.Root() + QStringLiteral("/share"), w.Root() + QStringLiteral("/mnt"), 40);
  ASSERT_TRUE(mount.Mounted()) << "FUSE is not available here";
  TNoGrace grace;
  // The system's temporary folder and the cache folder set (not made yet)
  // are on the share too: the sheet made and shown calls neither.
  const QString oldTemp = Environment::SystemTempFolder();
  Environment::SetSystemTempFolder(mount.Path() + QStringLiteral("/tmp"));
  struct TTempAtEnd {
    QString Old;
    ~TTempAtEnd() { Environment::SetSystemTempFolder(Old); }
  } tempAtEnd{oldTemp};
  THeartbeat beat;
  TDiskTripwire trip(mount.Path());
  QWidget host;
  auto sheet = SheetOn(host, mount.Path() + QStringLiteral("/cache"));

  sheet->SetDirectorySpec(mount.Path() + QStringLiteral("/*.png"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->Sheet()->Keeper()->Counts().Built == 6; }, 60000))
      << sheet->Sheet()->Keeper()->Counts().Built;
  // Its cache written.
  ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->Sheet()->Keeper()->State() == TThumbnailKeeper::StateIdle; }, 30000));
  EXPECT_EQ(sheet->Sheet()->AllPaths().size(), 6);
  EXPECT_TRUE(sheet->Sheet()->Keeper()->CacheBase().startsWith(mount.Path() + QStringLiteral("/cache/")))
      << sheet->Sheet()->Keeper()->CacheBase().toStdString();
  const qint64 slow = beat.WorstMs();
  EXPECT_LT(slow, kLongestWaitMs) << "the window waited " << slow << " ms";

  // The server is gone while the sheet goes to another of its folders:
  // neither that nor closing the sheet waits for it.
  mount.Hang();
  beat.Reset();
  sheet->SetDirectorySpec(mount.Path() + QStringLiteral("/more/*.png"));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return sheet->Sheet()->ListingNote() == QStringLiteral("The folder does not answer. Still waiting..."); },
      10000))
      << sheet->Sheet()->ListingNote().toStdString();
  QElapsedTimer closing;
  closing.start();
  sheet.reset();
  const qint64 closed = closing.elapsed();
  EXPECT_LT(closed, 1500) << "closing the sheet took " << closed << " ms";
  const qint64 dead = beat.WorstMs();
  EXPECT_LT(dead, kLongestWaitMs + 1500) << "the window waited " << dead << " ms";
  EXPECT_EQ(trip.Calls(), QStringList()) << "file calls of the interface thread on the share";
  mount.Release();
  std::printf("longest wait of the window with a sheet: %lld ms on the slow disk; closing on the dead one %lld ms\n",
              (long long)slow, (long long)closed);
}

TEST(SlowDisks, PicturesWaitingOnADeadShareHoldNoWorkerOfThePool) {
  // The sheet's pictures are read ahead on I/O threads: a read that never
  // returns may hold one of them, but never a worker of the pool the
  // filters, the sorts and the listings count on.
  TShellWorld w;
  TScopedScriptedPrompts prompts;
  QDir().mkpath(w.Root() + QStringLiteral("/share"));
  for (int i = 0; i < 40; ++i)
    Picture(w.Root() + QStringLiteral("/share/p%1.png").arg(i, 2, 10, QLatin1Char('0')), {320, 240}, QColor(5 * i, 90, 90));
  TSlowMount mount(w.Root() + QStringLiteral("/share"), w.Root() + QStringLiteral("/mnt"), 20);
  ASSERT_TRUE(mount.Mounted()) << "FUSE is not available here";
  TNoGrace grace;
  QWidget host;
  auto sheet = SheetOn(host, w.Root() + QStringLiteral("/cache"));
  sheet->SetDirectorySpec(mount.Path() + QStringLiteral("/*.png"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->Sheet()->Keeper()->Counts().Built >= 2; }, 60000));
  mount.Hang();
  // Every worker of the pool is asked for at once.
  std::atomic<int> ran{0};
  const int workers = TWorkerPool::Global().ThreadCount();
  for (int i = 0; i < workers; ++i) TWorkerPool::Global().Post([&ran] { ++ran; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return ran == workers; }, 5000)) << ran << " of " << workers << " jobs ran";
  EXPECT_LT(sheet->Sheet()->Keeper()->Counts().Built, 40);  // it did wait on the share
  mount.Release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->Sheet()->Keeper()->Counts().Built == 40; }, 60000));
}
