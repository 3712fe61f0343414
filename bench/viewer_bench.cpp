// The image viewer's surface opening photographs, single core:
//
//   zel-viewerbench PICTURES RUNS
//
// opens PICTURES/photo_20mp.jpg and photo_20mp_b.jpg (20 MP JPEG photos that
// bench/run prepares) in a 1600 x 1000 surface with the pipeline
// "Complement", and prints the median of RUNS for
//   open first  from the call to the first picture on the surface, painted
//               (read at a fraction of its size where that is cheaper)
//   open whole  from the call to the whole picture on the surface, painted
//   step        a step to a photo read ahead meanwhile: shown and painted
// and where the first picture's time goes: until it arrives from the reader
// (read, and rendered there where the pipeline allows), the fit on the
// user-interface thread (0 when a look rendered ahead was taken), painting.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include "object_draw.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

bool WaitFor(const std::function<bool()>& condition) {
  QElapsedTimer t;
  t.start();
  while (!condition()) {
    if (t.elapsed() > 60000) return false;
    // Sleeping in the event loop as a window does, until something arrives.
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: zel-viewerbench PICTURES RUNS\n");
    return 2;
  }
  const QString a = QString::fromLocal8Bit(argv[1]) + "/photo_20mp.jpg", b = QString::fromLocal8Bit(argv[1]) + "/photo_20mp_b.jpg";
  if (!QFileInfo::exists(a) || !QFileInfo::exists(b)) {
    std::fprintf(stderr, "zel-viewerbench: %s or %s missing; bench/run prepares them\n", qPrintable(a), qPrintable(b));
    return 2;
  }
  const int runs = std::max(1, atoi(argv[2]));
  TObjectDraw surface;
  surface.resize(1600, 1000);
  surface.show();
  int redraws = 0;
  QSize lastPicture;
  surface.OnRedrawn = [&](TCustomObjectDraw* s) {
    ++redraws;
    lastPicture = s->Visuals().PictureSize();
  };
  const auto paint = [&] { surface.repaint(); };
  // The stages of the first picture, timed.
  Clock::time_point arrived, fitStart, fitEnd;
  surface.OnStage = [&](TCustomObjectDraw*, int stage, bool&, int percent) {
    const auto now = Clock::now();
    if (stage == 1 && percent == 50) arrived = now;
    if (stage == 2 && percent == 0) fitStart = now;
    if (stage == 2 && percent == 100) fitEnd = now;
  };
  const auto ms = [](Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); };

  // Opening: nothing read ahead, so every open reads its file.
  std::vector<double> first, whole, firstRead, firstFit, firstPaint;
  QSize firstSize;
  for (int i = 0; i < runs + 1; ++i) {
    const QString path = i % 2 ? b : a;
    surface.SetReadAhead({});
    const int before = redraws;
    const auto t = Clock::now();
    surface.Load(path);
    if (!WaitFor([&] { return redraws > before; })) return 1;
    const auto beforePaint = Clock::now();
    paint();
    const double f = Since(t);
    const double read = ms(t, arrived), fit = ms(fitStart, fitEnd), painted = Since(beforePaint);
    firstSize = lastPicture;
    if (!WaitFor([&] { return surface.LoadingPath().isEmpty() && lastPicture == QSize(5472, 3648); })) return 1;
    paint();
    const double w = Since(t);
    if (i > 0) {  // the first run warms up
      first.push_back(f);
      whole.push_back(w);
      firstRead.push_back(read);
      firstFit.push_back(fit);
      firstPaint.push_back(painted);
    }
  }

  // Stepping between two photos, each read ahead while the other is shown.
  std::vector<double> steps;
  surface.SetReadAhead({b});
  surface.Load(a);
  for (int i = 0; i < runs; ++i) {
    const QString next = i % 2 ? a : b, other = i % 2 ? b : a;
    if (!WaitFor([&] { return surface.LoadingPath().isEmpty() && surface.Reader().Idle() && surface.Reader().Find(next); }))
      return 1;
    const int before = redraws;
    const auto t = Clock::now();
    surface.SetReadAhead({other});
    surface.Load(next);
    if (!WaitFor([&] { return redraws > before; })) return 1;
    paint();
    steps.push_back(Since(t));
  }
  std::printf("viewer open-first ms=%.1f picture=%dx%d\n", Median(first), firstSize.width(), firstSize.height());
  std::printf("viewer first-look stages: read ms=%.1f fit ms=%.1f paint ms=%.1f (first picture min %.1f max %.1f)\n", Median(firstRead),
              Median(firstFit), Median(firstPaint), *std::min_element(first.begin(), first.end()),
              *std::max_element(first.begin(), first.end()));
  std::printf("viewer open-whole ms=%.1f\n", Median(whole));
  std::printf("viewer step ms=%.1f\n", Median(steps));
  return 0;
}
