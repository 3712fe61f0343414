#include "window_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

int RoundHalfEven(long double v) { return int(std::nearbyint(v)); }

}  // namespace

QPoint FreeSpot(const QList<QRect>& taken, QSize size, int width, int grid, QPoint preferred) {
  const auto free = [&taken, size](QPoint at) {
    const QRect r(at, size);
    return std::none_of(taken.begin(), taken.end(), [&r](const QRect& t) { return t.intersects(r); });
  };
  if (preferred.x() >= 0 && preferred.y() >= 0) {
    const QPoint at(preferred.x() / grid * grid, preferred.y() / grid * grid);
    if (free(at)) return at;
  }
  const int cellWidth = size.width() + grid, cellHeight = size.height() + grid;
  const int columns = std::max(1, (width + grid) / cellWidth);
  int bottom = 0;
  for (const QRect& t : taken) bottom = std::max(bottom, t.bottom() + 1);
  // Past the lowest frame every cell is free.
  for (int row = 0; row * cellHeight <= bottom; ++row)
    for (int column = 0; column < columns; ++column)
      if (free(QPoint(column * cellWidth, row * cellHeight))) return QPoint(column * cellWidth, row * cellHeight);
  return QPoint(0, (bottom / cellHeight + 1) * cellHeight);
}

QList<QRect> FitFramesToWindow(const QList<QRect>& frames, int width, int height, int grid) {
  int left = 0, top = 0, right = 0, bottom = 0;
  for (const QRect& f : frames) {
    left = std::min(left, f.x());
    top = std::min(top, f.y());
    right = std::max(right, f.x() + f.width());
    bottom = std::max(bottom, f.y() + f.height());
  }
  const int W = width < 1 ? 10 : width;
  const int H = height < 1 ? 10 : height;
  const float sx = float((long double)W / (right - left));
  const float sy = float((long double)H / (bottom - top));
  QList<QRect> fitted;
  fitted.reserve(frames.size());
  for (const QRect& f : frames) {
    int L = RoundHalfEven((long double)f.x() * sx), T = RoundHalfEven((long double)f.y() * sy);
    int Wd = RoundHalfEven((long double)f.width() * sx), Ht = RoundHalfEven((long double)f.height() * sy);
    if (std::abs(L + Wd - W) < grid) Wd = W - L;
    if (std::abs(T + Ht - H) < grid) Ht = H - T;
    fitted.append(QRect(std::max(0, L), std::max(0, T), std::max(10, Wd), std::max(10, Ht)));
  }
  return fitted;
}
