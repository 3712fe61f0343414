// zel-shell-bench [--files N] [--copy]
//
// Lists and sorts a folder of N files (made here, in a temporary folder)
// through TShellFileList, by name and by size, and measures ls -f, ls -l and
// find | sort on the same folder in the same run. With --copy it also copies
// a tree of many small files and one of a few large files with the
// file-operation engine and with cp -r.
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "file_operation.h"
#include "shell_file_list.h"

namespace {

// The median of several runs, in milliseconds; before each run (not timed) prepare.
template <typename F, typename P = void (*)()>
double Measure(int runs, F work, P prepare = [] {}) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    prepare();
    QElapsedTimer t;
    t.start();
    work();
    times.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void Shell(const QString& command) {
  const int rc = std::system(command.toLocal8Bit().constData());
  if (rc != 0) std::fprintf(stderr, "bench: \"%s\" failed\n", qPrintable(command));
}

void MakeFiles(const QString& folder, int count, qint64 size, int perFolder = 0) {
  QDir().mkpath(folder);
  QByteArray data(size, 'z');
  for (int i = 0; i < count; ++i) {
    QString dir = folder;
    if (perFolder > 0) {
      dir += QStringLiteral("/d%1").arg(i / perFolder);
      if (i % perFolder == 0) QDir().mkpath(dir);
    }
    QFile f(QStringLiteral("%1/file_%2_%3.jpg").arg(dir).arg((i * 7919) % count).arg(i));
    f.open(QIODevice::WriteOnly);
    // Sizes differ, so the size order is a real order.
    f.write(data.constData(), size ? size : (i * 31) % 4096);
  }
}

// One line of figures; a target of 0 is none.
void Row(const char* what, double ours, const char* other, double theirs, double target = 0) {
  std::printf("%-34s %9.1f ms   %-14s %9.1f ms   ratio %.2f", what, ours, other, theirs, ours / theirs);
  if (target > 0)
    std::printf("  (target <= %.2f)\n", target);
  else
    std::printf("  (no target)\n");
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int files = 100000;
  bool copy = false;
  const QStringList args = app.arguments();
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--files") && i + 1 < args.size()) files = args[++i].toInt();
    if (args[i] == QLatin1String("--copy")) copy = true;
  }
  QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/zel-shell-bench-XXXXXX"));
  const QString folder = tmp.path() + QStringLiteral("/many");
  std::printf("Making %d files in %s ...\n", files, qPrintable(folder));
  MakeFiles(folder, files, 0);
  Shell(QStringLiteral("sync"));
  // Warm the caches the same way for everyone.
  Shell(QStringLiteral("ls -l '%1' > /dev/null").arg(folder));

  const QByteArray list = IDListFromPath(folder);
  int rows = 0;
  // Until the rows are there, sorted; the rows of the run before are freed
  // before the clock starts.
  std::optional<TShellFileList> l;
  const double byName = Measure(5, [&] {
    l.emplace();
    l->SetFolder(list);
    rows = l->Count();
  }, [&] { l.reset(); });
  const double bySize = Measure(5, [&] {
    l.emplace();
    l->SortBy(1);
    l->SetFolder(list);
  }, [&] { l.reset(); });
  l.reset();
  const double lsF = Measure(5, [&] { Shell(QStringLiteral("ls -f '%1' > /dev/null").arg(folder)); });
  const double lsL = Measure(5, [&] { Shell(QStringLiteral("ls -l '%1' > /dev/null").arg(folder)); });
  const double findSort = Measure(5, [&] { Shell(QStringLiteral("find '%1' | sort > /dev/null").arg(folder)); });
  std::printf("\nFolder of %d files (median of 5 runs)\n", rows);
  std::printf("  ls -f %.1f ms, ls -l %.1f ms, find | sort %.1f ms\n", lsF, lsL, findSort);
  Row("list sorted by name", byName, "ls -l", lsL, 0.5);
  Row("list sorted by size", bySize, "ls -l", lsL, 0.5);
  Row("list sorted by name", byName, "find | sort", findSort, 1.0);

  if (copy) {
    struct TCase {
      const char* Name;
      int Count;
      qint64 Size;
      int PerFolder;
    } cases[] = {{"10 000 small files", 10000, 0, 500}, {"3 files of 200 MB", 3, 200LL << 20, 0}};
    for (const TCase& c : cases) {
      const QString source = tmp.path() + QStringLiteral("/src");
      QDir(source).removeRecursively();
      MakeFiles(source, c.Count, c.Size, c.PerFolder);
      Shell(QStringLiteral("sync"));
      const QString dest = tmp.path() + QStringLiteral("/dest");
      auto fresh = [&] {
        QDir(dest).removeRecursively();
        QDir().mkpath(dest);
        Shell(QStringLiteral("sync"));
      };
      const double ours = Measure(3, [&] {
        TFileOperation op(FO_COPY, {source}, dest);
        if (op.Run() != 0) std::fprintf(stderr, "bench: the engine's copy failed\n");
      }, fresh);
      const double cp = Measure(3, [&] { Shell(QStringLiteral("cp -r '%1' '%2'").arg(source, dest)); }, fresh);
      QDir(dest).removeRecursively();
      QDir(source).removeRecursively();
      std::printf("\nCopying %s (median of 3 runs)\n", c.Name);
      Row("engine copy", ours, "cp -r", cp, 1.3);
    }
  }
  return 0;
}
