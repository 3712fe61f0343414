#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>

// The program's one file-mask matcher. A name matches when it matches any
// pattern ("*", "?" and bracketed sets, without regard to case); the
// patterns "*" and "*.*" (and, in a list pane's mask, an empty one) match
// everything, names without an extension too.
class TFileMask {
public:
  TFileMask() = default;
  // A mask as the list panes keep it: patterns each followed by ";"
  // ("*.jpg;*.png;"); text after the last ";" is no pattern. ";", "*;" and
  // "*.*;" match everything.
  explicit TFileMask(const QString& mask);
  // Masks as a thumbnail sheet's directory spec gives them: patterns
  // separated by ";" ("*.jpg;*.png", the last one needs none), empty parts
  // skipped. No pattern at all matches nothing.
  static TFileMask Separated(const QString& masks);

  bool MatchesAll() const { return FAll; }
  bool Matches(const QString& name) const;
  const QString& Text() const { return FText; }

private:
  QString FText;
  bool FAll = true;
  QList<QRegularExpression> FPatterns;
};

inline bool MatchesMask(const QString& name, const QString& mask) { return TFileMask(mask).Matches(name); }
