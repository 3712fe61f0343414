#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>

#include "harness.h"

namespace {

QStringList Names(const TE2eWorld& w, const QString& command) {
  QStringList names;
  for (const QString& r : w.Ask(command).split(u'\n', Qt::SkipEmptyParts)) names.append(QFileInfo(r).fileName());
  return names;
}

// Opens the "pics" folder of the list C00001 with a double click and waits
// until the related sheet C00002 has read its four pictures.
bool OpenPicsInTheSheet(const TE2eWorld& w) {
  QRect folder;
  if (!WaitFor([&] { return (folder = ParseRect(w.Ask(QStringLiteral("place C00001 pics")))).isValid(); })) return false;
  w.ClickAt(folder.center(), 2);
  return WaitFor([&] { return w.Ask(QStringLiteral("progress C00002")) == QStringLiteral("4/4"); }, 20000);
}

void CtrlClick(const TE2eWorld& w, QPoint at) {
  w.Xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl")});
  w.ClickAt(at);
  w.Xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl")});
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
  EXPECT_TRUE(OpenPicsInTheSheet(w)) << w.Ask(QStringLiteral("progress C00002")).toStdString();
  EXPECT_EQ(Names(w, QStringLiteral("rows C00002")), names);
  w.Screenshot(QStringLiteral("thumbnails-sheet"), window);

  // A click on a thumbnail shows its picture in the related image.
  QRect b = ParseRect(w.Ask(QStringLiteral("place C00002 b.jpg")));
  ASSERT_TRUE(b.isValid());
  w.ClickAt(b.center());
  EXPECT_TRUE(WaitFor([&] { return w.RecordField(QStringLiteral("C00003"), 10) == pics + QStringLiteral("/b.jpg"); }))
      << w.Ask(QStringLiteral("record C00003")).toStdString();
  EXPECT_EQ(w.Ask(QStringLiteral("selected C00002")), pics + QStringLiteral("/b.jpg"));

  // Ctrl+click adds a second thumbnail to the selection.
  CtrlClick(w, ParseRect(w.Ask(QStringLiteral("place C00002 d.jpg"))).center());
  EXPECT_TRUE(WaitFor([&] { return Names(w, QStringLiteral("selected C00002")) == QStringList({"b.jpg", "d.jpg"}); }))
      << w.Ask(QStringLiteral("selected C00002")).toStdString();
  EXPECT_TRUE(WaitFor([&] { return w.RecordField(QStringLiteral("C00003"), 10) == pics + QStringLiteral("/d.jpg"); }));
}

// Two thumbnails deleted with the Delete key and the question answered with
// Enter go to the trash of the user's data folder, and with logging on each
// leaves a "DELETE" line in the file-operation log.
TEST(Thumbnails, DeletingTwoThumbnailsMovesThemToTheTrashAndLogsThem) {
  TE2eWorld w;
  ASSERT_TRUE(w.X().Ok());
  const QString pics = w.Home() + QStringLiteral("/pics");
  const QStringList names{"a.jpg", "b.jpg", "c.jpg", "d.jpg"};
  for (const QString& n : names) MakePhoto(pics + u'/' + n, Qt::darkCyan);
  const QByteArray projects = "DEFAULT=\"listview,C00001,8,8,300,500,C00002,1100,-,-,," + w.Home().toUtf8() +
                              ",\",\"thumbnail,C00002,320,8,480,500,,1100,-,-,\"\r\n";
  const QString window = w.StartPlaced(900, 600, "LoadDefaultAtStart=True\r\nLoggingFileOperation=True\r\n", nullptr, projects);
  ASSERT_FALSE(window.isEmpty());
  ASSERT_TRUE(WaitFor([&] { return w.Objects().size() == 2; }));
  ASSERT_TRUE(OpenPicsInTheSheet(w));

  w.ClickAt(ParseRect(w.Ask(QStringLiteral("place C00002 b.jpg"))).center());
  CtrlClick(w, ParseRect(w.Ask(QStringLiteral("place C00002 d.jpg"))).center());
  ASSERT_TRUE(WaitFor([&] { return Names(w, QStringLiteral("selected C00002")) == QStringList({"b.jpg", "d.jpg"}); }));

  w.Xdotool({QStringLiteral("key"), QStringLiteral("Delete")});
  const QString box = w.WaitForWindows(QStringLiteral("^Delete$")).value(0);
  ASSERT_FALSE(box.isEmpty());
  // The question comes up over the window, with the keyboard and "Move to
  // Trash" as its default: Enter.
  const QRect main = w.WindowGeometry(window), asked = w.WindowGeometry(box);
  EXPECT_TRUE(main.adjusted(main.width() / 3, main.height() / 3, -main.width() / 3, -main.height() / 3).contains(asked.center()))
      << asked.x() << "," << asked.y();
  EXPECT_TRUE(WaitFor([&] { return w.Xdotool({QStringLiteral("getwindowfocus")}).trimmed() == box; }));
  w.Screenshot(QStringLiteral("thumbnails-delete-question"));
  w.Xdotool({QStringLiteral("key"), QStringLiteral("Return")});

  const QString trash = w.Home() + QStringLiteral("/.local/share/Trash");
  EXPECT_TRUE(WaitFor([&] {
    return QFileInfo::exists(trash + QStringLiteral("/files/b.jpg")) && QFileInfo::exists(trash + QStringLiteral("/files/d.jpg"));
  })) << QDir(trash + QStringLiteral("/files")).entryList().join(u' ').toStdString();
  EXPECT_TRUE(QFileInfo::exists(trash + QStringLiteral("/info/b.jpg.trashinfo")));
  EXPECT_FALSE(QFileInfo::exists(pics + QStringLiteral("/b.jpg")));
  EXPECT_FALSE(QFileInfo::exists(pics + QStringLiteral("/d.jpg")));
  QStringList logged;
  EXPECT_TRUE(WaitFor([&] {
    logged = QString::fromUtf8(w.ReadFile(QStringLiteral("program/FILEOP.LOG"))).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    return logged.size() == 2;
  })) << logged.join(u'\n').toStdString();
  for (int i = 0; i < logged.size(); ++i) {
    const QRegularExpression line(QStringLiteral("^\\[\\d{4}/\\d\\d/\\d\\d\\. \\d\\d:\\d\\d:\\d\\d\\]   DELETE {10}") +
                                  QRegularExpression::escape(pics + u'/' + QStringList{"b.jpg", "d.jpg"}[i]) +
                                  QStringLiteral("  - to -  $"));
    EXPECT_TRUE(line.match(logged[i]).hasMatch()) << logged[i].toStdString();
  }
  // The sheet lists the folder again without them.
  EXPECT_TRUE(WaitFor([&] { return Names(w, QStringLiteral("rows C00002")) == QStringList({"a.jpg", "c.jpg"}); }, 20000))
      << w.Ask(QStringLiteral("rows C00002")).toStdString();
}
