#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

// What a module file offers before it is loaded. Loading a shared object runs
// its static constructors, so a file that is no module at all (any library
// renamed, a text file) is recognised from its dynamic symbol table and never
// loaded.
struct TModuleFileExports {
  enum TKind {
    NotLoadable,  // no shared object this machine can load
    Unknown,      // a shared object whose symbol table cannot be read here
    Listed        // Functions holds the functions it exports
  } Kind = NotLoadable;
  QSet<QByteArray> Functions;
};

TModuleFileExports ReadModuleFileExports(const QString& path);
