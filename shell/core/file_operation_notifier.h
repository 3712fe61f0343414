#pragma once

#include <QObject>
#include <QStringList>

// Tells the panes which folders an operation of this program has just
// changed, so that every pane showing one of them reads it again at once.
// (The change watchers' quiet periods are for other programs' changes.)
class TFileOperationNotifier : public QObject {
  Q_OBJECT
public:
  static TFileOperationNotifier& Instance();
  // From any thread; the signal reaches the panes on their own thread.
  void Changed(const QStringList& folders);

signals:
  void FoldersChanged(const QStringList& folders);
};

// The folders an operation changes: each source's folder (and a source
// folder itself) and the destination with its folder; cleaned, no doubles.
QStringList FoldersTouched(int operation, const QStringList& sources, const QString& destination);
// Whether a pane's folder is one of them.
bool FolderTouched(const QStringList& folders, const QString& folder);
