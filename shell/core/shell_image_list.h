#pragma once

#include <QHash>
#include <QIcon>
#include <QMutex>
#include <QString>
#include <QStringList>

// The program-wide icon list: items carry integer indexes into it, and the
// views draw the icon of an index. An entry is a list of theme icon names
// tried in order ("image-jpeg", then "image-x-generic"); the icon is taken
// from the desktop theme the first time it is drawn.
class TShellImageList {
public:
  static TShellImageList& Instance();

  // The index of an entry, added on first use. names: icon names separated
  // by line feeds. Any thread.
  int IndexOf(const QString& names);
  QString Names(int index) const;
  int Count() const;
  // The icon of an index (user-interface thread); a null icon outside the list.
  QIcon Icon(int index);

  // The overlay drawn over links.
  int LinkOverlay() { return IndexOf(QStringLiteral("emblem-symbolic-link")); }

private:
  mutable QMutex FLock;
  QStringList FNames;
  QHash<QString, int> FIndex;
  QList<QIcon> FIcons;  // resolved on demand, same length as FNames
  QList<bool> FResolved;
};
