#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>

// Keeps the string the module returned last. Every export that returns a
// string returns a pointer from Keep, so that string stays valid until the
// next string-returning export is called.
class TStackList {
public:
  const char* Keep(const QString& text);
  const char* Keep(const QByteArray& text);
  int Count() const;

private:
  mutable QMutex FLock;
  QList<QByteArray> FItems;
};
