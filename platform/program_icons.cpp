/*
 * Finds icons for programs, launchers and file types, each through a chain of fallbacks ending in
 * a style icon, and opens files the way the desktop does. ProgramIcon reads an index of the
 * installed .desktop launchers, built on first use. LaunchFile chooses between starting a program,
 * running a launcher's Exec line when IsTrustedLauncher allows it, and handing the file to the
 * default application.
 */
#include "program_icons.h"

#include <QApplication>
#include <QDesktopServices>
#include <QStyle>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include "desktop_entry.h"
#include "environment.h"
#include "localize.h"
#include "paths.h"

namespace {

// An absolute path is read as a picture file and refused when Qt finds no sizes and cannot draw it
// at 32 pixels. Any other name is a theme name; empty gives a null icon.
QIcon IconByName(const QString& name) {
  if (name.isEmpty()) return {};
  if (name.startsWith(u'/')) {
    const QIcon icon(name);
    return icon.availableSizes().isEmpty() && icon.pixmap(32).isNull() ? QIcon() : icon;
  }
  return QIcon::fromTheme(name);
}

// Program path and file name -> icon name, from every launcher the desktop knows.
struct TLauncherIndex {
  QHash<QString, QString> ByPath, ByName;
};

// The index is built on the first call, under the lock, so concurrent first callers wait for a
// single scan; launchers installed later are not seen. Entries without an Icon or an Exec are
// skipped, and a later launcher replaces an earlier one that has the same key.
const TLauncherIndex& Launchers() {
  static QMutex lock;
  static TLauncherIndex index;
  static bool built = false;
  QMutexLocker guard(&lock);
  if (built) return index;
  built = true;
  for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
    QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      TDesktopEntry entry;
      if (!entry.Load(it.next())) continue;
      const QString icon = entry.Value(QStringLiteral("Icon"));
      const QStringList args = entry.ExecArguments();
      if (icon.isEmpty() || args.isEmpty()) continue;
      const QString program = entry.ExecProgram();
      // ByPath is keyed by the canonical path of the Exec program, ByName by the file name of
      // Exec's first word.
      if (!program.isEmpty()) index.ByPath.insert(QFileInfo(program).canonicalFilePath(), icon);
      index.ByName.insert(QFileInfo(args.first()).fileName(), icon);
    }
  }
  return index;
}

}  // namespace

// Tries the index by canonical path, then by file name, then theme icons named after the file name
// and its base name. After those come the generic executable icon and the style's computer icon.
QIcon ProgramIcon(const QString& program) {
  const QFileInfo fi(program);
  const TLauncherIndex& index = Launchers();
  QString name = index.ByPath.value(fi.canonicalFilePath());
  if (name.isEmpty()) name = index.ByName.value(fi.fileName());
  QIcon icon = IconByName(name);
  if (icon.isNull()) icon = QIcon::fromTheme(fi.fileName());
  if (icon.isNull()) icon = QIcon::fromTheme(fi.completeBaseName());
  if (icon.isNull()) icon = QIcon::fromTheme(QStringLiteral("application-x-executable"));
  if (icon.isNull()) icon = QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
  return icon;
}

QIcon DesktopEntryIcon(const QString& desktopFile) {
  TDesktopEntry entry;
  if (!entry.Load(desktopFile)) return {};
  return IconByName(entry.Value(QStringLiteral("Icon")));
}

// Falls back from the MIME type's own icon to its generic one, then a plain text icon, then the
// style's file icon.
QIcon FileTypeIcon(const QString& file) {
  const QMimeType type = QMimeDatabase().mimeTypeForFile(file);
  QIcon icon = QIcon::fromTheme(type.iconName());
  if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
  if (icon.isNull()) icon = QIcon::fromTheme(QStringLiteral("text-x-generic"));
  if (icon.isNull()) icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
  return icon;
}

// Both sides are compared canonically, so a link cannot move a launcher into an applications
// folder. Subfolders count and a missing applications folder is skipped. $XDG_DATA_DIRS defaults
// to /usr/local/share and /usr/share.
bool IsTrustedLauncher(const QString& desktopFile) {
  const QFileInfo fi(desktopFile);
  if (!fi.isFile()) return false;
  if (fi.isExecutable()) return true;
  QStringList dataDirs = qEnvironmentVariable("XDG_DATA_DIRS").split(u':', Qt::SkipEmptyParts);
  if (dataDirs.isEmpty()) dataDirs = {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")};
  dataDirs.prepend(Environment::DataHome());
  const QString folder = fi.canonicalPath();
  for (const QString& d : dataDirs) {
    const QString apps = QFileInfo(d + QStringLiteral("/applications")).canonicalFilePath();
    if (!apps.isEmpty() && (folder == apps || folder.startsWith(apps + u'/'))) return true;
  }
  return false;
}

bool LaunchFile(const QString& file, const QString& workingFolder, QString* why) {
  if (why) why->clear();
  // A working folder that is not an existing folder is replaced by the file's own folder.
  const QString folder = QFileInfo(workingFolder).isDir() ? workingFolder : QFileInfo(file).absolutePath();
  const QString name = QFileInfo(file).fileName();
  const auto failed = [&](const QString& reason) {
    if (why) *why = reason.arg(name);
    return false;
  };
  // Program files are tested first, so a .desktop file that is itself an ELF or "#!" executable
  // starts as a program.
  if (IsProgramFile(file)) {
    if (QProcess::startDetached(file, {}, folder)) return true;
    return failed(Translate(QStringLiteral("MSGID_SH010:\"%1\" could not be started.")));
  }
  if (file.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive) && QFileInfo(file).isFile()) {
    if (!IsTrustedLauncher(file))
      return failed(Translate(QStringLiteral(
          "MSGID_SH011:The launcher \"%1\" is not trusted, so it was not run.\\nMark it executable "
          "(Properties, or chmod +x) if you trust what it starts.")));
    TDesktopEntry entry;
    if (entry.Load(file)) {
      const QStringList args = entry.ExecArguments();
      const QString program = entry.ExecProgram();
      if (!program.isEmpty()) {
        const QString path = entry.Value(QStringLiteral("Path"));
        // args.mid(1) drops the program from Exec's words. The entry's Path key wins over the
        // working folder when it is a folder.
        if (QProcess::startDetached(program, args.mid(1), QFileInfo(path).isDir() ? path : folder)) return true;
      }
    }
    return failed(Translate(QStringLiteral("MSGID_SH010:\"%1\" could not be started.")));
  }
  if (QDesktopServices::openUrl(QUrl::fromLocalFile(file))) return true;
  return failed(Translate(QStringLiteral("MSGID_SH012:No application is registered to open \"%1\".")));
}
