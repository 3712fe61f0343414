#pragma once

#include <algorithm>

#include <QRect>

// A rectangle as its four edges (left, top, right, bottom), right and bottom
// exclusive, so that width = right - left. Not normalised unless made so: the
// rubber band keeps the corner where the drag started.
struct TZelRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;

  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool operator==(const TZelRect&) const = default;

  // Edges sorted, so that width and height are not negative.
  TZelRect Sorted() const {
    return {std::min(Left, Right), std::min(Top, Bottom), std::max(Left, Right), std::max(Top, Bottom)};
  }
  // Sorted, with width and height at least 1.
  TZelRect Normalised() const {
    TZelRect r = Sorted();
    if (r.Right == r.Left) ++r.Right;
    if (r.Bottom == r.Top) ++r.Bottom;
    return r;
  }
  QRect ToQRect() const { return QRect(Left, Top, Width(), Height()); }
  static TZelRect FromQRect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
};
