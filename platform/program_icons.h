#pragma once

#include <QIcon>
#include <QString>

// The icon of a program: that of a launcher (.desktop entry) whose Exec
// names it, else the theme icon named after the file, else the generic
// executable icon.
QIcon ProgramIcon(const QString& program);
// The icon of a launcher file: its Icon key (a theme name or a path).
QIcon DesktopEntryIcon(const QString& desktopFile);
// The theme icon of a file's type.
QIcon FileTypeIcon(const QString& file);

// Opens a file the way the desktop does: programs start detached in the
// working folder, trusted launchers run their Exec line, anything else opens
// with the user's default application. False when nothing was started; why
// then says so in a sentence for the user.
bool LaunchFile(const QString& file, const QString& workingFolder, QString* why = nullptr);

// Whether a .desktop launcher may run its Exec line: the user marked it
// executable, or it lies in a folder of installed applications
// ($XDG_DATA_HOME/applications, $XDG_DATA_DIRS/applications). A launcher that
// merely arrived (a download, a shared folder, an unpacked archive) does
// not run whatever its Exec line says, as on the freedesktop desktops.
bool IsTrustedLauncher(const QString& desktopFile);
