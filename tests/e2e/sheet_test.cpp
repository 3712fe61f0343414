// A thumbnail sheet of pictures with long names, as a person sees it: each
// name inside its own cell, the rows over the whole width.
#include <gtest/gtest.h>

#include "harness.h"

TEST(Sheet, NamesStayInTheirCellsAndTheRowsUseTheWholeWidth) {
  TE2eWorld w;
  ASSERT_TRUE(w.X().Ok());
  const QString pics = w.Home() + QStringLiteral("/pics");
  const QStringList names{"elephants_3840x2160_one.jpg", "elephants_5640x3170_two.jpg",
                          "elephants_1920x1080_three.jpg", "elephants_7680x4320_four.jpg",
                          "elephants_2560x1440_five.jpg", "elephants_1280x720_six.jpg"};
  for (int i = 0; i < names.size(); ++i) MakePhoto(pics + u'/' + names[i], QColor::fromHsv(i * 50, 200, 200));
  const QByteArray projects = "DEFAULT=\"thumbnail,C00001,8,8,420,300,,1100,-,-," + pics.toUtf8() + "/*.*\"\r\n";
  QProcess* zel = nullptr;
  const QString window = w.StartPlaced(900, 600, "LoadDefaultAtStart=True\r\n", &zel, projects);
  ASSERT_FALSE(window.isEmpty());
  ASSERT_TRUE(WaitFor([&] { return w.Ask(QStringLiteral("progress C00001")) == QStringLiteral("6/6"); }, 30000));
  w.Settle();
  const QImage shot = w.ImportScreen(QStringLiteral("sheet-names"));
  ASSERT_FALSE(shot.isNull());

  // The first row, left to right.
  QList<QRect> row;
  for (const QString& n : names) {
    const QRect r = ParseRect(w.Ask(QStringLiteral("place C00001 ") + n));
    if (r.isValid() && (row.isEmpty() || r.top() == row.first().top())) row.append(r);
  }
  ASSERT_GE(row.size(), 2);
  // Between two neighbours the name line is dark: no name runs into the next.
  for (int i = 0; i + 1 < row.size(); ++i) {
    const int boundary = row[i + 1].left();
    for (int y = row[i].bottom() - 12; y <= row[i].bottom() - 2; ++y)
      for (int x = boundary - 2; x <= boundary + 1; ++x)
        EXPECT_LT(qGray(shot.pixel(x, y)), 60) << "a name crosses into the next cell at " << x << "," << y;
  }
  // The row reaches the scroll bar: no column's room is left unused.
  const QRect sheet = w.Objects().first().Rect;
  EXPECT_GE(row.last().right(), sheet.right() - 4 - 24) << "the row ends at " << row.last().right() << " in a sheet up to "
                                                        << sheet.right();
  w.Press({QStringLiteral("ctrl+q")});
  EXPECT_TRUE(TE2eWorld::WaitExit(zel));
}
