#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QUrl>
#include <QTextDocument>
#include <QSet>
#include <QPixmap>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextBrowser>

#include "eventually.h"
#include "help_window.h"

// The guide shipped with the program: every page it lists is there with a
// title, every link between pages leads to one, each kind on the Objects
// menu has its page, and the search keeps the pages that hold every word.
TEST(HelpWindow, TheShippedGuideIsCompleteAndSearchable) {
  THelpWindow help(QStringLiteral(ZEL_HELP_DIR));
  help.ShowPage(QString());
  ASSERT_TRUE(Eventually([&] { return help.Loaded(); }));
  EXPECT_EQ(help.CurrentPage(), QStringLiteral("index.html"));
  EXPECT_EQ(help.windowTitle(), QStringLiteral("Deskloom Guide - Getting started"));
  const QStringList all = help.Search(QString());
  EXPECT_GE(all.size(), 15);
  EXPECT_EQ(all.first(), QStringLiteral("index.html"));
  for (const char* kind : {"treeview", "listview", "thumbnail", "image", "label", "app", "memopad", "slave", "debug", "module"})
    EXPECT_TRUE(all.contains(THelpWindow::PageOfKind(QLatin1String(kind)))) << kind;
  EXPECT_EQ(THelpWindow::PageOfKind(QStringLiteral("nothing")), QStringLiteral("index.html"));

  const QRegularExpression link(QStringLiteral("href=\"([^\"#:]+)"));
  for (const QString& page : all) {
    EXPECT_NE(help.PageTitle(page), page) << page.toStdString();  // it has a title
    QFile f(QStringLiteral(ZEL_HELP_DIR "/") + page);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(f.readAll());
    for (auto m = link.globalMatch(html); m.hasNext();)
      EXPECT_TRUE(all.contains(m.next().captured(1))) << page.toStdString() << " links to a missing page";
  }

  const QStringList found = help.Search(QStringLiteral("hidden Ctrl+H"));
  EXPECT_TRUE(found.contains(QStringLiteral("listview.html")));
  EXPECT_TRUE(found.contains(QStringLiteral("keys.html")));
  EXPECT_FALSE(found.contains(QStringLiteral("label.html")));
  EXPECT_TRUE(help.Search(QStringLiteral("nowhere-in-the-guide")).isEmpty());

  help.ShowPage(QStringLiteral("listview.html"));
  EXPECT_EQ(help.windowTitle(), QStringLiteral("Deskloom Guide - List view"));
  EXPECT_TRUE(help.findChild<QTextBrowser*>()->toPlainText().contains(QStringLiteral("Ctrl+H")));
}

// The guide's pictures are the program's own: each one a page shows is
// shipped and shows in the window, and each is made (scripts/guide-pictures)
// from a screenshot that an end-to-end test takes of the real program.
TEST(HelpWindow, ItsPicturesAreScreenshotsTheTestsTake) {
  const QDir help(QStringLiteral(ZEL_HELP_DIR));
  QHash<QString, QString> shotOf;
  QFile list(help.filePath(QStringLiteral("pictures.txt")));
  ASSERT_TRUE(list.open(QIODevice::ReadOnly));
  for (const QByteArray& raw : list.readAll().split('\n')) {
    const QStringList line = QString::fromUtf8(raw).simplified().split(u' ');
    if (line.size() == 2 && !line[0].startsWith(u'#')) shotOf.insert(line[0], line[1]);
  }
  ASSERT_GE(shotOf.size(), 5);
  QString tests;
  const QDir e2e(QStringLiteral(ZEL_E2E_SOURCE_DIR));
  for (const QString& name : e2e.entryList({QStringLiteral("*.cpp")}, QDir::Files)) {
    QFile f(e2e.filePath(name));
    if (f.open(QIODevice::ReadOnly)) tests += QString::fromUtf8(f.readAll());
  }
  for (auto it = shotOf.cbegin(); it != shotOf.cend(); ++it) {
    EXPECT_TRUE(QFileInfo(help.filePath(it.key())).size() > 0) << it.key().toStdString() << " is not shipped";
    EXPECT_TRUE(tests.contains(QStringLiteral("QStringLiteral(\"%1\")").arg(it.value())))
        << it.value().toStdString() << ": no end-to-end test takes this screenshot";
  }
  // Every picture a page shows is one of them, and every one is shown.
  const QRegularExpression img(QStringLiteral("<img src=\"([^\"]+)\""));
  QSet<QString> shown;
  for (const QString& page : help.entryList({QStringLiteral("*.html")}, QDir::Files)) {
    QFile f(help.filePath(page));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    for (auto m = img.globalMatch(QString::fromUtf8(f.readAll())); m.hasNext();) {
      const QString picture = m.next().captured(1);
      EXPECT_TRUE(shotOf.contains(picture)) << page.toStdString() << " shows " << picture.toStdString();
      shown.insert(picture);
    }
  }
  for (auto it = shotOf.cbegin(); it != shotOf.cend(); ++it)
    EXPECT_TRUE(shown.contains(it.key())) << it.key().toStdString() << " is on no page";

  // The window shows them.
  THelpWindow window(help.path());
  window.ShowPage(QStringLiteral("files.html"));
  ASSERT_TRUE(Eventually([&] { return window.Loaded(); }));
  const QVariant picture = window.findChild<QTextBrowser*>()->document()->resource(
      QTextDocument::ImageResource, QUrl(QStringLiteral("undo-menu.png")));
  EXPECT_GT(picture.value<QPixmap>().width(), 100) << picture.typeName();
}

// Without its pages the window says where it looked and tells its owner (which
// says "Help file not found.").
TEST(HelpWindow, SaysSoWhenThePagesAreMissing) {
  THelpWindow help(QDir::tempPath() + QStringLiteral("/no-such-help-folder"));
  int missing = 0;
  help.OnMissing = [&] { ++missing; };
  help.ShowPage(QStringLiteral("listview.html"));
  ASSERT_TRUE(Eventually([&] { return missing == 1; }));
  EXPECT_TRUE(help.findChild<QTextBrowser*>()->toPlainText().contains(QStringLiteral("not found")));
  EXPECT_FALSE(help.Loaded());
}
