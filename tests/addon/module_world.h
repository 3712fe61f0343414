#pragma once

#include <QDir>
#include <QFile>

#include "temp_world.h"

// A temporary program folder with test modules copied into its AddOn folder,
// and the log the echo module writes.
class TModuleWorld : public TTempWorld {
public:
  TModuleWorld() {
    QDir().mkpath(AddOn());
    qputenv("ZEL_TEST_LOG", QFile::encodeName(LogFile()));
  }
  ~TModuleWorld() { qunsetenv("ZEL_TEST_LOG"); }

  QString AddOn() const { return ProgramFolder() + QStringLiteral("/AddOn"); }
  QString LogFile() const { return Root() + QStringLiteral("/module.log"); }
  QString Log() const { return QString::fromUtf8(Read(QStringLiteral("module.log"))); }

  // Copies a test module (by its build name) into AddOn, under another name if given.
  QString Install(const QString& module, const QString& as = {}) const {
    const QString target = AddOn() + u'/' + (as.isEmpty() ? module + QStringLiteral(".zmb") : as);
    QFile::copy(QStringLiteral(ZEL_TEST_MODULE_DIR "/") + module + QStringLiteral(".zmb"), target);
    return target;
  }
};
