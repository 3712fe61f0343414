#pragma once

#include <atomic>

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// The user's trash laid out as freedesktop.org's trash clients share it, so
// that every other trash client lists, restores and empties what we put
// there:
//
//   <data home>/Trash/{files,info}          the home trash
//   <top>/.Trash/<uid>/{files,info}          on another volume, when <top>/.Trash
//                                           is a sticky folder and no link
//   <top>/.Trash-<uid>/{files,info}          otherwise (made by us, 0700)
//
// An item goes to files/<name> after info/<name>.trashinfo was created
// exclusively; the info holds its original path (percent-encoded bytes,
// relative to <top> on a volume) and the local deletion time. Nothing here
// waits for a user; callers ask the questions.
namespace Trash {

// <data home>/Trash.
QString HomeTrash();

// One trash folder, holding files/ and info/.
struct TTrashDirectory {
  QString Path;
  // The folder relative original paths start from: the volume's top folder
  // for a volume trash, the data home for the home trash.
  QString TopDir;
  bool Home = false;
};

// The user's trashes that exist: the home trash, then at each of topDirs
// (the volumes' mount points) the one trash a put would use there, when it
// passes the same checks (ours, no link; a .Trash folder sticky).
QList<TTrashDirectory> UserTrashes(const QStringList& topDirs);

// The trash folder an item in files/ belongs to; false when pathInTrash is
// not <trash>/files/<name>.
bool TrashOfItem(const QString& pathInTrash, TTrashDirectory* trash, QString* name);

// Whether path is an item in files/ of one of the user's trashes: the home
// trash, or a volume's .Trash-<uid> or .Trash/<uid> (our user id). Nothing is
// read from the disk.
bool IsTrashedItem(const QString& path);
// Removes the .trashinfo of a trashed item that left files/ (restored or
// deleted for good). 0, or an errno; ENOENT counts as done.
int RemoveInfo(const QString& pathInTrash);

// The items in a trash's files/ (full paths), hidden ones included.
QStringList TrashItems(const TTrashDirectory& trash);
// Removes the info files of a trash whose items are gone; how many.
int RemoveOrphanInfos(const TTrashDirectory& trash);

// What an item's .trashinfo says.
struct TTrashInfo {
  QString OriginalPath;    // absolute; empty when the info has none
  QDateTime DeletionDate;  // local time; invalid when missing or malformed
};

// Reads the .trashinfo of the item at pathInTrash (<trash>/files/<name>).
// The file is opened without following a link and without waiting (a FIFO
// there would hang a plain open), and read only when it is a regular file,
// at most 64 KiB of it. False when there is no readable info.
bool ReadTrashInfo(const QString& pathInTrash, TTrashInfo* info);

// The text of a .trashinfo: storedPath is the path's bytes as the info
// keeps them (absolute, or relative to the top folder).
QByteArray TrashInfoText(const QByteArray& storedPath, const QDateTime& deletionDate);
// Percent-encoding of a path's bytes as trash clients expect it (RFC 2396):
// letters, digits, "-", "_", ".", "~" and "/" stay, every other byte is %XX.
QByteArray EncodePath(const QByteArray& bytes);

// Moves the item at path (a full path; a folder with everything in it) into
// the trash of its volume. 0 when it is there (pathInTrash then says
// where); otherwise an errno and a reason for the user: ENOENT when the
// item does not exist, ECANCELED when cancel was set meanwhile, anything
// else when it cannot go to the trash (its volume has no trash we may use,
// the trash cannot be written: ENOSPC, EROFS, EACCES, ...). Bounded: a
// trash that keeps failing is reported, never retried for ever.
int MoveToTrash(const QString& path, QString* pathInTrash, QString* reason, const std::atomic<bool>* cancel = nullptr);

}  // namespace Trash
