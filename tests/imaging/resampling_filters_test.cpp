#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "bitmap24.h"
#include "graphics_filters.h"
#include "bitmaps.h"
#include "imaging_math.h"
#include "kernel_targets.h"
#include "resample_kernels.h"
#include "resampling_filters.h"

using namespace TestBitmaps;

namespace {

// A clock that advances 5 ms at every reading.
class FakeClock {
public:
  FakeClock() {
    TCustomGraphicsFilter::SetTickSource([this] { return FNow += 5; });
  }
  ~FakeClock() { TCustomGraphicsFilter::SetTickSource({}); }

private:
  qint64 FNow = 1000;
};

QImage Resample(TCustomGraphicsFilter& f, const QImage& src, int w, int h) {
  QImage dest = Make(w, h, {1, 2, 3});
  EXPECT_TRUE(f.Interpolate(&src, &dest));
  return dest;
}

}  // namespace

TEST(Nearest, SamplesWithTheDestinationSizeAsDivisor) {
  QImage work;
  TNearest f(&work);
  const QImage src = FromGreys({{0, 10, 20, 30}});
  // sx(i) = Trunc(i / Wd * (Ws - 1) + 0.5)
  EXPECT_EQ(Row(Resample(f, src, 8, 1), 0), (std::vector<int>{0, 0, 10, 10, 20, 20, 20, 30}));
  EXPECT_EQ(Row(Resample(f, src, 2, 1), 0), (std::vector<int>{0, 20}));
  const QImage tall = FromGreys({{5}, {6}, {7}});
  EXPECT_EQ(Column(Resample(f, tall, 1, 4), 0), (std::vector<int>{5, 6, 6, 7}));
}

TEST(Nearest, AnswersAsInterpolatingFilterWithoutBitmaps) {
  QImage work;
  EXPECT_TRUE(TNearest(&work).Interpolate(nullptr, nullptr));
  EXPECT_TRUE(TBiLinear(&work).Interpolate(nullptr, nullptr));
  EXPECT_TRUE(TAverageOperation(&work).Interpolate(nullptr, nullptr));
  EXPECT_TRUE(TComplement(&work).Interpolate(nullptr, nullptr));
  EXPECT_FALSE(TRotate(&work).Interpolate(nullptr, nullptr));
  EXPECT_FALSE(TResizeFilter(&work).Interpolate(nullptr, nullptr));
}

TEST(BiLinear, HorizontalPassUsesFloorOfSixteenBitWeights) {
  QImage work;
  TBiLinear f(&work);
  // x = i / 4 * 3: 0, 0.75, 1.5, 2.25, 3. A falling step rounds down
  // (arithmetic shift): 10 + floor(-10 * 0.75) = 2, 100 + floor(-12.5) = 87.
  const QImage src = FromGreys({{10, 0, 0, 0}, {0, 200, 100, 50}});
  QImage dest = Make(5, 2);
  ASSERT_TRUE(f.Interpolate(&src, &dest));
  // The scratch bitmap holds the horizontal pass: Wd x Hs.
  ASSERT_EQ(work.size(), QSize(5, 2));
  EXPECT_EQ(Row(work, 0), (std::vector<int>{10, 2, 0, 0, 0}));
  EXPECT_EQ(Row(work, 1), (std::vector<int>{0, 150, 150, 87, 50}));
  // Even at the same height the vertical pass blends: row 1 samples 0.5.
  EXPECT_EQ(Row(dest, 0), (std::vector<int>{10, 2, 0, 0, 0}));
  EXPECT_EQ(Row(dest, 1), (std::vector<int>{5, 76, 75, 43, 25}));
}

TEST(BiLinear, SameSizeCopiesRowsButBlendsColumns) {
  QImage work;
  TBiLinear f(&work);
  // Rows sample j * (Hs - 1) / Hs: 0, 0.75, 1.5, 2.25; the last row reuses
  // the next row fetched for the row before it (row 2, not row 3).
  const QImage src = FromGreys({{0, 0}, {100, 100}, {200, 200}, {40, 40}});
  const QImage dest = Resample(f, src, 2, 4);
  EXPECT_EQ(Column(dest, 0), (std::vector<int>{0, 75, 150, 200}));
  const QImage wide = FromGreys({{9, 80, 7, 255}});
  EXPECT_EQ(Row(Resample(f, wide, 4, 1), 0), (std::vector<int>{9, 80, 7, 255}));
}

// The vertical pass blends whole rows a vector at a time; weights of 2^15
// and more take another way through the 16-bit multiply than smaller ones.
// Rows of 37 pixels leave a tail after the vectors of every target.
TEST(BiLinear, VerticalBlendMatchesTheFormulaOnEveryTarget) {
  const QImage src = Random(37, 7, 11);
  ForEachKernelTarget([&] {
    for (const int hd : {7, 23, 64}) {
      QImage dest = Make(37, hd);
      TBiLinear::VerticalPass(src, dest);
      for (int j = 0; j < hd; ++j) {
        const long double y = (long double)j / hd * 6;
        const int y0 = int(y), f = int((y - y0) * 65536);
        // The last row blends with the row fetched for the row before it.
        const int next = j < hd - 1 ? std::min(y0 + 1, 6) : std::min(int((long double)(j - 1) / hd * 6) + 1, 6);
        for (int x = 0; x < 37; ++x)
          for (int ch = 0; ch < 3; ++ch) {
            const int a = At(src, x, y0)[ch], b = At(src, x, next)[ch];
            ASSERT_EQ(At(dest, x, j)[ch], uint8_t(a + (((b - a) * f) >> 16))) << hd << " rows, row " << j << ", x " << x;
          }
      }
    }
  });
}

TEST(BiLinear, OneRowSourceEnlargesWithoutReadingPastIt) {
  QImage work;
  TBiLinear f(&work);
  const QImage dest = Resample(f, FromGreys({{30, 60}}), 2, 5);
  EXPECT_EQ(Column(dest, 0), (std::vector<int>(5, 30)));
  EXPECT_EQ(Column(dest, 1), (std::vector<int>(5, 60)));
}

TEST(BiLinear, DestinationWidthOneIsAnArithmeticError) {
  FakeClock clock;
  QImage work;
  TBiLinear f(&work);
  const QImage src = Make(4, 4);
  QImage dest = Make(1, 3);
  EXPECT_THROW(f.Interpolate(&src, &dest), EInvalidOp);
  // The cost is recorded on the failing path too.
  EXPECT_EQ(f.Cost(), 5);
  EXPECT_EQ(f.StartTick(), 0);
}

TEST(AverageOperation, AveragesTheCoveredArea) {
  QImage work;
  TAverageOperation f(&work);
  // r = 1.5: [0, 1.5) and [1.5, 3).
  EXPECT_EQ(Row(Resample(f, FromGreys({{30, 60, 90}}), 2, 1), 0), (std::vector<int>{40, 80}));
  // Equal sizes copy.
  EXPECT_EQ(Row(Resample(f, FromGreys({{3, 250, 17}}), 3, 1), 0), (std::vector<int>{3, 250, 17}));
  // Vertical pass, same scheme.
  EXPECT_EQ(Column(Resample(f, FromGreys({{30}, {60}, {90}}), 1, 2), 0), (std::vector<int>{40, 80}));
}

namespace {

// One pass of the area average transcribed step by step, on one channel of
// a line of values.
std::vector<int> AverageLine(const std::vector<int>& src, int wd) {
  const int ws = int(src.size());
  const long double r = (long double)ws / wd;
  std::vector<int> start(wd + 1), weight(wd + 1);
  for (int k = 0; k <= wd; ++k) {
    const double p = double(r * k);
    start[k] = int(p);
    weight[k] = int((p - (long double)start[k]) * 256);
  }
  const int scale = int(r * 256);
  std::vector<int> out(wd);
  int s = 0, c = 0;
  for (int i = 0; i < wd; ++i) {
    int sum = (src[s] * (256 - c)) >> 8;
    for (int x = start[i] + 1; x <= start[i + 1] - 1; ++x) sum += src[x];
    s = start[i + 1];
    c = weight[i + 1];
    if (c != 0) sum += (src[s] * c) >> 8;
    out[i] = ((sum * 256) / scale) & 255;
  }
  return out;
}

// The pass across alone.
QImage AverageAcrossReference(const QImage& src, int wd) {
  QImage mid = Make(wd, src.height());
  for (int y = 0; y < src.height(); ++y)
    for (int ch = 0; ch < 3; ++ch) {
      std::vector<int> line;
      for (int x = 0; x < src.width(); ++x) line.push_back(At(src, x, y)[ch]);
      const std::vector<int> r = AverageLine(line, wd);
      for (int x = 0; x < wd; ++x) {
        Bgr v = At(mid, x, y);
        v[ch] = uint8_t(r[x]);
        Set(mid, x, y, v);
      }
    }
  return mid;
}

QImage AverageReference(const QImage& src, int wd, int hd) {
  const QImage mid = AverageAcrossReference(src, wd);
  QImage out = Make(wd, hd);
  for (int x = 0; x < wd; ++x)
    for (int ch = 0; ch < 3; ++ch) {
      std::vector<int> line;
      for (int y = 0; y < src.height(); ++y) line.push_back(At(mid, x, y)[ch]);
      const std::vector<int> r = AverageLine(line, hd);
      for (int y = 0; y < hd; ++y) {
        Bgr v = At(out, x, y);
        v[ch] = uint8_t(r[y]);
        Set(out, x, y, v);
      }
    }
  return out;
}

}  // namespace

TEST(AverageOperation, ReductionMatchesTheSchemeStepByStep) {
  QImage work;
  TAverageOperation f(&work);
  // Widths with and without row padding, ratios just above 1, around 3.4,
  // and beyond 257 pixels per destination pixel.
  // Rows of several vectors of destination pixels, with a last vector
  // full, short by one or by most of its lanes. Reductions by just below
  // and just above four (runs of five pixels and of six), and a one-row
  // picture whose runs read up to its row's padding.
  const struct {
    int ws, hs, wd, hd;
  } cases[] = {{8, 8, 3, 5},     {12, 9, 11, 8},   {37, 23, 11, 7},   {64, 40, 19, 12},
               {97, 61, 31, 17}, {5, 300, 4, 1},   {600, 3, 2, 2},    {7, 1, 7, 1},
               {548, 5, 162, 3}, {400, 4, 47, 2},  {1000, 3, 17, 3},  {333, 2, 320, 2},
               {997, 3, 250, 2}, {1003, 3, 250, 2}, {1641, 1, 1000, 1}};
  ForEachKernelTarget([&] {
    for (const auto& c : cases) {
      const QImage src = Random(c.ws, c.hs, unsigned(c.ws * 31 + c.hs));
      ASSERT_TRUE(Same(Resample(f, src, c.wd, c.hd), AverageReference(src, c.wd, c.hd)))
          << c.ws << "x" << c.hs << " -> " << c.wd << "x" << c.hd;
    }
  });
}

// Runs of every length the pass across reads in vectors: whole pixels
// around what one load of each instruction set takes (5, 10 and 21 pixels)
// and twice that, up to the longest runs there are (257 pixels), ratios
// just below and above the switch from the short runs' windows (runs of
// five pixels) and a whole ratio, where every run ends on a pixel's edge.
// Rows of 37 destination pixels leave a part of a vector on every target;
// sources with and without row padding. Then rows too short for a vector:
// their first runs are read forward or byte by byte.
TEST(AverageOperation, RunsOfEveryLengthMatchTheSchemeOnEveryTarget) {
  const double ratios[] = {3.9, 4.6, 5.5, 6.5, 10.5, 11.5, 16, 21.5, 22.5, 42.5, 43.5, 64.3, 128.7, 255.2};
  struct Case {
    int ws, hs, wd;
  };
  std::vector<Case> cases;
  for (double r : ratios)
    for (int wd : {37, 38}) cases.push_back({int(r * wd), 3, wd});
  for (Case c : {Case{13, 1, 2}, Case{13, 2, 2}, Case{30, 2, 4}, Case{40, 1, 3}, Case{64, 2, 3}, Case{90, 1, 4}})
    cases.push_back(c);
  ForEachKernelTarget([&] {
    for (const Case& c : cases) {
      const QImage src = Random(c.ws, c.hs, unsigned(c.ws * 7 + c.wd));
      QImage across;
      TAverageOperation::HorizontalPass(src, c.wd, across);
      ASSERT_TRUE(Same(across, AverageAcrossReference(src, c.wd))) << c.ws << "x" << c.hs << " -> " << c.wd;
    }
  });
}

namespace {

// A copy of a picture in memory that ends where an unreadable page
// begins: a read past its last row's bytes faults.
class TGuardedPicture {
public:
  TGuardedPicture(const QImage& from, qsizetype stride) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE)), bytes = size_t(stride) * size_t(from.height());
    FSize = (bytes + page - 1) / page * page + page;
    FMemory = static_cast<uint8_t*>(mmap(nullptr, FSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (FMemory == MAP_FAILED) throw std::runtime_error("mmap");
    uint8_t* guard = FMemory + FSize - page;
    if (mprotect(guard, page, PROT_NONE) != 0) throw std::runtime_error("mprotect");
    uint8_t* data = guard - bytes;
    for (int y = 0; y < from.height(); ++y)
      std::memcpy(data + y * stride, from.constScanLine(y), size_t(from.width()) * 3);
    FImage = QImage(static_cast<const uchar*>(data), from.width(), from.height(), stride, QImage::Format_BGR888);
  }
  ~TGuardedPicture() { munmap(FMemory, FSize); }
  const QImage& Image() const { return FImage; }

private:
  uint8_t* FMemory = nullptr;
  size_t FSize = 0;
  QImage FImage;
};

}  // namespace

// The last pixel of the picture right before an unreadable page, with one
// byte of row padding after it (the most a row's last pixel may be read
// past) or none (the last row then goes the plain way, the rows before read
// on into the next): short runs' windows, long runs, runs ending on the
// picture's last pixel and the first runs of rows shorter than a vector
// (the last cases) never read past it.
TEST(AverageOperation, ReadsNothingPastThePicture) {
  const struct {
    int ws, hs, wd;
  } cases[] = {{64, 2, 16},  {101, 3, 25},  {1000, 2, 37}, {1001, 2, 37}, {640, 2, 40},
               {2000, 2, 9},  {5000, 1, 20}, {30, 1, 4},    {13, 1, 2},    {8, 1, 1}};
  ForEachKernelTarget([&] {
    for (const auto& c : cases)
      for (int padding : {0, 1}) {
        const QImage src = Random(c.ws, c.hs, unsigned(c.ws + c.wd));
        const TGuardedPicture guarded(src, qsizetype(c.ws) * 3 + padding);
        QImage across;
        TAverageOperation::HorizontalPass(guarded.Image(), c.wd, across);
        ASSERT_TRUE(Same(across, AverageAcrossReference(src, c.wd)))
            << c.ws << "x" << c.hs << " -> " << c.wd << ", padding " << padding;
      }
  });
}

TEST(AverageOperation, UniformWhiteNeverWraps) {
  QImage work;
  TAverageOperation f(&work);
  // One reducing pass keeps white within 253..255; a second pass starts
  // from that, so a picture reduced along both axes may lose a little more,
  // but never wraps to a small value.
  for (int ws = 1; ws <= 40; ++ws) {
    const QImage row = Make(ws, 1, Grey(255)), square = Make(ws, ws, Grey(255));
    for (int wd = 1; wd <= ws; ++wd) {
      const QImage reducedRow = Resample(f, row, wd, 1);
      const QImage reducedBoth = Resample(f, square, wd, std::max(1, wd - 1));
      for (int x = 0; x < wd; ++x) {
        ASSERT_GE(At(reducedRow, x, 0)[0], 253) << ws << " -> " << wd;
        for (int y = 0; y < reducedBoth.height(); ++y) ASSERT_GE(At(reducedBoth, x, y)[1], 250);
      }
    }
  }
}

TEST(AverageOperation, EnlargingAveragesTheOneOrTwoSourcePixelsCovered) {
  QImage work;
  TAverageOperation f(&work);
  // 2 -> 3: the middle pixel straddles both source pixels half and half.
  EXPECT_EQ(Row(Resample(f, FromGreys({{0, 90}}), 3, 1), 0), (std::vector<int>{0, 45, 90}));
  EXPECT_EQ(Column(Resample(f, FromGreys({{0}, {90}}), 1, 3), 0), (std::vector<int>{0, 45, 90}));
  // Uniform pictures stay uniform, also beyond 256 times, where the
  // reducing scheme's scale would be 0.
  for (QSize size : {QSize(7, 5), QSize(300, 2), QSize(2, 700)}) {
    const QImage dest = Resample(f, Make(1, 1, {255, 128, 0}), size.width(), size.height());
    for (int y = 0; y < dest.height(); ++y)
      for (int x = 0; x < dest.width(); ++x) ASSERT_EQ(At(dest, x, y), (Bgr{255, 128, 0}));
  }
}

TEST(AverageOperation, ZeroDestinationDimensionIsAnArithmeticError) {
  QImage work;
  TAverageOperation f(&work);
  const QImage src = Make(3, 3);
  QImage empty;
  EXPECT_THROW(f.Interpolate(&src, &empty), EZeroDivide);
  const QImage none;
  EXPECT_THROW(f.Interpolate(&none, &empty), EInvalidOp);
  // An empty source cannot fill a destination.
  QImage dest = Make(2, 2);
  EXPECT_THROW(f.Interpolate(&none, &dest), EInvalidGraphicOperation);
}

TEST(Complement, ReducesByAreaAndEnlargesBilinearlyPerAxis) {
  QImage work;
  TComplement f(&work);
  // Stripes of 0 and 255, one column each: the area average of every
  // column pair is 127; bilinear sampling would not give that.
  QImage src = Make(400, 100);
  for (int y = 0; y < 100; ++y)
    for (int x = 1; x < 400; x += 2) Set(src, x, y, Grey(255));
  const QImage dest = Resample(f, src, 200, 300);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 200; ++x) ASSERT_EQ(At(dest, x, y), Grey(127)) << x << "," << y;
  QImage bilinearWork;
  TBiLinear bilinear(&bilinearWork);
  EXPECT_NE(At(Resample(bilinear, src, 200, 300), 1, 0), Grey(127));

  // Enlarging vertically is bilinear: the same blend as TBiLinear.
  const QImage column = FromGreys({{0, 0}, {100, 100}, {200, 200}, {40, 40}});
  EXPECT_EQ(Column(Resample(f, column, 2, 4), 0), (std::vector<int>{0, 75, 150, 200}));
}

TEST(Complement, AnswersFalseInsteadOfRaising) {
  FakeClock clock;
  QImage work;
  TComplement f(&work);
  const QImage one = Make(1, 1), src = Make(5, 5), none;
  QImage oneWide = Make(1, 3), empty, some = Make(2, 2);
  EXPECT_FALSE(f.Interpolate(&one, &oneWide));  // bilinear 0 / 0
  EXPECT_FALSE(f.Interpolate(&src, &empty));    // area average r = 5 / 0
  EXPECT_FALSE(f.Interpolate(&none, &some));    // no source rows
  EXPECT_EQ(f.Cost(), 5);
  EXPECT_EQ(f.StartTick(), 0);
  EXPECT_TRUE(f.Interpolate(&src, nullptr));
}

TEST(Complement, ReducingMatchesTheTwoPassesItChooses) {
  QImage work;
  TComplement f(&work);
  const QImage src = Random(97, 61, 7);
  QImage a, b, expected = Make(31, 17);
  TAverageOperation::HorizontalPass(src, 31, a);
  TAverageOperation::VerticalPass(a, expected);
  EXPECT_TRUE(Same(Resample(f, src, 31, 17), expected));
  QImage expected2 = Make(31, 80);
  TAverageOperation::HorizontalPass(src, 31, b);
  TBiLinear::VerticalPass(b, expected2);
  EXPECT_TRUE(Same(Resample(f, src, 31, 80), expected2));
}

TEST(ResizeFilter, RateAndLimitValidation) {
  QImage work;
  TResizeFilter f(&work);
  EXPECT_EQ(f.GetParamText(), "Rate=100,Limit=1");
  struct Case {
    const char* text;
    const char* validated;
    int rate;
  } cases[] = {
      {"Rate=50, Limit=1", "Rate=50,Limit=1", 50},
      {"Rate=0,Limit=1", "Rate=1,Limit=1", 1},
      {"Rate=5000,Limit=1", "Rate=1000,Limit=1", 1000},
      {"Rate=5000,Limit=0", "Rate=5000,Limit=0", 5000},
      {"Rate=$32,Limit=0", "Rate=$32,Limit=0", 50},  // left as typed with Limit 0
      {"Rate=50,Limit=7", "Rate=50,Limit=1", 50},
      {"Rate=-20,Limit=-3", "Rate=-20,Limit=0", -20},
      {"Rate=50", "Rate=50,Limit=1", 50},  // Limit added
      {"Rate=12.5,Limit=1", "Rate=100,Limit=1", 100},
      {"Limit=0", "Rate=100,Limit=1", 100},
      {"Rate=50,Limit=x", "Rate=100,Limit=1", 100},
  };
  for (const Case& c : cases) {
    f.SetParamText(QString::fromLatin1(c.text));
    EXPECT_EQ(f.GetParamText(), QString::fromLatin1(c.validated)) << c.text;
    EXPECT_EQ(f.Rate(), c.rate) << c.text;
  }
}

TEST(ResizeFilter, ScalesByRate) {
  QImage work;
  TResizeFilter f(&work);
  QImage picture = Random(101, 3, 3);
  f.SetParamText("Rate=50, Limit=1");
  f.Process(picture);
  EXPECT_EQ(picture.size(), QSize(50, 1));

  QImage small = Make(3, 2, {9, 8, 7});
  f.SetParamText("Rate=5000,Limit=0");
  f.Process(small);
  EXPECT_EQ(small.size(), QSize(150, 100));
  EXPECT_EQ(At(small, 149, 99), (Bgr{9, 8, 7}));

  // A rate that is not an integer reverts to the defaults: nothing changes.
  const QImage before = Random(10, 10, 4);
  QImage same = before;
  f.SetParamText("Rate=fifty,Limit=1");
  f.Process(same);
  EXPECT_TRUE(Same(same, before));

  // Never below one pixel.
  QImage tiny = Make(3, 3);
  f.SetParamText("Rate=1,Limit=1");
  f.Process(tiny);
  EXPECT_EQ(tiny.size(), QSize(1, 1));
}

TEST(ResizeFilter, AbsurdSizeIsRefusedNotAllocated) {
  QImage work;
  TResizeFilter f(&work);
  QImage picture = Make(2000, 2000);
  f.SetParamText("Rate=2000000,Limit=0");
  EXPECT_THROW(f.Process(picture), EInvalidGraphicOperation);
  EXPECT_EQ(picture.size(), QSize(2000, 2000));
}

TEST(Rotate, DegreeValidationAndTables) {
  QImage work;
  TRotate f(&work);
  EXPECT_EQ(f.GetParamText(), "Degree=90");
  for (auto [text, expected] : {std::pair{"Degree=400", "Degree=360"}, {"Degree=-5", "Degree=0"},
                                {"Degree=45", "Degree=45"}, {"Degree=x", "Degree=90"}}) {
    f.SetParamText(QString::fromLatin1(text));
    EXPECT_EQ(f.GetParamText(), QString::fromLatin1(expected));
  }
  ASSERT_EQ(f.SinTable().size(), 361u);
  EXPECT_EQ(f.SinTable()[0], 0.0f);
  EXPECT_EQ(f.CosTable()[0], 1.0f);
  EXPECT_EQ(f.SinTable()[30], 0.5f);
  EXPECT_EQ(f.CosTable()[360], 1.0f);
}

TEST(Rotate, ZeroDegreesLeavesTheLastColumnAndRowToTheFillColour) {
  QImage work;
  TRotate f(&work);
  f.SetParamText("Degree=0");
  const QImage src = Random(5, 4, 11);
  QImage picture = src;
  f.Process(picture);
  ASSERT_EQ(picture.size(), QSize(5, 4));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x)
      EXPECT_EQ(At(picture, x, y), (x == 4 || y == 3) ? Grey(255) : At(src, x, y)) << x << "," << y;

  f.SetFillColor(qRgb(10, 20, 30));
  picture = src;
  f.Process(picture);
  EXPECT_EQ(At(picture, 4, 0), (Bgr{30, 20, 10}));
}

TEST(Rotate, PositiveDegreeTurnsCounterClockwise) {
  QImage work;
  TRotate f(&work);
  f.SetParamText("Degree=90");
  QImage picture = Make(5, 5, Grey(100));
  Set(picture, 3, 2, {0, 0, 255});  // right of the centre
  f.Process(picture);
  EXPECT_EQ(At(picture, 2, 1), (Bgr{0, 0, 255}));  // now above it
  EXPECT_EQ(At(picture, 2, 2), Grey(100));
}

namespace {

// The turn worked out plainly in extended precision, pixel by pixel.
QImage RotateReference(const QImage& src, const TRotate& f, int d, Bgr fill = Grey(255)) {
  const int w = src.width(), h = src.height(), cx = w / 2, cy = h / 2;
  const long double c = f.CosTable()[d], s = f.SinTable()[d];
  QImage out = Make(w, h, fill);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const long double dx = x - cx, dy = y - cy;
      const long double u = dx * c - dy * s, v = dx * s + dy * c;
      const int64_t sx = cx + int64_t(u), sy = cy + int64_t(v);
      if (sx >= 0 && sx < w - 1 && sy >= 0 && sy < h - 1) Set(out, x, y, At(src, int(sx), int(sy)));
    }
  return out;
}

}  // namespace

// Every degree, on pictures with even and odd sides, one of them large
// enough for the coordinates to need all their bits, against the formula
// worked out plainly in extended precision.
TEST(Rotate, EveryDegreeMatchesTheExtendedPrecisionFormula) {
  QImage work;
  TRotate f(&work);
  for (const QSize size : {QSize(7, 5), QSize(64, 33), QSize(1, 1), QSize(2, 9), QSize(4097, 3)}) {
    const QImage src = Random(size.width(), size.height(), unsigned(size.width() * 31 + size.height()));
    for (int d = 0; d <= 360; ++d) {
      f.SetParamText(QStringLiteral("Degree=%1").arg(d));
      QImage picture = src;
      f.Process(picture);
      ASSERT_TRUE(Same(picture, RotateReference(src, f, d))) << size.width() << "x" << size.height() << " at " << d;
    }
  }
}

// Pictures of many tiles: the quarter turns copy whole tiles where the
// rounding's one-pixel shift is the same throughout, the other degrees
// compute their sources a vector at a time; both on every instruction set,
// with a grey fill and a coloured one.
TEST(Rotate, TiledTurnsMatchTheFormulaOnEveryTarget) {
  const QSize sizes[] = {QSize(300, 200), QSize(257, 131), QSize(131, 257), QSize(1030, 70)};
  const int degrees[] = {0, 1, 30, 89, 90, 91, 180, 269, 270, 271, 359, 360};
  ForEachKernelTarget([&] {
    QImage work;
    TRotate f(&work);
    for (const QSize size : sizes) {
      const QImage src = Random(size.width(), size.height(), unsigned(size.width() + size.height()));
      for (int d : degrees) {
        f.SetParamText(QStringLiteral("Degree=%1").arg(d));
        f.SetFillColor(qRgb(255, 255, 255));
        QImage picture = src;
        f.Process(picture);
        ASSERT_TRUE(Same(picture, RotateReference(src, f, d))) << size.width() << "x" << size.height() << " at " << d;
        f.SetFillColor(qRgb(10, 20, 30));
        picture = src;
        f.Process(picture);
        ASSERT_TRUE(Same(picture, RotateReference(src, f, d, Bgr{30, 20, 10})))
            << size.width() << "x" << size.height() << " at " << d << ", coloured fill";
      }
    }
  });
}

// A quarter turn's result larger than the cache is put together a block at
// a time aside and written out past the cache: the same bytes as written
// straight, at every alignment of the result's rows, blocks larger than
// the buffer included, and not a byte beside the block's own.
TEST(Rotate, StreamedQuarterTurnBlocksWriteTheirOwnBytesOnlyOnEveryTarget) {
  const QImage src = Random(300, 280, 5);
  const ptrdiff_t stride = src.bytesPerLine();
  struct Case {
    int cols, rows, left, pad;
  } cases[] = {{128, 64, 0, 0}, {129, 65, 1, 1}, {5, 3, 2, 7}, {1, 1, 3, 2}, {4, 4, 5, 32},
               {200, 150, 7, 13}, {127, 63, 21, 0}, {260, 130, 11, 5}, {64, 200, 0, 3}};
  ForEachKernelTarget([&] {
    for (const Case& c : cases)
      for (const int one : {1, -1}) {
        // Pixel (x, y) of the block is the source's at row r0 + one x,
        // column c0 - one y.
        const int r0 = one > 0 ? 2 : c.cols + 2, c0 = one > 0 ? c.rows + 2 : 2;
        const uint8_t* first = src.constBits() + r0 * stride + c0 * 3;
        const ptrdiff_t dstStride = ptrdiff_t(c.left + c.cols + 9) * 3 + c.pad;
        std::vector<uint8_t> dst(size_t(dstStride) * size_t(c.rows + 2), 0xA5);
        uint8_t* block = dst.data() + dstStride + 3 * c.left;
        ResampleKernels::TurnBlock(first, one * stride, -one * 3, block, dstStride, c.cols, c.rows, false, true);
        for (int row = 0; row < c.rows + 2; ++row)
          for (ptrdiff_t byte = 0; byte < dstStride; ++byte) {
            const ptrdiff_t x = byte / 3 - c.left, y = row - 1;
            const uint8_t got = dst[size_t(row * dstStride + byte)];
            const bool inside = y >= 0 && y < c.rows && x >= 0 && x < c.cols && byte < ptrdiff_t(c.left + c.cols) * 3;
            const uint8_t want = inside ? first[x * one * stride - y * one * 3 + byte % 3] : 0xA5;
            ASSERT_EQ(got, want) << c.cols << "x" << c.rows << " turned " << one << ", row " << row << " byte " << byte;
          }
      }
  });
}

// A turned block of a result larger than the cache is made a row at a time
// aside and streamed out: the bytes written straight, at every alignment of
// the result's rows, with sources partly outside the picture, blocks wider
// than the row buffer included, and not a byte beside the block's own.
TEST(Rotate, StreamedTurnedBlocksWriteTheirOwnBytesOnlyOnEveryTarget) {
  const QImage src = Random(300, 280, 9);
  const int64_t stride = src.bytesPerLine();
  constexpr int k = 24;
  const int64_t cn = int64_t(std::llround(std::cos(0.5236) * (1 << k))), sn = int64_t(std::llround(std::sin(0.5236) * (1 << k)));
  struct Case {
    int cols, rows, left, pad, dx, dy;
  } cases[] = {{256, 32, 0, 0, -100, -60}, {257, 33, 1, 1, -120, -40}, {5, 3, 2, 7, 10, 10}, {1, 1, 3, 2, 0, 0},
               {16, 4, 5, 32, -149, -139}, {200, 20, 7, 13, -200, 80}, {512, 3, 21, 0, -250, -100},
               {513, 2, 11, 5, -250, -100}, {600, 5, 0, 3, -300, 0}};
  // Lines the next block would read, for the prefetching along the way.
  std::vector<const uint8_t*> ahead;
  for (int r = 0; r < 40; ++r) ahead.push_back(src.constBits() + r * stride);
  ForEachKernelTarget([&] {
    for (const Case& c : cases) {
      const ptrdiff_t dstStride = ptrdiff_t(c.left + c.cols + 9) * 3 + c.pad;
      const auto turned = [&](bool stream) {
        std::vector<uint8_t> dst(size_t(dstStride) * size_t(c.rows + 2), 0xA5);
        ResampleKernels::RotateTile(c.dx * cn - c.dy * sn, c.dx * sn + c.dy * cn, cn, sn, k, 150, 140, 299, 279, stride,
                                    c.cols, c.rows, src.constBits(), 0x0A141E, dst.data() + dstStride + 3 * c.left,
                                    dstStride, ahead.data(), int(ahead.size()), stream);
        return dst;
      };
      const std::vector<uint8_t> straight = turned(false), streamed = turned(true);
      for (int row = 0; row < c.rows + 2; ++row)
        for (ptrdiff_t byte = 0; byte < dstStride; ++byte) {
          const ptrdiff_t x = byte / 3 - c.left, y = row - 1;
          const bool inside = y >= 0 && y < c.rows && x >= 0 && x < c.cols && byte < ptrdiff_t(c.left + c.cols) * 3;
          const size_t at = size_t(row * dstStride + byte);
          if (!inside) {
            ASSERT_EQ(straight[at], 0xA5) << c.cols << "x" << c.rows << ", row " << row << " byte " << byte;
          }
          ASSERT_EQ(streamed[at], straight[at]) << c.cols << "x" << c.rows << ", row " << row << " byte " << byte;
        }
    }
  });
}

// A picture larger than the cache: its tiles ask for the next tile's source
// lines and stream their rows out, alone and on the worker pool (run under
// ThreadSanitizer too); the bytes stay the formula's.
TEST(Rotate, APictureLargerThanTheCacheMatchesTheFormula) {
  const QImage src = Random(2600, 2200, 13);
  ASSERT_GE(qint64(src.bytesPerLine()) * src.height(), qint64(16) << 20);
  QImage work;
  TRotate f(&work);
  for (int d : {30, 211}) {
    f.SetParamText(QStringLiteral("Degree=%1").arg(d));
    const QImage expected = RotateReference(src, f, d);
    for (int threads : {1, 4}) {
      f.SetThreads(threads);
      QImage picture = src;
      f.Process(picture);
      ASSERT_TRUE(Same(picture, expected)) << d << " on " << threads << " threads";
    }
  }
}

TEST(CalcFitSize, FitsKeepingAspect) {
  struct Case {
    int ws, hs, wb, hb;
    QSize expected;
  } cases[] = {
      {200, 100, 50, 50, {50, 25}},
      {10, 10, 100, 50, {50, 50}},  // enlarges too
      {0, 10, 100, 100, {1, 1}},
      {10, 0, 100, 100, {1, 1}},
      {0, 0, 0, 0, {1, 1}},
      {5, 10, 100, 5, {2, 5}},   // 2.5 rounds to even
      {7, 10, 100, 5, {4, 5}},   // 3.5 rounds to even
      {300, 200, 0, 10, {300, 200}},  // a scale of exactly 0 becomes 1
  };
  for (const Case& c : cases)
    EXPECT_EQ(CalcFitSize(c.ws, c.hs, c.wb, c.hb), c.expected) << c.ws << "x" << c.hs << " in " << c.wb << "x" << c.hb;
}

TEST(ImagingMath, ExactDividerMatchesDivision) {
  using ImagingMath::TExactDivider;
  for (uint32_t d : {1u, 2u, 3u, 7u, 255u, 256u, 257u, 384u, 863u, 1000u, 65535u, 123457u}) {
    for (uint64_t bound : {uint64_t(1) << 10, uint64_t(1) << 20, uint64_t(1) << 30}) {
      const TExactDivider div(d, bound - 1);
      ASSERT_FALSE(div.Plain());
      std::mt19937 rng(d);
      for (int k = 0; k < 20000; ++k) {
        const uint32_t n = k < 1000 ? uint32_t(k) : uint32_t(rng() % bound);
        ASSERT_EQ(div(n), n / d) << n << " / " << d;
      }
      ASSERT_EQ(div(uint32_t(bound - 1)), uint32_t((bound - 1) / d));
    }
  }
  EXPECT_TRUE(TExactDivider(3, uint64_t(1) << 40).Plain());
  EXPECT_THROW(TExactDivider(0, 10), EDivByZero);
}

TEST(ImagingMath, RoundingConventions) {
  using namespace ImagingMath;
  EXPECT_EQ(Round(2.5L), 2);
  EXPECT_EQ(Round(3.5L), 4);
  EXPECT_EQ(Round(-2.5L), -2);
  EXPECT_EQ(Trunc(-2.7L), -2);
  EXPECT_EQ(Clamp8(127.5), 128);
  EXPECT_EQ(Clamp8(126.5), 126);
  EXPECT_EQ(Clamp8(-0.0), 0);
  EXPECT_EQ(Clamp8(254.9), 255);
  EXPECT_THROW(Divide(1, 0), EZeroDivide);
  EXPECT_THROW(Divide(0, 0), EInvalidOp);
  EXPECT_THROW(Trunc(1e30L), EInvalidOp);
}

// --- Rows in parallel -------------------------------------------------------

// Every filter that runs in bands on the worker pool gives, with four
// threads, the bytes it gives alone; the pictures are large enough to be
// split. (Run under ThreadSanitizer too: make tsan.)
TEST(FilterRows, BandsOnTheWorkerPoolGiveTheBytesOfOneThread) {
  const QImage src = Random(1200, 500, 77);
  struct Case {
    const char* keyword;
    const char* params;
    QSize dest;  // for interpolating filters
  } cases[] = {
      {"Nearest", nullptr, {700, 900}},        {"BiLinear", nullptr, {1900, 300}},
      {"AverageOperation", nullptr, {500, 200}}, {"AverageOperation", nullptr, {1500, 800}},
      {"Complement", nullptr, {400, 700}},     {"Complement", nullptr, {300, 120}},
      {"ResizeFilter", "Rate=50,Limit=1", {}}, {"ResizeFilter", "Rate=130,Limit=1", {}},
      {"SoftFilter", nullptr, {}},             {"NegaPosiReverse", nullptr, {}},
      {"SepiaColor", nullptr, {}},             {"Contrast", "Level=40", {}},
      {"Gamma", "Level=-30", {}},              {"Median", "Threshold=5", {}},
      {"Median", "Threshold=1", {}},           {"Rotate", "Degree=30", {}},
      {"Rotate", "Degree=90", {}},             {"Rotate", "Degree=180", {}},
      {"Rotate", "Degree=270", {}},
  };
  TGraphicsFilters alone, together;
  together.SetThreads(4);
  ASSERT_EQ(together.Threads(), 4);
  for (const Case& c : cases) {
    TCustomGraphicsFilter* one = alone.FindFilter(QString::fromLatin1(c.keyword));
    TCustomGraphicsFilter* four = together.FindFilter(QString::fromLatin1(c.keyword));
    ASSERT_TRUE(one && four) << c.keyword;
    EXPECT_EQ(four->Threads(), 4);
    if (c.params) {
      one->SetParamText(QString::fromLatin1(c.params));
      four->SetParamText(QString::fromLatin1(c.params));
    }
    QImage a = src, b = src;
    if (c.dest.isValid()) {
      a = Make(c.dest.width(), c.dest.height());
      b = Make(c.dest.width(), c.dest.height());
      ASSERT_TRUE(one->Interpolate(&src, &a));
      ASSERT_TRUE(four->Interpolate(&src, &b));
    } else {
      one->Process(a);
      four->Process(b);
    }
    ASSERT_TRUE(Same(a, b)) << c.keyword << " " << (c.params ? c.params : "");
  }
}
