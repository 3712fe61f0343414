/*
 * Builds the Properties window for one or more paths and fills it from facts read on an I/O
 * thread. The constructor lays out the rows with placeholder texts, then runs ReadFacts through
 * TLateAnswer. If the answer is ready at once, show fills the rows now; otherwise a 50 ms poll
 * timer calls show when it arrives. When a folder is among the items, show posts CountSizes on a
 * shared TSizeCount, and a 100 ms timer redraws the size line through ShowCount until Done. The
 * destructor sets Cancel, while the worker's copy of the shared pointer keeps the counter alive
 * after the dialog is gone.
 */
#include "properties_dialog.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
#include "io_threads.h"
#include "shell_items.h"

namespace {

// Walks relative to an open directory descriptor, so each name is resolved inside the folder
// already opened. A failed stat or open skips that entry quietly, and nothing is counted for it.
void CountTree(int dirFd, const char* name, TSizeCount* count, bool top) {
  if (count->Cancel.load(std::memory_order_relaxed)) return;
  struct stat st;
  if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  // Anything that is not a directory, including a symbolic link, is counted as one file with its
  // own st_size.
  if (!S_ISDIR(st.st_mode)) {
    count->Files.fetch_add(1, std::memory_order_relaxed);
    count->Bytes.fetch_add(st.st_size, std::memory_order_relaxed);
    return;
  }
  // A folder asked about is the container, not part of its content.
  if (!top) count->Folders.fetch_add(1, std::memory_order_relaxed);
  // O_NOFOLLOW makes the open fail if the name has become a link since the fstatat, so the walk
  // never leaves through a link.
  const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return;
  }
  while (dirent* e = ::readdir(dir)) {
    // Skips only "." and "..": other names starting with a dot are counted.
    if (e->d_name[0] == '.' && (!e->d_name[1] || (e->d_name[1] == '.' && !e->d_name[2]))) continue;
    // dirfd returns the descriptor opened above; closedir closes it, so only the fdopendir failure
    // path needs close.
    CountTree(::dirfd(dir), e->d_name, count, false);
    // Checked after every child, so a cancel stops a large folder without finishing it.
    if (count->Cancel.load(std::memory_order_relaxed)) break;
  }
  ::closedir(dir);
}

// Example: (1, "file", "files") gives "1 file", and 1234 gives "1,234 files" in an English locale.
QString Plural(qint64 n, const char* one, const char* many) {
  return QStringLiteral("%1 %2").arg(QLocale().toString(n), QString::fromLatin1(n == 1 ? one : many));
}

}  // namespace

void CountSizes(const QStringList& paths, TSizeCount* count) {
  for (const QString& p : paths) {
    CountTree(AT_FDCWD, QFile::encodeName(p).constData(), count, true);
    if (count->Cancel.load()) break;
  }
  // Set after a cancel too, so Counting turns false and ShowCount stops its timer either way.
  count->Done.store(true);
}

QString SizeWithBytes(qint64 bytes) {
  const QLocale locale;
  const QString bytesText = QObject::tr("%1 bytes").arg(locale.toString(bytes));
  // Below 1024 there is no IEC part: 1023 gives only "1,023 bytes".
  if (bytes < 1024) return bytesText;
  return QStringLiteral("%1 (%2)").arg(locale.formattedDataSize(bytes, 1, QLocale::DataSizeIecFormat), bytesText);
}

QString PermissionLetters(quint32 mode) {
  QString s;
  const char letters[] = "rwx";
  // Walks bits 8 down to 0, and (8 - i) % 3 picks r, w, x in turn. Example: 0755 gives
  // "rwxr-xr-x". Only the nine permission bits are read.
  for (int i = 8; i >= 0; --i) s += (mode & (1u << i)) ? QChar::fromLatin1(letters[(8 - i) % 3]) : QChar(u'-');
  return s;
}

namespace {

// What the window shows of the items, read on an I/O thread.
struct TPropertiesFacts {
  // Set when any item is a real folder; a link to a folder does not count.
  bool Folders = false;  // a folder among them: its content is counted
  // Filled, like every field below FileBytes, only for exactly one path.
  QString MimeName;
  bool SymLink = false;
  QString LinkTarget;
  // Sum of QFileInfo sizes of the items that are not folders.
  qint64 FileBytes = 0;
  QDateTime Modified;
  // False when lstat failed; show then hides the permission and access rows.
  bool HasMode = false;
  quint32 Mode = 0;
  QString Owner, Group;
  bool Readable = false, Writable = false;
};

// With anything other than exactly one path, only Folders and FileBytes are filled.
TPropertiesFacts ReadFacts(const QStringList& paths) {
  TPropertiesFacts facts;
  const QString first = paths.value(0);
  const QFileInfo fi(first);
  for (const QString& p : paths) {
    const QFileInfo f(p);
    // A link to a folder is not a folder here, matching CountTree, which never follows links.
    const bool folder = f.isDir() && !f.isSymLink();
    facts.Folders = facts.Folders || folder;
    if (!folder) facts.FileBytes += f.size();
  }
  if (paths.size() != 1) return facts;
  facts.MimeName = MimeTypeOfFile(first);
  facts.SymLink = fi.isSymLink();
  if (facts.SymLink) facts.LinkTarget = fi.symLinkTarget();
  facts.Modified = fi.lastModified();
  struct stat st;
  // lstat describes a link itself, so show writes 'l' as the kind of a symbolic link.
  if (::lstat(QFile::encodeName(first).constData(), &st) == 0) {
    facts.HasMode = true;
    facts.Mode = st.st_mode;
    facts.Owner = fi.owner();
    facts.Group = fi.group();
    facts.Readable = fi.isReadable();
    facts.Writable = fi.isWritable();
  }
  return facts;
}

}  // namespace

TPropertiesDialog::TPropertiesDialog(const QStringList& paths, const QStringList& names, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("PropertiesDialog"));
  // The dialog frees itself when closed; ShowPropertiesDialog keeps no pointer to it.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  layout->addLayout(form);
  // Returns the label so that show can fill it later; the object names let each row be found by
  // name.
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
  // The items are looked at on an I/O thread: a disk that answers late
  // shows the window at once, saying so, and the rest when it answers.
  const QString name = first.mid(first.lastIndexOf(u'/') + 1);
  // Without a display name at index 0, a single item is titled by its last path component.
  const QString title = single ? names.value(0, name) : tr("%1 items").arg(paths.size());
  setWindowTitle(tr("Properties of %1").arg(title));
  QLabel* icon = nullptr;
  QLabel* type = nullptr;
  QLabel* link = nullptr;
  QLabel* modified = nullptr;
  QLabel* permissions = nullptr;
  QLabel* access = nullptr;
  if (single) {
    icon = new QLabel(this);
    form->addRow(icon);
    row(tr("Name:"), title, "PropertiesName");
    type = row(tr("Type:"), tr("Loading..."), "PropertiesType");
    link = row(tr("Link to:"), QString(), "PropertiesLink");
  } else {
    row(tr("Items:"), title, "PropertiesName");
  }
  const qsizetype slash = first.lastIndexOf(u'/');
  // Parent of the first path only, and "/" for an item at the top.
  row(tr("Location:"), slash <= 0 ? QStringLiteral("/") : first.left(slash), "PropertiesLocation");
  FSize = row(tr("Size:"), tr("Loading..."), "PropertiesSize");
  if (single) {
    modified = row(tr("Modified:"), QString(), "PropertiesModified");
    permissions = row(tr("Permissions:"), QString(), "PropertiesPermissions");
    access = row(QString(), QString(), "PropertiesAccess");
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  buttons->button(QDialogButtonBox::Close)->setToolTip(tr("Close this window (Escape)"));
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
  layout->addWidget(buttons);

  // Captures the label pointers by value; it is called only from the constructor or the poll
  // timer, both on the dialog's thread.
  auto show = [=, this](const TPropertiesFacts& facts) {
    auto hideRow = [form](QLabel* label) {
      if (label) form->setRowVisible(label, false);
    };
    if (single) {
      // One database, built on first use and shared by every dialog.
      static const QMimeDatabase db;
      const QMimeType mime = db.mimeTypeForName(facts.MimeName);
      icon->setPixmap(QIcon::fromTheme(mime.iconName(), QIcon::fromTheme(mime.genericIconName())).pixmap(48, 48));
      type->setText(QStringLiteral("%1 (%2)").arg(mime.comment(), mime.name()));
      if (facts.SymLink) link->setText(facts.LinkTarget);
      else hideRow(link);
      modified->setText(QLocale().toString(facts.Modified, QLocale::LongFormat));
      if (facts.HasMode) {
        const QChar kind = S_ISDIR(facts.Mode) ? u'd' : S_ISLNK(facts.Mode) ? u'l' : u'-';
        permissions->setText(QStringLiteral("%1%2  %3 : %4")
                                 .arg(kind)
                                 .arg(PermissionLetters(facts.Mode & 0777), facts.Owner, facts.Group));
        access->setText(facts.Readable ? (facts.Writable ? tr("You can read and change it.") : tr("You can read it."))
                                       : tr("You cannot read it."));
      } else {
        hideRow(permissions);
        hideRow(access);
      }
    }
    FFolders = facts.Folders;
    FFileBytes = facts.FileBytes;
    // Without a folder, FCount stays null and ShowCount shows FFileBytes alone.
    if (FFolders) {
      FCount = std::make_shared<TSizeCount>();
      // On an I/O thread: a count under a folder of a dead disk never ends, and is left there.
      TIoThreads::Global().Post([count = FCount, paths] { CountSizes(paths, count.get()); });
      FTimer = new QTimer(this);
      FTimer->setInterval(100);
      connect(FTimer, &QTimer::timeout, this, &TPropertiesDialog::ShowCount);
      FTimer->start();
    }
    // Shows the first state now instead of after the timer's first 100 ms.
    ShowCount();
  };
  TLateAnswer<TPropertiesFacts> facts([paths] { return ReadFacts(paths); }, TIoThreads::Grace());
  if (facts.Ready()) {
    show(facts.Value());
  } else {
    if (type) type->setText(tr("The disk does not answer yet..."));
    FSize->setText(tr("The disk does not answer yet..."));
    auto* poll = new QTimer(this);
    poll->setInterval(50);
    connect(poll, &QTimer::timeout, this, [poll, facts, show] {
      if (!facts.Ready()) return;
      // Stops before calling show, so show runs once.
      poll->stop();
      show(facts.Value());
    });
    poll->start();
  }
  // At least 420 pixels wide.
  resize(std::max(sizeHint().width(), 420), sizeHint().height());
}

TPropertiesDialog::~TPropertiesDialog() {
  // Does not wait for the worker: the walk stops at its next Cancel check.
  if (FCount) FCount->Cancel.store(true);
}

bool TPropertiesDialog::Counting() const { return FCount && !FCount->Done.load(); }

QString TPropertiesDialog::SizeText() const { return FSize->text(); }

void TPropertiesDialog::ShowCount() {
  if (!FCount) {
    FSize->setText(SizeWithBytes(FFileBytes));
    return;
  }
  // Done is read before the counters. The worker stores Done only after its last add, so once Done
  // is seen the counts read after it are final.
  const bool done = FCount->Done.load();
  QString text = QStringLiteral("%1, %2: %3")
                     .arg(Plural(FCount->Files.load(), "file", "files"),
                          Plural(FCount->Folders.load(), "folder", "folders"), SizeWithBytes(FCount->Bytes.load()));
  if (!done) text += tr(" (counting...)");
  FSize->setText(text);
  // The timer stops only after the final text is set.
  if (done && FTimer) FTimer->stop();
}

void ShowPropertiesDialog(const TShellIDList& items, QWidget* owner) {
  QStringList paths;
  QList<QByteArray> lists;
  for (int i = 0; i < items.Count(); ++i) {
    const QByteArray list = items.AbsoluteIDList(i);
    // Items without a real path are left out; with none left, no window opens.
    const QString p = RealPathFromIDList(list);
    if (p.isEmpty()) continue;
    paths.append(p);
    lists.append(list);
  }
  if (paths.isEmpty()) return;
  // Display names may read the items (a launcher's own name): asked of an
  // I/O thread for a moment; without an answer the window names the files.
  const QStringList names = TIoThreads::Global()
                                .Ask<QStringList>(
                                    [lists] {
                                      QStringList found;
                                      for (const QByteArray& list : lists) found.append(ItemDisplayName(list));
                                      return found;
                                    },
                                    TIoThreads::Grace())
                                .value_or(QStringList());
  // Parented to the owner's top-level window, or to none.
  auto* dialog = new TPropertiesDialog(paths, names, owner ? owner->window() : nullptr);
  dialog->show();
}
