#pragma once

#include <QByteArray>
#include <QString>

// File names as the system has them: bytes. A name is shown and joined as a
// QString, but Qt's own decoding turns every byte that is not UTF-8 into
// U+FFFD, so "bad\xfe" would come back as another file's name. These keep
// each such byte as a lone surrogate U+DC80..U+DCFF instead, and give the
// very same bytes back.
namespace FileName {

// UTF-8 where it is valid; every other byte b becomes U+DC00 + b.
QString Decode(const char* bytes, qsizetype size);
inline QString Decode(const char* bytes) { return Decode(bytes, qsizetype(qstrlen(bytes))); }
inline QString Decode(const QByteArray& bytes) { return Decode(bytes.constData(), bytes.size()); }

// The bytes Decode came from. A text holding a character that stands for
// no byte sequence (a lone surrogate outside U+DC80..U+DCFF) has no file
// name: ok becomes false and the answer is null.
QByteArray Encode(const QString& name, bool* ok = nullptr);

// True when Encode gives bytes that Decode turns back into name.
bool RoundTrips(const QString& name);

// The file URL of a path, its bytes percent-encoded ("file:///bad%FE"), as
// other file managers read and write them; null for a path with no bytes.
QByteArray FileUrl(const QString& path);
// The path of an encoded file URL (empty host or "localhost"), its
// percent-encoded bytes decoded as above; empty for any other URL.
QString PathOfFileUrl(const QByteArray& encodedUrl);

}  // namespace FileName
