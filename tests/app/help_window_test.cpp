#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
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
