#include <gtest/gtest.h>

#include <atomic>
#include <random>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QTemporaryDir>
#include <QThread>
#include <QWaitCondition>

#include "bitmap24.h"
#include "eventually.h"
#include "lock_guard.h"
#include "picture_reader.h"

namespace {

// A decoder that records what it is asked for and, while closed, holds the
// worker inside a decode.
class TGatedDecoder {
public:
  TPictureReader::TDecoder Function() {
    return [this](const QString& path, const QSize& box) {
      {
        TLockGuard lock(FLock);
        FAsked.append(box.isEmpty() ? path : path + QStringLiteral("@box"));
        while (FClosed) lock.Wait(FOpened);
      }
      TDecodedPicture p;
      const bool preview = !box.isEmpty();
      p.Bitmap = Bitmap24::New(preview ? 10 : 40, preview ? 5 : 20);
      Bitmap24::Fill(p.Bitmap, qRgb(1, 2, 3));
      p.WholeSize = QSize(40, 20);
      p.Preview = preview;
      return p;
    };
  }
  void Close() {
    TLockGuard lock(FLock);
    FClosed = true;
  }
  void Open() {
    TLockGuard lock(FLock);
    FClosed = false;
    FOpened.wakeAll();
  }
  // A copy of its own, not one sharing the list the worker appends to.
  QString Asked() {
    TLockGuard lock(FLock);
    return FAsked.join(u' ');
  }

private:
  QMutex FLock;
  QWaitCondition FOpened;
  bool FClosed = false;
  QStringList FAsked;
};

}  // namespace

TEST(PictureReader, ReadsTheCurrentPictureFirstThenItsNeighboursAndHoldsNoOthers) {
  TGatedDecoder decoder;
  TPictureReader reader(decoder.Function());
  QStringList ready;
  QObject here;  // on this thread: Ready arrives here queued
  QObject::connect(&reader, &TPictureReader::Ready, &here, [&](const QString& p) { ready << p; });
  reader.Want("/a", QSize(), {"/b", "/c"});
  ASSERT_TRUE(Eventually([&] { return ready.size() == 3; }));
  EXPECT_EQ(decoder.Asked(), "/a /b /c");
  EXPECT_EQ(reader.HeldCount(), 3);
  ASSERT_TRUE(reader.Find("/a"));
  EXPECT_EQ(reader.Find("/a")->Bitmap.size(), QSize(40, 20));

  // Stepping on: /a is let go, /b and /c are not read again, /d is.
  reader.Want("/b", QSize(), {"/c", "/d"});
  EXPECT_FALSE(reader.Find("/a"));
  ASSERT_TRUE(Eventually([&] { return reader.Idle() && ready.size() == 4; }));
  EXPECT_EQ(decoder.Asked(), "/a /b /c /d");
  EXPECT_EQ(reader.HeldCount(), 3);
}

TEST(PictureReader, ASmallerRenditionComesFirstAndAPictureNoLongerWantedIsDropped) {
  TGatedDecoder decoder;
  TPictureReader reader(decoder.Function());
  QStringList ready;
  QObject here;  // on this thread: Ready arrives here queued
  QObject::connect(&reader, &TPictureReader::Ready, &here, [&](const QString& p) { ready << p; });
  reader.Want("/big", QSize(10, 10), {});
  ASSERT_TRUE(Eventually([&] { return ready.size() == 2; }));
  EXPECT_EQ(decoder.Asked(), "/big@box /big");
  EXPECT_FALSE(reader.Find("/big")->Preview);
  EXPECT_EQ(reader.HeldCount(), 1);  // the smaller one went when the whole one came

  // While /x is being read the viewer moves on: /x is not kept.
  decoder.Close();
  reader.Want("/x", QSize(), {});
  ASSERT_TRUE(Eventually([&] { return decoder.Asked().count(u' ') == 2; }));
  reader.Want("/y", QSize(), {});
  decoder.Open();
  ASSERT_TRUE(Eventually([&] { return reader.Find("/y").has_value(); }));
  EXPECT_FALSE(reader.Find("/x"));
  EXPECT_EQ(reader.HeldCount(), 1);
}

TEST(PictureReader, RealFilesAreReadAndAChangedFileIsReadAgain) {
  QTemporaryDir dir;
  const QString a = dir.filePath("a.png"), gone = dir.filePath("gone.png"), text = dir.filePath("t.txt");
  ASSERT_TRUE(Bitmap24::New(30, 20).save(a));
  QFile t(text);
  ASSERT_TRUE(t.open(QIODevice::WriteOnly));
  t.write("no picture");
  t.close();
  TPictureReader reader;
  reader.Want(a, QSize(), {text});
  ASSERT_TRUE(Eventually([&] { return reader.Find(a) && reader.Find(text); }));
  EXPECT_EQ(reader.Find(a)->Bitmap.size(), QSize(30, 20));
  EXPECT_EQ(reader.Find(a)->Bitmap.format(), Bitmap24::Format);
  EXPECT_TRUE(reader.Find(text)->NeedsPlaceholder);

  QThread::msleep(20);
  ASSERT_TRUE(Bitmap24::New(31, 21).save(a));
  EXPECT_FALSE(reader.Find(a));  // held, but for the file as it was
  ASSERT_TRUE(Eventually([&] { return reader.Find(a).has_value(); }));
  EXPECT_EQ(reader.Find(a)->Bitmap.size(), QSize(31, 21));
}

// Many quick changes of what is wanted while the worker reads: the held
// pictures stay within the current one and its neighbours, and nothing is
// lost or read twice for the final wish. Run under ThreadSanitizer too.
TEST(PictureReader, QuickChangesFromTheViewerThread) {
  std::atomic<int> decodes{0};
  TPictureReader reader([&](const QString&, const QSize&) {
    ++decodes;
    TDecodedPicture p;
    p.Bitmap = Bitmap24::New(4, 4);
    return p;
  });
  std::mt19937 rng(7);
  QStringList files;
  for (int i = 0; i < 12; ++i) files << QStringLiteral("/f%1").arg(i);
  for (int round = 0; round < 300; ++round) {
    const int i = int(rng() % 12);
    reader.Want(files[i], QSize(), {files[(i + 1) % 12], files[(i + 11) % 12]});
    reader.Find(files[(i + 1) % 12]);
    EXPECT_LE(reader.HeldCount(), 3);
    if (round % 7 == 0) QCoreApplication::processEvents();
  }
  reader.Want(files[5], QSize(), {files[6], files[4]});
  ASSERT_TRUE(Eventually([&] { return reader.Idle(); }));
  for (int i : {4, 5, 6}) EXPECT_TRUE(reader.Find(files[i])) << i;
  EXPECT_EQ(reader.HeldCount(), 3);
  EXPECT_GE(decodes.load(), 3);
}
