#pragma once

#include <functional>

#include <QtGlobal>

// Rows of a picture in bands on the program's worker pool, for the filters.
// A band is rows * p / parts .. rows * (p + 1) / parts, so a filter that
// must prepare the edges between bands (the smoothing reads the row below
// as it was) knows them in advance.
namespace ParallelRows {

// Below this much picture a band is not worth handing to another thread.
constexpr qint64 MinBytes = qint64(512) * 1024;

// The number of bands for rows of bytesPerRow bytes with up to `threads`
// threads: 1 (run here, alone) when the picture is small or threads is 1.
int Parts(int threads, int rows, qint64 bytesPerRow);

// fn(begin, end) for each of the `parts` bands of [0, rows), on the worker
// pool and the calling thread together; returns when all are done and
// throws again what a band threw.
void ForBands(int rows, int parts, const std::function<void(int begin, int end)>& fn);

// Parts, then ForBands.
void For(int threads, int rows, qint64 bytesPerRow, const std::function<void(int begin, int end)>& fn);

}  // namespace ParallelRows
