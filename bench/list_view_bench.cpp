// zel-listview-bench [--files N]
//
// Shows a folder of N files (made here, in a temporary folder) in the shell
// list view, off screen, and measures the time until its first rows are
// painted, and the time of a click on the "Size" column until the sorted
// rows are painted; beside them ls -l of the same folder, measured in the
// same run.
#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QAbstractItemView>
#include <QHeaderView>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include "shell_list_model.h"
#include "shell_file_list.h"
#include "shell_list_view.h"

namespace {

template <typename F>
double Median(int runs, F work) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) times.push_back(work());
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

double Elapsed(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

void Shell(const QString& command) {
  if (std::system(command.toLocal8Bit().constData()) != 0)
    std::fprintf(stderr, "bench: \"%s\" failed\n", qPrintable(command));
}

void MakeFiles(const QString& folder, int count) {
  QDir().mkpath(folder);
  const QByteArray data(4096, 'z');
  for (int i = 0; i < count; ++i) {
    QFile f(QStringLiteral("%1/photo_%2_%3.jpg").arg(folder).arg((i * 7919) % count).arg(i));
    f.open(QIODevice::WriteOnly);
    // Sizes differ, so the size order is a real order.
    f.write(data.constData(), (i * 31) % 4096);
  }
}

// Paints the visible rows now, as the screen would.
void PaintRows(TShellListView& view) { view.ItemView()->viewport()->grab(); }

// Paints until the rows on screen are there with their data (sizes, types,
// icons), as a user would see them, and the listing goes on behind. The rows
// on screen are those whose cells meet the viewport (the view shows its top:
// they are the first rows, whatever the style's spacing between cells). A
// view that never shows them is a fault: after a minute it is reported.
void PaintFirstScreen(TShellListView& view) {
  QAbstractItemView* items = view.ItemView();
  auto ready = [&] {
    const QAbstractItemModel* model = items->model();
    const QRect screen = items->viewport()->rect();
    const int count = model ? model->rowCount() : 0;
    int shown = 0;
    for (int row = 0; row < count; ++row) {
      const QRect cell = items->visualRect(model->index(row, 0));
      if (cell.top() > screen.bottom() || cell.left() > screen.right()) break;
      if (!cell.intersects(screen)) continue;
      if (view.Item(row)->DataPending()) return false;
      ++shown;
    }
    return shown > 0;
  };
  QElapsedTimer deadline;
  deadline.start();
  // Between paints the thread sleeps until something comes, as a program's
  // event loop does: spinning here would take a core from the listing. The
  // tick makes sure it looks again now and then.
  QTimer tick;
  tick.start(10);
  while (true) {
    PaintRows(view);
    if (ready()) return;
    if (deadline.elapsed() > 60000) {
      std::fprintf(stderr, "bench: the first screen did not show its rows' data within a minute\n");
      return;
    }
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
}

// Until every row and its data is there.
void AwaitComplete(TShellListView& view) {
  while (view.FileList().Loading()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

void Row(const char* what, double ours, double ls, double target) {
  std::printf("%-36s %9.1f ms   ls -l %9.1f ms   ratio %.2f  (target <= %.1f)\n", what, ours, ls, ours / ls, target);
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  int files = 100000;
  const QStringList args = app.arguments();
  for (int i = 1; i < args.size(); ++i)
    if (args[i] == QLatin1String("--files") && i + 1 < args.size()) files = args[++i].toInt();

  QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/zel-listview-bench-XXXXXX"));
  const QString folder = tmp.path() + QStringLiteral("/many");
  std::printf("Making %d files in %s ...\n", files, qPrintable(folder));
  MakeFiles(folder, files);
  Shell(QStringLiteral("sync"));
  // Warm the caches the same way for everyone.
  Shell(QStringLiteral("ls -l '%1' > /dev/null").arg(folder));

  int rows = 0;
  auto firstRowsIn = [&](TViewStyle style) {
    TShellListView view;
    view.resize(1000, 700);
    view.SetViewStyle(style);
    view.show();
    QApplication::processEvents();
    QElapsedTimer t;
    t.start();
    view.ShowPath(folder);
    PaintFirstScreen(view);
    const double ms = Elapsed(t);
    AwaitComplete(view);
    rows = view.Count();
    return ms;
  };
  const double complete = Median(5, [&] {
    TShellListView view;
    view.resize(1000, 700);
    view.SetViewStyle(vsReport);
    view.show();
    QApplication::processEvents();
    QElapsedTimer t;
    t.start();
    view.ShowPath(folder);
    AwaitComplete(view);
    PaintRows(view);
    return Elapsed(t);
  });
  const double firstRows = Median(5, [&] { return firstRowsIn(vsReport); });
  const double firstIcons = Median(5, [&] { return firstRowsIn(vsIcon); });
  const double sorted = Median(5, [&] {
    TShellListView view;
    view.resize(1000, 700);
    view.SetViewStyle(vsReport);
    view.show();
    view.ShowPath(folder);
    AwaitComplete(view);
    PaintRows(view);
    QElapsedTimer t;
    t.start();
    view.ReportView()->horizontalHeader()->sectionClicked(TShellListModel::ColSize);
    PaintRows(view);
    return Elapsed(t);
  });
  const double ls = Median(5, [&] {
    QElapsedTimer t;
    t.start();
    Shell(QStringLiteral("ls -l '%1' > /dev/null").arg(folder));
    return Elapsed(t);
  });
  std::printf("\nFolder of %d files in the list view, off screen (median of 5 runs); the first screen counts when its rows show their data\n", rows);
  Row("first rows painted (report)", firstRows, ls, 0.3);
  Row("first rows painted (large icons)", firstIcons, ls, 0.3);
  Row("every row and its data, painted", complete, ls, 1.0);
  Row("sorted by size and painted", sorted, ls, 1.0);
  return 0;
}
