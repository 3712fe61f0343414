/*
 * Builds one anchored, case-insensitive regular expression per mask. Matches takes a name if any
 * one of them matches.
 */
#include "mask_list.h"

TMaskList::TMaskList(const QString& masks) {
  for (const QString& part : masks.split(u';', Qt::SkipEmptyParts)) {
    QString pattern = QRegularExpression::escape(part);
    // Escaping first turns every other character literal, and only the escaped wildcards become
    // regex again.
    pattern.replace(QLatin1String("\\*"), QLatin1String(".*")).replace(QLatin1String("\\?"), QLatin1String("."));
    // "name.*" also takes "name" itself.
    if (part.endsWith(QLatin1String(".*"))) pattern = QStringLiteral("(?:%1|%2)").arg(pattern, pattern.chopped(4));
    FPatterns.append(QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                                        QRegularExpression::CaseInsensitiveOption |
                                            QRegularExpression::DotMatchesEverythingOption));
  }
}

bool TMaskList::Matches(const QString& name) const {
  for (const QRegularExpression& p : FPatterns)
    if (p.match(name).hasMatch()) return true;
  return false;
}
