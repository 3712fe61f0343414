/*
 * Builds a case-insensitive wildcard matcher: the constructor splits the pane form, Separated
 * rewrites a plain list into that form, and Matches checks the match-all flag, then each pattern.
 */
#include "file_mask.h"

TFileMask::TFileMask(const QString& mask) : FText(mask), FAll(false) {
  // Only text before the last ";" holds patterns: "*.jpg;*.png;" gives two, and ";" gives one
  // empty pattern, which matches everything.
  const qsizetype end = mask.lastIndexOf(u';');
  const QStringList patterns = end < 0 ? QStringList() : mask.left(end).split(u';');
  for (const QString& p : patterns) {
    if (p.isEmpty() || p == QLatin1String("*") || p == QLatin1String("*.*")) {
      FAll = true;
      continue;
    }
    FPatterns.append(QRegularExpression(QRegularExpression::wildcardToRegularExpression(p),
                                        QRegularExpression::CaseInsensitiveOption));
  }
  if (patterns.isEmpty()) FAll = false;
}

TFileMask TFileMask::Separated(const QString& masks) {
  QString list;
  // "*.jpg;*.png" becomes "*.jpg;*.png;"; a text of empty parts stays empty and, having no ";",
  // matches nothing.
  for (const QString& part : masks.split(u';', Qt::SkipEmptyParts)) list += part + u';';
  return TFileMask(list);
}

bool TFileMask::Matches(const QString& name) const {
  if (FAll) return true;
  for (const QRegularExpression& re : FPatterns)
    if (re.match(name).hasMatch()) return true;
  return false;
}
