#pragma once

#include <QFile>
#include <QString>

// Opens a picture file for reading. Only a regular file is opened (a
// symbolic link to one is followed: a linked picture is a picture). A FIFO,
// device or socket named like a picture (a FIFO "trap.jpg") is refused
// before it is opened, and one put in the picture's place meanwhile is
// opened without blocking and refused then: a FIFO would block the reader in
// open() until some writer came, a device could be read for ever.
// On success file is open for reading (blocking again) and keeps path as its
// name, so Qt's readers still see the extension. why, when given, gets the
// reason of a refusal.
bool OpenPictureFile(const QString& path, QFile& file, QString* why = nullptr);

// True when path names a regular file (following symbolic links).
bool IsRegularFile(const QString& path);
