/*
 * Keeps one list of icon-name entries for the whole program, with no duplicates, where each entry
 * keeps its index for good. An entry's icon is looked up from the theme the first time Icon asks
 * for it. Every access to the lists holds FLock.
 */
#include "shell_image_list.h"

#include <QMutexLocker>

TShellImageList& TShellImageList::Instance() {
  static TShellImageList list;
  return list;
}

int TShellImageList::IndexOf(const QString& names) {
  QMutexLocker lock(&FLock);
  const auto found = FIndex.constFind(names);
  if (found != FIndex.constEnd()) return found.value();
  // A new entry takes the next index in all three lists and starts unresolved.
  const int index = int(FNames.size());
  FNames.append(names);
  FIcons.append(QIcon());
  FResolved.append(false);
  FIndex.insert(names, index);
  return index;
}

QString TShellImageList::Names(int index) const {
  QMutexLocker lock(&FLock);
  return index >= 0 && index < FNames.size() ? FNames[index] : QString();
}

int TShellImageList::Count() const {
  QMutexLocker lock(&FLock);
  return int(FNames.size());
}

QIcon TShellImageList::Icon(int index) {
  QString names;
  {
    QMutexLocker lock(&FLock);
    if (index < 0 || index >= FNames.size()) return {};
    if (FResolved[index]) return FIcons[index];
    names = FNames[index];
  }
  // The icon is resolved outside the lock. The first theme name that exists wins; an empty or
  // unmatched list falls back to the generic text icon.
  QIcon icon;
  for (const QString& name : names.split(u'\n', Qt::SkipEmptyParts)) {
    if (QIcon::hasThemeIcon(name)) {
      icon = QIcon::fromTheme(name);
      break;
    }
  }
  if (icon.isNull()) icon = QIcon::fromTheme(QStringLiteral("text-x-generic"));
  QMutexLocker lock(&FLock);
  FIcons[index] = icon;
  FResolved[index] = true;
  return icon;
}
