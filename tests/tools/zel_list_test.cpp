/*
 * Runs the zel-list tool under a German locale and UTC, and checks its tab-separated rows. Each
 * row starts with the name, then the comment, size, type, date and attribute columns; trash
 * listings add the original location and the deletion time. Make writes files with a given size
 * and time, so that size rounding and date formats can be compared exactly. The tests also cover
 * hiding, sorting, masks, special locations and bad arguments, where code 1 means a location that
 * cannot be resolved and code 2 a usage error.
 */
#include <gtest/gtest.h>

#include <sys/time.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTimeZone>

#include "temp_world.h"

namespace {

struct TRun {
  int Code;
  QStringList Rows;
  QString Err;
};

TRun RunList(const QStringList& args) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The German locale fixes the type names and the dd.MM.yy date format; UTC fixes the hours
  // shown.
  env.insert("LC_ALL", "de_DE.UTF-8");
  env.insert("TZ", "UTC");
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(ZEL_LIST_TOOL), args);
  p.waitForFinished(30000);
  const QString out = QString::fromUtf8(p.readAllStandardOutput());
  // SkipEmptyParts drops the empty piece after the last newline, so Rows holds only real rows.
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, out.split('\n', Qt::SkipEmptyParts),
          QString::fromUtf8(p.readAllStandardError())};
}

QString Make(const QString& path, qint64 size, qint64 time) {
  QDir().mkpath(path.left(path.lastIndexOf('/')));
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(QByteArray(size, 'x'));
  f.close();
  // Sets both the access and the modification time to the given time, in seconds since the epoch.
  const timeval t[2] = {{time, 0}, {time, 0}};
  ::utimes(QFile::encodeName(path).constData(), t);
  return path;
}

}  // namespace

TEST(ZelList, ListsWithTheColumnTexts) {
  TTempWorld w;
  const QString d = w.Root() + "/photos";
  // 17:05 UTC, shown below as 09.03.24 17:05 because the tool runs with TZ set to UTC.
  const qint64 t = QDateTime(QDate(2024, 3, 9), QTime(17, 5), QTimeZone::utc()).toSecsSinceEpoch();
  Make(d + "/b10.jpg", 1025, t);
  Make(d + "/b9.jpg", 3000, t);
  Make(d + "/.hidden.txt", 0, t);
  Make(d + "/line\nbreak.txt", 1, t);
  QDir().mkpath(d + "/Album");
  QFile comments(d + "/zel32info.txt");
  comments.open(QIODevice::WriteOnly);
  // Gives b9.jpg the comment "Nine", which shows up in the second column of its row.
  comments.write("b9.jpg=Nine\r\n");
  comments.close();
  ::utimes(QFile::encodeName(d + "/zel32info.txt").constData(), nullptr);

  TRun r = RunList({d});
  ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
  ASSERT_EQ(r.Rows.size(), 6) << r.Rows.join('|').toStdString();
  EXPECT_TRUE(r.Rows[0].startsWith("Album\t\t\t")) << r.Rows[0].toStdString();
  // Sizes round up to whole KB: 3000 bytes is 2.93 KB, shown as 3KB, and 1025 bytes is shown as
  // 2KB. b9 sorts before b10 by number, not by text.
  EXPECT_EQ(r.Rows[2], "b9.jpg\tNine\t3KB\tJPEG-Bild\t09.03.24 17:05\t");
  EXPECT_EQ(r.Rows[3], "b10.jpg\t\t2KB\tJPEG-Bild\t09.03.24 17:05\t");
  EXPECT_TRUE(r.Rows.contains(".hidden.txt\t\t0KB\tEinfaches Textdokument\t09.03.24 17:05\tH")) << r.Rows.join('|').toStdString();
  // The line break appears as the two characters backslash and n, so the name stays in one row.
  EXPECT_TRUE(r.Rows.filter("line\\nbreak.txt\t").size() == 1);  // a line break cannot split a row

  r = RunList({"--no-hidden", "--sort", "size", "--desc", "--mask", "*.JPG", d});
  ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
  QStringList names;
  for (const QString& row : r.Rows) names.append(row.section('\t', 0, 0));
  // The mask *.JPG matches the .jpg files regardless of case. In descending size order 3000 comes
  // before 1025, and the folder comes last.
  EXPECT_EQ(names, (QStringList{"b9.jpg", "b10.jpg", "Album"}));  // folders kept whatever the mask
}

// The Trash lists what any trash client put there, with where it came from
// and when it went.
TEST(ZelList, TheTrashShowsOriginalLocationAndDeletionTime) {
  TTempWorld w;
  const QString trash = w.Home() + "/.local/share/Trash";
  Make(trash + "/files/note.txt", 1500, 0);
  QDir().mkpath(trash + "/info");
  QFile info(trash + "/info/note.txt.trashinfo");
  info.open(QIODevice::WriteOnly);
  info.write("[Trash Info]\nPath=" + QFile::encodeName(w.Home()).toPercentEncoding("/") +
             "/gone%20away/note.txt\nDeletionDate=2026-01-02T03:04:05\n");
  info.close();
  // The tool finds the trash where the environment says the user's data is.
  struct TEnv {
    QByteArray Old = qgetenv("XDG_DATA_HOME");
    // The child inherits this process's environment, so the variable is set here and put back when
    // the scope ends.
    ~TEnv() { qputenv("XDG_DATA_HOME", Old); }
  } env;
  qputenv("XDG_DATA_HOME", QFile::encodeName(w.Home() + "/.local/share"));
  const TRun r = RunList({"::CSIDL_BITBUCKET"});
  ASSERT_EQ(r.Code, 0) << r.Err.toStdString();
  ASSERT_EQ(r.Rows.size(), 1);
  const QStringList cells = r.Rows[0].split('\t');
  // The trash listing has eight columns: the usual six plus the original folder and the deletion
  // time. 1500 bytes rounds up to 2KB.
  ASSERT_EQ(cells.size(), 8) << r.Rows[0].toStdString();
  EXPECT_EQ(cells[0], "note.txt");
  EXPECT_EQ(cells[2], "2KB");
  EXPECT_EQ(cells[6], w.Home() + "/gone away");
  EXPECT_EQ(cells[7], "02.01.26 03:04");
  // Other folders keep their six columns.
  Make(w.Root() + "/docs/a.txt", 1, 0);
  // Five tabs mean six columns.
  EXPECT_EQ(RunList({w.Root() + "/docs"}).Rows.value(0).count('\t'), 5);
}

TEST(ZelList, LocationsAndBadInput) {
  TTempWorld w;
  // The drives location lists the root folder first.
  EXPECT_EQ(RunList({"::CSIDL_DRIVES"}).Rows.value(0).section('\t', 0, 0), "/");
  const TRun root = RunList({"::CSIDL_DESKTOP"});
  ASSERT_EQ(root.Code, 0);
  EXPECT_EQ(root.Rows.value(0).section('\t', 0, 0), "Computer");
  struct Case {
    QStringList Args;
    int Code;
  } bad[] = {
      {{w.Root() + "/missing"}, 1},
      {{":::08000354726173XX0000"}, 1},  // not hexadecimal
      {{":::08000354726173680000"}, 0},  // the trash
      {{":::0800035472617368"}, 1},      // no terminator
      {{"::CSIDL_CONTROLS"}, 1},
      {{"::R:Nonsense"}, 1},
      {{"--sort", "colour", w.Root()}, 2},
      {{"--frobnicate", w.Root()}, 2},
      {{}, 2},
      {{w.Root(), w.Root()}, 2},
  };
  for (const Case& c : bad) {
    const TRun r = RunList(c.Args);
    EXPECT_EQ(r.Code, c.Code) << c.Args.join(' ').toStdString();
    if (c.Code) {
      // Every failure message starts with the tool's name.
      EXPECT_TRUE(r.Err.startsWith("zel-list: ")) << r.Err.toStdString();
    }
  }
}
