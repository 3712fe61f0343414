#pragma once

#include <functional>

#include <QHash>
#include <QString>
#include <QTextBrowser>
#include <QWidget>

class QLineEdit;
class QListWidget;

// The user guide's pages as the help window shows them: read from the help
// folder on an I/O thread, served to the browser from memory, so that
// following a link never waits on a disk.
class THelpBrowser : public QTextBrowser {
  Q_OBJECT
public:
  using QTextBrowser::QTextBrowser;
  QHash<QString, QString> Pages;  // file name -> HTML
  QHash<QString, QByteArray> Pictures;

  QVariant loadResource(int type, const QUrl& name) override;
};

// The user guide: HTML pages shipped in the program's "help" folder, a list
// of them, a search field over their text, links between them.
class THelpWindow : public QWidget {
  Q_OBJECT
public:
  explicit THelpWindow(const QString& helpFolder, QWidget* parent = nullptr);

  // Shows the window with a page ("index.html" when empty or unknown); the
  // pages are read first when they are not yet.
  void ShowPage(const QString& page);
  // The page shown and its title.
  QString CurrentPage() const { return FCurrent; }
  QString PageTitle(const QString& page) const;
  bool Loaded() const { return FLoaded; }
  // The pages whose text holds every word of the query, in guide order.
  QStringList Search(const QString& query) const;

  // The page of an object kind ("listview", "image", ...): its own page when
  // the guide has one, else the getting-started page.
  static QString PageOfKind(const QString& kind);
  // Called (the window hidden) when the help folder holds no pages.
  std::function<void()> OnMissing;

private:
  void Loaded(QHash<QString, QString> pages, QHash<QString, QByteArray> pictures, QStringList order);
  void Show(const QString& page);
  void Filter(const QString& text);

  QString FFolder;
  THelpBrowser* FBrowser = nullptr;
  QLineEdit* FSearch = nullptr;
  QListWidget* FList = nullptr;
  QStringList FOrder;  // the pages as contents.txt lists them
  QString FCurrent, FWanted;
  bool FLoaded = false, FLoading = false;
};
