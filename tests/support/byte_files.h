#pragma once

#include <QByteArray>
#include <QString>

// Files named by paths whose names need not be UTF-8 (given as FileName
// text: lone surrogates stand for the bytes), read and written through the
// bytes of their names, never through Qt's file classes.

// The whole content, or "<missing>" when the file cannot be read.
QByteArray ReadBytePath(const QString& path);
// Writes content, making the folders on the way; the path.
QString WriteBytePath(const QString& path, const QByteArray& content);
// Whether anything (a dangling link too) is at path.
bool BytePathExists(const QString& path);
