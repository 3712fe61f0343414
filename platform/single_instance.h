#pragma once

#include <functional>
#include <memory>

#include <QString>
#include <QStringList>

class QLockFile;
class QLocalServer;

// The one-instance marker: a lock file named "ZEL-32 Deskloom Mutex" in the
// user's runtime folder (the temporary folder when there is none), held for
// the life of the process. A lock left by a dead process is taken over.
//
// Beside it the running instance listens on a local socket of the user's
// own, through which a second start hands over what it was given (folders
// and files, as "folder PATH" and "file PATH" lines) and asks the running
// window to come forward; the second start then ends.
class TSingleInstance {
public:
  TSingleInstance();
  ~TSingleInstance();
  // True when this process is now the only instance.
  bool Acquire();
  static QString LockFileName();
  static QString SocketName();

  // The running instance: calls onRequest (on the user-interface thread) with
  // the lines of every second start, an empty list when it gave nothing.
  bool Listen(std::function<void(const QStringList& lines)> onRequest);
  // A second start: hands the lines to the running instance and waits for
  // it to take them; false when no instance answers in time.
  static bool Hand(const QStringList& lines, int timeoutMs = 5000);
  // The lines for the paths of a command line, resolved against the working
  // folder; paths that do not exist are left out.
  static QStringList LinesFor(const QStringList& arguments);

private:
  std::unique_ptr<QLockFile> FLock;
  std::unique_ptr<QLocalServer> FServer;
};
