/*
 * Loads a folder's localize.txt into trimmed lines, skipping blank lines and lines starting with
 * '#', and translates messages of the form "key:built-in text" by looking the key up among
 * "name=value" lines. When the lookup gives nothing, the built-in text is used instead. Both
 * results then get the same escape replacements. SetGlobalLocalize sets a process-wide instance,
 * and the free Translate uses it when set and otherwise applies the built-in fallback directly.
 */
#include "localize.h"

#include <QDir>
#include <QFile>

#include "string_list_ex.h"

namespace {

TLocalize* gLocalize = nullptr;

// Every character with code 32 or below goes from both ends, so "\t a=b \r" becomes "a=b".
QString TrimControls(const QString& s) {
  qsizetype b = 0, e = s.size();
  while (b < e && s[b].unicode() <= 32) ++b;
  while (e > b && s[e - 1].unicode() <= 32) --e;
  return s.mid(b, e - b);
}

QString ApplyReplacements(QString text) {
  text.replace(QLatin1String("\\n"), QLatin1String("\r\n"));
  text.replace(QLatin1String("\\ini"), QLatin1String("zel32.ini"));
  return text;
}

}  // namespace

TLocalize::TLocalize(const QString& folder) {
  QString path = folder;
  if (!path.endsWith(u'/')) path += u'/';
  path += QLatin1String("localize.txt");
  TStringListEx raw;
  // A missing or unreadable file leaves FActive false and FLines empty, so every lookup falls back
  // to the built-in text.
  if (!raw.LoadFromFile(path)) return;
  FActive = true;
  for (const QString& line : raw.Lines()) {
    const QString t = TrimControls(line);
    if (t.isEmpty() || t.startsWith(u'#')) continue;
    FLines.append(t);
  }
}

QString TLocalize::Lookup(const QString& key) const {
  for (const QString& line : FLines) {
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0) continue;
    // The first line whose part before its first '=' matches wins, and the value may hold further
    // '=' characters.
    if (QStringView(line).left(eq).compare(key, Qt::CaseInsensitive) == 0) return line.mid(eq + 1);
  }
  return {};
}

QString TLocalize::Translate(const QString& message) const {
  const qsizetype colon = message.indexOf(u':');
  // "Open:Open file" gives key "Open" and fallback "Open file"; without a colon the whole message
  // is both.
  const QString key = colon < 0 ? message : message.left(colon);
  const QString builtIn = colon < 0 ? message : message.mid(colon + 1);
  QString text = Lookup(key);
  // An entry with an empty value also falls back.
  if (text.isEmpty()) text = builtIn;
  return ApplyReplacements(text);
}

TLocalize* GlobalLocalize() { return gLocalize; }
void SetGlobalLocalize(TLocalize* instance) { gLocalize = instance; }

QString Translate(const QString& message) {
  if (gLocalize) return gLocalize->Translate(message);
  const qsizetype colon = message.indexOf(u':');
  return ApplyReplacements(colon < 0 ? message : message.mid(colon + 1));
}
