#include "file_type_icons.h"

#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include "bitmap24.h"
#include "load_picture_file.h"
#include "synchronizer.h"

namespace FileTypeIcons {

namespace {

QMutex gLock;
QHash<QString, QImage> gIcons;

QImage Black32() {
  QImage b = Bitmap24::New(32, 32);
  Bitmap24::Fill(b, qRgb(0, 0, 0));
  return b;
}

// On the user-interface thread.
QImage Make(const QString& key, const QString& path) {
  QImage bitmap;
  if (key == QLatin1String("/")) {
    const QIcon icon = QIcon::fromTheme(QStringLiteral("folder"));
    if (!icon.isNull()) bitmap = ComposeOverBlack(icon.pixmap(QSize(32, 32)).toImage());
  } else {
    StandardPlaceholder(bitmap, path);
  }
  return bitmap.isNull() ? Black32() : Bitmap24::As24(bitmap);
}

}  // namespace

QImage IconFor(const QString& path, TSynchronizer* sync) {
  const QFileInfo info(path);
  const QString key = info.isDir() ? QStringLiteral("/") : QStringLiteral(".") + info.suffix().toLower();
  {
    QMutexLocker lock(&gLock);
    // Each thread gets a bitmap of its own: a picture shared between threads
    // counts its users inside Qt, where ThreadSanitizer cannot follow.
    const auto it = gIcons.constFind(key);
    if (it != gIcons.constEnd()) return it->copy();
  }
  QImage made;
  if (sync) {
    if (!sync->Run([&] { made = Make(key, path); })) return Black32();
  } else {
    made = Make(key, path);
  }
  QMutexLocker lock(&gLock);
  if (!gIcons.contains(key)) gIcons.insert(key, made.copy());
  return made;
}

}  // namespace FileTypeIcons
