#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QLibrary>

#include "bitmap24.h"
#include "bitmaps.h"
#include "compatible_bitmap_stream.h"
#include "errors.h"
#include "load_picture_file.h"
#include "picture_formats.h"
#include "picture_loader.h"
#include "picture_reader.h"
#include "temp_world.h"

using namespace TestBitmaps;

namespace {

QString TestPlugin(const char* name) {
  return QStringLiteral(ZEL_TEST_PLUGIN_DIR "/zeltest_%1.so").arg(QLatin1String(name));
}

// A program folder with the chosen plug-ins copied in.
class LoaderWorld {
public:
  explicit LoaderWorld(std::initializer_list<const char*> plugins) {
    for (const char* p : plugins) QFile::copy(TestPlugin(p), World.ProgramFolder() + "/zeltest_" + p + ".so");
  }
  QString Path(const QString& name) const { return World.ProgramFolder() + "/" + name; }
  QString Write(const QString& name, const QByteArray& bytes) const { return World.Write("program/" + name, bytes); }

  TTempWorld World;
};

// The scripted plug-in's own counters, read through a second handle on the
// loaded library.
template <typename T>
T ScriptQuery(const QString& library, const char* symbol) {
  QLibrary lib(library);
  auto f = reinterpret_cast<T (*)()>(lib.resolve(symbol));
  return f ? f() : T();
}

// A picture in the scripted plug-in's format.
QByteArray ScriptPicture(char command, int w = 2, int h = 2) {
  QByteArray data("ZTST");
  data += command;
  data += char(w);
  data += char(h);
  data += char(0);
  if (command == 'W') data += QByteArray(8, 'x') + "WIND";
  for (int k = 0; k < w * h * 3; ++k) data += char(10 + k);
  return data;
}

void MarkPlaceholder(QImage& bitmap, const QString&) {
  bitmap = Make(3, 3, {1, 2, 3});
}

bool IsPlaceholder(const QImage& bitmap) {
  return bitmap.size() == QSize(3, 3) && At(bitmap, 0, 0) == Bgr{1, 2, 3};
}

QByteArray Encoded(const QImage& image, const char* format, bool progressive = false) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  writer.setProgressiveScanWrite(progressive);
  EXPECT_TRUE(writer.write(image));
  return bytes;
}

uint32_t Crc32(const QByteArray& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (char c : bytes) {
    crc ^= uint8_t(c);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A small real PNG whose header claims another size.
QByteArray PngClaiming(quint32 w, quint32 h) {
  QByteArray png = Encoded(Make(4, 4), "png");
  // IHDR data starts at 16: width, height (big-endian); its CRC covers
  // "IHDR" and the 13 data bytes.
  for (int k = 0; k < 4; ++k) {
    png[16 + k] = char(w >> (24 - 8 * k));
    png[20 + k] = char(h >> (24 - 8 * k));
  }
  const uint32_t crc = Crc32(png.mid(12, 17));
  for (int k = 0; k < 4; ++k) png[29 + k] = char(crc >> (24 - 8 * k));
  return png;
}

// Runs work on a thread of its own. A reader stuck in open() on one of the
// FIFOs is freed, once the deadline has passed, by opening the FIFO for
// writing: a fault fails the test instead of hanging it.
bool EndsWithoutAWriter(const QStringList& fifos, const std::function<void()>& work) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    work();
    done = true;
  });
  const QDeadlineTimer deadline(10000);
  while (!done && !deadline.hasExpired()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const bool inTime = done;
  while (!done) {
    for (const QString& fifo : fifos) {
      const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  worker.join();
  return inTime;
}

}  // namespace

TEST(PictureLoader, OneInstanceAtATime) {
  EXPECT_EQ(TPictureLoader::Current(), nullptr);
  {
    TPictureLoader loader;
    EXPECT_EQ(TPictureLoader::Current(), &loader);
    try {
      TPictureLoader second;
      FAIL() << "a second loader was created";
    } catch (const EZelError& e) {
      EXPECT_EQ(e.Message(), "duplicate instance.");
    }
    EXPECT_EQ(TPictureLoader::Current(), &loader);
  }
  EXPECT_EQ(TPictureLoader::Current(), nullptr);
}

TEST(PictureLoader, KeepsOnlyLibrariesWithAllSixExports) {
  LoaderWorld w({"script", "five_exports", "throwing"});
  w.Write("broken.so", "not a library");
  w.Write("readme.txt", "");
  TPictureLoader loader;
  loader.SetPluginDir(w.World.ProgramFolder());
  ASSERT_EQ(loader.PluginCount(), 1);
  EXPECT_EQ(loader.Plugin(0)->Name(), w.Path("zeltest_script.so"));
  EXPECT_TRUE(loader.Plugin(0)->Prepared());
  EXPECT_EQ(loader.Extensions().Lines(), (QStringList{"zts", "zt2", "png"}));
  // A bare item takes "unknown" and its position as description.
  ASSERT_TRUE(PictureFormats::Find("png"));
  EXPECT_EQ(PictureFormats::Find("png")->Description, "unknown2");
  EXPECT_EQ(PictureFormats::Find(".ZTS")->Description, "Scripted test picture");
  EXPECT_FALSE(PictureFormats::Find("five"));
  EXPECT_FALSE(PictureFormats::Find("thr"));
  EXPECT_EQ(ScriptQuery<int>(w.Path("zeltest_script.so"), "ZelTestPrepared"), 1);

  // Rescanning an empty folder frees the plug-ins and their formats.
  loader.SetPluginDir(w.World.Root() + "/nowhere");
  EXPECT_EQ(loader.PluginCount(), 0);
  EXPECT_EQ(loader.Extensions().Count(), 0);
  EXPECT_FALSE(PictureFormats::Find("zts"));
}

TEST(PictureLoader, DefaultPluginGoesFirstOnce) {
  LoaderWorld w({"script"});
  TPictureLoader loader;
  loader.SetPluginDir(w.World.ProgramFolder());
  EXPECT_FALSE(loader.IsSupportedExtension(".jpg"));
  loader.AddDefaultPlugin();
  loader.AddDefaultPlugin();
  ASSERT_EQ(loader.PluginCount(), 2);
  EXPECT_EQ(loader.Plugin(0)->Name(), "DefaultPlugin");
  EXPECT_TRUE(loader.HasDefaultPlugin());
  for (const char* ext : {".JPG", "jpg", ".jpg", "GIF", "jfif", ".exif", "zt2"})
    EXPECT_TRUE(loader.IsSupportedExtension(QString::fromLatin1(ext))) << ext;
  for (const char* ext : {"", ".", "jpeg", "..jpg", "bmp"})
    EXPECT_FALSE(loader.IsSupportedExtension(QString::fromLatin1(ext))) << ext;
  EXPECT_EQ(PictureFormats::Find("jpg")->Description, "Joint Photographic Experts Group");
  EXPECT_EQ(PictureFormats::Find("gif")->Description, "Graphic Information Format/Compuserve graphic");
}

TEST(PictureLoader, StreamTestOffersWindowsAndStopsRunawayOnes) {
  LoaderWorld w({"script"});
  TPictureLoader loader;
  loader.SetPluginDir(w.World.ProgramFolder());
  TCustomPlugin& plugin = *loader.Plugin(0);
  auto test = [&](const QByteArray& data) {
    QByteArray copy = data;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(5);
    const bool result = TestStream(plugin, buffer);
    EXPECT_EQ(buffer.pos(), 0);
    return result;
  };
  EXPECT_TRUE(test(ScriptPicture('S')));
  EXPECT_TRUE(test(ScriptPicture('W')));  // recognised at the second window
  EXPECT_FALSE(test(ScriptPicture('W').left(18)));  // the window lies past the end
  EXPECT_FALSE(test(ScriptPicture('H')));  // a 2 GB window is not allocated
  EXPECT_FALSE(test(ScriptPicture('X')));  // the plug-in throws
  const int before = ScriptQuery<int>(w.Path("zeltest_script.so"), "ZelTestLoadTestCalls");
  EXPECT_FALSE(test(ScriptPicture('L')));  // asks forever: cut off
  EXPECT_LE(ScriptQuery<int>(w.Path("zeltest_script.so"), "ZelTestLoadTestCalls") - before, 300);
  const int calls = ScriptQuery<int>(w.Path("zeltest_script.so"), "ZelTestLoadTestCalls");
  EXPECT_FALSE(test("ZTSTS12"));  // shorter than 8 bytes: the plug-in is not asked
  EXPECT_EQ(ScriptQuery<int>(w.Path("zeltest_script.so"), "ZelTestLoadTestCalls"), calls);

  TDefaultPlugin defaults(&loader);
  QByteArray jpeg("\xFF\xD8\xFF\xE0xxxxxx", 10), gif("GIF89a\x01\x00", 8), other("\x89PNG\r\n\x1a\n", 8);
  for (auto [data, expected] : {std::pair{jpeg, true}, {gif, true}, {other, false}}) {
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    EXPECT_EQ(TestStream(defaults, buffer), expected);
  }
  int32_t offset = 0, size = 4;
  bool cont = true;
  EXPECT_FALSE(defaults.LoadTest(reinterpret_cast<const uint8_t*>("\xFF\xD8\xFF\xE0"), offset, size, cont));
  EXPECT_FALSE(cont);
}

TEST(PictureLoader, PluginPicturesAndEveryWayTheyFail) {
  LoaderWorld w({"script"});
  TPictureLoader loader;
  loader.SetPluginDir(w.World.ProgramFolder());

  const QImage picture = LoadPictureFile(w.Write("a.zts", ScriptPicture('S')), MarkPlaceholder);
  ASSERT_EQ(picture.size(), QSize(2, 2));
  EXPECT_EQ(picture.format(), QImage::Format_BGR888);
  EXPECT_EQ(At(picture, 0, 0), (Bgr{10, 11, 12}));
  EXPECT_EQ(At(picture, 1, 1), (Bgr{19, 20, 21}));
  EXPECT_EQ(QString::fromUtf8(ScriptQuery<const char*>(w.Path("zeltest_script.so"), "ZelTestLastName")), w.Path("a.zts"));
  EXPECT_EQ(LoadPictureFile(w.Write("b.zt2", ScriptPicture('W', 1, 1)), MarkPlaceholder).size(), QSize(1, 1));

  const struct {
    const char* name;
    QByteArray data;
  } failures[] = {
      {"garbage.zts", ScriptPicture('G')},   // a handle the host never gave out
      {"nothing.zts", ScriptPicture('N')},   // no bitmap delivered
      {"bomb.zts", ScriptPicture('B')},      // a bitmap beyond the allocation limit
      {"throws.zts", ScriptPicture('T')},    // DrawBitmap throws
      {"refuses.zts", ScriptPicture('X')},   // the stream test throws
      {"loops.zts", ScriptPicture('L')},     // the stream test never ends by itself
      {"throw.zts", ScriptPicture('S')},     // the name check throws
      {"short.zts", "ZTST"},                 // too short to test
      {"empty.zts", ""},
      {"missing.zts", QByteArray()},
  };
  for (const auto& f : failures) {
    const QString path = f.data.isNull() ? w.Path(f.name) : w.Write(f.name, f.data);
    EXPECT_TRUE(IsPlaceholder(LoadPictureFile(path, MarkPlaceholder))) << f.name;
  }

  // The plug-in announced png but accepts no png names (it answers 0x100:
  // the low byte decides): a png file gives an empty graphic.
  const QString png = w.Write("real.png", Encoded(Make(5, 4, {9, 9, 9}), "png"));
  EXPECT_TRUE(IsPlaceholder(LoadPictureFile(png, MarkPlaceholder)));
  EXPECT_TRUE(PictureFormats::LoadPicture(png).isNull());
  loader.SetPluginDir(QString());
  EXPECT_EQ(LoadPictureFile(png, MarkPlaceholder).size(), QSize(5, 4));

  EXPECT_EQ(loader.PluginCount(), 0);
}

TEST(PictureLoader, JpegPreviewsAreCheckedBeforeTheyAreTaken) {
  LoaderWorld w({"preview", "script"});
  TPictureLoader loader;
  loader.SetPluginDir(w.World.ProgramFolder());
  ASSERT_EQ(loader.PluginCount(), 2);

  // Only the plug-in that hands out previews is asked, by its extension.
  EXPECT_TRUE(loader.MayHandOutJpegPreview(w.Path("a.zpv")));
  EXPECT_TRUE(loader.MayHandOutJpegPreview(w.Path("A.ZPV")));
  for (const char* name : {"a.zts", "a.png", "zpv", "a.zpv.jpg"}) EXPECT_FALSE(loader.MayHandOutJpegPreview(w.Path(name))) << name;

  const auto ask = [&](char command, QByteArray& jpeg, int& turn, QSize& whole) {
    QFile file(w.Write(QStringLiteral("p%1.zpv").arg(QLatin1Char(command)), QByteArray("ZPRV") + command + "pad"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return loader.JpegPreview(file, QSize(64, 64), jpeg, turn, whole);
  };
  QByteArray jpeg;
  int turn = 0;
  QSize whole;
  ASSERT_TRUE(ask('k', jpeg, turn, whole));
  EXPECT_EQ(jpeg, QByteArray("\xFF\xD8\xFF\xD9", 4));
  EXPECT_EQ(turn, 6);
  EXPECT_EQ(whole, QSize(300, 200));

  const struct {
    char command;
    const char* fault;
  } refused[] = {
      {'n', "no data"},           {'3', "3 bytes"},       {'g', "over 1 GiB"},
      {'0', "orientation 0"},     {'9', "orientation 9"}, {'w', "width 0"},
      {'h', "height -1"},         {'r', "no preview"},    {'z', "0x100 is no"},
      {'x', "GetJpegPreview throws"},
  };
  for (const auto& c : refused) {
    QByteArray data("untouched");
    int orientation = -7;
    QSize size(-7, -7);
    EXPECT_FALSE(ask(c.command, data, orientation, size)) << c.fault;
    EXPECT_EQ(data, "untouched") << c.fault;
    EXPECT_EQ(orientation, -7) << c.fault;
    EXPECT_EQ(size, QSize(-7, -7)) << c.fault;
  }

  // The script plug-in comes after the last one with previews: its stream
  // test is never run for a preview.
  const int tests = ScriptQuery<int>(w.Path("zeltest_script.so"), "ZelTestLoadTestCalls");
  QFile script(w.Write("s.zts", ScriptPicture('S')));
  ASSERT_TRUE(script.open(QIODevice::ReadOnly));
  EXPECT_FALSE(loader.JpegPreview(script, QSize(64, 64), jpeg, turn, whole));
  EXPECT_EQ(ScriptQuery<int>(w.Path("zeltest_script.so"), "ZelTestLoadTestCalls"), tests);
}

TEST(PictureLoader, StreamsThatNoPluginReadsAreNotSupported) {
  LoaderWorld w({"script"});
  {
    TPictureLoader loader;
    loader.SetPluginDir(w.World.ProgramFolder());
    QByteArray data("plain data, nobody's format");
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    TCompatibleBitmapStream graphic;
    try {
      graphic.LoadFromStream(buffer);
      FAIL() << "no plug-in reads this";
    } catch (const EZelError& e) {
      EXPECT_EQ(e.Message(), "not supported.");
    }
  }
  // Without a loader the class reads plain bitmap files.
  QByteArray bmp = Encoded(Make(3, 2, {5, 6, 7}), "bmp");
  QBuffer buffer(&bmp);
  buffer.open(QIODevice::ReadOnly);
  TCompatibleBitmapStream graphic;
  graphic.LoadFromStream(buffer);
  EXPECT_EQ(graphic.Bitmap().size(), QSize(3, 2));
}

TEST(PictureLoader, DefaultPluginReadsJpegAndGifByContent) {
  LoaderWorld w({});
  TPictureLoader loader;
  loader.SetPluginDir(w.World.ProgramFolder());
  loader.AddDefaultPlugin();
  const QString jpg = w.Write("photo.jpg", Encoded(Make(96, 48, Grey(200)), "jpg"));
  // Qt writes no GIF: the smallest GIF there is, one white pixel.
  const QString gif = w.Write("dot.gif", QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00"
                                                    "!\xf9\x04\x01\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00"
                                                    "\x01\x00\x00\x02\x02" "D\x01\x00;", 43));
  // The default plug-in accepts no names; its extensions still go to the
  // stream test rather than giving an empty picture.
  EXPECT_FALSE(loader.CanLoadFile(jpg));
  const QImage a = LoadPictureFile(jpg, MarkPlaceholder), b = LoadPictureFile(gif, MarkPlaceholder);
  EXPECT_EQ(a.size(), QSize(96, 48));
  EXPECT_NEAR(At(a, 10, 10)[1], 200, 3);
  EXPECT_EQ(b.size(), QSize(1, 1));
  // A .jpg that holds something else is not decoded by it.
  const QString fake = w.Write("fake.jpg", Encoded(Make(4, 4), "png"));
  EXPECT_TRUE(IsPlaceholder(LoadPictureFile(fake, MarkPlaceholder)));
}

TEST(PictureLoader, PluginCallsNeverOverlap) {
  LoaderWorld w({"script"});
  TPictureLoader loader;
  loader.SetPluginDir(w.World.ProgramFolder());
  const QString path = w.Write("c.zts", ScriptPicture('S'));
  std::vector<std::thread> threads;
  std::atomic<int> loaded{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int k = 0; k < 25; ++k)
        if (LoadPictureFile(path, MarkPlaceholder).size() == QSize(2, 2)) ++loaded;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(loaded.load(), 100);
  EXPECT_EQ(ScriptQuery<int>(w.Path("zeltest_script.so"), "ZelTestMaxConcurrentCalls"), 1);
}

TEST(LoadPictureFile, HostilePicturesEndInThePlaceholder) {
  TTempWorld world;
  Bitmap24::ApplyAllocationLimit();
  const QByteArray png = Encoded(Random(64, 64, 3), "png");
  const QByteArray jpg = Encoded(Random(64, 64, 3), "jpg");
  const struct {
    const char* name;
    QByteArray data;
  } files[] = {
      {"bomb.png", PngClaiming(60000, 60000)},  // 10 GB claimed: refused by the limit
      {"wide.png", PngClaiming(0x7FFFFFFF, 1)},
      {"zero.png", PngClaiming(0, 0)},
      {"truncated.png", png.left(png.size() / 3)},
      {"header-only.jpg", jpg.left(20)},
      {"empty.bmp", ""},
      {"garbage.bmp", "BM this is no bitmap at all"},
      {"garbage.ico", QByteArray(64, '\0')},
      {"unknown.xyz", png},
      {"absent.png", QByteArray()},
  };
  for (const auto& f : files) {
    const QString path = f.data.isNull() ? world.Root() + "/absent.png" : world.Write(f.name, f.data);
    EXPECT_TRUE(IsPlaceholder(LoadPictureFile(path, MarkPlaceholder))) << f.name;
  }
  // A progressive JPEG claiming 60000 x 60000 pixels would take about 10 GB
  // of coefficients to decode at any scale: refused before it asks for them,
  // for a box as well.
  const QByteArray small = Encoded(Random(32, 32, 3), "jpg", true);
  QByteArray huge = small;
  const qsizetype frame = huge.indexOf("\xFF\xC2");
  ASSERT_GT(frame, 0);
  huge.replace(frame + 5, 4, QByteArray("\xEA\x60\xEA\x60", 4));
  const QString hugePath = world.Write("bomb-progressive.jpg", huge);
  for (const QSize box : {QSize(), QSize(100, 100), QSize(40000, 40000)})  // whole, 1/8, Qt's scaling
    EXPECT_TRUE(IsPlaceholder(LoadPictureFile(hugePath, MarkPlaceholder, box))) << box.width();
  // A truncated JPEG may decode in part; it never fails worse than that.
  const QImage partial = LoadPictureFile(world.Write("cut.jpg", jpg.left(jpg.size() / 2)), MarkPlaceholder);
  EXPECT_TRUE(IsPlaceholder(partial) || partial.size() == QSize(64, 64));
  // Without a placeholder routine a failure is an empty bitmap.
  EXPECT_TRUE(LoadPictureFile(world.Root() + "/bomb.png", {}).isNull());
}

TEST(LoadPictureFile, ABoxGivesAReducedPictureThatStillFillsIt) {
  LoaderWorld w({"script"});
  TPictureLoader loader;
  loader.SetPluginDir(w.World.ProgramFolder());
  // A JPEG stored on its side, to be turned right when shown: its left
  // column (white) is the top row.
  QImage side = Make(400, 300, Grey(0));
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 40; ++x) Set(side, x, y, Grey(255));
  QByteArray turned;
  {
    QBuffer buffer(&turned);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    ASSERT_TRUE(writer.write(side));
  }
  const struct {
    const char* name;
    QByteArray data;
    QSize box, size, whole;
  } cases[] = {
      // JPEG pictures decode at a half, a quarter or an eighth of their size.
      {"photo.jpg", Encoded(Make(400, 300, Grey(90)), "jpg"), {100, 100}, {100, 75}, {400, 300}},
      {"photo5.jpg", Encoded(Make(400, 300, Grey(90)), "jpg"), {130, 100}, {200, 150}, {400, 300}},  // not 3/8
      {"photo1.jpg", Encoded(Make(400, 300, Grey(90)), "jpg"), {50, 50}, {100, 75}, {400, 300}},  // 50 x 37 is not enough
      {"photo4.jpg", Encoded(Make(400, 300, Grey(90)), "jpg"), {40, 40}, {50, 38}, {400, 300}},  // 37.5 rounds up
      {"photo2.jpg", Encoded(Make(400, 300, Grey(90)), "jpg"), {1000, 1000}, {400, 300}, {400, 300}},
      {"photo6.jpg", Encoded(Make(400, 300, Grey(90)), "jpg"), {300, 300}, {400, 300}, {400, 300}},  // more than half: whole
      {"photo3.jpg", Encoded(Make(400, 300, Grey(90)), "jpg"), {}, {400, 300}, {400, 300}},
      {"side.jpg", turned, {100, 100}, {75, 100}, {300, 400}},
      {"a.zts", ScriptPicture('S'), {1, 1}, {2, 2}, {2, 2}},  // a plug-in that can only give it whole
      {"missing.jpg", QByteArray(), {100, 100}, {3, 3}, {}},
  };
  for (const auto& c : cases) {
    const QString path = c.data.isNull() ? w.Path(c.name) : w.Write(c.name, c.data);
    QSize whole(-5, -5);
    const QImage image = LoadPictureFile(path, MarkPlaceholder, c.box, &whole);
    EXPECT_EQ(image.size(), c.size) << c.name;
    EXPECT_EQ(image.format(), QImage::Format_BGR888) << c.name;
    EXPECT_EQ(whole, c.whole) << c.name;
  }
  const QImage top = LoadPictureFile(w.Path("side.jpg"), MarkPlaceholder, QSize(100, 100));
  EXPECT_GT(At(top, 37, 2)[0], 200);
  EXPECT_LT(At(top, 37, 60)[0], 50);
  // Colours come through in their order.
  const QImage red = LoadPictureFile(w.Write("red.jpg", Encoded(Make(400, 300, {0, 0, 255}), "jpg")), MarkPlaceholder,
                                     QSize(100, 100));
  EXPECT_GT(At(red, 50, 37)[2], 230);
  EXPECT_LT(At(red, 50, 37)[0], 30);

  // The default plug-in reads its JPEG pictures at a reduced scale too.
  loader.AddDefaultPlugin();
  QSize whole;
  EXPECT_EQ(LoadPictureFile(w.Path("photo.jpg"), MarkPlaceholder, QSize(40, 40), &whole).size(), QSize(50, 38));
  EXPECT_EQ(whole, QSize(400, 300));
}

TEST(LoadPictureFile, WholeJpegPicturesAreExactlyWhatQtsReaderGives) {
  TTempWorld world;
  const auto jpeg = [](const QImage& image, bool progressive) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.setQuality(85);
    writer.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(writer.write(image));
    return bytes;
  };
  // An EXIF block with nothing but the orientation (1 to 8), as cameras
  // write it, put in front of the picture's other markers.
  const auto oriented = [](QByteArray bytes, int orientation) {
    const char exif[] = {'\xFF', '\xE1', 0, 34, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
                         0x12, 0x01, 3, 0, 1, 0, 0, 0, char(orientation), 0, 0, 0, 0, 0, 0, 0};
    return bytes.insert(2, exif, sizeof exif);
  };
  // A file cut short at a scan's marker, or inside the scan: libjpeg fills
  // in what is missing from its neighbours' averages.
  const auto cut = [](const QByteArray& bytes, int scan, bool inside) {
    qsizetype at = -1;
    for (int k = 0; k <= scan + (inside ? 1 : 0); ++k) at = bytes.indexOf("\xFF\xDA", at + 1);
    const qsizetype before = bytes.lastIndexOf("\xFF\xDA", at - 1);
    return bytes.left(inside ? (before + at) / 2 : at);
  };
  const QImage photo = Random(203, 151, 11);
  const struct {
    const char* name;
    QByteArray data;
    QSize box;
  } cases[] = {
      {"baseline.jpg", jpeg(photo, false), {}},
      {"progressive.jpg", jpeg(photo, true), {}},
      {"progressive-averages-alone.jpg", cut(jpeg(photo, true), 1, false), {}},
      {"progressive-cut-in-a-scan.jpg", cut(jpeg(photo, true), 1, true), {}},
      {"grey.jpg", jpeg(photo.convertToFormat(QImage::Format_Grayscale8), false), {}},
      {"smaller-than-the-box.jpg", jpeg(photo, false), {2000, 2000}},
      {"turned-6.jpg", oriented(jpeg(photo, false), 6), {}},
      {"turned-8-box.jpg", oriented(jpeg(photo, true), 8), {1000, 1000}},
      {"turned-3.jpg", oriented(jpeg(photo, false), 3), {}},
      {"mirrored-2.jpg", oriented(jpeg(photo, false), 2), {}},
      {"transposed-5.jpg", oriented(jpeg(photo, false), 5), {}},
      {"transversed-7.jpg", oriented(jpeg(photo, false), 7), {}},
  };
  for (const auto& c : cases) {
    const QString path = world.Write(c.name, c.data);
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QImage expected;
    ASSERT_TRUE(reader.read(&expected)) << c.name;
    QSize whole;
    const QImage image = LoadPictureFile(path, MarkPlaceholder, c.box, &whole);
    EXPECT_EQ(image, Bitmap24::As24(expected)) << c.name;
    EXPECT_EQ(whole, expected.size()) << c.name;
  }
  // The turn is really in the file: turned a quarter, the picture stands upright.
  EXPECT_EQ(LoadPictureFile(world.Root() + "/turned-6.jpg", MarkPlaceholder).size(), QSize(151, 203));
}

TEST(LoadPictureFile, IconsAndBitmapsAndTransparency) {
  TTempWorld world;
  QImage icon(16, 16, QImage::Format_ARGB32);
  icon.fill(qRgba(200, 100, 50, 255));
  icon.setPixel(0, 0, qRgba(200, 100, 50, 0));
  icon.setPixel(1, 0, qRgba(200, 100, 50, 128));
  const QImage a = LoadPictureFile(world.Write("app.ico", Encoded(icon, "ico")), MarkPlaceholder);
  ASSERT_EQ(a.size(), QSize(16, 16));
  EXPECT_EQ(a.format(), QImage::Format_BGR888);
  EXPECT_EQ(At(a, 5, 5), (Bgr{50, 100, 200}));
  EXPECT_EQ(At(a, 0, 0), Grey(0));  // transparent: black shows
  EXPECT_NEAR(At(a, 1, 0)[2], 100, 1);

  const QImage b = LoadPictureFile(world.Write("x.bmp", Encoded(Make(3, 2, {1, 2, 3}), "bmp")), MarkPlaceholder);
  EXPECT_EQ(At(b, 2, 1), (Bgr{1, 2, 3}));
  const QImage c = LoadPictureFile(world.Write("x.PNG", Encoded(icon, "png")), MarkPlaceholder);
  EXPECT_EQ(At(c, 0, 0), Grey(0));
  EXPECT_EQ(At(c, 3, 3), (Bgr{50, 100, 200}));
  // With a box, a picture whose decoder has no cheaper scale comes whole:
  // a caller's own reduction of it is then the reduction of the picture.
  QSize whole;
  const QImage d = LoadPictureFile(world.Write("big.png", Encoded(Random(400, 300, 5), "png")), MarkPlaceholder,
                                   QSize(100, 100), &whole);
  EXPECT_EQ(d, Bitmap24::As24(Random(400, 300, 5)));
  EXPECT_EQ(whole, QSize(400, 300));
}

TEST(LoadPictureFile, StandardPlaceholder) {
  QImage bitmap;
  StandardPlaceholder(bitmap, "/some/where/README");
  ASSERT_EQ(bitmap.size(), QSize(200, 200));
  EXPECT_EQ(bitmap.format(), QImage::Format_BGR888);
  EXPECT_EQ(At(bitmap, 0, 0), (Bgr{255, 0, 0}));  // blue
  int light = 0;  // the text, antialiased
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 200; ++x) light += At(bitmap, x, y)[1] > 128;
  EXPECT_GT(light, 10);

  QImage icon;
  StandardPlaceholder(icon, "/some/where/notes.txt");
  EXPECT_FALSE(icon.isNull());
  EXPECT_EQ(icon.format(), QImage::Format_BGR888);
  EXPECT_LE(icon.width(), 64);
}

TEST(LoadPictureFile, FifosAndDevicesNamedLikePicturesGiveThePlaceholderWithoutBlocking) {
  LoaderWorld w({"script"});
  TPictureLoader loader;
  loader.SetPluginDir(w.World.ProgramFolder());
  loader.AddDefaultPlugin();
  QStringList fifos;
  // Qt's readers, the bitmap and icon paths, the default plug-in, a plug-in stream.
  for (const char* name : {"trap.jpg", "trap.png", "trap.bmp", "trap.ico", "trap.gif", "trap.zts"}) {
    fifos << w.Path(QLatin1String(name));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifos.last()).constData(), 0600), 0);
  }
  const QString device = w.Path("null.png");
  ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), device));
  for (const QString& path : fifos + QStringList{device}) {
    SCOPED_TRACE(path.toStdString());
    QImage whole, boxed;
    TDecodedPicture decoded;
    EXPECT_TRUE(EndsWithoutAWriter(fifos, [&] {
      whole = LoadPictureFile(path, MarkPlaceholder);
      boxed = LoadPictureFile(path, MarkPlaceholder, QSize(100, 100));
      decoded = TPictureReader::DecodeFile(path, QSize(100, 100));
      static_cast<void>(TPictureReader::SmallerRenditionIsCheap(path));
    }));
    EXPECT_TRUE(IsPlaceholder(whole));
    EXPECT_TRUE(IsPlaceholder(boxed));
    EXPECT_TRUE(decoded.NeedsPlaceholder);
    EXPECT_FALSE(decoded.Failed);
  }
}
