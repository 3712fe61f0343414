/*
 * Checks that PrivateFolder::Ensure accepts a path only when it already is, or can be created as,
 * a folder owned by the running user with mode 0700. It also checks how UsableCacheFolder chooses
 * between a chosen folder, a fallback under the home folder and a new randomly named folder in the
 * temporary folder. The hostile layouts are built inside a sticky, world-writable folder in a
 * TTempWorld. Permission bits are compared before and after each call, so a refused path must keep
 * the bits it had.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "private_folder.h"
#include "temp_world.h"

namespace {

// lstat reads the entry itself, so a symbolic link is not followed. The 07777 mask keeps the
// permission, setuid, setgid and sticky bits and drops the file-type bits. A result of 0 means the
// path does not exist.
mode_t Mode(const QString& path) {
  struct stat st;
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// chown needs root, so it is attempted only when another owner is asked for. The tests ask for
// another owner only when running as root.
void MakeFolder(const QString& path, mode_t mode, uid_t owner = ::geteuid()) {
  QDir().mkpath(path);
  ::chmod(QFile::encodeName(path).constData(), mode);
  if (owner != ::geteuid()) ASSERT_EQ(::chown(QFile::encodeName(path).constData(), owner, owner), 0);
}

}  // namespace

// What a second user on the machine can have prepared under the name, and
// what the program makes of it.
TEST(PrivateFolder, OnlyAFolderOfTheUsersOwnWithNoAccessForOthersIsTaken) {
  TTempWorld w;
  const QString base = w.Root() + QStringLiteral("/shared");
  // With 01777 anyone may create entries in the folder, as in a shared temporary folder.
  MakeFolder(base, 01777);
  const QString elsewhere = w.Root() + QStringLiteral("/elsewhere");
  MakeFolder(elsewhere, 0700);
  QFile::link(elsewhere, base + QStringLiteral("/link"));
  w.Write(QStringLiteral("shared/file"), "x");
  MakeFolder(base + QStringLiteral("/open"), 0755);
  MakeFolder(base + QStringLiteral("/group"), 0770);
  MakeFolder(base + QStringLiteral("/mine"), 0700);
  const bool root = ::geteuid() == 0;
  // Creating a folder that belongs to another uid needs root, which is why the "theirs" case runs
  // only when the tests are root.
  if (root) MakeFolder(base + QStringLiteral("/theirs"), 0700, 4001);
  struct Case {
    const char* name;
    bool taken;
    const char* why;
  } cases[] = {
      {"new/deeper", true, ""},
      {"mine", true, ""},
      {"link", false, "it is a symbolic link"},
      {"file", false, "it is not a folder"},
      {"open", false, "other users have access to it"},
      {"group", false, "other users have access to it"},
      {"theirs", false, "it belongs to another user"},
  };
  for (const Case& c : cases) {
    // Without root the "theirs" folder was never made, so its case is skipped rather than failed.
    if (!root && QLatin1String(c.name) == QLatin1String("theirs")) continue;
    const QString folder = base + u'/' + QLatin1String(c.name);
    SCOPED_TRACE(folder.toStdString());
    // Recorded before the call so a refusal can be shown to have changed nothing. For "new/deeper"
    // it is 0 because that path does not exist yet.
    const mode_t before = Mode(folder);
    QString why;
    EXPECT_EQ(PrivateFolder::Ensure(folder, &why), c.taken);
    if (c.taken) {
      EXPECT_EQ(Mode(folder), 0700u);
    } else {
      EXPECT_EQ(why, folder + QStringLiteral(": ") + QLatin1String(c.why));
      EXPECT_EQ(Mode(folder), before);
    }
  }
  // The link's target keeps 0700, so Ensure neither followed the link nor ran chmod on the folder
  // behind it.
  EXPECT_EQ(Mode(elsewhere), 0700u);
}

TEST(PrivateFolder, TheCacheFolderFallsBackAndTheOldSharedOneIsLeft) {
  TTempWorld w;
  const QString fallback = w.Home() + QStringLiteral("/.cache/quorvane_zel32");
  ASSERT_EQ(PrivateFolder::DefaultCacheFolder(), fallback);
  // Seeded with a non-empty value so the isEmpty checks below prove that UsableCacheFolder clears
  // it.
  QString refusal = QStringLiteral("x");
  // Nothing chosen, or the folder earlier versions shared in /tmp: the
  // default, silently, whoever made the old one.
  MakeFolder(w.Temp() + QStringLiteral("/quorvane_zel32"), 0777);
  // The doubled and trailing slashes check that the old shared folder is still recognised once the
  // path is normalised. In each case the fallback comes back with no refusal text, even though the
  // old folder is world-writable.
  for (const QString& chosen : {QString(), w.Temp() + QStringLiteral("/quorvane_zel32"),
                                w.Temp() + QStringLiteral("//quorvane_zel32/")}) {
    EXPECT_EQ(PrivateFolder::UsableCacheFolder(chosen, &refusal), fallback);
    EXPECT_TRUE(refusal.isEmpty());
  }
  EXPECT_EQ(Mode(fallback), 0700u);
  // A chosen folder that is not private: the default, and the reason.
  const QString open = w.Root() + QStringLiteral("/open");
  MakeFolder(open, 0755);
  EXPECT_EQ(PrivateFolder::UsableCacheFolder(open, &refusal), fallback);
  EXPECT_EQ(refusal, open + QStringLiteral(": other users have access to it"));
  const QString mine = w.Root() + QStringLiteral("/mine");
  EXPECT_EQ(PrivateFolder::UsableCacheFolder(mine, &refusal), mine);
  EXPECT_TRUE(refusal.isEmpty());
  // Neither can be had: a new folder of random name in the temporary folder.
  ::chmod(QFile::encodeName(fallback).constData(), 0755);
  const QString made = PrivateFolder::UsableCacheFolder(open, &refusal);
  EXPECT_TRUE(made.startsWith(w.Temp() + QStringLiteral("/quorvane_zel32-"))) << made.toStdString();
  EXPECT_EQ(Mode(made), 0700u);
  // A second call gives a different random folder, not the one made before. The refusal pointer
  // may be left out.
  EXPECT_NE(PrivateFolder::UsableCacheFolder(open), made);
}
