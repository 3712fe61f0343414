// A terminal captured by a slave object under a window manager sits inside
// its pane, as xclock does, and the pane (and so the workspace) keeps its size.
#include <gtest/gtest.h>

#include "harness.h"

TEST(SlaveXterm, TheTerminalIsFittedInsideItsPane) {
  // A wanted size, and the terminal's own (larger than the pane).
  const struct {
    QByteArray Want;
    QSize Size;  // empty: whatever fits the pane
  } cases[] = {{"420,260", QSize(420, 260)}, {"0,0", QSize()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Want.toStdString());
    TE2eWorld w;
    ASSERT_TRUE(w.X().Ok());
    QProcess* zel = nullptr;
    const QString window = w.StartPlaced(1000, 700, "LoadDefaultAtStart=True\r\n", &zel,
                                         "DEFAULT=\"Slave,C00001,40,30,460,320,,1100,-,-,/usr/bin/xterm," + c.Want +
                                             "\"\r\n");
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(WaitFor([&] { return w.Objects().size() == 1; }));
    const QRect pane = w.Objects().first().Rect;

    QString term;
    QRect at;
    const bool inside = WaitFor(
        [&] {
          term = w.Xdotool({QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("^XTerm$")})
                     .section(u'\n', 0, 0);
          at = term.isEmpty() ? QRect() : w.WindowGeometry(term);
          return at.isValid() && pane.contains(at) && (c.Size.isEmpty() || at.size() == c.Size);
        },
        15000);
    EXPECT_TRUE(inside) << "the terminal is at " << at.x() << "," << at.y() << " " << at.width() << "x"
                        << at.height() << ", its pane at " << pane.x() << "," << pane.y() << " " << pane.width()
                        << "x" << pane.height();
    if (!c.Size.isEmpty()) EXPECT_EQ(at.topLeft(), pane.topLeft() + QPoint(5, 5));
    // It stays there (the window manager lets it be), and the pane keeps its size.
    w.Settle();
    EXPECT_EQ(w.WindowGeometry(term), at);
    EXPECT_EQ(w.Objects().first().Rect, pane) << "the pane grew for the terminal";
    const QImage shot = w.ImportScreen(QStringLiteral("slave-xterm-") + QString::fromLatin1(c.Want).replace(u',', u'x'));
    EXPECT_TRUE(TE2eWorld::Drawn(shot, at, 2)) << "the terminal is not drawn in its pane";
    w.Keys(window, {QStringLiteral("ctrl+q")});
    EXPECT_TRUE(TE2eWorld::WaitExit(zel));
  }
}
