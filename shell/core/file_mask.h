#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>

// A file mask as the list panes use it: wildcard patterns, each followed by
// ";" ("*.jpg;*.png;"). A name matches when it matches any pattern ("*",
// "?" and bracketed sets, without regard to case); text after the last ";"
// is no pattern. ";", "*;" and "*.*;" match everything.
class TFileMask {
public:
  TFileMask() = default;
  explicit TFileMask(const QString& mask);

  bool MatchesAll() const { return FAll; }
  bool Matches(const QString& name) const;
  const QString& Text() const { return FText; }

private:
  QString FText;
  bool FAll = true;
  QList<QRegularExpression> FPatterns;
};

inline bool MatchesMask(const QString& name, const QString& mask) { return TFileMask(mask).Matches(name); }
