#include "file_operation_notifier.h"

#include <QDir>
#include <QFileInfo>

#include "hand_over.h"

TFileOperationNotifier& TFileOperationNotifier::Instance() {
  static auto* notifier = new TFileOperationNotifier;
  return *notifier;
}

void TFileOperationNotifier::Changed(const QStringList& folders) {
  if (folders.isEmpty()) return;
  // Posted: whoever ran the operation finishes its own reaction first. From
  // any thread (an I/O thread tells of a folder it made).
  RunOnInterfaceThread([this, folders] { emit FoldersChanged(folders); });
}

QStringList FoldersTouched(int operation, const QStringList& sources, const QString& destination) {
  Q_UNUSED(operation);
  QStringList folders;
  const auto add = [&folders](const QString& path) {
    if (path.isEmpty()) return;
    const QString clean = QDir::cleanPath(path);
    if (!folders.contains(clean)) folders.append(clean);
  };
  // Names only: no file is looked at here.
  for (const QString& s : sources) {
    add(QFileInfo(s).absolutePath());
    add(s);
  }
  if (!destination.isEmpty()) {
    add(destination);
    add(QFileInfo(destination).absolutePath());
  }
  return folders;
}

bool FolderTouched(const QStringList& folders, const QString& folder) {
  return !folder.isEmpty() && folders.contains(QDir::cleanPath(folder));
}
