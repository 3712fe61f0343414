/*
 * Keeps the session's values as a flat map of "owner.key" to text and stores them in a UTF-8 file
 * whose first line is a fixed header followed by one "key=value" line each. Read clears the map
 * before anything else, so a failed read leaves it empty. Of and Put let each owner read and write
 * its values without the owner prefix.
 */
#include "session_file.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringList>

#include "safe_file.h"

namespace {

const QByteArray kHeader = "[Deskloom session 1]";

}  // namespace

QString TSessionFile::FileName(const QString& programFolder) {
  return QDir(programFolder).filePath(QStringLiteral("zel32.session"));
}

bool TSessionFile::Read(const QString& fileName) {
  Values.clear();
  QByteArray bytes;
  // A session file is small; anything large is not ours.
  if (!SafeFile::Read(fileName, bytes, nullptr, 4 * 1024 * 1024)) return false;
  // Accepts Windows, old Mac and Unix line endings alike.
  const QStringList lines = QString::fromUtf8(bytes).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
  // The first line must equal the header exactly, or nothing is read.
  if (lines.isEmpty() || lines.first().toUtf8() != kHeader) return false;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const qsizetype eq = lines[i].indexOf(u'=');
    // Lines without a key (no "=", or "=" first) are skipped.
    if (eq <= 0) continue;
    // A key that appears twice keeps its last value; the value may itself hold "=".
    Values.insert(lines[i].left(eq), lines[i].mid(eq + 1));
  }
  return true;
}

bool TSessionFile::Write(const QString& fileName, QString* errorText) const {
  QByteArray out = kHeader + "\n";
  for (auto it = Values.cbegin(); it != Values.cend(); ++it) {
    // One value per line: a line break (in a folder's name) would split it.
    if (it.key().contains(u'=') || it.key().contains(u'\n') || it.value().contains(u'\n') || it.value().contains(u'\r'))
      continue;
    // Lines come out in the map's sorted key order.
    out += it.key().toUtf8() + '=' + it.value().toUtf8() + '\n';
  }
  return SafeFile::Save(fileName, out, errorText);
}

QMap<QString, QString> TSessionFile::Of(const QString& owner) const {
  QMap<QString, QString> out;
  // E.g. owner "C00002" turns "C00002.selected" into "selected".
  const QString prefix = owner + u'.';
  for (auto it = Values.cbegin(); it != Values.cend(); ++it)
    if (it.key().startsWith(prefix)) out.insert(it.key().mid(prefix.size()), it.value());
  return out;
}

void TSessionFile::Put(const QString& owner, const QMap<QString, QString>& values) {
  // Overwrites keys it names; keys of that owner missing from values stay as they were.
  for (auto it = values.cbegin(); it != values.cend(); ++it) Values.insert(owner + u'.' + it.key(), it.value());
}
