#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include "harness.h"

namespace {

QStringList Names(const TE2eWorld& w, const QString& command) {
  QStringList names;
  for (const QString& r : w.Ask(command).split(u'\n', Qt::SkipEmptyParts)) names.append(QFileInfo(r).fileName());
  return names;
}

}  // namespace

TEST(Thumbnails, AListInASavedProjectDrivesASheetThatTellsAnImage) {
  TE2eWorld w;
  ASSERT_TRUE(w.X().Ok());
  const QString pics = w.Home() + QStringLiteral("/pics");
  const QColor colours[] = {Qt::yellow, Qt::blue, Qt::green, QColor(230, 90, 20)};
  const QStringList names{"a.jpg", "b.jpg", "c.jpg", "d.jpg"};
  for (int i = 0; i < 4; ++i) MakePhoto(pics + u'/' + names[i], colours[i], QSize(640, 480));
  // A saved project: a list of the home folder related to a thumbnail sheet,
  // the sheet related to an image.
  const QByteArray projects = "DEFAULT=\"listview,C00001,8,8,300,500,C00002,1100,-,-,," + w.Home().toUtf8() +
                              ",\",\"thumbnail,C00002,320,8,480,500,C00003,1100,-,-,\","
                              "\"image,C00003,810,8,300,240,,1100,-,-,\"\r\n";
  QProcess* zel = nullptr;
  const QString window = w.StartPlaced(1200, 800, "LoadDefaultAtStart=True\r\n", &zel, projects);
  ASSERT_FALSE(window.isEmpty());
  ASSERT_TRUE(WaitFor([&] { return w.Objects().size() == 3; }));
  const QList<TE2eObject> objects = w.Objects();
  EXPECT_EQ(objects[1].Kind, QStringLiteral("Thumbnail"));

  // Choosing the folder in the list fills the sheet, with its progress.
  QRect folder;
  ASSERT_TRUE(WaitFor([&] { return (folder = ParseRect(w.Ask(QStringLiteral("place C00001 pics")))).isValid(); }));
  w.ClickAt(folder.center(), 2);
  EXPECT_TRUE(WaitFor([&] { return Names(w, QStringLiteral("rows C00002")) == names; }, 20000))
      << w.Ask(QStringLiteral("rows C00002")).toStdString();
  EXPECT_TRUE(WaitFor([&] { return w.Ask(QStringLiteral("progress C00002")) == QStringLiteral("4/4"); }, 20000))
      << w.Ask(QStringLiteral("progress C00002")).toStdString();
  w.Screenshot(QStringLiteral("thumbnails-sheet"), window);

  // A click on a thumbnail shows its picture in the related image.
  QRect b = ParseRect(w.Ask(QStringLiteral("place C00002 b.jpg")));
  ASSERT_TRUE(b.isValid());
  w.ClickAt(b.center());
  EXPECT_TRUE(WaitFor([&] { return w.RecordField(QStringLiteral("C00003"), 10) == pics + QStringLiteral("/b.jpg"); }))
      << w.Ask(QStringLiteral("record C00003")).toStdString();
  EXPECT_EQ(w.Ask(QStringLiteral("selected C00002")), pics + QStringLiteral("/b.jpg"));

  // Ctrl+click adds a second thumbnail to the selection.
  w.Xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl")});
  w.ClickAt(ParseRect(w.Ask(QStringLiteral("place C00002 d.jpg"))).center());
  w.Xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl")});
  EXPECT_TRUE(WaitFor([&] { return Names(w, QStringLiteral("selected C00002")) == QStringList({"b.jpg", "d.jpg"}); }))
      << w.Ask(QStringLiteral("selected C00002")).toStdString();
  EXPECT_TRUE(WaitFor([&] { return w.RecordField(QStringLiteral("C00003"), 10) == pics + QStringLiteral("/d.jpg"); }));
}
