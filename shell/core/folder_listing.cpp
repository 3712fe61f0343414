#include "folder_listing.h"

#include <algorithm>
#include <optional>

#include <unistd.h>

#include <QFile>

#include "io_threads.h"
#include "lock_guard.h"
#include "shell_file_list.h"
#include "shell_namespace.h"
#include "worker_pool.h"

TFolderListing::TFolderListing(const TRequest& request) : FRequest(request) { FSinceAnswer.start(); }

TFolderListing::~TFolderListing() = default;

std::shared_ptr<TFolderListing> TFolderListing::Start(const TRequest& request) {
  std::shared_ptr<TFolderListing> listing(new TFolderListing(request));
  TIoThreads::Global().Post([listing] { listing->Run(); });
  return listing;
}

void TFolderListing::Answered() {
  TLockGuard lock(FMutex);
  FSinceAnswer.restart();
}

qint64 TFolderListing::MsSinceAnswer() {
  TLockGuard lock(FMutex);
  return FFinished ? 0 : FSinceAnswer.elapsed();
}

void TFolderListing::Cancel() { FCancel = true; }

void TFolderListing::Want(int listingIndex) {
  TLockGuard lock(FMutex);
  FWanted.push_back(listingIndex);
  FHasWanted = true;
}

void TFolderListing::WakeTaker() {
  {
    TLockGuard lock(FMutex);
    if (FWoken || !FRequest.Wake) return;
    FWoken = true;
  }
  FRequest.Wake();
}

bool TFolderListing::WaitDone(int ms) {
  TLockGuard lock(FMutex);
  if (!FFinished && ms > 0) lock.Wait(FDone, ulong(ms));
  return FFinished;
}

TFolderListing::TTaken TFolderListing::Take() {
  TLockGuard lock(FMutex);
  TTaken taken;
  taken.Rows = std::move(FRows);
  FRows.clear();
  taken.Data = std::move(FData);
  FData.clear();
  FWoken = false;
  taken.Folder = FFolder;
  taken.Done = FFinished;
  taken.Error = FError;
  taken.FolderAttributes = FFolderAttributes;
  taken.FolderWritable = FFolderWritable;
  if (FFinished) taken.Comments = FComments;
  return taken;
}

void TFolderListing::Publish(std::vector<std::unique_ptr<TShellFileItem>>& rows, bool done, const QString& error,
                             bool sorted) {
  const TShellFolder* folder = FFolder.get();
  const int column = FRequest.SortColumn, direction = FRequest.Direction;
  auto less = [&](const std::unique_ptr<TShellFileItem>& a, const std::unique_ptr<TShellFileItem>& b) {
    return TShellFileList::ListedLess(a.get(), b.get(), column, direction, folder);
  };
  if (!sorted) std::sort(rows.begin(), rows.end(), less);
  {
    TLockGuard lock(FMutex);
    FSinceAnswer.restart();
    // A batch the interface thread has not taken yet takes these rows in.
    MergeSortedRows(FRows, std::move(rows), less);
    rows.clear();
    if (done) {
      FFinished = true;
      FError = error;
      FDone.wakeAll();
    }
  }
  WakeTaker();
}

void TFolderListing::PublishData(std::vector<std::unique_ptr<TShellFileItem>>& data) {
  if (data.empty()) return;
  {
    TLockGuard lock(FMutex);
    FSinceAnswer.restart();
    for (auto& d : data) FData.push_back(std::move(d));
  }
  data.clear();
  WakeTaker();
}

// Names first: what each row handed over is made of, by listing index (the
// rows themselves are the interface thread's once handed over), and whose
// data is done.
struct TFolderListing::TNamesFirst {
  struct TSource {
    QByteArray RelativeId;
    TItemId Id;
    int Link;
    // What the name order compares (ListedLess's order for the name).
    int Rank;
    bool Folder;
    QByteArray Key;
  };
  TFolderListing& Listing;
  std::shared_ptr<TShellFolder> Folder;
  std::vector<TSource> Sources;
  std::vector<char> Done;
  std::vector<int> Order;  // listing indexes in the rows' order
  std::vector<std::unique_ptr<TShellFileItem>> Data;  // made, not handed over yet

  std::unique_ptr<TShellFileItem> Prepare(int index) {
    const TSource& s = Sources[size_t(index)];
    auto row = std::make_unique<TShellFileItem>(nullptr, s.RelativeId, s.Id);
    TShellFileList::PrepareListedDataOf(row.get(), Folder, Listing.FRequest.Folder, s.Link, index);
    return row;
  }

  // The rows read since the last hand-over, their name keys worked out,
  // sorted and handed over before their data.
  void HandOver(std::vector<std::unique_ptr<TShellFileItem>>& rows) {
    const int direction = Listing.FRequest.Direction;
    TShellFileList::SortPrepared(rows, SortByName, direction, Folder.get());
    const int base = int(Sources.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      TShellFileItem* item = rows[i].get();
      Sources.push_back({item->RelativeID(), item->Id(), item->ListedLink(),
                         Folder ? Folder->SortRank(item->Id()) : 100, item->IsFolder(), TShellFileList::ListedKey(item)});
      TShellFileList::MarkDataPending(item, base + int(i));
    }
    Done.resize(Sources.size(), 0);
    // The rows of earlier hand-overs and these, in the order they are shown.
    std::vector<int> batch(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) batch[i] = base + int(i);
    std::vector<int> merged;
    merged.reserve(Order.size() + batch.size());
    std::merge(Order.begin(), Order.end(), batch.begin(), batch.end(), std::back_inserter(merged), [&](int a, int b) {
      const TSource &x = Sources[size_t(a)], &y = Sources[size_t(b)];
      int c = x.Rank != y.Rank ? (x.Rank < y.Rank ? -1 : 1) : x.Folder != y.Folder ? (x.Folder ? -1 : 1) : 0;
      if (!c) c = qstrcmp(x.Key, y.Key);
      if (!c) c = x.Id.Name.compare(y.Id.Name);
      return direction * c < 0;
    });
    Order = std::move(merged);
    Listing.Publish(rows, false, QString(), true);
  }

  // The rows the interface thread asked for (those on screen), at once;
  // false when none was asked for.
  bool ServeWanted() {
    // Asked once per entry read: a plain look first, the exchange only when
    // something was asked for.
    if (!Listing.FHasWanted.load(std::memory_order_relaxed) || !Listing.FHasWanted.exchange(false)) return false;
    std::vector<int> wanted;
    {
      TLockGuard lock(Listing.FMutex);
      for (int w : Listing.FWanted)
        if (w >= 0 && size_t(w) < Done.size() && !Done[size_t(w)]) wanted.push_back(w);
      Listing.FWanted.clear();
    }
    if (wanted.empty()) return false;
    for (int index : wanted) {
      if (Listing.FCancel) break;
      if (Done[size_t(index)]) continue;
      Data.push_back(Prepare(index));
      Done[size_t(index)] = 1;
    }
    Listing.Answered();
    Listing.PublishData(Data);
    return true;
  }

  // Once every row is handed over: their data, the rows asked for first,
  // then the rest in order.
  void Finish() {
    const int n = int(Order.size());
    int next = 0, chunk = 16;
    bool fast = false;  // the disk answers quickly: the workers help
    QElapsedTimer sinceBatch;
    sinceBatch.start();
    while (!Listing.FCancel) {
      if (ServeWanted()) {
        sinceBatch.restart();
        continue;
      }
      // A chunk at a time, so that the screen is never kept waiting long; on
      // a quick disk on the workers too.
      std::vector<int> indexes;
      while (next < n && int(indexes.size()) < chunk) {
        const int index = Order[size_t(next++)];
        if (!Done[size_t(index)]) indexes.push_back(index);
      }
      if (indexes.empty()) break;
      std::vector<std::unique_ptr<TShellFileItem>> rows(indexes.size());
      QElapsedTimer took;
      took.start();
      const int m = int(indexes.size());
      auto work = [&](int begin, int end) {
        for (int i = begin; i < end; ++i) rows[size_t(i)] = Prepare(indexes[size_t(i)]);
      };
      // The pool only for many rows of a quick disk: a slow one keeps to this thread.
      if (fast && m >= 256) TWorkerPool::Global().ParallelFor(m, TWorkerPool::Global().ThreadCount() + 1, work);
      else work(0, m);
      for (int i = 0; i < m; ++i) {
        Done[size_t(indexes[size_t(i)])] = 1;
        Data.push_back(std::move(rows[size_t(i)]));
      }
      Listing.Answered();
      // About 20 ms a chunk.
      const qint64 us = std::max<qint64>(1, took.nsecsElapsed() / 1000);
      fast = us / m < 100;
      chunk = int(std::clamp<qint64>(qint64(chunk) * 20000 / us, 1, 1024));
      if (sinceBatch.elapsed() >= BatchMs) {
        Listing.PublishData(Data);
        sinceBatch.restart();
      }
    }
    if (Listing.FCancel) return;
    Listing.PublishData(Data);
  }
};

void TFolderListing::Run() {
  std::vector<std::unique_ptr<TShellFileItem>> rows;
  if (FCancel) return Publish(rows, true);
  for (const auto& before : FRequest.Before) before();
  if (FCancel) return Publish(rows, true);
  std::shared_ptr<TShellFolder> folder = BindFolder(FRequest.Folder);
  {
    TLockGuard lock(FMutex);
    FFolder = folder;
    FSinceAnswer.restart();
  }
  if (!folder) return Publish(rows, true, QStringLiteral("The folder cannot be read."));
  {
    // What drops and the rows' renames need to know of the folder, asked
    // here once rather than of the interface thread later.
    const quint32 attributes =
        IdList::Level(FRequest.Folder) == 0 ? 0 : ItemAttributes(FRequest.Folder, FolderMask) & FolderMask;
    const QString path = folder->Path();
    const bool writable = !path.isEmpty() && ::access(QFile::encodeName(path).constData(), W_OK | X_OK) == 0;
    TLockGuard lock(FMutex);
    FFolderAttributes = attributes;
    FFolderWritable = writable;
  }
  // The names first (a folder's entries come in a few calls), then each
  // row's data, handed over as it is ready.
  std::vector<std::unique_ptr<TShellFileItem>> named;
  int count = 0;
  // In the name order the names' keys are worked out on the workers while
  // the folder is read, and what is read is handed over as it goes.
  std::optional<TNamesFirst> first;
  if (FRequest.NamesFirst && FRequest.SortColumn == SortByName) first.emplace(TNamesFirst{*this, folder, {}, {}, {}, {}});
  std::optional<TRowPreparer> keys;
  if (first) keys.emplace(&TShellFileList::PrepareListedKey);
  QElapsedTimer sinceHandOver;
  sinceHandOver.start();
  int handOverMs = std::max(0, FRequest.FirstBatchMs);
  auto handOver = [&] {
    keys->Finish();
    first->HandOver(named);
    named.clear();
    keys.emplace(&TShellFileList::PrepareListedKey);
    sinceHandOver.restart();
    handOverMs = BatchMs;
  };
  const bool read = folder->Enumerate(FRequest.Flags, [&](TEnumItem&& e) {
    if (FCancel) return;
    named.push_back(TShellFileList::MakeListedItem(folder, FRequest.Folder, std::move(e)));
    ++count;
    if (first) {
      keys->Add(named.back().get());
      if ((count % 64 == 0 || first->Sources.empty()) && sinceHandOver.elapsed() >= handOverMs) handOver();
      first->ServeWanted();
    }
    if (count % 256 == 0) Answered();
  });
  if (keys) keys->Finish();
  if (FCancel) return Publish(rows, true);
  Answered();
  if (first) {
    first->HandOver(named);
    named.clear();
    first->Finish();
    if (FCancel) return Publish(rows, true);
  }
  QElapsedTimer sinceBatch;
  sinceBatch.start();
  for (auto& item : named) {
    if (FCancel) return Publish(rows, true);
    TShellFileList::PrepareListedItem(item.get());
    rows.push_back(std::move(item));
    if (++count % 64 == 0 || sinceBatch.elapsed() >= BatchMs) Answered();
    if (sinceBatch.elapsed() >= BatchMs) {
      Publish(rows, false);
      sinceBatch.restart();
    }
  }
  TInfoText comments;
  const QString path = folder->Path();
  if (!path.isEmpty()) comments.Preload(path);
  {
    TLockGuard lock(FMutex);
    FComments = std::move(comments);
  }
  Publish(rows, true, read ? QString() : QStringLiteral("The folder cannot be read."));
}
