/*
 * Checks that LaunchFile runs a launcher's Exec line only when IsTrustedLauncher accepts it, and
 * that otherwise it returns false with a reason naming the file. Each launcher's Exec touches its
 * own marker file, so a run shows as that file appearing.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "eventually.h"
#include "program_icons.h"
#include "temp_world.h"

namespace {

// Writes a desktop entry that runs "touch <marker>", readable and writable by the owner, and
// executable too when asked.
QString Launcher(const TTempWorld& w, const QString& relative, const QString& marker, bool executable) {
  const QString path = w.Write(relative, ("[Desktop Entry]\nType=Application\nName=Touch\nExec=touch " + marker +
                                          "\n").toUtf8());
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner |
                                  (executable ? QFile::ExeOwner | QFile::ExeUser : QFile::Permissions()));
  return path;
}

}  // namespace

// A launcher that arrived with a download or in a shared folder does not run
// its Exec line; one the user marked executable, or one installed among the
// applications, does.
TEST(Launching, OnlyTrustedLaunchersRunTheirExecLine) {
  TTempWorld w;
  // Makes w.Root()/system the data folder, so its applications subfolder counts as installed; this
  // is undone at the end.
  qputenv("XDG_DATA_DIRS", QFile::encodeName(w.Root() + QStringLiteral("/system")));
  struct Case {
    const char* file;
    bool executable, trusted;
  } cases[] = {
      {"Downloads/plain.desktop", false, false},
      {"Downloads/marked.desktop", true, true},
      {"home/.local/share/applications/mine.desktop", false, true},
      {"system/applications/sub/installed.desktop", false, true},
      {"system/applicationsx/near.desktop", false, false},
  };
  // The applicationsx case shows that the folder must be named applications exactly, not merely
  // begin so.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // For example, "plain.ran" in the root.
    const QString marker = w.Root() + u'/' + QFileInfo(QLatin1String(c.file)).completeBaseName() + ".ran";
    const QString launcher = Launcher(w, QLatin1String(c.file), marker, c.executable);
    EXPECT_EQ(IsTrustedLauncher(launcher), c.trusted);
    QString why;
    EXPECT_EQ(LaunchFile(launcher, w.Root(), &why), c.trusted);
    if (c.trusted) {
      EXPECT_TRUE(why.isEmpty());
      EXPECT_TRUE(Eventually([&] { return QFileInfo::exists(marker); }, 10000));
    } else {
      EXPECT_TRUE(why.contains(QStringLiteral("is not trusted, so it was not run"))) << why.toStdString();
      EXPECT_TRUE(why.contains(QFileInfo(launcher).fileName()));
    }
  }
  qunsetenv("XDG_DATA_DIRS");
}
