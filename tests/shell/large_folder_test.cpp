// Large folders, whose rows are worked out on the worker threads. They live in
// a test program that forks no child: under ThreadSanitizer a thread started
// by a child forked later may get the id of a worker its parent still runs,
// which the checker reports as a fault of the child.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <stdexcept>

#include <QDir>
#include <QFile>

#include "shell_compare.h"
#include "shell_file_list.h"
#include "shell_world.h"

// A folder large enough that its rows' keys and data are worked out on the
// workers while it is read, in chunks: every row comes, in the order the
// collation gives pair by pair, by name and by size.
TEST(ShellFileList, LargeFolderReadWhileItsKeysAreWorkedOut) {
  TShellWorld w;
  const QString d = w.Home() + "/large";
  const int files = 3 * TRowPreparer::ChunkRows + 77;
  QDir().mkpath(d);
  const char* stems[] = {"Photo", "photo", "Éclair", "eclair", "a", "Z", "_x", "ö"};
  std::set<QString> made;
  for (int i = 0; i < files; ++i) {
    const QString name = QStringLiteral("%1%2.%3").arg(QString::fromUtf8(stems[i % 8])).arg((i * 7919) % files).arg(i % 3 ? "jpg" : "png");
    QFile f(d + "/" + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(i % 97, 'x'));
    made.insert(name);
  }
  for (const char* n : {"dir10", "Dir9"}) {
    QDir().mkpath(d + "/" + n);
    made.insert(n);
  }
  const TNameCollator& c = TNameCollator::ForThread();
  auto byName = [&c](const QString& a, const QString& b) {
    const int r = c.Compare(a, b);
    return r < 0 || (r == 0 && a.toUtf8() < b.toUtf8());
  };
  for (int column : {0, 1}) {
    TShellFileList list;
    list.SortBy(column);
    list.SetFolder(IDListFromPath(d));
    ASSERT_EQ(list.Count(), files + 2) << column;
    std::set<QString> listed;
    for (int i = 0; i < list.Count(); ++i) listed.insert(list.GetItem(i)->GetDisplayName());
    EXPECT_EQ(listed, made);
    EXPECT_EQ(list.GetItem(0)->GetDisplayName(), "Dir9");
    EXPECT_EQ(list.GetItem(1)->GetDisplayName(), "dir10");
    for (int i = 3; i < list.Count(); ++i) {
      TShellFileItem* a = list.GetItem(i - 1);
      TShellFileItem* b = list.GetItem(i);
      if (column == 1 && a->FileData().Size != b->FileData().Size) {
        EXPECT_LT(a->FileData().Size, b->FileData().Size) << i;
        continue;
      }
      EXPECT_TRUE(byName(a->GetDisplayName(), b->GetDisplayName()))
          << column << ": " << a->GetDisplayName().toStdString() << " before " << b->GetDisplayName().toStdString();
    }
  }
}

// A failure in a row's work reaches the caller once every other chunk is
// done, each row once.
TEST(ShellFileList, RowPreparerFinishesEveryChunkAndReportsAFailure) {
  const int n = 5 * TRowPreparer::ChunkRows + 3;
  std::vector<std::unique_ptr<TShellFileItem>> rows;
  for (int i = 0; i < n; ++i) rows.push_back(std::make_unique<TShellFileItem>(nullptr, IdList::Make(TIdKind::File, QByteArray::number(i))));
  std::vector<std::atomic<int>> done(static_cast<size_t>(n));
  std::map<TShellFileItem*, int> index;
  for (int i = 0; i < n; ++i) index[rows[size_t(i)].get()] = i;
  TRowPreparer prepare([&](TShellFileItem* item) {
    const int i = index.at(item);
    done[size_t(i)]++;
    if (i == 2000) throw std::runtime_error("row 2000");
  });
  for (auto& row : rows) prepare.Add(row.get());
  EXPECT_THROW(prepare.Finish(), std::runtime_error);
  // The failing chunk stops at its failure; every other row is done once.
  const int failing = 2000 / TRowPreparer::ChunkRows;
  for (int i = 0; i < n; ++i)
    ASSERT_EQ(done[size_t(i)].load(), i / TRowPreparer::ChunkRows != failing || i <= 2000 ? 1 : 0) << i;
}
