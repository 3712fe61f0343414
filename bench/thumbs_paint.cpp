// zel-thumbpaint FOLDER [COUNT]
//
// The time to paint one screen of a large thumbnail sheet: COUNT small
// pictures (5000 unless given) are made in FOLDER once, a 1920 x 1080 sheet
// shows them (their thumbnails come from the cache after the first run), and
// the sheet is scrolled to screens across the whole list; each screen is
// rendered from the in-memory data file and painted. Prints the mean and the
// slowest screen in milliseconds. Before that, cold (a cache folder of its
// own, emptied, each time): the time from showing the folder until the first
// screen of thumbnails is painted, and, with the sheet scrolled to its end
// as soon as its range allows, until that last screen's thumbnails are all
// made and painted.
#include <algorithm>
#include <climits>
#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QMutexLocker>
#include <QSignalBlocker>
#include <QTimer>

#include "custom_thumbnail_panel.h"
#include "environment.h"

namespace {

// A 1920 x 1080 sheet with its cache in cache, off screen; complete turns
// true when the keeper has made or read every thumbnail.
struct TSheet {
  TCustomThumbnailPanel Panel;
  bool Complete = false;
  explicit TSheet(const QString& cache) {
    QDir().mkpath(cache);
    Panel.SetCacheFolder(cache);
    Panel.resize(1920, 1080);
    Panel.show();
    const auto done = Panel.Keeper()->OnComplete;
    Panel.Keeper()->OnComplete = [this, done](TThumbnailKeeper* k) {
      done(k);
      Complete = true;
    };
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: zel-thumbpaint FOLDER [COUNT]\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  const int count = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5000;
  const QString pictures = folder + QStringLiteral("/sheet");
  QDir().mkpath(pictures);
  for (int i = 0; i < count; ++i) {
    const QString name = pictures + QStringLiteral("/p%1.png").arg(i, 5, 10, QLatin1Char('0'));
    if (QFileInfo::exists(name)) continue;
    QImage image(48, 32, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(i * 7 % 360, 200, 120 + i % 100));
    image.save(name);
  }

  // Cold, each in a cache folder of its own, emptied.
  const auto coldSheet = [&](const QString& name, bool toTheEnd, int* madeBy) {
    const QString cold = folder + u'/' + name;
    QDir(cold).removeRecursively();
    TSheet cell(cold);
    TCustomThumbnailPanel& sheet = cell.Panel;
    // Between looks the thread sleeps until an event comes, as an event
    // loop does, woken every 2 ms.
    QTimer wake;
    wake.start(2);
    const auto wait = [] { QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); };
    // Whether thumbnails From to the end of the list, at most Count of them, are all made.
    const auto made = [&](int from, int count) {
      TThumbnailKeeper& keeper = *sheet.Keeper();
      QMutexLocker lock(&keeper.ListLock());
      const QList<TThumbnailRef>& list = keeper.ListUnderLock();
      if (list.isEmpty()) return false;
      for (qsizetype i = from; i < qMin(list.size(), qsizetype(from) + count); ++i)
        if (!list.at(i)->Cached) return false;
      return true;
    };
    QElapsedTimer clock;
    clock.start();
    sheet.SetDirectory(pictures);
    int from = 0, count = 0;
    if (!toTheEnd) {
      // The first screen: as many cells as a row holds, times the rows in view and one more.
      count = std::max(1, (sheet.ViewWidth() / std::max(1, sheet.CellWidth)) * (sheet.height() / std::max(1, sheet.CellHeight) + 1));
    } else {
      // Scrolled to the end as soon as the range allows.
      while (!cell.Complete && sheet.ScrollBar()->maximum() == 0) wait();
      sheet.ScrollBar()->setValue(sheet.ScrollBar()->maximum());
      from = sheet.ScrollBar()->value() * sheet.Columns();
      count = INT_MAX;
    }
    while (!made(from, count)) wait();
    sheet.Render();
    sheet.repaint();
    const double ms = clock.nsecsElapsed() / 1e6;
    if (madeBy) *madeBy = sheet.Keeper()->Counts().Built;
    if (toTheEnd && (sheet.ScrollBar()->value() != sheet.ScrollBar()->maximum() || from + 1 > sheet.Keeper()->Total()))
      std::fprintf(stderr, "zel-thumbpaint: the sheet was not at its end\n");
    while (!cell.Complete) wait();
    return ms;
  };
  int madeBy = 0;
  const double firstMs = coldSheet(QStringLiteral("cache-cold"), false, nullptr);
  const double lastMs = coldSheet(QStringLiteral("cache-cold-end"), true, &madeBy);
  std::printf("cold: first screen of thumbnails painted in %.1f ms, the last screen in %.1f ms "
              "(scrolled to the end at once; %d of %d thumbnails made by then)\n",
              firstMs, lastMs, madeBy, count);

  TSheet warm(folder + QStringLiteral("/cache"));
  TCustomThumbnailPanel& sheet = warm.Panel;
  const bool& complete = warm.Complete;
  QElapsedTimer clock;
  clock.start();
  sheet.SetDirectory(pictures);
  while (!complete) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  const double filled = clock.elapsed() / 1000.0;
  const TThumbnailKeeper::TCounts counts = sheet.Keeper()->Counts();

  // Screens across the whole sheet, each rendered and painted.
  const int last = sheet.ScrollBar()->maximum();
  const int screens = 200;
  std::vector<double> ms;
  for (int i = 0; i < screens; ++i) {
    const int position = int(qint64(last) * ((i * 37) % screens) / (screens - 1));
    {
      const QSignalBlocker quiet(sheet.ScrollBar());
      sheet.ScrollBar()->setValue(position);
    }
    clock.restart();
    sheet.Render();
    sheet.repaint();
    ms.push_back(clock.nsecsElapsed() / 1e6);
  }
  double sum = 0;
  for (double m : ms) sum += m;
  std::sort(ms.begin(), ms.end());
  std::printf("sheet of %d thumbnails (%d made, %d from the cache in %.2f s), %d cells a screen\n", counts.Listed,
              counts.Built, counts.Reused, filled,
              (sheet.ViewWidth() / sheet.CellWidth) * (sheet.height() / sheet.CellHeight + 1));
  std::printf("paint ms mean=%.2f median=%.2f slowest=%.2f\n", sum / double(ms.size()), ms[ms.size() / 2], ms.back());
  return 0;
}
