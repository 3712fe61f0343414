// GIO first: its headers use names Qt defines as macros.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include "app_info.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>

namespace {

// Null C strings from GIO become a null QString, so the callers below can pass GIO results
// straight through without checking them first.
QString Text(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

// A themed icon gives its first theme name, and a file icon gives its local path. Any other icon
// kind, or a file with no local path, leaves IconName empty.
TAppInfo Describe(GAppInfo* app) {
  TAppInfo info{Text(g_app_info_get_id(app)), Text(g_app_info_get_display_name(app)), {}};
  if (GIcon* icon = g_app_info_get_icon(app)) {
    if (G_IS_THEMED_ICON(icon)) {
      const gchar* const* names = g_themed_icon_get_names(G_THEMED_ICON(icon));
      if (names && names[0]) info.IconName = Text(names[0]);
    } else if (G_IS_FILE_ICON(icon)) {
      gchar* path = g_file_get_path(g_file_icon_get_file(G_FILE_ICON(icon)));
      info.IconName = Text(path);
      g_free(path);
    }
  }
  return info;
}

}  // namespace

QList<TAppInfo> ApplicationsForType(const QString& mimeType) {
  QList<TAppInfo> apps;
  if (mimeType.isEmpty()) return apps;
  const QByteArray type = mimeType.toUtf8();
  QString defaultId;
  // The default application is listed first and its id is remembered so that the full list below
  // does not add it a second time. FALSE means it does not have to support URIs. The caller owns
  // the returned reference, so it is released.
  if (GAppInfo* d = g_app_info_get_default_for_type(type.constData(), FALSE)) {
    apps.append(Describe(d));
    defaultId = apps.first().Id;
    g_object_unref(d);
  }
  // Each list element holds a reference, so g_list_free_full releases them with the nodes.
  // Applications that should not be shown are skipped, but the default above is added without that
  // check.
  GList* all = g_app_info_get_all_for_type(type.constData());
  for (GList* i = all; i; i = i->next) {
    GAppInfo* app = G_APP_INFO(i->data);
    if (!g_app_info_should_show(app)) continue;
    const TAppInfo info = Describe(app);
    if (info.Id != defaultId) apps.append(info);
  }
  g_list_free_full(all, g_object_unref);
  return apps;
}

QString MimeTypeOfFile(const QString& path) {
  static const QMimeDatabase db;
  const QFileInfo fi(path);
  if (fi.isDir()) return QStringLiteral("inode/directory");
  // The first lookup matches only the file name, so nothing is read from disk. Only when that
  // gives the default type, and the path is a regular file, is its content read. A missing file
  // keeps the default type.
  QMimeType type = db.mimeTypeForFile(fi.fileName(), QMimeDatabase::MatchExtension);
  if (type.isDefault() && fi.isFile()) type = db.mimeTypeForFile(fi, QMimeDatabase::MatchContent);
  return type.name();
}

bool LaunchApplication(const QString& appId, const QStringList& paths, QString* error) {
  const QByteArray id = appId.toUtf8();
  GDesktopAppInfo* app = g_desktop_app_info_new(id.constData());
  if (!app) {
    if (error) *error = QStringLiteral("The application \"%1\" is not installed.").arg(appId);
    return false;
  }
  GList* uris = nullptr;
  // keep owns the encoded URL bytes that the GList points into, so they stay valid until the
  // launch. g_list_free releases only the nodes, not these bytes.
  QList<QByteArray> keep;
  for (const QString& p : paths) {
    keep.append(QUrl::fromLocalFile(p).toEncoded());
    uris = g_list_append(uris, keep.last().data());
  }
  GError* failure = nullptr;
  const bool ok = g_app_info_launch_uris(G_APP_INFO(app), uris, nullptr, &failure);
  // The GError message is preferred. The generic text covers a failure that sets no GError.
  if (!ok && error) *error = failure ? Text(failure->message) : QStringLiteral("The application did not start.");
  if (failure) g_error_free(failure);
  g_list_free(uris);
  g_object_unref(app);
  return ok;
}
