#pragma once

#include <QObject>
#include <QPointer>

// Ownership of a QObject that also sits in Qt's parent tree (a widget on a
// panel, a menu parented to the main window): the owner frees it when it is
// reset or goes away, unless its Qt parent has freed it first. Use it where
// the object's life is the owner's, not the parent's.
template <class T>
class TOwned {
public:
  TOwned() = default;
  explicit TOwned(T* object) : FObject(object) {}
  ~TOwned() { reset(); }
  TOwned(const TOwned&) = delete;
  TOwned& operator=(const TOwned&) = delete;

  // Takes object, freeing what was held before.
  TOwned& operator=(T* object) {
    reset(object);
    return *this;
  }
  void reset(T* object = nullptr) {
    T* old = FObject.data();
    FObject = object;
    if (old != object) delete old;
  }

  T* data() const { return FObject.data(); }
  T* get() const { return FObject.data(); }
  T* operator->() const { return FObject.data(); }
  T& operator*() const { return *FObject; }
  operator T*() const { return FObject.data(); }
  explicit operator bool() const { return !FObject.isNull(); }
  bool isNull() const { return FObject.isNull(); }

private:
  QPointer<T> FObject;
};
