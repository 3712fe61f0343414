/*
 * Splits a picture's rows into bands and runs them on the global worker pool, or inline on the
 * calling thread when splitting does not pay.
 */
#include "parallel_rows.h"

#include <algorithm>

#include "worker_pool.h"

namespace ParallelRows {

int Parts(int threads, int rows, qint64 bytesPerRow) {
  if (threads <= 1 || rows < 2 || qint64(rows) * bytesPerRow < MinBytes) return 1;
  return std::min(threads, rows);
}

void ForBands(int rows, int parts, const std::function<void(int begin, int end)>& fn) {
  if (rows <= 0) return;
  if (parts <= 1) {
    fn(0, rows);
    return;
  }
  TWorkerPool::Global().ParallelFor(parts, parts, [&](int first, int last) {
    // For example, 10 rows in 3 parts give bands 0..3, 3..6 and 6..10; the 64-bit product keeps
    // rows * p from overflowing int.
    for (int p = first; p < last; ++p)
      fn(int(qint64(rows) * p / parts), int(qint64(rows) * (p + 1) / parts));
  });
}

void For(int threads, int rows, qint64 bytesPerRow, const std::function<void(int begin, int end)>& fn) {
  ForBands(rows, Parts(threads, rows, bytesPerRow), fn);
}

}  // namespace ParallelRows
