#include "single_instance.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>

#include "environment.h"

namespace {

QString RuntimeFolder() {
  if (qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QFileInfo(runtime).isDir()) return runtime;
  }
  return Environment::SystemTempFolder();
}

// The peer of a connection is this very user (the socket file is the user's
// alone, and this holds also where the folder is shared, as /tmp is).
bool SameUser(qintptr fd) {
  ucred cred{};
  socklen_t size = sizeof cred;
  return getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 && cred.uid == getuid();
}

}  // namespace

TSingleInstance::TSingleInstance() = default;
TSingleInstance::~TSingleInstance() = default;

QString TSingleInstance::LockFileName() {
  return QDir(RuntimeFolder()).filePath(QStringLiteral("ZEL-32 Deskloom Mutex"));
}

QString TSingleInstance::SocketName() {
  return QDir(RuntimeFolder()).filePath(QStringLiteral("ZEL-32 Deskloom %1.socket").arg(getuid()));
}

bool TSingleInstance::Acquire() {
  FLock = std::make_unique<QLockFile>(LockFileName());
  // Never stale by age: only a lock whose process has died is taken over.
  FLock->setStaleLockTime(0);
  if (FLock->tryLock(0)) return true;
  FLock.reset();
  return false;
}

bool TSingleInstance::Listen(std::function<void(const QStringList& lines)> onRequest) {
  const QString name = SocketName();
  // Holding the lock, no other instance of this user listens: a socket file
  // left there is a dead instance's.
  QLocalServer::removeServer(name);
  FServer = std::make_unique<QLocalServer>();
  FServer->setSocketOptions(QLocalServer::UserAccessOption);
  if (!FServer->listen(name)) {
    FServer.reset();
    return false;
  }
  QObject::connect(FServer.get(), &QLocalServer::newConnection, FServer.get(), [this, onRequest] {
    while (QLocalSocket* raw = FServer->nextPendingConnection()) {
      QPointer<QLocalSocket> socket = raw;
      QObject::connect(raw, &QLocalSocket::disconnected, raw, &QObject::deleteLater);
      if (!SameUser(raw->socketDescriptor())) {
        raw->abort();
        continue;
      }
      auto* buffer = new QByteArray;
      QObject::connect(raw, &QObject::destroyed, [buffer] { delete buffer; });
      QObject::connect(raw, &QLocalSocket::readyRead, raw, [socket, buffer, onRequest] {
        if (!socket) return;
        *buffer += socket->readAll();
        // A request ends with an empty line; a runaway peer is cut off.
        if (buffer->size() > 1024 * 1024) {
          socket->abort();
          return;
        }
        if (!buffer->endsWith("\n\n") && *buffer != "\n") return;
        QStringList lines = QString::fromUtf8(*buffer).split(u'\n', Qt::SkipEmptyParts);
        socket->write("ok\n");
        socket->flush();
        socket->disconnectFromServer();
        onRequest(lines);
      });
    }
  });
  return true;
}

bool TSingleInstance::Hand(const QStringList& lines, int timeoutMs) {
  const QString name = SocketName();
  // Only a socket of this user's own is ever spoken to.
  const QFileInfo info(name);
  if (!info.exists() || info.ownerId() != getuid()) return false;
  QLocalSocket socket;
  socket.connectToServer(name);
  if (!socket.waitForConnected(timeoutMs)) return false;
  QByteArray request;
  for (const QString& line : lines)
    if (!line.contains(u'\n')) request += line.toUtf8() + '\n';
  request += '\n';
  socket.write(request);
  if (!socket.waitForBytesWritten(timeoutMs)) return false;
  QByteArray reply;
  while (!reply.contains('\n') && socket.waitForReadyRead(timeoutMs)) reply += socket.readAll();
  return reply.startsWith("ok");
}

QStringList TSingleInstance::LinesFor(const QStringList& arguments) {
  QStringList lines;
  for (const QString& a : arguments) {
    if (a.isEmpty() || a.startsWith(u'-')) continue;
    const QFileInfo fi(QDir::current(), a);
    if (fi.isDir())
      lines << QStringLiteral("folder ") + fi.absoluteFilePath();
    else if (fi.isFile())
      lines << QStringLiteral("file ") + fi.absoluteFilePath();
  }
  return lines;
}
