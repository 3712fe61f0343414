/*
 * Reads the guide's HTML pages and PNG pictures from one folder on an I/O thread, hands them back
 * to the interface thread whole, and lets the browser serve them from memory through loadResource.
 * ShowPage records the wanted page and starts at most one read at a time; Loaded stores the
 * result, rebuilds the page list and shows the wanted page, or reports an empty folder through
 * OnMissing. Filter and Search keep in the list only the pages whose plain text holds every query
 * word, in the order that contents.txt gives, then the unlisted pages. Show is the one place a
 * page is put on screen, and it keeps the list's selection and the window title in step with it.
 */
#include "help_window.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QRegularExpression>
#include <QSplitter>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

#include "hand_over.h"
#include "io_threads.h"

namespace {

// The page that Show and ShowPage fall back on when a page name is empty or is not among the
// loaded pages.
constexpr const char* kIndex = "index.html";

// The lazy match with DotMatchesEverything takes a title that spans several lines, and only the
// first title element counts; the result is empty when there is none, which PageTitle turns into
// the file name.
QString TitleOf(const QString& html) {
  static const QRegularExpression title(QStringLiteral("<title>(.*?)</title>"),
                                        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
  const QRegularExpressionMatch m = title.match(html);
  return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

// Parsing through QTextDocument keeps tags and entities out of the search, so "<b>grid</b>" yields
// "grid"; Search does this for every page on every change of the query.
QString PlainText(const QString& html) {
  QTextDocument d;
  d.setHtml(html);
  return d.toPlainText();
}

}  // namespace

// Only the URL's file name is looked up, so "help/x.html" and "x.html" find the same page; other
// names and resource types get an empty QVariant, and nothing is read from disk.
QVariant THelpBrowser::loadResource(int type, const QUrl& name) {
  const QString file = name.fileName();
  if (type == QTextDocument::HtmlResource && Pages.contains(file)) return Pages.value(file);
  if (type == QTextDocument::ImageResource && Pictures.contains(file)) return Pictures.value(file);
  return {};
}

THelpWindow::THelpWindow(const QString& helpFolder, QWidget* parent)
    : QWidget(parent, Qt::Window), FFolder(helpFolder) {
  setObjectName(QStringLiteral("HelpWindow"));
  setWindowTitle(QStringLiteral("Deskloom Guide"));
  // Closing the guide never counts as closing the application's last window.
  setAttribute(Qt::WA_QuitOnClose, false);
  resize(860, 600);
  FSearch = new QLineEdit(this);
  FSearch->setObjectName(QStringLiteral("HelpSearch"));
  FSearch->setPlaceholderText(QStringLiteral("Search the guide"));
  FSearch->setClearButtonEnabled(true);
  FSearch->setToolTip(QStringLiteral("Words to look for; the list keeps the pages that hold them all"));
  FList = new QListWidget(this);
  FList->setObjectName(QStringLiteral("HelpPages"));
  FBrowser = new THelpBrowser(this);
  FBrowser->setObjectName(QStringLiteral("HelpBrowser"));
  // The browser follows no link by itself; the anchorClicked handler below decides which links are
  // shown and how.
  FBrowser->setOpenLinks(false);
  auto* left = new QWidget(this);
  auto* column = new QVBoxLayout(left);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(FSearch);
  column->addWidget(FList, 1);
  auto* split = new QSplitter(this);
  split->addWidget(left);
  split->addWidget(FBrowser);
  split->setStretchFactor(1, 1);
  split->setSizes({220, 640});
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(split);

  connect(FSearch, &QLineEdit::textChanged, this, &THelpWindow::Filter);
  // The item is null while the list is being cleared; otherwise its UserRole holds the page's file
  // name.
  connect(FList, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
    if (item) Show(item->data(Qt::UserRole).toString());
  });
  connect(FBrowser, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
    // Web links are ignored; a link that is only a fragment ("#part") keeps FCurrent. Show runs
    // before the scroll because it replaces the document that the anchor is looked up in.
    if (url.scheme().isEmpty() || url.isLocalFile()) {
      Show(url.fileName().isEmpty() ? FCurrent : url.fileName());
      if (!url.fragment().isEmpty()) FBrowser->scrollToAnchor(url.fragment());
    }
  });
}

// The kind is lower-cased, so "ListView" gives "listview.html" and "addon" gives index.html;
// whether the file exists is left to Show.
QString THelpWindow::PageOfKind(const QString& kind) {
  static const QStringList pages{QStringLiteral("treeview"), QStringLiteral("listview"), QStringLiteral("thumbnail"),
                                 QStringLiteral("image"),    QStringLiteral("label"),    QStringLiteral("app"),
                                 QStringLiteral("memopad"),  QStringLiteral("slave"),    QStringLiteral("debug"),
                                 QStringLiteral("module")};
  const QString k = kind.toLower();
  return pages.contains(k) ? k + QStringLiteral(".html") : QLatin1String(kIndex);
}

void THelpWindow::ShowPage(const QString& page) {
  // A call made while the pages are still being read replaces FWanted, so Loaded shows the latest
  // request.
  FWanted = page.isEmpty() ? QLatin1String(kIndex) : page;
  show();
  raise();
  activateWindow();
  if (FLoaded) {
    Show(FWanted);
    return;
  }
  // FLoading stays set until Loaded runs, so repeated calls start no second read.
  if (FLoading) return;
  FLoading = true;
  FBrowser->setPlainText(QStringLiteral("Loading..."));
  // The pages are read on an I/O thread and handed back whole.
  QPointer<THelpWindow> self(this);
  TIoThreads::Global().Post([self, folder = FFolder] {
    QHash<QString, QString> pages;
    QHash<QString, QByteArray> pictures;
    QStringList order;
    const QDir dir(folder);
    // One page name per line, trimmed, with blank lines skipped; without the file, the order is
    // only the folder's listing.
    QFile contents(dir.filePath(QStringLiteral("contents.txt")));
    if (contents.open(QIODevice::ReadOnly))
      for (const QByteArray& line : contents.readAll().split('\n'))
        if (const QString name = QString::fromUtf8(line).trimmed(); !name.isEmpty()) order << name;
    for (const QString& name : dir.entryList({QStringLiteral("*.html")}, QDir::Files)) {
      QFile f(dir.filePath(name));
      // A page of 1 MB or more is left out, and so is one that cannot be opened; pictures have an
      // 8 MB limit.
      if (f.size() < 1024 * 1024 && f.open(QIODevice::ReadOnly)) pages.insert(name, QString::fromUtf8(f.readAll()));
      if (!order.contains(name)) order << name;
    }
    for (const QString& name : dir.entryList({QStringLiteral("*.png")}, QDir::Files)) {
      QFile f(dir.filePath(name));
      if (f.size() < 8 * 1024 * 1024 && f.open(QIODevice::ReadOnly)) pictures.insert(name, f.readAll());
    }
    // Drops names from contents.txt that have no page loaded, whether missing or too large.
    order.erase(std::remove_if(order.begin(), order.end(), [&](const QString& n) { return !pages.contains(n); }), order.end());
    // The hashes and the list are captured by value, so the interface thread gets its own copies.
    RunOnInterfaceThread([self, pages, pictures, order] {
      if (self) self->Loaded(pages, pictures, order);
    });
  });
}

void THelpWindow::Loaded(QHash<QString, QString> pages, QHash<QString, QByteArray> pictures, QStringList order) {
  FLoading = false;
  FLoaded = true;
  FBrowser->Pages = std::move(pages);
  FBrowser->Pictures = std::move(pictures);
  FOrder = std::move(order);
  // The list is rebuilt before the empty check, so a folder without pages leaves the list empty.
  Filter(FSearch->text());
  if (FBrowser->Pages.isEmpty()) {
    FBrowser->setPlainText(QStringLiteral("The guide's pages were not found in %1.").arg(FFolder));
    FLoaded = false;  // looked for again next time
    // The text above stays in the browser even when OnMissing takes over and the window is hidden.
    if (OnMissing) {
      hide();
      OnMissing();
    }
    return;
  }
  Show(FWanted);
}

// Falls back to the file name when the page has no title or is unknown.
QString THelpWindow::PageTitle(const QString& page) const {
  const QString t = TitleOf(FBrowser->Pages.value(page));
  return t.isEmpty() ? page : t;
}

QStringList THelpWindow::Search(const QString& query) const {
  // An empty query gives no words, and all_of over no words is true, so clearing the search field
  // lists every page.
  const QStringList words = query.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
  QStringList found;
  for (const QString& page : FOrder) {
    const QString text = PlainText(FBrowser->Pages.value(page));
    // A case-insensitive substring test, so "grid" also matches "Grids".
    if (std::all_of(words.begin(), words.end(), [&](const QString& w) { return text.contains(w, Qt::CaseInsensitive); }))
      found << page;
  }
  return found;
}

void THelpWindow::Filter(const QString& text) {
  // Without the blocker, clearing and refilling the list would fire currentItemChanged and run
  // Show for every item.
  const QSignalBlocker block(FList);
  FList->clear();
  for (const QString& page : Search(text)) {
    auto* item = new QListWidgetItem(PageTitle(page), FList);
    item->setData(Qt::UserRole, page);
    // Selects the shown page again if it survived the filter.
    if (page == FCurrent) FList->setCurrentItem(item);
  }
}

void THelpWindow::Show(const QString& page) {
  // An unknown page falls back to index.html; if that is missing too, nothing changes.
  const QString name = FBrowser->Pages.contains(page) ? page : QLatin1String(kIndex);
  if (!FBrowser->Pages.contains(name)) return;
  FCurrent = name;
  // Because of the HtmlResource type, the text comes from loadResource and not from the disk.
  FBrowser->setSource(QUrl(name), QTextDocument::HtmlResource);
  setWindowTitle(QStringLiteral("Deskloom Guide - ") + PageTitle(name));
  // Blocked so that selecting the row does not call Show again through currentItemChanged.
  const QSignalBlocker block(FList);
  for (int i = 0; i < FList->count(); ++i)
    if (FList->item(i)->data(Qt::UserRole).toString() == name) FList->setCurrentRow(i);
  // What was searched for is marked on the page.
  if (!FSearch->text().trimmed().isEmpty()) FBrowser->find(FSearch->text().trimmed().split(u' ').first());
}
