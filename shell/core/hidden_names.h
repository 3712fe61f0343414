#pragma once

#include <QSet>
#include <QString>

// What a folder hides besides its dot-files: the names listed one a line in
// its ".hidden" file, as the freedesktop file managers read it. Called on an
// I/O thread (it reads the folder). dirFd: an open descriptor of the folder,
// or -1 to open it by path.
QSet<QByteArray> ReadHiddenNames(const QString& folder, int dirFd = -1);

// Whether a folder's entry is hidden: a dot-file or one the folder's
// ".hidden" file lists.
inline bool IsHiddenName(const QByteArray& name, const QSet<QByteArray>& listed) {
  return name.startsWith('.') || listed.contains(name);
}
