/*
 * Checks the folder watcher's change notices. A receiver object stamps each ChangedEvent with the
 * milliseconds since it was built. The first test expects three quick changes to produce one
 * notice, later notices to be at least the interval apart, and changes in a sub-folder to be
 * ignored. The second test expects a folder that does not exist to end the watcher's thread.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include "folder_change_notification.h"
#include "temp_world.h"
#include "thumb_world.h"

namespace {

// Records only the time of each notice, so the tests can check both how many notices came and how
// far apart they were.
struct TReceiver : QObject {
  QElapsedTimer Clock;
  QList<qint64> Notices;
  TReceiver() { Clock.start(); }
  bool event(QEvent* e) override {
    // Other events go to QObject so the receiver still behaves as a plain object.
    if (e->type() != TFolderChangeNotification::ChangedEvent) return QObject::event(e);
    Notices << Clock.elapsed();
    return true;
  }
};

void Touch(const QString& path) {
  QFile f(path);
  f.open(QIODevice::WriteOnly | QIODevice::Append);
  f.write("x");
}

}  // namespace

TEST(FolderChangeNotification, ABurstGivesOneNoticeAndNoticesKeepTheirInterval) {
  TTempWorld world;
  const QString folder = world.Root() + QStringLiteral("/pics");
  QDir().mkpath(folder + QStringLiteral("/sub"));
  constexpr int interval = 600;
  TReceiver receiver;
  TFolderChangeNotification watcher(&receiver, folder, interval);
  watcher.start();
  ASSERT_TRUE(Eventually([&] { return watcher.Ready(); }, 5000));
  // Three changes within a moment, soon after the watcher started (its
  // last notice): one notice, once the interval has passed.
  for (const char* name : {"/a.jpg", "/b.jpg", "/a.jpg"}) Touch(folder + QLatin1String(name));
  ASSERT_TRUE(Eventually([&] { return !receiver.Notices.isEmpty(); }, 5000));
  // A condition that never holds turns Eventually into a wait for its full timeout, which gives a
  // second notice time to arrive before the count is checked.
  Eventually([] { return false; }, interval + 200);
  ASSERT_EQ(receiver.Notices.size(), 1);
  // The clock started before the watcher, so this shows the first notice waited out at least one
  // whole interval.
  EXPECT_GT(receiver.Notices[0], interval);
  // A change right after a notice waits for the next interval.
  QFile::rename(folder + QStringLiteral("/b.jpg"), folder + QStringLiteral("/c.jpg"));
  ASSERT_TRUE(Eventually([&] { return receiver.Notices.size() == 2; }, 5000));
  EXPECT_GT(receiver.Notices[1] - receiver.Notices[0], interval);
  // Changes inside a sub-folder are not the sheet's.
  Touch(folder + QStringLiteral("/sub/d.jpg"));
  // Waits longer than one interval, so a notice for the sub-folder change would have arrived by
  // now.
  Eventually([] { return false; }, interval + 300);
  EXPECT_EQ(receiver.Notices.size(), 2);
  watcher.Stop();
  EXPECT_TRUE(watcher.wait(5000));
}

TEST(FolderChangeNotification, AFolderThatCannotBeWatchedEndsTheThread) {
  TTempWorld world;
  TReceiver receiver;
  // No interval is given here, so the watcher's default applies.
  TFolderChangeNotification watcher(&receiver, world.Root() + QStringLiteral("/missing"));
  watcher.start();
  EXPECT_TRUE(watcher.wait(5000));
  EXPECT_FALSE(watcher.Watching());
}
