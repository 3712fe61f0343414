#pragma once

#include <QList>
#include <QRect>

// Where following the window puts the objects: their frames (their
// reference bounds) scaled from the point 0,0 by the target size over the
// box that holds every frame and 0,0. The factors are single precision and
// halves round to the even neighbour; a frame that ends within a grid step
// of the target's right or bottom edge closes up to it; positions stay at or
// above 0 and sizes at or above 10. A target below 1 counts as 10.
QList<QRect> FitFramesToWindow(const QList<QRect>& frames, int width, int height, int grid);

// Where a new object of the given size goes so that it covers none of the
// taken frames: at preferred (on the grid) when that is free, else in the
// first free cell of a grid of such objects, row by row from the top left,
// as many to a row as fit in width (at least one). A preferred point that
// is not valid (QPoint(-1, -1)) is not tried.
QPoint FreeSpot(const QList<QRect>& taken, QSize size, int width, int grid, QPoint preferred = QPoint(-1, -1));

// The largest empty rectangle of the visible area that keeps a grid step
// from every taken frame and from the area's edges, its corner on the grid;
// among those of nearly the same size, one holding preferred. An empty
// rectangle when nothing is free.
QRect FreeArea(const QList<QRect>& taken, const QRect& visible, int grid, QPoint preferred = QPoint(-1, -1));
// Where a new pane goes in the visible area and how large it is: in the
// largest free rectangle, at most `wanted` there, at least `least`. An empty
// rectangle when the free room is smaller than `least`.
QRect NewPaneBounds(const QList<QRect>& taken, const QRect& visible, int grid, QSize wanted, QSize least,
                    QPoint preferred = QPoint(-1, -1));
