/*
 * Tests the thumbnail keeper through a driver that runs passes over a picture folder and keeps a
 * cache per folder: a text index (.idx) of lines holding name, quoted file time, offset, width and
 * height, and a data file (.db) of fixed-size entries. Helpers parse the index back, stamp files
 * to see whether a pass rewrote them, and build the thumbnail each entry should hold. The fixture
 * gives every test a scratch world with a picture folder and a cache folder, and one keeper and
 * driver that share that cache. Between passes the tests change pictures, spoil or redirect the
 * cache files, and restrict the disk, then check the exact bytes and counts that the next pass
 * leaves.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include "bitmap24.h"
#include "file_size_limit.h"
#include "load_picture_file.h"
#include "picture_loader.h"
#include "resampling_filters.h"
#include "temp_world.h"
#include "thumb_world.h"
#include "thumbnail_cache.h"
#include "thumbnail_keeper.h"

using ThumbWorld::ReadAll;
using ThumbWorld::WritePicture;

namespace {

// One parsed index line; Offset is where the entry starts in the .db file, and ReadEntry is given
// it to fetch the stored thumbnail.
struct TIndexEntry {
  QString Name;
  qint32 Offset, Width, Height;
};

// Splitting on CRLF and skipping empty parts means the trailing CRLF adds no entry. A line that
// ParseIndexLine rejects fails the test but is still appended with whatever l holds, so the count
// checks still see it.
QList<TIndexEntry> ReadIndex(const QString& base) {
  QList<TIndexEntry> out;
  const QString text = QString::fromUtf8(ReadAll(base + QStringLiteral(".idx")));
  for (const QString& line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
    ThumbnailCache::TIndexLine l;
    EXPECT_TRUE(ThumbnailCache::ParseIndexLine(line, l)) << line.toStdString();
    out.append({l.Name, l.Offset, l.Width, l.Height});
  }
  return out;
}

// Exact, case-sensitive name match, and the first line found wins; -1 stands for a name with no
// line.
qint32 OffsetOf(const QList<TIndexEntry>& index, const QString& name) {
  for (const TIndexEntry& e : index)
    if (e.Name == name) return e.Offset;
  return -1;
}

// What a file looks like at a moment: to tell whether a pass wrote it.
QString Stamp(const QString& path) {
  // Modification time, size and metadata change time in milliseconds, joined; a missing file gives
  // an empty string, so a file that appears or vanishes also changes the stamp.
  const QFileInfo fi(path);
  return fi.exists() ? QString::number(fi.lastModified().toMSecsSinceEpoch()) + u'/' + QString::number(fi.size()) +
                           u'/' + QString::number(fi.fileTime(QFileDevice::FileMetadataChangeTime).toMSecsSinceEpoch())
                     : QString();
}

// The thumbnail the cache must hold for a picture: its reduction to the fit
// size, centred on black.
QImage ExpectedThumbnail(const QImage& picture, int tw, int th) {
  // The reduction and the frame are made in the 24-bit layout that the Bitmap24 helpers and the
  // interpolator work on.
  const QImage source = Bitmap24::As24(picture);
  const QSize fit = CalcFitSize(source.width(), source.height(), tw, th);
  QImage work, reduced = Bitmap24::New(fit.width(), fit.height());
  TComplement c(&work);
  EXPECT_TRUE(c.Interpolate(&source, &reduced));
  QImage out = Bitmap24::New(tw, th);
  Bitmap24::Fill(out, qRgb(0, 0, 0));
  // The reduced picture is centred with integer halves: with a 100x100 cell and a fit of 100x50 it
  // would go at (0, 25), leaving black bands above and below.
  Bitmap24::Draw(out, reduced, (tw - fit.width()) / 2, (th - fit.height()) / 2);
  return out;
}

// Members initialise in declaration order: Pics and Cache read World, and Driver takes Keeper and
// Cache, so these lines must stay below what they use.
struct TKeeperFixture : ::testing::Test {
  TTempWorld World;
  QString Pics = World.Root() + QStringLiteral("/pics");
  QString Cache = World.Temp() + QStringLiteral("/cache");
  TThumbnailKeeper Keeper;
  TKeeperDriver Driver{Keeper, Cache};

  // Only the picture folder is made here; the Spec is the bare folder, with no mask.
  void SetUp() override {
    QDir().mkpath(Pics);
    Driver.Spec = Pics;
  }
  QString Pic(const QString& name) const { return Pics + u'/' + name; }
  // Both helpers read under the base the driver last reported, so they mean something only after a
  // pass.
  QByteArray Data() const { return ReadAll(Driver.CacheBase() + QStringLiteral(".db")); }
  QList<TIndexEntry> Index() const { return ReadIndex(Driver.CacheBase()); }
};

}  // namespace

TEST_F(TKeeperFixture, FirstVisitWritesTheIndexAndDataFileExactly) {
  WritePicture(Pic("a.png"), 200, 100, 1);
  WritePicture(Pic("b.png"), 30, 60, 2);
  WritePicture(Pic("c.bmp"), 100, 100, 3);
  // The folder's line is in Thumbnails.db before any thumbnail exists.
  const QString name = ThumbnailCache::CacheNameFor(Cache, Pics);
  // The name is already taken in Thumbnails.db, yet no index exists for it until a pass.
  EXPECT_FALSE(QFileInfo::exists(Cache + u'/' + name + QStringLiteral(".idx")));
  ASSERT_TRUE(Driver.Pass());
  // The pass reuses the name CacheNameFor gave, so any caller asking for this folder reaches the
  // same files.
  EXPECT_EQ(Driver.CacheBase(), Cache + u'/' + name);

  // Every entry has the size of a 100x100 thumbnail whatever the picture's shape, so entry i
  // starts at i * entry.
  const qint64 entry = ThumbnailCache::EntrySize(100, 100);
  const QList<TIndexEntry> index = Index();
  ASSERT_EQ(index.size(), 3);
  const QByteArray data = Data();
  // Three entries and nothing more: no header, padding or gap in the data file.
  ASSERT_EQ(data.size(), 3 * entry);
  const char* names[] = {"a.png", "b.png", "c.bmp"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(index[i].Name, QLatin1String(names[i]));
    EXPECT_EQ(index[i].Offset, i * entry);
    EXPECT_EQ(index[i].Width, 100);
    EXPECT_EQ(index[i].Height, 100);
    const QImage picture(Pic(QLatin1String(names[i])));
    EXPECT_EQ(ThumbnailCache::ReadEntry(data, i * entry), ExpectedThumbnail(picture, 100, 100)) << names[i];
  }
  // The index line carries the file's time to the second, quoted.
  const QString line = QString::fromUtf8(ReadAll(Driver.CacheBase() + QStringLiteral(".idx"))).section(u'\r', 0, 0);
  EXPECT_EQ(line, QStringLiteral("a.png,\"%1\",0,100,100")
                      .arg(QFileInfo(Pic("a.png")).lastModified().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"))));
  // Counts describe the last pass; here all three were made new.
  EXPECT_EQ(Keeper.Counts().Built, 3);
  EXPECT_TRUE(Keeper.SaveError().isEmpty());
}

TEST_F(TKeeperFixture, VisitsKeepTheFilesExactAsPicturesChange) {
  for (int i = 0; i < 3; ++i) WritePicture(Pic(QStringLiteral("p%1.png").arg(i)), 120, 80, i);
  // Nearly every real file has a fraction of a second in its time; the
  // index keeps seconds.
  ThumbWorld::SetFileTime(Pic("p1.png"), QDateTime::currentDateTime().addSecs(-100).addMSecs(-500));
  // p1.png's time has a fraction of a second, which the index drops; the next visit must still
  // treat it as unchanged.
  ASSERT_TRUE(Driver.Pass());
  const qint64 entry = ThumbnailCache::EntrySize(100, 100);
  const QString idx = Driver.CacheBase() + QStringLiteral(".idx"), db = Driver.CacheBase() + QStringLiteral(".db");

  // Nothing changed: the second visit writes nothing and builds nothing.
  const QString idxStamp = Stamp(idx), dbStamp = Stamp(db);
  // The pause makes any rewrite in the next pass give a different time in the stamp.
  QThread::msleep(20);
  ASSERT_TRUE(Driver.Pass());
  EXPECT_EQ(Stamp(idx), idxStamp);
  EXPECT_EQ(Stamp(db), dbStamp);
  // Built 0 after 3 shows the counts reset at each pass.
  EXPECT_EQ(Keeper.Counts().Built, 0);
  EXPECT_EQ(Keeper.Counts().Reused, 3);

  // A picture replaced by a newer one is rebuilt in place.
  const qint32 at = OffsetOf(Index(), "p1.png");
  // Same name, new shape and content; the time is moved five seconds ahead so it differs from the
  // second stored in the index.
  WritePicture(Pic("p1.png"), 80, 120, 7);
  ThumbWorld::SetFileTime(Pic("p1.png"), QDateTime::currentDateTime().addSecs(5));
  ASSERT_TRUE(Driver.Pass());
  // Same offset and an unchanged data size mean the entry was overwritten where it stood.
  EXPECT_EQ(OffsetOf(Index(), "p1.png"), at);
  EXPECT_EQ(Data().size(), 3 * entry);
  EXPECT_EQ(ThumbnailCache::ReadEntry(Data(), at), ExpectedThumbnail(QImage(Pic("p1.png")), 100, 100));
  EXPECT_EQ(Keeper.Counts().Built, 1);

  // A new picture is appended; the index gets its line.
  WritePicture(Pic("p3.png"), 50, 50, 3);
  ASSERT_TRUE(Driver.Pass());
  EXPECT_EQ(Index().size(), 4);
  // Appended after the three existing entries, at 3 * entry.
  EXPECT_EQ(OffsetOf(Index(), "p3.png"), 3 * entry);
  EXPECT_EQ(Data().size(), 4 * entry);

  // A new thumbnail size rebuilds everything from offset 0.
  Driver.ThumbSize = QSize(120, 90);
  ASSERT_TRUE(Driver.Pass());
  const QList<TIndexEntry> index = Index();
  ASSERT_EQ(index.size(), 4);
  for (int i = 0; i < 4; ++i) {
    // With a new entry size the offsets start again from 0 in index order, and every line gets the
    // new width and height.
    EXPECT_EQ(index[i].Offset, i * ThumbnailCache::EntrySize(120, 90));
    EXPECT_EQ(index[i].Width, 120);
    EXPECT_EQ(index[i].Height, 90);
  }
  EXPECT_EQ(Data().size(), 4 * ThumbnailCache::EntrySize(120, 90));
  EXPECT_EQ(Keeper.Counts().Built, 4);
}

TEST_F(TKeeperFixture, ANameThatDiffersOnlyInCaseIsRebuiltWithoutRewritingTheFiles) {
  WritePicture(Pic("Photo.png"), 60, 60, 1);
  WritePicture(Pic("other.png"), 60, 60, 2);
  ASSERT_TRUE(Driver.Pass());
  const QString idx = Driver.CacheBase() + QStringLiteral(".idx");
  const QByteArray before = ReadAll(idx);
  // Only the case of the name changes, so the index line for Photo.png no longer matches by exact
  // name.
  QFile::rename(Pic("Photo.png"), Pic("photo.png"));
  // Two visits show the rebuild happens again each time rather than being recorded once.
  for (int visit = 0; visit < 2; ++visit) {
    ASSERT_TRUE(Driver.Pass());
    // As many thumbnails as index lines: the index stays as it was, and the
    // renamed picture is made again at each visit.
    EXPECT_EQ(Keeper.Counts().Built, 1);
    EXPECT_EQ(ReadAll(idx), before);
  }
}

TEST_F(TKeeperFixture, BrokenCacheFilesAreMadeAgainNeverShownFromWrongOffsets) {
  WritePicture(Pic("a.png"), 40, 40, 1);
  WritePicture(Pic("b.png"), 40, 40, 2);
  ASSERT_TRUE(Driver.Pass());
  const QString idx = Driver.CacheBase() + QStringLiteral(".idx"), db = Driver.CacheBase() + QStringLiteral(".db");
  // Good copies, so every case below starts from the same working files.
  const QByteArray goodIndex = ReadAll(idx), goodData = ReadAll(db);
  struct Case {
    const char* what;
    std::function<void()> spoil;
  } cases[] = {
      {"unreadable line", [&] { World.Write(QDir(World.Root()).relativeFilePath(idx), "a.png,\"yesterday\",0,100,100\r\n"); }},
      {"missing data file", [&] { QFile::remove(db); }},
      {"short data file", [&] { World.Write(QDir(World.Root()).relativeFilePath(db), goodData.left(100)); }},
      {"offset given twice", [&] {
         // The number 30054 is rewritten to 0, so the offset 0 appears on two lines.
         QByteArray twice = goodIndex;
         twice.replace(",30054,", ",0,");
         World.Write(QDir(World.Root()).relativeFilePath(idx), twice);
       }},
  };
  for (const Case& c : cases) {
    // Both files are restored before each spoil, so one case cannot leak into the next.
    World.Write(QDir(World.Root()).relativeFilePath(idx), goodIndex);
    World.Write(QDir(World.Root()).relativeFilePath(db), goodData);
    c.spoil();
    ASSERT_TRUE(Driver.Pass()) << c.what;
    // At least one thumbnail is made again; how many depends on which file was spoilt.
    EXPECT_GE(Keeper.Counts().Built, 1) << c.what;
    const QList<TIndexEntry> index = Index();
    ASSERT_EQ(index.size(), 2) << c.what;
    const QByteArray data = Data();
    // Each line's offset must lead to that picture's own thumbnail, so no entry is shown from
    // another picture's bytes.
    for (const TIndexEntry& e : index)
      EXPECT_EQ(ThumbnailCache::ReadEntry(data, e.Offset), ExpectedThumbnail(QImage(Pic(e.Name)), 100, 100)) << c.what;
  }
}

TEST_F(TKeeperFixture, AFullDiskLeavesTheOldCacheFilesAndTheKeeperRunning) {
  WritePicture(Pic("a.png"), 40, 40, 1);
  ASSERT_TRUE(Driver.Pass());
  const QString idx = Driver.CacheBase() + QStringLiteral(".idx"), db = Driver.CacheBase() + QStringLiteral(".db");
  const QByteArray oldIndex = ReadAll(idx), oldData = ReadAll(db);
  WritePicture(Pic("b.png"), 40, 40, 2);
  {
    // The size limit holds only inside this block; the pass under it must still finish.
    TFileSizeLimit full(1024);
    ASSERT_TRUE(Driver.Pass());
  }
  // The failed save is reported, and the byte-equal checks below show the old index and data were
  // left whole rather than cut short.
  EXPECT_FALSE(Keeper.SaveError().isEmpty());
  EXPECT_EQ(ReadAll(idx), oldIndex);
  EXPECT_EQ(ReadAll(db), oldData);
  // The sheet still shows both thumbnails, and the keeper keeps working.
  EXPECT_EQ(Keeper.Counts().Built, 1);
  {
    QMutexLocker lock(&Keeper.ListLock());
    // Every thumbnail in the list is marked cached even though saving failed.
    for (const TThumbnailRef& t : Keeper.ListUnderLock()) EXPECT_TRUE(t->Cached) << t->Path.toStdString();
  }
  // Without the limit the next pass clears the error and records both pictures.
  ASSERT_TRUE(Driver.Pass());
  EXPECT_TRUE(Keeper.SaveError().isEmpty());
  EXPECT_EQ(Index().size(), 2);
}

TEST_F(TKeeperFixture, HostilePicturesEndAsCachedPlaceholders) {
  WritePicture(Pic("good.png"), 40, 40, 1);
  // A whole JPEG is written first so that a third of its bytes can serve as a truncated one.
  QByteArray jpeg = ReadAll(WritePicture(Pic("whole.jpg"), 300, 200, 2));
  World.Write(QDir(World.Root()).relativeFilePath(Pic("truncated.jpg")), jpeg.left(jpeg.size() / 3));
  World.Write(QDir(World.Root()).relativeFilePath(Pic("empty.png")), QByteArray());
  // A PNG header that claims 60000 x 60000 pixels.
  QByteArray bomb = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452") + QByteArray::fromHex("0000ea600000ea60") +
                    QByteArray::fromHex("0802000000") + QByteArray(4, '\0');
  World.Write(QDir(World.Root()).relativeFilePath(Pic("bomb.png")), bomb);
  World.Write(QDir(World.Root()).relativeFilePath(Pic("README")), "no extension");
  ASSERT_TRUE(Driver.Pass());
  // Every hostile file, the one without an extension included, still gets an index line.
  EXPECT_EQ(Index().size(), 6);
  QMutexLocker lock(&Keeper.ListLock());
  for (const TThumbnailRef& t : Keeper.ListUnderLock()) EXPECT_TRUE(t->Cached) << t->Path.toStdString();
}

TEST_F(TKeeperFixture, AThumbnailsDbLineLeadingOutOfTheCacheIsNeitherReadNorWritten) {
  WritePicture(Pic("a.png"), 40, 40, 1);
  const QString victim = World.Temp() + QStringLiteral("/victim");
  // A cache that sits outside the cache folder, with a line for a.png and data to protect.
  World.Write(QDir(World.Root()).relativeFilePath(victim + QStringLiteral(".idx")), "a.png,\"2000/01/01 00:00:00\",0,100,100\r\n");
  World.Write(QDir(World.Root()).relativeFilePath(victim + QStringLiteral(".db")), "precious");
  // Thumbnails.db maps the picture folder to a name that climbs out of the cache folder.
  World.Write(QDir(World.Root()).relativeFilePath(Cache + QStringLiteral("/Thumbnails.db")),
              (Pics + QStringLiteral("=../victim\r\n")).toUtf8());
  ASSERT_TRUE(Driver.Pass());
  EXPECT_EQ(ReadAll(victim + QStringLiteral(".db")), QByteArray("precious"));
  EXPECT_EQ(ReadAll(victim + QStringLiteral(".idx")), QByteArray("a.png,\"2000/01/01 00:00:00\",0,100,100\r\n"));
  // The folder got a cache of its own, inside the cache folder.
  EXPECT_EQ(QFileInfo(Driver.CacheBase() + QStringLiteral(".db")).canonicalPath(), QDir(Cache).canonicalPath());
  // a.png was built, not reused, so the outside index was never taken as this folder's cache.
  EXPECT_EQ(Keeper.Counts().Built, 1);
  EXPECT_EQ(Index().size(), 1);
}

TEST_F(TKeeperFixture, IndexAndDataFilesAreNotReadThroughLinks) {
  WritePicture(Pic("a.png"), 40, 40, 1);
  WritePicture(Pic("b.png"), 40, 40, 2);
  ASSERT_TRUE(Driver.Pass());
  for (const char* ext : {".idx", ".db"}) {
    const QString file = Driver.CacheBase() + QLatin1String(ext);
    const QString moved = World.Temp() + QStringLiteral("/moved") + QLatin1String(ext);
    // The real files move away and links take their place, so the content is identical but reached
    // only through links.
    ASSERT_TRUE(QFile::rename(file, moved));
    ASSERT_TRUE(QFile::link(moved, file));
  }
  ASSERT_TRUE(Driver.Pass());
  // Nothing is reused: both thumbnails are made again rather than read through the links.
  EXPECT_EQ(Keeper.Counts().Reused, 0);
  EXPECT_EQ(Keeper.Counts().Built, 2);
}

TEST_F(TKeeperFixture, FifosNamedLikePicturesGivePlaceholdersAndTheOthersAreBuilt) {
  WritePicture(Pic("a.png"), 40, 40, 1);
  WritePicture(Pic("b.jpg"), 300, 200, 2);
  QStringList fifos;
  for (const char* name : {"trap.jpg", "trap.png", "trap.bmp"}) {
    fifos << Pic(name);
    // Named like pictures, but opening one for reading blocks until a writer opens it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifos.last()).constData(), 0600), 0);
  }
  // A link to a device under a picture name.
  ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), Pic("null.jpg")));
  // Two workers, so one blocked file cannot hold up all the work.
  Keeper.SetWorkerCount(2);
  if (!Driver.Pass()) {
    ADD_FAILURE() << "the keeper blocked on a FIFO";
    // Freed by a writer, so the fault fails the test instead of hanging it.
    const int before = Driver.Completions;
    while (!Eventually([&] { return Driver.Completions > before; }, 100))
      for (const QString& fifo : fifos) {
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
      }
  }
  // Six: the two pictures, the three FIFOs and the device link each count as built.
  EXPECT_EQ(Keeper.Counts().Built, 6);
  const QByteArray data = Data();
  const QList<TIndexEntry> index = Index();
  ASSERT_EQ(index.size(), 6);
  EXPECT_EQ(ThumbnailCache::ReadEntry(data, OffsetOf(index, "a.png")), ExpectedThumbnail(QImage(Pic("a.png")), 100, 100));
  // The traps show the placeholder of their type, as an unreadable picture does.
  WritePicture(Pic("broken.jpg"), 1, 1, 3);
  // broken.jpg is overwritten with text, so it is an unreadable file with a .jpg name.
  World.Write(QDir(World.Root()).relativeFilePath(Pic("broken.jpg")), "not a picture");
  ASSERT_TRUE(Driver.Pass());
  const QByteArray again = Data();
  const QList<TIndexEntry> all = Index();
  EXPECT_EQ(ThumbnailCache::ReadEntry(again, OffsetOf(all, "trap.jpg")),
            ThumbnailCache::ReadEntry(again, OffsetOf(all, "broken.jpg")));
}

namespace {

// A keeper whose pictures fail for some names, and that records what the
// pictures were read as.
class TProbeKeeper : public TThumbnailKeeper {
public:
  // Failing is changed only between passes. Lock guards the hashes, which calls of ReadPicture
  // that run at the same time would otherwise write together.
  QStringList Failing;
  QMutex Lock;
  QHash<QString, QSize> ReadSizes, WholeSizes;
  QHash<QString, int> Attempts;

  // The attempt is counted before the throw, so failed tries are seen too; a read that gets
  // through records the decoded size next to the whole picture's size.
  QImage ReadPicture(const QString& Path, const QSize& ThumbSize, QSize* WholeSize) override {
    {
      QMutexLocker l(&Lock);
      ++Attempts[QFileInfo(Path).fileName()];
    }
    if (Failing.contains(QFileInfo(Path).fileName())) throw std::runtime_error("cannot read");
    QImage picture = TThumbnailKeeper::ReadPicture(Path, ThumbSize, WholeSize);
    QMutexLocker l(&Lock);
    ReadSizes[QFileInfo(Path).fileName()] = picture.size();
    WholeSizes[QFileInfo(Path).fileName()] = *WholeSize;
    return picture;
  }
};

}  // namespace

TEST(ThumbnailKeeper, FailingPicturesAreTriedThreeTimesAndGetNoIndexLine) {
  TTempWorld world;
  const QString pics = world.Root() + QStringLiteral("/pics");
  WritePicture(pics + QStringLiteral("/a.png"), 40, 40, 1);
  WritePicture(pics + QStringLiteral("/bad.png"), 40, 40, 2);
  WritePicture(pics + QStringLiteral("/c.png"), 40, 40, 3);
  TProbeKeeper keeper;
  keeper.Failing = QStringList{QStringLiteral("bad.png")};
  TKeeperDriver driver(keeper, world.Temp());
  driver.Spec = pics;
  ASSERT_TRUE(driver.Pass());
  // Exactly MaxAttempts tries for the failing picture.
  EXPECT_EQ(keeper.Attempts.value(QStringLiteral("bad.png")), TThumbnailKeeper::MaxAttempts);
  const QList<TIndexEntry> index = ReadIndex(driver.CacheBase());
  // The failing picture gets no line, and the others keep list order.
  ASSERT_EQ(index.size(), 2);
  EXPECT_EQ(index[0].Name, QStringLiteral("a.png"));
  EXPECT_EQ(index[1].Name, QStringLiteral("c.png"));
  // Next time it gets its chance again, and a line once it is made.
  keeper.Failing.clear();
  ASSERT_TRUE(driver.Pass());
  // Only the picture that failed before is made; a.png and c.png are reused.
  EXPECT_EQ(keeper.Counts().Built, 1);
  EXPECT_EQ(ReadIndex(driver.CacheBase()).size(), 3);
}

TEST(ThumbnailKeeper, OnlyJpegPicturesDecodeReducedAndNeverBelowTwiceTheFit) {
  TTempWorld world;
  const QString pics = world.Root() + QStringLiteral("/pics");
  WritePicture(pics + QStringLiteral("/photo.jpg"), 1600, 1200, 1);
  WritePicture(pics + QStringLiteral("/flat.png"), 1600, 1200, 3);
  WritePicture(pics + QStringLiteral("/narrow.jpg"), 1700, 90, 4);
  TProbeKeeper keeper;
  TKeeperDriver driver(keeper, world.Temp());
  driver.Spec = pics;
  ASSERT_TRUE(driver.Pass());
  struct Case {
    const char* name;
    bool reduced;
  } cases[] = {{"photo.jpg", true}, {"flat.png", false}, {"narrow.jpg", true}};
  for (const Case& c : cases) {
    // What the decoder returned, next to the full size the keeper reported.
    const QSize read = keeper.ReadSizes.value(QLatin1String(c.name)), whole = keeper.WholeSizes.value(QLatin1String(c.name));
    const QSize fit = CalcFitSize(whole.width(), whole.height(), 100, 100);
    // A reduced read is one whose size differs from the whole picture; only the two JPEGs may be
    // reduced.
    EXPECT_EQ(read != whole, c.reduced) << c.name << " read " << read.width() << "x" << read.height();
    // Any reduction keeps at least twice the fit size in each direction.
    EXPECT_GE(read.width(), 2 * fit.width()) << c.name;
    EXPECT_GE(read.height(), 2 * fit.height()) << c.name;
  }
}

TEST_F(TKeeperFixture, MasksAndFileListsChooseThePictures) {
  // Every file holds just "x": the choice of files depends on names only.
  for (const char* n : {"a.JPG", "b.png", "c.gif", "d.txt", "e.jpeg"}) World.Write(QDir(World.Root()).relativeFilePath(Pic(n)), "x");
  // A subfolder with a dot in its name.
  QDir().mkpath(Pic("sub.d"));
  struct Case {
    QString spec;
    QStringList names;
  } cases[] = {
      {Pics + QStringLiteral("/*.jpg;*.png"), {"a.JPG", "b.png"}},
      {Pics + QStringLiteral("/*.JP*;;*.gif"), {"a.JPG", "c.gif", "e.jpeg"}},
      {Pics, {"a.JPG", "b.png", "c.gif", "d.txt", "e.jpeg", "sub.d"}},
      {Pics + QStringLiteral("/x*"), {}},
      {QString(), {}},
  };
  // Traced cases: masks are split on ';' and empty parts are ignored; matching ignores case, so
  // *.jpg takes a.JPG and *.JP* takes e.jpeg; a bare folder lists every entry, the subfolder
  // included; an empty spec lists nothing.
  for (const Case& c : cases) {
    Driver.Spec = c.spec;
    ASSERT_TRUE(Driver.Pass()) << c.spec.toStdString();
    QStringList names;
    QMutexLocker lock(&Keeper.ListLock());
    for (const TThumbnailRef& t : Keeper.ListUnderLock()) names << t->FileName();
    EXPECT_EQ(names, c.names) << c.spec.toStdString();
  }
  // An explicit list keeps the files of the first file's folder that exist.
  const QString elsewhere = WritePicture(World.Root() + QStringLiteral("/other/x.png"), 10, 10);
  // From this list c.gif and a.JPG remain: the other folder, the missing file and the second c.gif
  // are dropped; Index numbers the kept files from 0 in the order given.
  ASSERT_TRUE(Driver.PassOverFiles({Pic("c.gif"), elsewhere, Pic("a.JPG"), Pic("gone.png"), Pic("c.gif")}));
  QStringList names;
  QMutexLocker lock(&Keeper.ListLock());
  for (const TThumbnailRef& t : Keeper.ListUnderLock()) names << t->FileName() + u'@' + QString::number(t->Index);
  EXPECT_EQ(names, QStringList({"c.gif@0", "a.JPG@1"}));
}

TEST_F(TKeeperFixture, AForcedRebuildMakesEveryThumbnailAgainFromTheStart) {
  WritePicture(Pic("a.png"), 40, 40, 1);
  WritePicture(Pic("b.png"), 40, 40, 2);
  ASSERT_TRUE(Driver.Pass());
  WritePicture(Pic("c.png"), 40, 40, 3);
  Driver.Force = true;
  ASSERT_TRUE(Driver.Pass());
  // Force makes the two unchanged pictures again too, so three are built and the offsets start
  // from 0.
  EXPECT_EQ(Keeper.Counts().Built, 3);
  const QList<TIndexEntry> index = Index();
  ASSERT_EQ(index.size(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(index[i].Offset, i * ThumbnailCache::EntrySize(100, 100));
}

TEST_F(TKeeperFixture, RestartsDuringAPassAndTheEndAreNeverLost) {
  for (int i = 0; i < 12; ++i) WritePicture(Pic(QStringLiteral("p%1.png").arg(i, 2, 10, QLatin1Char('0'))), 300, 200, i);
  // The first pass only fills the cache; its result is not checked.
  Driver.Pass();
  // Many restarts while the keeper works: the last one decides.
  for (int i = 0; i < 20; ++i) {
    // Each restart comes with a new size, 3 ms apart, so restarts land while work is under way.
    Driver.ThumbSize = QSize(60 + i, 60);
    Keeper.Restart(false);
    QThread::msleep(3);
  }
  Driver.ThumbSize = QSize(64, 48);
  ASSERT_TRUE(Driver.Pass());
  const QList<TIndexEntry> index = Index();
  ASSERT_EQ(index.size(), 12);
  // All twelve lines carry the size of the last pass only.
  for (const TIndexEntry& e : index) EXPECT_EQ(QSize(e.Width, e.Height), QSize(64, 48));
  // Ending while it works returns promptly and leaves nothing running.
  Keeper.Restart(false);
  Keeper.Shutdown();
  // The keeper's thread has ended once Shutdown returns.
  EXPECT_TRUE(Keeper.isFinished());
}

TEST(ProgressIntervalState, TimeAndCountModes) {
  qint64 now = 1000;
  TProgressIntervalState time;
  time.TickSource = [&] { return now; };
  time.Start();
  // Started at 1000 with an interval of 500: 1500 is not due, 1501 is, and the next is counted
  // from 1501, so 1600 is not and 2002 is.
  EXPECT_EQ(time.Interval, 500);
  struct Step {
    qint64 at;
    bool due;
  } steps[] = {{1200, false}, {1500, false}, {1501, true}, {1600, false}, {2002, true}};
  for (const Step& s : steps) {
    now = s.at;
    time.Tick();
    EXPECT_EQ(time.Due, s.due) << s.at;
  }
  TProgressIntervalState count;
  count.CountMode = true;
  count.Start();
  // In count mode a tick is due once more than ten ticks have passed since the last due one: 11,
  // 22 and 33 of 33.
  EXPECT_EQ(count.Interval, 10);
  int due = 0;
  for (int i = 0; i < 33; ++i) {
    count.Tick();
    due += count.Due;
  }
  EXPECT_EQ(due, 3);  // at ticks 11, 22 and 33
}
