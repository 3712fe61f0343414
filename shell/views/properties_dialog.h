#pragma once

#include <atomic>
#include <memory>

#include <QDialog>
#include <QStringList>

class QLabel;
class QTimer;
class TShellIDList;

// What a count of files under some paths found so far; filled by a worker
// thread, read by the dialog.
struct TSizeCount {
  std::atomic<qint64> Files{0}, Folders{0}, Bytes{0};
  std::atomic<bool> Done{false}, Cancel{false};
};

// Counts the files, folders and bytes under the paths (symbolic links are
// counted, never followed) until done or cancelled.
void CountSizes(const QStringList& paths, TSizeCount* count);

// The "Properties" window of one or more items: name, type, location, size
// (folders counted in the background), modified time and permissions.
class TPropertiesDialog : public QDialog {
  Q_OBJECT
public:
  TPropertiesDialog(const QStringList& paths, const QStringList& names, QWidget* parent = nullptr);
  ~TPropertiesDialog() override;

  // The size line as it stands ("3 files, 1 folder: 12.0 KiB (12,288 bytes)").
  QString SizeText() const;
  bool Counting() const;

private:
  void ShowCount();

  std::shared_ptr<TSizeCount> FCount;
  QLabel* FSize = nullptr;
  QTimer* FTimer = nullptr;
  bool FFolders = false;
  qint64 FFileBytes = 0;
};

void ShowPropertiesDialog(const TShellIDList& items, QWidget* owner);
// Human sizes as file managers show them: "12.0 KiB (12,288 bytes)".
QString SizeWithBytes(qint64 bytes);
// "rwxr-xr-x" of a mode.
QString PermissionLetters(quint32 mode);
