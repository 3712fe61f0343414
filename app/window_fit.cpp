/*
 * Lays frames out on a grid: FreeSpot and FreeArea search for room that keeps clear of the taken
 * frames, NewPaneBounds sizes and places a pane inside what FreeArea returns, and
 * FitFramesToWindow rescales every frame to a new window size. The functions share no state and
 * any may be called alone. Each takes the grid step as an argument, snaps positions down or up to
 * it, and keeps a gap of one step where it places things.
 */
#include "window_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Under the default rounding mode, nearbyint sends halves to the even neighbour: 2.5 gives 2 and
// 3.5 gives 4.
int RoundHalfEven(long double v) { return int(std::nearbyint(v)); }

}  // namespace

QPoint FreeSpot(const QList<QRect>& taken, QSize size, int width, int grid, QPoint preferred) {
  const auto free = [&taken, size](QPoint at) {
    const QRect r(at, size);
    return std::none_of(taken.begin(), taken.end(), [&r](const QRect& t) { return t.intersects(r); });
  };
  if (preferred.x() >= 0 && preferred.y() >= 0) {
    // Integer division snaps the point down to the grid: with grid 8, (13, 21) becomes (8, 16).
    const QPoint at(preferred.x() / grid * grid, preferred.y() / grid * grid);
    if (free(at)) return at;
  }
  const int cellWidth = size.width() + grid, cellHeight = size.height() + grid;
  // Cells sit one grid step apart. With width 100, grid 10 and size 40, cellWidth is 50 and
  // columns is 110 / 50 = 2.
  const int columns = std::max(1, (width + grid) / cellWidth);
  int bottom = 0;
  // bottom ends one past the lowest row any taken frame covers, or 0 when none is taken.
  for (const QRect& t : taken) bottom = std::max(bottom, t.bottom() + 1);
  // Past the lowest frame every cell is free.
  for (int row = 0; row * cellHeight <= bottom; ++row)
    for (int column = 0; column < columns; ++column)
      if (free(QPoint(column * cellWidth, row * cellHeight))) return QPoint(column * cellWidth, row * cellHeight);
  // The scan stops before the first row whose top lies past bottom, so that row is returned: with
  // bottom 120 and cellHeight 50 this gives y 150.
  return QPoint(0, (bottom / cellHeight + 1) * cellHeight);
}

QRect FreeArea(const QList<QRect>& taken, const QRect& visible, int grid, QPoint preferred) {
  // Rounds up to the grid for values of 0 and above: with grid 8, 13 gives 16 and 16 stays 16.
  const auto up = [grid](int v) { return (v + grid - 1) / grid * grid; };
  // Candidate corners: the area's own, and a grid step right of or below
  // every frame. Candidate right edges: the area's, and a step before a frame.
  QList<int> lefts{up(visible.left() + grid)}, tops{up(visible.top() + grid)}, rights{visible.right() + 1 - grid};
  for (const QRect& t : taken) {
    lefts << up(t.right() + 1 + grid);
    tops << up(t.bottom() + 1 + grid);
    rights << t.left() - grid;
  }
  const int bottomEdge = visible.bottom() + 1 - grid;
  QRect best;
  qint64 bestScore = 0;
  for (int x : lefts) {
    // rights.first() is the area's own right limit, so no candidate reaches past it.
    if (x < visible.left() || x >= rights.first()) continue;
    for (int y : tops) {
      if (y < visible.top() || y >= bottomEdge) continue;
      for (int r : rights) {
        if (r <= x || r > rights.first()) continue;
        int b = bottomEdge;
        bool blocked = false;
        for (const QRect& t : taken) {
          // Frames lying, with a step's margin, wholly to the right, to the left or above the
          // candidate do not limit it.
          if (t.left() >= r + grid || t.right() + grid < x || t.bottom() + grid < y) continue;
          // A frame reaching within a step of row y blocks the candidate. Any other frame lies
          // below and lowers b to a step above its top.
          if (t.top() - grid < y) {
            blocked = true;
            break;
          }
          b = std::min(b, t.top() - grid);
        }
        if (blocked || b <= y) continue;
        const QRect c(x, y, r - x, b - y);
        qint64 score = qint64(c.width()) * c.height();
        // The mouse's place wins over a room up to a third larger.
        if (c.contains(preferred)) score = score * 4 / 3;
        if (score > bestScore) {
          bestScore = score;
          best = c;
        }
      }
    }
  }
  return best;
}

QRect NewPaneBounds(const QList<QRect>& taken, const QRect& visible, int grid, QSize wanted, QSize least,
                    QPoint preferred) {
  const QRect room = FreeArea(taken, visible, grid, preferred);
  if (room.width() < least.width() || room.height() < least.height()) return {};
  // Wanted is raised to least, capped by the room and floored to the grid: room 300, wanted 250,
  // least 100 and grid 16 give 240.
  const QSize size(std::min(room.width(), std::max(wanted.width(), least.width())) / grid * grid,
                   std::min(room.height(), std::max(wanted.height(), least.height())) / grid * grid);
  QPoint at = room.topLeft();
  // Under the mouse when it is in the room and the pane fits there.
  if (room.contains(preferred)) {
    // Snaps preferred to the grid and pulls it back so the pane ends inside the room. The max
    // below keeps it from passing the room's left edge.
    const int x = std::min(preferred.x() / grid * grid, room.right() + 1 - size.width());
    const int y = std::min(preferred.y() / grid * grid, room.bottom() + 1 - size.height());
    at = QPoint(std::max(room.left(), x), std::max(room.top(), y));
  }
  return QRect(at, size);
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
  // Each axis scales on its own: W 800 over a span of 400 gives sx 2.0.
  const float sx = float((long double)W / (right - left));
  const float sy = float((long double)H / (bottom - top));
  QList<QRect> fitted;
  fitted.reserve(frames.size());
  for (const QRect& f : frames) {
    int L = RoundHalfEven((long double)f.x() * sx), T = RoundHalfEven((long double)f.y() * sy);
    int Wd = RoundHalfEven((long double)f.width() * sx), Ht = RoundHalfEven((long double)f.height() * sy);
    // With grid 8 and W 800, a frame ending at 795 is widened by 5 to close up.
    if (std::abs(L + Wd - W) < grid) Wd = W - L;
    if (std::abs(T + Ht - H) < grid) Ht = H - T;
    fitted.append(QRect(std::max(0, L), std::max(0, T), std::max(10, Wd), std::max(10, Ht)));
  }
  return fitted;
}
