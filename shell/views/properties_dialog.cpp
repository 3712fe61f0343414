#include "properties_dialog.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include <QDateTime>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QTimer>
#include <QVBoxLayout>

#include "app_info.h"
#include "shell_items.h"

namespace {

void CountTree(int dirFd, const char* name, TSizeCount* count, bool top) {
  if (count->Cancel.load(std::memory_order_relaxed)) return;
  struct stat st;
  if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (!S_ISDIR(st.st_mode)) {
    count->Files.fetch_add(1, std::memory_order_relaxed);
    count->Bytes.fetch_add(st.st_size, std::memory_order_relaxed);
    return;
  }
  // A folder asked about is the container, not part of its content.
  if (!top) count->Folders.fetch_add(1, std::memory_order_relaxed);
  const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return;
  }
  while (dirent* e = ::readdir(dir)) {
    if (e->d_name[0] == '.' && (!e->d_name[1] || (e->d_name[1] == '.' && !e->d_name[2]))) continue;
    CountTree(::dirfd(dir), e->d_name, count, false);
    if (count->Cancel.load(std::memory_order_relaxed)) break;
  }
  ::closedir(dir);
}

QString Plural(qint64 n, const char* one, const char* many) {
  return QStringLiteral("%1 %2").arg(QLocale().toString(n), QString::fromLatin1(n == 1 ? one : many));
}

}  // namespace

void CountSizes(const QStringList& paths, TSizeCount* count) {
  for (const QString& p : paths) {
    CountTree(AT_FDCWD, QFile::encodeName(p).constData(), count, true);
    if (count->Cancel.load()) break;
  }
  count->Done.store(true);
}

QString SizeWithBytes(qint64 bytes) {
  const QLocale locale;
  const QString bytesText = QObject::tr("%1 bytes").arg(locale.toString(bytes));
  if (bytes < 1024) return bytesText;
  return QStringLiteral("%1 (%2)").arg(locale.formattedDataSize(bytes, 1, QLocale::DataSizeIecFormat), bytesText);
}

QString PermissionLetters(quint32 mode) {
  QString s;
  const char letters[] = "rwx";
  for (int i = 8; i >= 0; --i) s += (mode & (1u << i)) ? QChar::fromLatin1(letters[(8 - i) % 3]) : QChar(u'-');
  return s;
}

TPropertiesDialog::TPropertiesDialog(const QStringList& paths, const QStringList& names, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("PropertiesDialog"));
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  layout->addLayout(form);
  auto row = [&](const QString& caption, const QString& text, const char* name) {
    auto* label = new QLabel(text, this);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    form->addRow(caption, label);
    return label;
  };

  const bool single = paths.size() == 1;
  const QString first = paths.value(0);
  const QFileInfo fi(first);
  for (const QString& p : paths) FFolders = FFolders || (QFileInfo(p).isDir() && !QFileInfo(p).isSymLink());
  const QString title = single ? names.value(0, fi.fileName()) : tr("%1 items").arg(paths.size());
  setWindowTitle(tr("Properties of %1").arg(title));

  if (single) {
    static const QMimeDatabase db;
    const QMimeType type = db.mimeTypeForName(MimeTypeOfFile(first));
    auto* icon = new QLabel(this);
    icon->setPixmap(QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName())).pixmap(48, 48));
    form->addRow(icon);
    row(tr("Name:"), title, "PropertiesName");
    row(tr("Type:"), QStringLiteral("%1 (%2)").arg(type.comment(), type.name()), "PropertiesType");
    if (fi.isSymLink()) row(tr("Link to:"), fi.symLinkTarget(), "PropertiesLink");
  } else {
    row(tr("Items:"), title, "PropertiesName");
  }
  row(tr("Location:"), fi.absolutePath(), "PropertiesLocation");
  FSize = row(tr("Size:"), QString(), "PropertiesSize");
  for (const QString& p : paths) {
    QFileInfo f(p);
    if (!f.isDir() || f.isSymLink()) FFileBytes += f.size();
  }
  if (single) {
    row(tr("Modified:"), QLocale().toString(fi.lastModified(), QLocale::LongFormat), "PropertiesModified");
    struct stat st;
    if (::lstat(QFile::encodeName(first).constData(), &st) == 0) {
      const QString perms = QStringLiteral("%1%2  %3 : %4")
                                .arg(QChar(S_ISDIR(st.st_mode) ? u'd' : S_ISLNK(st.st_mode) ? u'l' : u'-'))
                                .arg(PermissionLetters(st.st_mode & 0777), fi.owner(), fi.group());
      row(tr("Permissions:"), perms, "PropertiesPermissions");
      QString access = fi.isReadable() ? (fi.isWritable() ? tr("You can read and change it.") : tr("You can read it."))
                                       : tr("You cannot read it.");
      row(QString(), access, "PropertiesAccess");
    }
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  buttons->button(QDialogButtonBox::Close)->setToolTip(tr("Close this window (Escape)"));
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
  layout->addWidget(buttons);

  if (FFolders) {
    FCount = std::make_shared<TSizeCount>();
    std::thread([count = FCount, paths] { CountSizes(paths, count.get()); }).detach();
    FTimer = new QTimer(this);
    FTimer->setInterval(100);
    connect(FTimer, &QTimer::timeout, this, &TPropertiesDialog::ShowCount);
    FTimer->start();
  }
  ShowCount();
  resize(std::max(sizeHint().width(), 420), sizeHint().height());
}

TPropertiesDialog::~TPropertiesDialog() {
  if (FCount) FCount->Cancel.store(true);
}

bool TPropertiesDialog::Counting() const { return FCount && !FCount->Done.load(); }

QString TPropertiesDialog::SizeText() const { return FSize->text(); }

void TPropertiesDialog::ShowCount() {
  if (!FCount) {
    FSize->setText(SizeWithBytes(FFileBytes));
    return;
  }
  const bool done = FCount->Done.load();
  QString text = QStringLiteral("%1, %2: %3")
                     .arg(Plural(FCount->Files.load(), "file", "files"),
                          Plural(FCount->Folders.load(), "folder", "folders"), SizeWithBytes(FCount->Bytes.load()));
  if (!done) text += tr(" (counting...)");
  FSize->setText(text);
  if (done && FTimer) FTimer->stop();
}

void ShowPropertiesDialog(const TShellIDList& items, QWidget* owner) {
  QStringList paths, names;
  for (int i = 0; i < items.Count(); ++i) {
    const QByteArray list = items.AbsoluteIDList(i);
    const QString p = RealPathFromIDList(list);
    if (p.isEmpty()) continue;
    paths.append(p);
    names.append(ItemDisplayName(list));
  }
  if (paths.isEmpty()) return;
  auto* dialog = new TPropertiesDialog(paths, names, owner ? owner->window() : nullptr);
  dialog->show();
}
