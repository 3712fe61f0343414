#pragma once

#include <QByteArray>
#include <QString>

struct UCollator;

// The order of names in the shell panes: natural ("a9" before "a10"), without
// regard to case, by the rules of the user's language (ICU collation). Under
// the C or POSIX locale, which has no rules of its own, English rules apply.
// One collator per thread, because a collator must not be used by two
// threads at once.
class TNameCollator {
public:
  static const TNameCollator& ForThread();
  ~TNameCollator();

  // Negative, zero or positive.
  int Compare(const QString& a, const QString& b) const;
  // A byte string whose plain byte order (strcmp) is the order of Compare.
  // It ends with a zero byte.
  QByteArray SortKey(const QString& text) const;

private:
  explicit TNameCollator(const QString& locale);
  UCollator* FCollator = nullptr;
  QString FLocale;
};

// Compares two sort keys.
inline int CompareSortKeys(const QByteArray& a, const QByteArray& b) { return qstrcmp(a.constData(), b.constData()); }

// What the folder's own comparison looks at, per column.
struct TSortFacts {
  int Rank = 100;       // the root's own items come first, in their fixed order
  bool Folder = false;  // folders before files
  QString Name;
  QByteArray RawName;  // last resort, so that no two different names compare equal
  quint64 Size = 0;
  qint64 Time = 0;
  QString Type;
  QString Attributes;
};

// Negative, zero or positive: a before, equal to or after b when sorted by
// column (0 name, 1 size, 2 type, 3 modified, 4 attributes; ties by name).
int CompareSortFacts(int column, const TSortFacts& a, const TSortFacts& b);
