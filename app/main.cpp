#include <QApplication>
#include <QStyleHints>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QOpenGLContext>
#include <QStandardPaths>

#include "automation.h"
#include "end_requests.h"
#include "environment.h"
#include "project_manager.h"
#include "single_instance.h"

int main(int argc, char** argv) {
  // Web views created inside add-on modules need shared GL contexts.
  QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  // Context menus name the keys that do the same (Qt hides them on Linux).
  QGuiApplication::styleHints()->setShowShortcutsInContextMenus(true);
  // The lock file records the program's name; it must be the executable's own
  // so that a lock left by a dead instance is recognised as stale.
  QCoreApplication::setApplicationName(QFileInfo(QCoreApplication::applicationFilePath()).fileName());

  // An add-on module's pane lives in the native window of its object's panel,
  // and a web view there shows only when every widget window is composed
  // through OpenGL. Where OpenGL works, the program composes that way.
  if (!qEnvironmentVariableIsSet("QT_WIDGETS_RHI")) {
    QOpenGLContext probe;
    if (probe.create()) qputenv("QT_WIDGETS_RHI", "1");
  }

  Environment::SetProgramFolder(QCoreApplication::applicationDirPath());
  TSingleInstance instance;
  if (!instance.Acquire()) {
    // Running already: that window comes forward and opens what was given.
    TSingleInstance::Hand(TSingleInstance::LinesFor(QCoreApplication::arguments().mid(1)));
    return 0;
  }

  QGuiApplication::setDesktopFileName(QStringLiteral("deskloom"));
  QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
  // Real camera photos exceed Qt's default 128 MB; bombs beyond 1 GB are still refused.
  QImageReader::setAllocationLimit(1024);
  // The trash needs its data folder to exist, or moving to it fails in odd ways.
  QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));

  auto* window = new TProjectManager(Environment::ProgramFolder());
  window->CreateStartupWindows();
  // The program ends with its main window, whatever else is still open.
  QObject::connect(window, &QObject::destroyed, &app, [] { QCoreApplication::exit(0); });
  TAutomation::StartIfRequested(window);
  instance.Listen([window](const QStringList& lines) { window->SecondStart(lines); });
  // A logout, a shutdown or `kill` ends the program as closing its window does.
  TEndRequests ending;
  QObject::connect(&ending, &TEndRequests::Requested, window, [window] { window->EndRequested(); });
  window->show();
  return app.exec();
}
