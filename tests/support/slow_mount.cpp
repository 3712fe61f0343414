/*
 * Starts the zel-testfs tool in a child process and watches the mount table until its mount
 * appears. It gives up after ten seconds or when the child exits. Hang and Release signal the
 * child, and the destructor kills it and detaches the mount.
 */
#include "slow_mount.h"

#include <csignal>

#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

bool TSlowMount::IsMountPoint(const QString& path) {
  // The mount table, never the mount itself: a hanging mount is not asked.
  QFile f(QStringLiteral("/proc/self/mountinfo"));
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray wanted = QFile::encodeName(QDir::cleanPath(path));
  for (const QByteArray& line : f.readAll().split('\n')) {
    const QList<QByteArray> fields = line.split(' ');
    // The fifth field of a mountinfo line is the mount point; the path is cleaned first, so
    // "/mnt/x/" matches "/mnt/x".
    if (fields.size() > 4 && fields[4] == wanted) return true;
  }
  return false;
}

TSlowMount::TSlowMount(const QString& backing, const QString& mountPoint, int delayMs, bool hang)
    : FMountPoint(QDir::cleanPath(mountPoint)) {
  QDir().mkpath(FMountPoint);
  QDir().mkpath(backing);
  const QByteArray tool = ZEL_TESTFS_TOOL, from = QFile::encodeName(backing), at = QFile::encodeName(FMountPoint);
  const QByteArray delay = QByteArray::number(delayMs);
  FPid = ::fork();
  // Only in the child: exec replaces the process, and 127 is reached only when the tool could not
  // be run.
  if (FPid == 0) {
    if (hang)
      ::execl(tool.constData(), tool.constData(), from.constData(), at.constData(), "--delay-ms", delay.constData(),
              "--hang", static_cast<char*>(nullptr));
    else
      ::execl(tool.constData(), tool.constData(), from.constData(), at.constData(), "--delay-ms", delay.constData(),
              static_cast<char*>(nullptr));
    ::_exit(127);
  }
  QElapsedTimer clock;
  clock.start();
  while (FPid > 0 && clock.elapsed() < 10000) {
    if (IsMountPoint(FMountPoint)) {
      FMounted = true;
      break;
    }
    int status = 0;
    // A child that has exited gave no mount; setting FPid to -1 keeps Hang, Release and the
    // destructor from signalling it.
    if (::waitpid(FPid, &status, WNOHANG) == FPid) {
      FPid = -1;
      break;
    }
    QThread::msleep(10);
  }
}

TSlowMount::~TSlowMount() {
  if (FPid > 0) {
    ::kill(FPid, SIGKILL);
    ::waitpid(FPid, nullptr, 0);
  }
  // MNT_DETACH unmounts without waiting for calls still stuck on the mount.
  if (FMounted) ::umount2(QFile::encodeName(FMountPoint).constData(), MNT_DETACH);
}

void TSlowMount::Hang() {
  if (FPid > 0) ::kill(FPid, SIGUSR1);
}

void TSlowMount::Release() {
  if (FPid > 0) ::kill(FPid, SIGUSR2);
}
