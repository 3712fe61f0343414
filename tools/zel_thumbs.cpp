// zel-thumbs [--size WxH] [--cache FOLDER] [--force] SPEC
//
// Makes (or brings up to date) the thumbnail cache of a folder exactly as a
// thumbnail sheet does: one keeper on SPEC with the given thumbnail size and
// cache folder, run until it completes; then prints how many thumbnails it
// listed, built and took from the cache, and how long that took.
#include <cstdio>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>

#include "environment.h"
#include "paths.h"
#include "picture_loader.h"
#include "private_folder.h"
#include "thumbnail_cache.h"
#include "thumbnail_keeper.h"
#include "tool_cli.h"

namespace {

using ToolCli::BadUsage;
using ToolCli::Fail;
using ToolCli::Failed;

const char* Usage =
    "usage: zel-thumbs [--size WxH] [--cache FOLDER] [--force] SPEC\n"
    "  SPEC            a folder, or a folder and masks (\"/photos/*.jpg;*.png\")\n"
    "  --size WxH      the thumbnail size (default 100x100)\n"
    "  --cache FOLDER  where the cache files go, a folder only you can use (default:\n"
    "                  $XDG_CACHE_HOME/quorvane_zel32, as the program's)\n"
    "  --force         make every thumbnail again instead of taking it from the cache\n"
    "Prints the thumbnails listed, built and reused, and the time it took.\n";

}  // namespace

int main(int argc, char** argv) {
  // No window is ever shown: without a display the tool works all the same.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  ToolCli::Begin("zel-thumbs", Usage);
  Environment::SetProgramFolder(QCoreApplication::applicationDirPath());

  QSize size(100, 100);
  QString cache, spec;
  bool force = false;
  const QStringList args = app.arguments().mid(1);
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args.at(i);
    if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
      return ToolCli::Help();
    }
    if (a == QLatin1String("--force")) {
      force = true;
    } else if (a == QLatin1String("--size") || a == QLatin1String("--cache")) {
      if (i + 1 >= args.size()) return Fail(BadUsage, QStringLiteral("%1 needs a value").arg(a));
      const QString value = args.at(++i);
      if (a == QLatin1String("--cache")) {
        cache = value;
        continue;
      }
      const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^(\\d{1,4})x(\\d{1,4})$")).match(value);
      if (!m.hasMatch() || m.captured(1).toInt() < 1 || m.captured(2).toInt() < 1 || m.captured(1).toInt() > 2000 ||
          m.captured(2).toInt() > 2000)
        return Fail(BadUsage, QStringLiteral("the size must be WxH, each from 1 to 2000: \"%1\"").arg(value));
      size = QSize(m.captured(1).toInt(), m.captured(2).toInt());
    } else if (a.startsWith(u'-') && a.size() > 1) {
      return Fail(BadUsage, QStringLiteral("unknown option %1").arg(a));
    } else if (!spec.isEmpty()) {
      return Fail(BadUsage, QStringLiteral("one SPEC only"));
    } else {
      spec = a;
    }
  }
  if (spec.isEmpty()) return Fail(BadUsage, QStringLiteral("no SPEC given"));

  const TPathMask parts = SplitPathMask(QFileInfo(spec).isDir() ? QDir(spec).absolutePath() : spec);
  const QString folder = QDir::cleanPath(QDir(parts.Folder).absolutePath());
  if (!QFileInfo(folder).isDir()) return Fail(Failed, QStringLiteral("no such folder: %1").arg(parts.Folder));
  // Thumbnails show what the pictures look like: they go only where nobody
  // else can read them or plant files for this tool to write through.
  QString why;
  if (cache.isEmpty()) {
    cache = PrivateFolder::UsableCacheFolder(QString(), &why);
    if (cache.isEmpty()) return Fail(Failed, QStringLiteral("no private cache folder can be made"));
  } else if (!PrivateFolder::Ensure(QDir(cache).absolutePath(), &why)) {
    return Fail(Failed, QStringLiteral("the cache folder cannot be used: %1").arg(why));
  }
  cache = QDir(cache).absolutePath();
  if (!QFileInfo(cache).isWritable())
    return Fail(Failed, QStringLiteral("the cache folder cannot be written: %1").arg(cache));
  const QString fullSpec = (folder.endsWith(u'/') ? folder : folder + u'/') + parts.Mask;

  TPictureLoader loader;
  loader.SetPluginDir(Environment::ProgramFolder());

  TThumbnailKeeper keeper;
  QEventLoop loop;
  keeper.OnReset = [&](TThumbnailKeeper* k, quint8& next) {
    if (next != 0) return;
    k->SetDirectory(fullSpec);
    k->ThumbWidth = size.width();
    k->ThumbHeight = size.height();
    next = force ? TThumbnailKeeper::StateListRebuild : TThumbnailKeeper::StateList;
  };
  keeper.OnComplete = [&](TThumbnailKeeper*) { loop.quit(); };
  QElapsedTimer clock;
  clock.start();
  keeper.SetCacheBase(cache + u'/' + ThumbnailCache::CacheNameFor(cache, folder));
  keeper.Restart(false);
  loop.exec();
  const double seconds = clock.nsecsElapsed() / 1e9;
  const TThumbnailKeeper::TCounts counts = keeper.Counts();
  const QString error = keeper.SaveError();
  const QString base = keeper.CacheBase();
  keeper.Shutdown();

  std::printf("%d listed, %d built, %d reused in %.4f s (%.1f built per second)\n", counts.Listed, counts.Built,
              counts.Reused, seconds, seconds > 0 ? counts.Built / seconds : 0.0);
  std::printf("cache: %s.idx, %s.db\n", qPrintable(base), qPrintable(base));
  if (!error.isEmpty()) return Fail(Failed, QStringLiteral("the cache files could not be written: %1").arg(error));
  return 0;
}
