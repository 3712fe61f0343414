/*
 * Converts between the bytes of file names and QString without losing any byte. Decode walks the
 * bytes, turns each well-formed UTF-8 sequence into its character and each other byte b into the
 * lone surrogate U+DC00 + b. Encode reverses this: it writes escapes back as their raw byte,
 * encodes everything else as UTF-8, and refuses text that no bytes could produce. RoundTrips,
 * FileUrl and PathOfFileUrl are built on that pair.
 */
#include "file_name.h"

namespace FileName {

namespace {

constexpr char16_t kEscapeBase = 0xDC00;

// Only bytes 0x80..0xFF are ever escaped, because every byte below 0x80 is a one-byte sequence; so
// only this range counts as an escape in Encode.
bool IsEscape(char16_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

// The length of the well-formed UTF-8 sequence at p (1 to 4), or 0 when the
// bytes there are not one (overlong forms, surrogates and values beyond
// U+10FFFF included).
int SequenceLength(const unsigned char* p, qsizetype left) {
  const unsigned char b = p[0];
  if (b < 0x80) return 1;
  int length = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    // The second byte's bounds rule out overlong forms (E0 needs A0..BF) and surrogates (ED needs
    // 80..9F, so ED A0 80, which would be U+D800, gives 0).
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    if (b == 0xF0) low = 0x90;
    // F0 needs 90..BF against overlong forms; F4 needs 80..8F, which caps the value at U+10FFFF.
    if (b == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the input gives 0, so each of its bytes is escaped on its
  // own.
  if (left < length) return 0;
  if (p[1] < low || p[1] > high) return 0;
  for (int i = 2; i < length; ++i)
    if (p[i] < 0x80 || p[i] > 0xBF) return 0;
  return length;
}

}  // namespace

QString Decode(const char* bytes, qsizetype size) {
  QString out;
  out.reserve(size);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes);
  for (qsizetype i = 0; i < size;) {
    const int length = SequenceLength(p + i, size - i);
    if (length == 0) {
      // For "bad\xfe", byte FE starts no sequence and becomes U+DCFE.
      out.append(QChar(char16_t(kEscapeBase + p[i])));
      ++i;
      continue;
    }
    // The mask keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four. Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9, "é".
    char32_t c = length == 1 ? p[i] : p[i] & (0x7F >> length);
    for (int k = 1; k < length; ++k) c = (c << 6) | (p[i + k] & 0x3F);
    if (c > 0xFFFF) {
      out.append(QChar::highSurrogate(c));
      out.append(QChar::lowSurrogate(c));
    } else {
      out.append(QChar(char16_t(c)));
    }
    i += length;
  }
  return out;
}

QByteArray Encode(const QString& name, bool* ok) {
  QByteArray out;
  out.reserve(name.size() + name.size() / 2);
  bool escapes = false;
  const qsizetype n = name.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = name.at(i).unicode();
    char32_t code = c;
    // A valid surrogate pair becomes one code point and both units are consumed.
    if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(name.at(i + 1).unicode())) {
      code = QChar::surrogateToUcs4(c, name.at(i + 1).unicode());
      ++i;
    } else if (IsEscape(c)) {
      out.append(char(c - kEscapeBase));
      escapes = true;
      continue;
    } else if (QChar::isSurrogate(c)) {
      if (ok) *ok = false;
      return {};
    }
    if (code < 0x80) {
      out.append(char(code));
    } else if (code < 0x800) {
      out.append(char(0xC0 | (code >> 6)));
      out.append(char(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out.append(char(0xE0 | (code >> 12)));
      out.append(char(0x80 | ((code >> 6) & 0x3F)));
      out.append(char(0x80 | (code & 0x3F)));
    } else {
      out.append(char(0xF0 | (code >> 18)));
      out.append(char(0x80 | ((code >> 12) & 0x3F)));
      out.append(char(0x80 | ((code >> 6) & 0x3F)));
      out.append(char(0x80 | (code & 0x3F)));
    }
  }
  // Escaped bytes that happen to form UTF-8 ("\uDCC3\uDCA9") came from no
  // directory entry: they would name the file "é", not the one meant.
  if (escapes && Decode(out) != name) {
    if (ok) *ok = false;
    return {};
  }
  if (ok) *ok = true;
  return out;
}

bool RoundTrips(const QString& name) {
  bool ok = false;
  const QByteArray bytes = Encode(name, &ok);
  return ok && Decode(bytes) == name;
}

QByteArray FileUrl(const QString& path) {
  bool ok = false;
  const QByteArray bytes = Encode(path, &ok);
  // A relative path gets no URL; slashes stay unencoded while every other byte outside the
  // unreserved set is percent-encoded.
  if (!ok || !bytes.startsWith('/')) return {};
  return "file://" + bytes.toPercentEncoding("/");
}

QString PathOfFileUrl(const QByteArray& encodedUrl) {
  const QByteArray url = encodedUrl.trimmed();
  if (!url.startsWith("file://")) return {};
  QByteArray rest = url.mid(7);
  const qsizetype slash = rest.indexOf('/');
  if (slash < 0) return {};
  const QByteArray host = rest.left(slash);
  if (!host.isEmpty() && host != "localhost") return {};
  rest = rest.mid(slash);
  // A query or fragment is no part of a file's name.
  const qsizetype end = rest.indexOf('#') >= 0 ? rest.indexOf('#') : rest.size();
  const QByteArray bytes = QByteArray::fromPercentEncoding(rest.left(end));
  // A decoded NUL byte cannot be part of a path, so such a URL gives an empty answer.
  if (bytes.contains('\0')) return {};
  return Decode(bytes);
}

}  // namespace FileName
