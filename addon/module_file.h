#pragma once

#include <functional>

#include <QByteArray>
#include <QSet>
#include <QString>

// What a module file offers before it is loaded. Loading a shared object runs
// its static constructors, so a file that is no module at all (any library
// renamed, a text file) is recognised from its dynamic symbol table and never
// loaded. Only a file read as Listed may be loaded: one the loader would map
// beyond its end (a truncated file) or whose symbol table cannot be read here
// (no section headers) is Unknown.
struct TModuleFileExports {
  enum TKind {
    NotLoadable,  // no shared object this machine can load
    Unknown,      // a shared object whose exports cannot be read, or that is cut short
    Listed        // Functions holds the functions it exports
  } Kind = NotLoadable;
  QSet<QByteArray> Functions;
};

// Reads a module file: a regular file only (a FIFO named like a module never
// blocks the reading), every byte read within the file's size.
TModuleFileExports ReadModuleFileExports(const QString& path);

// The same over a file's bytes given by read(offset, out, count), which
// answers false for bytes the file does not hold; size is the file's size.
using TReadAt = std::function<bool(quint64 offset, void* out, quint64 count)>;
TModuleFileExports ReadModuleExports(quint64 size, const TReadAt& read);
// The same over a file's bytes in memory.
TModuleFileExports ReadModuleExports(const QByteArray& image);
