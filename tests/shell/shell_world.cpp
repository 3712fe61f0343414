/*
 * Builds the temporary world of the shell tests and tears it down again. The constructor points
 * HOME and XDG_DATA_HOME into the world's home and makes the desktop, stick and label folders. It
 * then writes a mount table holding the stick and hands that table and the label folder to
 * ShellRoots. The destructor removes the world's files and undoes those settings. SetMounts,
 * MakeFile and Trashed write fixtures, while RunAsUser and BytePath serve tests that need another
 * user or names that are not UTF-8.
 */
#include "shell_world.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include "file_name.h"
#include "shell_namespace.h"

#include <ftw.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

TShellWorld::TShellWorld() {
  // Other trash clients (trash-list) follow the environment: it must be the world's too.
  FOldHome = qgetenv("HOME");
  // Both old values are kept for the destructor; a null FOldDataHome records that the variable was
  // unset.
  FOldDataHome = qgetenv("XDG_DATA_HOME");
  qputenv("HOME", QFile::encodeName(Home()));
  qputenv("XDG_DATA_HOME", QFile::encodeName(Home() + QStringLiteral("/.local/share")));
  QDir().mkpath(Desktop());
  QDir().mkpath(Stick());
  QDir().mkpath(Labels());
  // A relative link to sdz1, the device that the mount table below names, is made inside the label
  // folder.
  QFile::link(QStringLiteral("../../sdz1"), Labels() + QStringLiteral("/MY\\x20STICK"));
  // The table must exist before ShellRoots is pointed at it on the next line.
  SetMounts({QStringLiteral("/dev/sdz1 %1 vfat").arg(Stick())});
  ShellRoots::SetMountTable(MountTable());
  ShellRoots::SetLabelFolder(Labels());
}

TShellWorld::~TShellWorld() {
  // Names that are not UTF-8 are beyond QTemporaryDir: the world goes by its bytes.
  ::nftw(
      FileName::Encode(Root()).constData(),
      [](const char* path, const struct stat*, int type, struct FTW* at) {
        // FTW_DEPTH visits children before their folder, so every folder is already empty when
        // rmdir runs. The root itself (level 0) is not removed here. Returning 0 keeps the walk
        // going after a failed removal. FTW_PHYS and FTW_MOUNT stop it from following links or
        // entering mounted file systems.
        if (at->level > 0) (type == FTW_DP ? ::rmdir(path) : ::unlink(path));
        return 0;
      },
      32, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
  ShellRoots::SetMountTable(QString());
  ShellRoots::SetLabelFolder(QString());
  qputenv("HOME", FOldHome);
  // An unset variable is unset again instead of being set to an empty value.
  if (FOldDataHome.isNull())
    qunsetenv("XDG_DATA_HOME");
  else
    qputenv("XDG_DATA_HOME", FOldDataHome);
}

TSmallFileSystem::TSmallFileSystem(const QString& folder, const char* size, const char* extra) : FPath(folder) {
  QDir().mkpath(folder);
  // For example, size "1m" and extra "ro" give "size=1m,mode=0777,ro".
  QByteArray options = QByteArray("size=") + size + ",mode=0777";
  if (extra) options += QByteArray(",") + extra;
  // Mounting needs root; without it, or when mount fails, FMounted stays false and the folder is a
  // plain directory.
  FMounted = ::getuid() == 0 &&
             ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) == 0;
}

TSmallFileSystem::~TSmallFileSystem() {
  // MNT_DETACH detaches at once, so files still open inside do not make the unmount fail.
  if (FMounted) ::umount2(QFile::encodeName(FPath).constData(), MNT_DETACH);
}

void TShellWorld::SetMounts(const QStringList& lines) const {
  // The root and proc lines always come first. Each given line gets " rw 0 0" appended, so
  // "/dev/sdz1 /x vfat" becomes "/dev/sdz1 /x vfat rw 0 0".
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
  // Slashes stay literal and other reserved bytes are percent-encoded. The deletion date is fixed.
  info.write("[Trash Info]\nPath=" + QUrl::toPercentEncoding(originalPath, "/") +
             "\nDeletionDate=2026-01-02T03:04:05\n");
}

int RunAsUser(uid_t uid, const std::function<int()>& work) {
  // Without root, uid is ignored.
  if (::getuid() != 0) return work();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The group id is set to the same number as uid, and before setuid, because a process that has
    // dropped root may no longer change its group. Exit code 255 marks a failed switch. Only the
    // low byte of work's result survives as the exit status.
    if (::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(255);
    ::_exit(work() & 0xFF);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child that ends by a signal yields -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

QString BytePath(const QString& folder, const QByteArray& name) { return folder + u'/' + FileName::Decode(name); }
