#include "shell_world.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include "shell_namespace.h"

#include <sys/mount.h>
#include <unistd.h>

TShellWorld::TShellWorld() {
  // Qt's trash follows the environment: it must be the world's too.
  FOldHome = qgetenv("HOME");
  FOldDataHome = qgetenv("XDG_DATA_HOME");
  qputenv("HOME", QFile::encodeName(Home()));
  qputenv("XDG_DATA_HOME", QFile::encodeName(Home() + QStringLiteral("/.local/share")));
  QDir().mkpath(Desktop());
  QDir().mkpath(Stick());
  QDir().mkpath(Labels());
  QFile::link(QStringLiteral("../../sdz1"), Labels() + QStringLiteral("/MY\\x20STICK"));
  SetMounts({QStringLiteral("/dev/sdz1 %1 vfat").arg(Stick())});
  ShellRoots::SetMountTable(MountTable());
  ShellRoots::SetLabelFolder(Labels());
}

TShellWorld::~TShellWorld() {
  ShellRoots::SetMountTable(QString());
  ShellRoots::SetLabelFolder(QString());
  qputenv("HOME", FOldHome);
  if (FOldDataHome.isNull())
    qunsetenv("XDG_DATA_HOME");
  else
    qputenv("XDG_DATA_HOME", FOldDataHome);
}

TSmallFileSystem::TSmallFileSystem(const QString& folder, const char* size) : FPath(folder) {
  QDir().mkpath(folder);
  const QByteArray options = QByteArray("size=") + size + ",mode=0777";
  FMounted = ::getuid() == 0 &&
             ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) == 0;
}

TSmallFileSystem::~TSmallFileSystem() {
  if (FMounted) ::umount2(QFile::encodeName(FPath).constData(), MNT_DETACH);
}

void TShellWorld::SetMounts(const QStringList& lines) const {
  QByteArray text = "/dev/vda / ext4 rw 0 0\nproc /proc proc rw 0 0\n";
  for (const QString& l : lines) text += l.toUtf8() + " rw 0 0\n";
  QFile f(MountTable());
  f.open(QIODevice::WriteOnly | QIODevice::Truncate);
  f.write(text);
}

QString TShellWorld::MakeFile(const QString& path, qint64 size) const {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  f.open(QIODevice::WriteOnly | QIODevice::Truncate);
  f.write(QByteArray(size, 'x'));
  return path;
}

void TShellWorld::Trashed(const QString& trashName, const QString& originalPath, bool folder) const {
  const QString file = Trash() + QStringLiteral("/files/") + trashName;
  if (folder)
    QDir().mkpath(file);
  else
    MakeFile(file, 3);
  QDir().mkpath(Trash() + QStringLiteral("/info"));
  QFile info(Trash() + QStringLiteral("/info/") + trashName + QStringLiteral(".trashinfo"));
  info.open(QIODevice::WriteOnly);
  info.write("[Trash Info]\nPath=" + QUrl::toPercentEncoding(originalPath, "/") +
             "\nDeletionDate=2026-01-02T03:04:05\n");
}
