#include "stack_list.h"

const char* TStackList::Keep(const QString& text) { return Keep(text.toUtf8()); }

const char* TStackList::Keep(const QByteArray& text) {
  QMutexLocker lock(&FLock);
  FItems.clear();
  // A deep copy: its buffer belongs to the list alone.
  FItems.append(QByteArray(text.constData(), text.size()));
  return FItems.last().constData();
}

int TStackList::Count() const {
  QMutexLocker lock(&FLock);
  return int(FItems.size());
}
