#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The applications the desktop registers for a type of file, and starting
// one of them on files: the associations come from GIO (desktop files and
// mimeapps.list as every freedesktop file manager reads them).
struct TAppInfo {
  QString Id;        // "org.gnome.gedit.desktop"
  QString Name;      // what the menu shows
  QString IconName;  // a theme icon name or an icon file; empty when it has none
};

// The applications for a MIME type, the default one first; none for an
// empty type.
QList<TAppInfo> ApplicationsForType(const QString& mimeType);
// The MIME type of a file, by name first and by content when the name says
// nothing ("inode/directory" for a folder).
QString MimeTypeOfFile(const QString& path);
// Starts the application (by id) on the files. False, with a reason, when the
// application is unknown or could not be started.
bool LaunchApplication(const QString& appId, const QStringList& paths, QString* error = nullptr);
