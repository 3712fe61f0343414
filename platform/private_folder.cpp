/*
 * Makes or checks folders that only the current user can enter, using lstat and mkdir directly so
 * that a symbolic link at the name is judged itself, never followed. It also picks the thumbnail
 * cache folder: the settings' choice, then the user's cache folder, then a fresh random folder in
 * the system temporary folder.
 */
#include "private_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "environment.h"

namespace PrivateFolder {

namespace {

// Always false, so callers can return it directly; the message reads "folder: reason".
bool Fail(QString* why, const QString& folder, const QString& reason) {
  if (why) *why = folder + QStringLiteral(": ") + reason;
  return false;
}

QString Reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

bool Check(const QString& folder, const struct stat& st, QString* why) {
  // The tests run in this order, so a link is reported as a link before anything about its target.
  // The mask 077 covers any group or other access.
  if (S_ISLNK(st.st_mode)) return Fail(why, folder, QStringLiteral("it is a symbolic link"));
  if (!S_ISDIR(st.st_mode)) return Fail(why, folder, QStringLiteral("it is not a folder"));
  if (st.st_uid != ::geteuid()) return Fail(why, folder, QStringLiteral("it belongs to another user"));
  if (st.st_mode & 077) return Fail(why, folder, QStringLiteral("other users have access to it"));
  return true;
}

}  // namespace

bool Ensure(const QString& folder, QString* why) {
  if (folder.isEmpty() || !folder.startsWith(u'/')) return Fail(why, folder, QStringLiteral("not a full path"));
  const QString clean = QDir::cleanPath(folder);
  const QByteArray path = QFile::encodeName(clean);
  struct stat st;
  if (::lstat(path.constData(), &st) == 0) return Check(clean, st, why);
  if (errno != ENOENT) return Fail(why, clean, Reason(errno));
  const QString parent = QFileInfo(clean).path();
  // The parents are made with ordinary modes; only the last folder is private.
  if (!QDir().mkpath(parent)) return Fail(why, clean, QStringLiteral("its folder cannot be made"));
  // Someone may make the name between the look above and this: mkdir then
  // fails and the folder they made is judged like any existing one.
  if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return Fail(why, clean, Reason(errno));
  if (::lstat(path.constData(), &st) != 0) return Fail(why, clean, Reason(errno));
  return Check(clean, st, why);
}

QString MakeUnique(const QString& parent, const QString& prefix, QString* why) {
  // mkdtemp replaces the six X's and makes the folder with mode 0700. It fails rather than reuse
  // an existing name.
  QByteArray pattern = QFile::encodeName(QDir::cleanPath(parent) + u'/' + prefix) + "XXXXXX";
  if (!::mkdtemp(pattern.data())) {
    Fail(why, parent, Reason(errno));
    return QString();
  }
  return QFile::decodeName(pattern);
}

QString DefaultCacheFolder() { return Environment::CacheHome() + QStringLiteral("/quorvane_zel32"); }

QString UsableCacheFolder(const QString& chosen, QString* refusal) {
  if (refusal) refusal->clear();
  const QString fallback = DefaultCacheFolder();
  // Earlier versions made this one folder in the temporary folder for every
  // user: it is no longer used, whoever made it.
  const QString shared = QDir::cleanPath(Environment::SystemTempFolder() + QStringLiteral("/quorvane_zel32"));
  // An empty choice, or the old shared folder, means the default. refusal then stays empty unless
  // the default itself fails.
  QString folder = chosen.isEmpty() || QDir::cleanPath(chosen) == shared ? fallback : QDir::cleanPath(chosen);
  QString why;
  if (Ensure(folder, &why)) return folder;
  if (refusal) *refusal = why;
  // The default is retried only when it was not the folder that just failed, and its reason is not
  // kept.
  if (folder != fallback && Ensure(fallback)) return fallback;
  return MakeUnique(Environment::SystemTempFolder(), QStringLiteral("quorvane_zel32-"));
}

}  // namespace PrivateFolder
