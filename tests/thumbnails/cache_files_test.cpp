/*
 * Tests the thumbnail cache's file formats and its folder-to-name table: index lines, cache names
 * made from a settable clock, 24-bit bitmap entries, and the Thumbnails.db file with its lock.
 * Tests that make names pin the clock with SetClock and restore the real clock at the end, so
 * names are predictable. Each new name is the clock's moment, moved on a millisecond when that
 * name is already taken. The last two tests share a cache between processes or hold its lock from
 * outside, checking that no line is lost and that a name made without the lock is not stored.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSet>

#include "bitmap24.h"
#include "temp_world.h"
#include "thumb_world.h"
#include "thumbnail_cache.h"

using namespace ThumbnailCache;

TEST(ThumbnailCacheFiles, IndexLinesRoundTripAndBadLinesAreRefused) {
  const QDateTime t(QDate(2004, 7, 21), QTime(9, 5, 33), Qt::LocalTime);
  struct Case {
    QString name, line;
  } cases[] = {
      {"a.jpg", "a.jpg,\"2004/07/21 09:05:33\",30054,100,100"},
      {"two words.png", "\"two words.png\",\"2004/07/21 09:05:33\",30054,100,100"},
      {"comma,quote\".png", "\"comma,quote\"\".png\",\"2004/07/21 09:05:33\",30054,100,100"},
      {QString::fromUtf8("Müll.jpg"), QString::fromUtf8("Müll.jpg,\"2004/07/21 09:05:33\",30054,100,100")},
  };
  // Names with a space, comma or quote are quoted, with inner quotes doubled; plain and non-ASCII
  // names stay bare.
  for (const Case& c : cases) {
    EXPECT_EQ(IndexLineText(c.name, t, 30054, 100, 100), c.line);
    TIndexLine parsed;
    ASSERT_TRUE(ParseIndexLine(c.line, parsed)) << c.line.toStdString();
    EXPECT_EQ(parsed.Name, c.name);
    EXPECT_EQ(parsed.Time, t);
    EXPECT_EQ(parsed.Offset, 30054);
    EXPECT_EQ(parsed.Width, 100);
    EXPECT_EQ(parsed.Height, 100);
  }
  // Refused in turn: four fields, dashes in the date, month 13, an offset that is no number,
  // another date layout, and an empty line.
  for (const char* bad : {"a.jpg,\"2004/07/21 09:05:33\",0,100", "a.jpg,\"2004-07-21 09:05:33\",0,100,100",
                          "a.jpg,\"2004/13/01 09:05:33\",0,100,100", "a.jpg,\"2004/07/21 09:05:33\",x,100,100",
                          "a.jpg,\"21.07.2004 09:05\",0,100,100", ""}) {
    TIndexLine parsed;
    EXPECT_FALSE(ParseIndexLine(QString::fromUtf8(bad), parsed)) << bad;
  }
}

TEST(ThumbnailCacheFiles, CacheNamesHaveTheMillisecondsWithAtLeastTwoDigits) {
  struct Case {
    int ms;
    const char* name;
  } cases[] = {{5, "2004072109053305"}, {42, "2004072109053342"}, {123, "20040721090533123"}, {0, "2004072109053300"}};
  // The milliseconds follow the seconds with at least two digits: 5 becomes 05, and 123 stays 123.
  for (const Case& c : cases)
    EXPECT_EQ(CacheNameText(QDateTime(QDate(2004, 7, 21), QTime(9, 5, 33, c.ms))), QLatin1String(c.name));
}

TEST(ThumbnailCacheFiles, ThumbnailsDbGetsOneLinePerFolderMatchedExactly) {
  TTempWorld w;
  const QString cache = w.Temp() + QStringLiteral("/cache");
  QDateTime clock(QDate(2024, 3, 1), QTime(10, 0, 0, 7));
  SetClock([&] { return clock; });
  // A trailing slash is dropped, so /pics/ and /pics share one line.
  const QString a = CacheNameFor(cache, QStringLiteral("/pics/"));
  EXPECT_EQ(a, QStringLiteral("2024030110000007"));
  EXPECT_EQ(ThumbWorld::ReadAll(cache + QStringLiteral("/Thumbnails.db")), QByteArray("/pics=2024030110000007\r\n"));
  EXPECT_EQ(CacheNameFor(cache, QStringLiteral("/pics")), a);
  // Linux keeps folders apart that differ in letter case; the same moment
  // never gives two folders one cache.
  const QString b = CacheNameFor(cache, QStringLiteral("/Pics"));
  // The clock still reads 07, so the new name moves on one millisecond.
  EXPECT_EQ(b, QStringLiteral("2024030110000008"));
  const QString empty = CacheNameFor(cache, QString());
  const QString withEquals = CacheNameFor(cache, QStringLiteral("/a=b"));
  // A folder containing '=' still matches its own line, and "/" is kept rather than cut down to
  // empty.
  EXPECT_EQ(CacheNameFor(cache, QStringLiteral("/a=b/")), withEquals);
  EXPECT_EQ(CacheNameFor(cache, QStringLiteral("/")), CacheNameFor(cache, QStringLiteral("/")));
  EXPECT_NE(CacheNameFor(cache, QStringLiteral("/")), empty);
  const QStringList lines = QString::fromUtf8(ThumbWorld::ReadAll(cache + QStringLiteral("/Thumbnails.db")))
                                .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  // Repeated asks added nothing: one line per distinct folder, in the order the folders were first
  // asked for.
  EXPECT_EQ(lines, QStringList({"/pics=2024030110000007", "/Pics=2024030110000008", "=2024030110000009",
                                "/a=b=2024030110000010", "/=2024030110000011"}));
  SetClock(nullptr);
}

TEST(ThumbnailCacheFiles, EntriesAreBottomUpBitmapFilesWithPaddedRows) {
  QImage b = Bitmap24::New(3, 2);
  Bitmap24::Fill(b, qRgb(0, 0, 0));
  b.setPixel(0, 0, qRgb(1, 2, 3));     // top left
  b.setPixel(2, 1, qRgb(10, 20, 30));  // bottom right
  const QByteArray f = BitmapFile(b);
  ASSERT_EQ(f.size(), EntrySize(3, 2));
  // A row of three pixels takes nine bytes, padded to twelve; 54 header bytes plus two rows give
  // 78.
  ASSERT_EQ(f.size(), 54 + 12 * 2);
  const QByteArray header = QByteArray::fromHex(
      "424d4e000000000000003600000028000000030000000200000001001800000000001800000000000000000000000000000000000000");
  EXPECT_EQ(f.left(54), header);
  // Row 0 of the file is the bottom row; each row padded to 12 bytes.
  EXPECT_EQ(f.mid(54, 12), QByteArray::fromHex("0000000000001e140a000000"));
  EXPECT_EQ(f.mid(66, 12), QByteArray::fromHex("030201000000000000000000"));
  EXPECT_EQ(ReadEntry(f, 0), b);
  EXPECT_EQ(ReadEntry(f, 0, QImage::Format_RGB32), b.convertToFormat(QImage::Format_RGB32));
  // A row of 100 pixels is 300 bytes, already a multiple of four: 54 + 100 * 300 = 30054.
  EXPECT_EQ(EntrySize(100, 100), 30054);
  QByteArray stream = f + f;
  // With two entries back to back, the second starts at 78; it is valid only for its true sides
  // and only from its exact start.
  EXPECT_TRUE(EntryValid(stream, 78, 3, 2));
  EXPECT_FALSE(EntryValid(stream, 78, 3, 3));
  EXPECT_FALSE(EntryValid(stream, 79, 3, 2));
  // Offset 100 falls inside the second entry, so nothing is read.
  EXPECT_TRUE(ReadEntry(stream, 100).isNull());
}

TEST(ThumbnailCacheFiles, ANameThatIsNoSinglePathComponentMakesItsLineInvalid) {
  TTempWorld w;
  QDateTime clock(QDate(2024, 3, 1), QTime(10, 0, 0, 7));
  SetClock([&] { return clock; });
  struct Case {
    QByteArray name;
    bool valid;
  } cases[] = {
      {"2024010100000042", true},
      {"my cache", true},
      {QByteArray(251, 'x'), true},  // with ".idx", 255 bytes: the longest file name
      {"../outside", false},
      {"..", false},
      {".", false},
      {"/etc/passwd", false},
      {"sub/name", false},
      {QByteArray("a\0b", 3), false},
      {QByteArray(252, 'x'), false},
      {QString(126, QChar(0xFC)).toUtf8(), false},  // 252 bytes in UTF-8
      {"Thumbnails", false},                        // its data file would be Thumbnails.db
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    // Each case gets its own cache folder, so no case's lines meet another's.
    const QString cache = w.Temp() + QStringLiteral("/cache%1").arg(n++);
    const QByteArray line = "/pics=" + c.name + "\r\n";
    w.Write(QDir(w.Root()).relativeFilePath(cache + QStringLiteral("/Thumbnails.db")), line);
    const QString name = CacheNameFor(cache, QStringLiteral("/pics"));
    const QByteArray db = ThumbWorld::ReadAll(cache + QStringLiteral("/Thumbnails.db"));
    if (c.valid) {
      EXPECT_EQ(name, QString::fromUtf8(c.name));
      EXPECT_EQ(db, line);
    } else {
      // As for a line without a name: the folder gets a new one, and the
      // invalid line stays where it was.
      EXPECT_EQ(name, QStringLiteral("2024030110000007"));
      EXPECT_EQ(db, line + "/pics=2024030110000007\r\n");
    }
  }
  SetClock(nullptr);
}

TEST(ThumbnailCacheFiles, SidesBeyondWhatAFileCanHoldGiveNoEntry) {
  QImage b = Bitmap24::New(1, 1);
  Bitmap24::Fill(b, qRgb(1, 2, 3));
  const QByteArray one = BitmapFile(b);
  // Data files come from the disk: their headers may claim any size.
  for (const QSize claimed : {QSize(INT_MAX, INT_MAX), QSize(INT_MAX, 3), QSize(1431655765, 1431655765)}) {
    SCOPED_TRACE(claimed.width());
    QByteArray entry = one;
    const qint32 w = claimed.width(), h = claimed.height();
    // The claimed width and height overwrite bytes 18 and 22 of the header, in the machine's byte
    // order.
    std::memcpy(entry.data() + 18, &w, 4);
    std::memcpy(entry.data() + 22, &h, 4);
    EXPECT_FALSE(EntryValid(entry, 0, w, h));
    EXPECT_TRUE(ReadEntry(entry, 0).isNull());
  }
  // Three bytes per pixel make these overflow: 1431655765 times 3 is 4294967295, and INT_MAX
  // squared is far larger. Negative sides also give -1.
  EXPECT_EQ(EntrySize(INT_MAX, INT_MAX), -1);
  EXPECT_EQ(EntrySize(-1, 10), -1);
  // A row of INT_MAX pixels is 6442450941 bytes, padded to 6442450944, so the size needs 64 bits.
  EXPECT_EQ(EntrySize(INT_MAX, 1), 54 + 6442450944);
}

TEST(ThumbnailCacheFiles, CacheFilesAreNeverReadThroughALinkNorFromASpecialFile) {
  TTempWorld w;
  QDateTime clock(QDate(2024, 3, 1), QTime(10, 0, 0, 7));
  SetClock([&] { return clock; });
  // Thumbnails.db linked to a file of someone else's: neither read nor
  // written through.
  const QString cache = w.Temp() + QStringLiteral("/cache");
  QDir().mkpath(cache);
  const QString elsewhere = w.Write(QStringLiteral("elsewhere/profile"), "/pics=2000010100000000\r\n");
  // The link points out of the cache, at a file that already names /pics.
  ASSERT_TRUE(QFile::link(elsewhere, cache + QStringLiteral("/Thumbnails.db")));
  QString error;
  // The linked file's line is ignored: the name comes from the clock, and an error is reported.
  EXPECT_EQ(CacheNameFor(cache, QStringLiteral("/pics"), &error), QStringLiteral("2024030110000007"));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(ThumbWorld::ReadAll(elsewhere), QByteArray("/pics=2000010100000000\r\n"));
  EXPECT_TRUE(QFileInfo(cache + QStringLiteral("/Thumbnails.db")).isSymLink());

  // A FIFO in place of Thumbnails.db or of the lock file: nothing blocks,
  // nothing is written, the name holds for this session.
  for (const char* fifo : {"Thumbnails.db", LockFileName}) {
    SCOPED_TRACE(fifo);
    const QString other = w.Temp() + QStringLiteral("/fifo-") + QLatin1String(fifo);
    QDir().mkpath(other);
    ASSERT_EQ(::mkfifo(QFile::encodeName(other + u'/' + QLatin1String(fifo)).constData(), 0600), 0);
    error.clear();
    EXPECT_TRUE(IsCacheName(CacheNameFor(other, QStringLiteral("/pics"), &error)));
    EXPECT_FALSE(error.isEmpty());
  }
  SetClock(nullptr);
}

TEST(ThumbnailCacheFiles, ProgramsSharingACacheNeverLoseEachOthersLines) {
  TTempWorld w;
  const QString cache = w.Temp() + QStringLiteral("/cache");
  const QString go = w.Root() + QStringLiteral("/go");
  // Four programs each ask for 25 folders under their own prefix, over three rounds: 300 lines in
  // the end.
  constexpr int kPrograms = 4, kFolders = 25, kRounds = 3;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::unique_ptr<QProcess>> programs;
    for (int p = 0; p < kPrograms; ++p) {
      auto process = std::make_unique<QProcess>();
      process->start(QStringLiteral(ZEL_CACHE_NAME_HELPER),
                     {cache, QStringLiteral("/round%1/program%2/").arg(round).arg(p), QString::number(kFolders), go});
      ASSERT_TRUE(process->waitForStarted(30000));
      programs.push_back(std::move(process));
    }
    // All of them start asking at once.
    w.Write(QDir(w.Root()).relativeFilePath(go), "go");
    for (auto& process : programs) {
      ASSERT_TRUE(process->waitForFinished(120000));
      EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
    }
    // The next round's programs must not find go already there.
    QFile::remove(go);
  }
  const QStringList lines = QString::fromUtf8(ThumbWorld::ReadAll(cache + QStringLiteral("/Thumbnails.db")))
                                .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  QSet<QString> folders, names;
  for (const QString& line : lines) {
    folders.insert(line.section(u'=', 0, 0));
    names.insert(line.section(u'=', 1));
  }
  // As many lines, folders and names as were asked for: no line lost, no folder written twice, and
  // no name given to two folders.
  EXPECT_EQ(lines.size(), kRounds * kPrograms * kFolders);
  EXPECT_EQ(folders.size(), kRounds * kPrograms * kFolders);
  EXPECT_EQ(names.size(), kRounds * kPrograms * kFolders);
}

TEST(ThumbnailCacheFiles, WhileAnotherProgramHoldsTheLockANewNameHoldsForTheSessionOnly) {
  TTempWorld w;
  const QString cache = w.Temp() + QStringLiteral("/cache");
  EXPECT_TRUE(IsCacheName(CacheNameFor(cache, QStringLiteral("/known"))));
  const QByteArray before = ThumbWorld::ReadAll(cache + QStringLiteral("/Thumbnails.db"));
  // The test itself holds an exclusive flock on the lock file, through a descriptor of its own.
  const int other = ::open(QFile::encodeName(cache + u'/' + QLatin1String(LockFileName)).constData(), O_RDONLY);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);
  // No waiting for the lock; the old wait is kept so it can be restored at the end.
  const int wait = SetLockWait(0);
  QString error;
  const QString session = CacheNameFor(cache, QStringLiteral("/new"), &error);
  EXPECT_TRUE(IsCacheName(session));
  EXPECT_FALSE(error.isEmpty());
  // The session name was not written to the file.
  EXPECT_EQ(ThumbWorld::ReadAll(cache + QStringLiteral("/Thumbnails.db")), before);
  // A folder already known needs no lock.
  EXPECT_EQ(CacheNameFor(cache, QStringLiteral("/known")), QString::fromUtf8(before).section(u'=', 1).trimmed());
  ::close(other);
  error.clear();
  // Once the lock is free, the same folder gets a name that is stored, appended after the earlier
  // line.
  const QString stored = CacheNameFor(cache, QStringLiteral("/new"), &error);
  EXPECT_TRUE(error.isEmpty());
  EXPECT_EQ(ThumbWorld::ReadAll(cache + QStringLiteral("/Thumbnails.db")), before + "/new=" + stored.toUtf8() + "\r\n");
  SetLockWait(wait);
}
