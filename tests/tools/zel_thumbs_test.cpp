/*
 * Runs the zel-thumbs tool on generated pictures and checks its summary line and its refusals.
 * RunThumbs gives the child its own TMPDIR and HOME, removes XDG_CACHE_HOME and uses the offscreen
 * Qt platform. The first test builds thumbnails, reuses them, forces a rebuild, builds another
 * size, and falls back to the cache folder under HOME. The second test feeds bad arguments and
 * unsafe cache folders, and expects code 2 for usage errors and 1 for refusals, each with a
 * message.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>

#include "temp_world.h"

namespace {

struct TRun {
  int Code;
  QString Out, Err;
};

TRun RunThumbs(const QStringList& args, const QString& temp, const QString& home) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("TMPDIR", temp);
  env.insert("HOME", home);
  // Without XDG_CACHE_HOME, the default cache has to land under the given HOME, which the fallback
  // check relies on.
  env.remove("XDG_CACHE_HOME");
  // The offscreen platform lets image work run without a display.
  env.insert("QT_QPA_PLATFORM", "offscreen");
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(ZEL_THUMBS_TOOL), args);
  p.waitForFinished(60000);
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
          QString::fromUtf8(p.readAllStandardError())};
}

// Keeps the part of the summary before " in ", which holds the listed, built and reused counts.
QString Counts(const QString& out) { return out.section(QStringLiteral(" in "), 0, 0); }

}  // namespace

TEST(ZelThumbs, BuildsThenReusesThenRebuildsOnRequest) {
  TTempWorld w;
  const QString photos = w.Root() + QStringLiteral("/photos");
  QDir().mkpath(photos);
  for (int i = 0; i < 3; ++i) {
    // A different height for each picture makes the three files differ.
    QImage image(320, 200 + i, QImage::Format_RGB32);
    image.fill(QColor(40 * i, 90, 200));
    image.save(photos + QStringLiteral("/p%1.jpg").arg(i));
  }
  const QString cache = w.Root() + QStringLiteral("/cache");
  const TRun first = RunThumbs({QStringLiteral("--cache"), cache, photos}, w.Temp(), w.Home());
  ASSERT_EQ(first.Code, 0) << first.Err.toStdString();
  EXPECT_EQ(Counts(first.Out), QStringLiteral("3 listed, 3 built, 0 reused"));
  EXPECT_TRUE(QFileInfo::exists(cache + QStringLiteral("/Thumbnails.db")));
  const TRun second = RunThumbs({QStringLiteral("--cache"), cache, photos}, w.Temp(), w.Home());
  // A second run with the same cache and size reuses every thumbnail.
  EXPECT_EQ(Counts(second.Out), QStringLiteral("3 listed, 0 built, 3 reused"));
  const TRun forced = RunThumbs({QStringLiteral("--force"), QStringLiteral("--cache"), cache, photos}, w.Temp(), w.Home());
  EXPECT_EQ(Counts(forced.Out), QStringLiteral("3 listed, 3 built, 0 reused"));
  // Another size is another set of thumbnails; masks choose the pictures.
  const TRun sized = RunThumbs({QStringLiteral("--size"), QStringLiteral("64x48"), QStringLiteral("--cache"), cache,
                                photos + QStringLiteral("/p1*")},
                               w.Temp(), w.Home());
  // The mask p1* matches only p1.jpg; the new size is built even though other sizes are cached.
  EXPECT_EQ(Counts(sized.Out), QStringLiteral("1 listed, 1 built, 0 reused"));
  // Without --cache the program's own cache folder takes the cache.
  const TRun fallback = RunThumbs({photos}, w.Temp(), w.Home());
  EXPECT_EQ(fallback.Code, 0);
  EXPECT_TRUE(QFileInfo::exists(w.Home() + QStringLiteral("/.cache/quorvane_zel32/Thumbnails.db")));
}

TEST(ZelThumbs, BadInputIsRefusedWithAMessage) {
  TTempWorld w;
  // Cache folders another user could read or have planted.
  const QString open = w.Root() + QStringLiteral("/open"), link = w.Root() + QStringLiteral("/link");
  QDir().mkpath(open);
  // Owner rwx plus read and search for others, so other users can reach the folder.
  QFile::setPermissions(open, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                  QFile::ExeOther);
  // A symbolic link to the home folder, refused even though its target exists.
  QFile::link(w.Home(), link);
  struct Case {
    QStringList args;
    int code;
    const char* says;
  } cases[] = {
      {{}, 2, "no SPEC"},
      {{w.Root(), "--size"}, 2, "needs a value"},
      {{"--size", "100", w.Root()}, 2, "WxH"},
      {{"--size", "0x10", w.Root()}, 2, "WxH"},
      {{"--size", "abc", w.Root()}, 2, "WxH"},
      {{"--frobnicate", w.Root()}, 2, "unknown option"},
      {{w.Root(), w.Root()}, 2, "one SPEC"},
      {{w.Root() + "/missing"}, 1, "no such folder"},
      {{"--cache", "/proc/forbidden", w.Root()}, 1, "cache folder"},
      {{"--cache", open, w.Root()}, 1, "other users have access to it"},
      {{"--cache", link, w.Root()}, 1, "symbolic link"},
  };
  for (const Case& c : cases) {
    const TRun run = RunThumbs(c.args, w.Temp(), w.Home());
    EXPECT_EQ(run.Code, c.code) << c.args.join(' ').toStdString();
    EXPECT_TRUE(run.Err.contains(QLatin1String(c.says))) << run.Err.toStdString();
  }
}
