#pragma once

#include <functional>

#include <sys/types.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "temp_world.h"

// A small world for the shell layer: a home with a desktop folder and a
// trash, and a mount table of our own in which "/" is the root volume and a
// folder of the world stands for a mounted stick (device /dev/sdz1, label
// "MY STICK").
class TShellWorld : public TTempWorld {
public:
  TShellWorld();
  ~TShellWorld();

  QString Desktop() const { return Home() + QStringLiteral("/Desktop"); }
  QString Trash() const { return Home() + QStringLiteral("/.local/share/Trash"); }
  QString Stick() const { return Root() + QStringLiteral("/media/stick"); }
  QString MountTable() const { return Root() + QStringLiteral("/mounts"); }
  QString Labels() const { return Root() + QStringLiteral("/by-label"); }

  // Rewrites the mount table: "/" plus the given lines ("device point type").
  void SetMounts(const QStringList& lines) const;
  // Makes a file of size bytes (folders created); its path.
  QString MakeFile(const QString& path, qint64 size = 0) const;
  // Puts a file into the home trash under its trash name, with the original path.
  void Trashed(const QString& trashName, const QString& originalPath, bool folder = false) const;

private:
  QByteArray FOldHome, FOldDataHome;
};

// A small file system of its own (a tmpfs mounted in a folder of the world),
// when the test may mount; otherwise Ok() is false. options are added to
// the mount's ("nr_inodes=8", "ro").
class TSmallFileSystem {
public:
  TSmallFileSystem(const QString& folder, const char* size, const char* options = nullptr);
  ~TSmallFileSystem();
  bool Ok() const { return FMounted; }
  QString Path() const { return FPath; }

private:
  QString FPath;
  bool FMounted = false;
};

// Runs work in a child process as another user (tests run as root, and root
// may write where a user may not); the child's answer (0 to 255), or -1 when
// it did not end normally. Without root, work runs in this process.
int RunAsUser(uid_t uid, const std::function<int()>& work);

// The path of a file name given as bytes (a name that is not UTF-8).
QString BytePath(const QString& folder, const QByteArray& name);
