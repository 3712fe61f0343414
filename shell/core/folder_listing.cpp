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

void TFolderListing::RunNamesFirst(const std::shared_ptr<TShellFolder>& folder,
                                   std::vector<std::unique_ptr<TShellFileItem>>& named) {
  // The names' order (their keys were worked out while the folder was
  // read), then every row at once.
  const int n = int(named.size());
  const TShellFolder* shell = folder.get();
  const int direction = FRequest.Direction;
  TShellFileList::SortPrepared(named, SortByName, direction, shell);
  // What the data is worked out from, kept here: the rows are the interface thread's.
  struct TSource {
    QByteArray RelativeId;
    TItemId Id;
    int Link;
  };
  std::vector<TSource> sources;
  sources.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    TShellFileItem* item = named[size_t(i)].get();
    sources.push_back({item->RelativeID(), item->Id(), item->ListedLink()});
    TShellFileList::MarkDataPending(item, i);
  }
  Publish(named, false, QString(), true);
  std::vector<char> done(size_t(n), 0);
  std::vector<std::unique_ptr<TShellFileItem>> data;
  auto prepare = [&](int index) {
    const TSource& s = sources[size_t(index)];
    auto row = std::make_unique<TShellFileItem>(nullptr, s.RelativeId, s.Id);
    TShellFileList::PrepareListedDataOf(row.get(), folder, FRequest.Folder, s.Link, index);
    return row;
  };
  int next = 0, chunk = 16;
  bool fast = false;  // the disk answers quickly: the workers help
  QElapsedTimer sinceBatch;
  sinceBatch.start();
  while (!FCancel) {
    // The rows on screen, at once, and handed over as soon as they are done.
    std::vector<int> wanted;
    {
      TLockGuard lock(FMutex);
      for (int w : FWanted)
        if (w >= 0 && w < n && !done[size_t(w)]) wanted.push_back(w);
      FWanted.clear();
    }
    if (!wanted.empty()) {
      for (int index : wanted) {
        if (FCancel || done[size_t(index)]) continue;
        data.push_back(prepare(index));
        done[size_t(index)] = 1;
      }
      Answered();
      PublishData(data);
      sinceBatch.restart();
      continue;
    }
    // Then the rest in order, a chunk at a time, so that the screen is never
    // kept waiting long; on a quick disk on the workers too.
    std::vector<int> indexes;
    while (next < n && int(indexes.size()) < chunk) {
      if (!done[size_t(next)]) indexes.push_back(next);
      ++next;
    }
    if (indexes.empty()) break;
    std::vector<std::unique_ptr<TShellFileItem>> rows(indexes.size());
    QElapsedTimer took;
    took.start();
    const int m = int(indexes.size());
    auto work = [&](int begin, int end) {
      for (int i = begin; i < end; ++i) rows[size_t(i)] = prepare(indexes[size_t(i)]);
    };
    // The pool only for many rows of a quick disk: a slow one keeps to this thread.
    if (fast && m >= 256) TWorkerPool::Global().ParallelFor(m, TWorkerPool::Global().ThreadCount() + 1, work);
    else work(0, m);
    for (int i = 0; i < m; ++i) {
      done[size_t(indexes[size_t(i)])] = 1;
      data.push_back(std::move(rows[size_t(i)]));
    }
    Answered();
    // About 20 ms a chunk.
    const qint64 us = std::max<qint64>(1, took.nsecsElapsed() / 1000);
    fast = us / m < 100;
    chunk = int(std::clamp<qint64>(qint64(chunk) * 20000 / us, 1, 1024));
    if (sinceBatch.elapsed() >= BatchMs) {
      PublishData(data);
      sinceBatch.restart();
    }
  }
  if (FCancel) return;
  PublishData(data);
}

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
  // the folder is read.
  const bool namesFirst = FRequest.NamesFirst && FRequest.SortColumn == SortByName;
  std::optional<TRowPreparer> keys;
  if (namesFirst) keys.emplace(&TShellFileList::PrepareListedKey);
  const bool read = folder->Enumerate(FRequest.Flags, [&](TEnumItem&& e) {
    if (FCancel) return;
    named.push_back(TShellFileList::MakeListedItem(folder, FRequest.Folder, std::move(e)));
    if (keys) keys->Add(named.back().get());
    if (++count % 256 == 0) Answered();
  });
  if (keys) keys->Finish();
  if (FCancel) return Publish(rows, true);
  Answered();
  if (namesFirst) {
    RunNamesFirst(folder, named);
    if (FCancel) return Publish(rows, true);
    named.clear();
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
