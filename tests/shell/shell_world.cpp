#include "shell_world.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include "shell_namespace.h"

TShellWorld::TShellWorld() {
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
