#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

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
  for (const Case& c : cases)
    EXPECT_EQ(CacheNameText(QDateTime(QDate(2004, 7, 21), QTime(9, 5, 33, c.ms))), QLatin1String(c.name));
}

TEST(ThumbnailCacheFiles, ThumbnailsDbGetsOneLinePerFolderMatchedExactly) {
  TTempWorld w;
  const QString cache = w.Temp() + QStringLiteral("/cache");
  QDateTime clock(QDate(2024, 3, 1), QTime(10, 0, 0, 7));
  SetClock([&] { return clock; });
  const QString a = CacheNameFor(cache, QStringLiteral("/pics/"));
  EXPECT_EQ(a, QStringLiteral("2024030110000007"));
  EXPECT_EQ(ThumbWorld::ReadAll(cache + QStringLiteral("/Thumbnails.db")), QByteArray("/pics=2024030110000007\r\n"));
  EXPECT_EQ(CacheNameFor(cache, QStringLiteral("/pics")), a);
  // Linux keeps folders apart that differ in letter case; the same moment
  // never gives two folders one cache.
  const QString b = CacheNameFor(cache, QStringLiteral("/Pics"));
  EXPECT_EQ(b, QStringLiteral("2024030110000008"));
  const QString empty = CacheNameFor(cache, QString());
  const QString withEquals = CacheNameFor(cache, QStringLiteral("/a=b"));
  EXPECT_EQ(CacheNameFor(cache, QStringLiteral("/a=b/")), withEquals);
  EXPECT_EQ(CacheNameFor(cache, QStringLiteral("/")), CacheNameFor(cache, QStringLiteral("/")));
  EXPECT_NE(CacheNameFor(cache, QStringLiteral("/")), empty);
  const QStringList lines = QString::fromUtf8(ThumbWorld::ReadAll(cache + QStringLiteral("/Thumbnails.db")))
                                .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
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
  ASSERT_EQ(f.size(), 54 + 12 * 2);
  const QByteArray header = QByteArray::fromHex(
      "424d4e000000000000003600000028000000030000000200000001001800000000001800000000000000000000000000000000000000");
  EXPECT_EQ(f.left(54), header);
  // Row 0 of the file is the bottom row; each row padded to 12 bytes.
  EXPECT_EQ(f.mid(54, 12), QByteArray::fromHex("0000000000001e140a000000"));
  EXPECT_EQ(f.mid(66, 12), QByteArray::fromHex("030201000000000000000000"));
  EXPECT_EQ(ReadEntry(f, 0), b);
  EXPECT_EQ(ReadEntry(f, 0, QImage::Format_RGB32), b.convertToFormat(QImage::Format_RGB32));
  EXPECT_EQ(EntrySize(100, 100), 30054);
  QByteArray stream = f + f;
  EXPECT_TRUE(EntryValid(stream, 78, 3, 2));
  EXPECT_FALSE(EntryValid(stream, 78, 3, 3));
  EXPECT_FALSE(EntryValid(stream, 79, 3, 2));
  EXPECT_TRUE(ReadEntry(stream, 100).isNull());
}
