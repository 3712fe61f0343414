#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>

// The masks of a thumbnail sheet's directory spec: wildcard patterns
// separated by ";" ("*.jpg;*.png"), empty parts skipped, matched without
// regard to case. "*" and "?" as usual; a pattern ending in ".*" also takes
// names without an extension, so "*.*" takes every name. No pattern at all
// takes nothing.
class TMaskList {
public:
  explicit TMaskList(const QString& masks);
  bool Matches(const QString& name) const;

private:
  QList<QRegularExpression> FPatterns;
};
