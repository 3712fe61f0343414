#pragma once

#include <QByteArray>
#include <QString>

// The one way the program writes files, and reads the files it would write
// back. A save replaces a file whole or not at all: the bytes go to a
// temporary file beside the target, every write is checked, the data is
// synced and its size verified, and only then is the temporary renamed over
// the target. On any failure the old file is left exactly as it was and the
// caller gets a sentence saying why (file name and the system's reason).
//
// Devices, FIFOs and sockets are never opened as documents: reading one
// would block or never end, and renaming over one would replace the node.
// Nothing is ever written through a symbolic link: in a folder other users
// can write to, a link planted under a name the program saves would
// otherwise let them choose which of the user's files gets overwritten.
namespace SafeFile {

// The largest document read whole (data file, memo files, text lists).
constexpr qint64 DocumentLimit = 64 * 1024 * 1024;

// Replaces fileName with bytes. A symbolic link at fileName is replaced
// itself (its target is left alone) and the file gets the usual permissions
// of a new one (0666 less the umask); an existing regular file keeps its
// permission bits and, where allowed, its owner. Refused when the target
// exists and is no regular file or link, or may not be written.
bool Save(const QString& fileName, const QByteArray& bytes, QString* errorText = nullptr);

// Appends bytes (one line, with its line end) to fileName, creating it when
// missing. The line is written whole or, when the disk fills up midway, cut
// off again, so a log never holds half a line. Special files and symbolic
// links are refused.
bool AppendLine(const QString& fileName, const QByteArray& line, QString* errorText = nullptr);

// Whether a reader takes a symbolic link to a regular file. Files the user
// may well keep elsewhere and link to (the data file, memo files) are read
// through links; files of the program's own that nobody links (thumbnail
// caches, comment files) are not, so a planted link cannot make the program
// read or show another file.
enum class TLinks { Follow, Refuse };

// Reads a regular file whole. Refused (false, bytes empty) for a file that
// cannot be opened, for special files, for files larger than limit and,
// with TLinks::Refuse, for a symbolic link.
bool Read(const QString& fileName, QByteArray& bytes, QString* errorText = nullptr, qint64 limit = DocumentLimit,
          TLinks links = TLinks::Follow);

// True when the path exists and is a device, FIFO or socket (a symbolic link
// is followed).
bool IsSpecialFile(const QString& fileName);

// Removes the temporary files that saves of an earlier run left in folder
// when that run was killed midway: only files this writer names, owned by
// this user, whose process no longer runs. Returns how many were removed.
int RemoveStaleTemporaries(const QString& folder);

// True for a name this writer gives its temporary files.
bool IsTemporaryName(const QString& fileName);

}  // namespace SafeFile
