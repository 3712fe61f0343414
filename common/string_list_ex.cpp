/*
 * Implements the list over raw FLines, with read paths removing the first EmptyMarker so stored
 * empties vanish on output. Name lookups compare the part before the first '=' case-insensitively.
 * SetCommaText and CommaText parse and quote comma text, and SetText and Text split and join
 * lines. Files pass as UTF-8 through SafeFile. Free helpers parse stored words and integers.
 */
#include "string_list_ex.h"

#include "safe_file.h"

const QString TStringListEx::EmptyMarker = QStringLiteral("$(EMPTY);");

namespace {

// Only the first occurrence goes, so a text holding the marker twice keeps one.
QString RemoveFirstMarker(QString s) {
  const qsizetype at = s.indexOf(TStringListEx::EmptyMarker);
  if (at >= 0) s.remove(at, TStringListEx::EmptyMarker.size());
  return s;
}

// Blank excludes NUL, while the separator test below includes it.
bool IsBlankOrControl(QChar c) { return c.unicode() >= 1 && c.unicode() <= 32; }
bool IsSeparatorOrControl(QChar c) { return c.unicode() <= 32; }

}  // namespace

QString TStringListEx::Get(int i) const { return RemoveFirstMarker(FLines.at(i)); }

int TStringListEx::IndexOfName(const QString& name) const {
  for (int i = 0; i < Count(); ++i) {
    const QString line = Get(i);
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0) continue;
    if (QStringView(line).left(eq).compare(name, Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

QString TStringListEx::Names(int i) const {
  const QString line = Get(i);
  const qsizetype eq = line.indexOf(u'=');
  return eq < 0 ? QString() : line.left(eq);
}

QString TStringListEx::Values(const QString& name) const {
  const int i = IndexOfName(name);
  if (i < 0) return {};
  // Get already stripped the marker SetValue stored, so "x=$(EMPTY);" yields an empty value.
  return RemoveFirstMarker(Get(i).mid(name.size() + 1));
}

void TStringListEx::SetValue(const QString& name, const QString& value) {
  // An empty value stores the marker so the line keeps content after '='.
  const QString line = name + u'=' + (value.isEmpty() ? EmptyMarker : value);
  const int i = IndexOfName(name);
  if (i >= 0)
    FLines[i] = line;
  else
    FLines.append(line);
}

QString TStringListEx::CommaText() const {
  // A lone empty item must be quoted, or the output would be empty and read back as no items at
  // all.
  if (Count() == 1 && Get(0).isEmpty()) return QStringLiteral("\"\"");
  QString result;
  for (int i = 0; i < Count(); ++i) {
    const QString item = Get(i);
    if (i > 0) result += u',';
    bool quote = false;
    for (QChar c : item) {
      // A quote or comma, or any character from 1 to 32, forces quoting, and quotes inside are
      // doubled: a"b becomes "a""b".
      if (IsBlankOrControl(c) || c == u'"' || c == u',') {
        quote = true;
        break;
      }
    }
    if (quote) {
      QString q = item;
      q.replace(u'"', QStringLiteral("\"\""));
      result += u'"' + q + u'"';
    } else {
      result += item;
    }
  }
  return RemoveFirstMarker(result);
}

void TStringListEx::SetCommaText(const QString& text) {
  FLines.clear();
  // The text ends at a NUL, as a C string would.
  const qsizetype nul = text.indexOf(QChar(0));
  const qsizetype n = nul >= 0 ? nul : text.size();
  qsizetype p = 0;
  while (p < n && IsBlankOrControl(text[p])) ++p;
  while (p < n) {
    QString item;
    // Inside quotes a doubled quote is one quote, and a missing closing quote runs the item to the
    // end: "a""b",c gives a"b and c.
    if (text[p] == u'"') {
      ++p;
      while (p < n) {
        if (text[p] == u'"') {
          if (p + 1 < n && text[p + 1] == u'"') {
            item += u'"';
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        item += text[p++];
      }
    } else {
      const qsizetype start = p;
      while (p < n && !IsSeparatorOrControl(text[p]) && text[p] != u',') ++p;
      item = text.mid(start, p - start);
    }
    FLines.append(item);
    while (p < n && IsBlankOrControl(text[p])) ++p;
    if (p < n && text[p] == u',') {
      ++p;
      while (p < n && IsBlankOrControl(text[p])) ++p;
    }
  }
  // A trailing comma adds the marker so the empty last item survives: "a," gives a and an empty
  // item.
  if (n > 0 && text[n - 1] == u',') FLines.append(EmptyMarker);
}

QString TStringListEx::Text() const {
  QString result;
  for (int i = 0; i < Count(); ++i) {
    result += Get(i);
    // Every line, the last included, ends with CR LF.
    result += QStringLiteral("\r\n");
  }
  return RemoveFirstMarker(result);
}

void TStringListEx::SetText(const QString& text) {
  FLines.clear();
  const qsizetype n = text.size();
  qsizetype start = 0;
  for (qsizetype p = 0; p < n; ++p) {
    const QChar c = text[p];
    // CR, LF and CR LF each end one line: "a\r\n\nb" gives "a", "" and "b". A final terminator
    // adds no empty line.
    if (c == u'\r' || c == u'\n') {
      FLines.append(text.mid(start, p - start));
      if (c == u'\r' && p + 1 < n && text[p + 1] == u'\n') ++p;
      start = p + 1;
    }
  }
  if (start < n) FLines.append(text.mid(start));
}

bool TStringListEx::LoadFromFile(const QString& fileName, QString* errorText) {
  // Cleared first so a failed read leaves the list empty.
  FLines.clear();
  QByteArray bytes;
  if (!SafeFile::Read(fileName, bytes, errorText)) return false;
  SetText(QString::fromUtf8(bytes));
  return true;
}

bool TStringListEx::SaveToFile(const QString& fileName, QString* errorText) const {
  return SafeFile::Save(fileName, Text().toUtf8(), errorText);
}

// Items pass through Get, so the trailing marker comes out as an empty string.
QStringList SplitCommaText(const QString& text) {
  TStringListEx l;
  l.SetCommaText(text);
  QStringList out;
  out.reserve(l.Count());
  for (int i = 0; i < l.Count(); ++i) out.append(l.Get(i));
  return out;
}

QString JoinCommaText(const QStringList& items) { return TStringListEx(items).CommaText(); }

// The whole text must match ignoring case: " true" is false.
bool IsTrueWord(const QString& text) { return text.toLower() == QLatin1String("true"); }
bool IsYesWord(const QString& text) { return text.toLower() == QLatin1String("yes"); }
QString TrueFalseWord(bool flag) { return flag ? QStringLiteral("True") : QStringLiteral("False"); }
QString YesNoWord(bool flag) { return flag ? QStringLiteral("Yes") : QStringLiteral("No"); }

bool TryStrToInt(const QString& text, qint32& out) {
  QStringView s(text);
  while (!s.isEmpty() && s.front() == u' ') s = s.mid(1);
  bool negative = false;
  if (!s.isEmpty() && (s.front() == u'-' || s.front() == u'+')) {
    negative = s.front() == u'-';
    s = s.mid(1);
  }
  bool hex = false;
  // The hex prefix follows the sign: "-$FF" parses 255 and negates it to -255.
  if (s.startsWith(u'$') || s.startsWith(u'x', Qt::CaseInsensitive)) {
    hex = true;
    s = s.mid(1);
  } else if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
    hex = true;
    s = s.mid(2);
  }
  if (s.isEmpty()) return false;
  quint64 v = 0;
  for (QChar c : s) {
    int d;
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') d = u - '0';
    else if (hex && u >= 'a' && u <= 'f') d = u - 'a' + 10;
    else if (hex && u >= 'A' && u <= 'F') d = u - 'A' + 10;
    else return false;
    v = v * (hex ? 16 : 10) + quint64(d);
    // Checked after each digit, so v cannot overflow and any hex value up to FFFFFFFF is allowed.
    if (v > 0xFFFFFFFFull) return false;
  }
  // A negative decimal may reach 2147483648 to give the smallest qint32.
  if (!hex && v > (negative ? 0x80000000ull : 0x7FFFFFFFull)) return false;
  const quint32 bits = quint32(v);
  // Negating in unsigned arithmetic avoids signed overflow, and "$FFFFFFFF" yields -1.
  out = qint32(negative ? quint32(0u - bits) : bits);
  return true;
}

qint32 StrToIntDef(const QString& text, qint32 def) {
  qint32 v;
  // On failure out is left unset and def is returned.
  return TryStrToInt(text, v) ? v : def;
}
