#pragma once

#include <dirent.h>

#include <cstring>

#include <QByteArray>

// The entries of a folder but "." and "..", in the file system's order, read
// with readdir: the one way the shell and the thumbnail sheet walk a
// folder. Holds the folder open for its own life, so that an entry's data can
// be asked relative to it (fstatat on Fd()).
class TDirectoryEntries {
public:
  // Opens the folder (its name as bytes); when that fails, errno says why.
  explicit TDirectoryEntries(const QByteArray& folder) : FDir(::opendir(folder.constData())) {}
  ~TDirectoryEntries() {
    if (FDir) ::closedir(FDir);
  }
  TDirectoryEntries(const TDirectoryEntries&) = delete;
  TDirectoryEntries& operator=(const TDirectoryEntries&) = delete;

  bool IsOpen() const { return FDir != nullptr; }
  int Fd() const { return FDir ? ::dirfd(FDir) : -1; }
  // The next entry; null at the end.
  const dirent* Next() {
    if (!FDir) return nullptr;
    while (const dirent* e = ::readdir(FDir)) {
      const char* n = e->d_name;
      if (n[0] == '.' && (!n[1] || (n[1] == '.' && !n[2]))) continue;
      return e;
    }
    return nullptr;
  }

private:
  DIR* FDir;
};
