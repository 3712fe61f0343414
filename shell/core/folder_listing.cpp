#include "folder_listing.h"

#include <algorithm>

#include <unistd.h>

#include <QFile>

#include "io_threads.h"
#include "lock_guard.h"
#include "shell_file_list.h"
#include "shell_namespace.h"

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
  taken.Folder = FFolder;
  taken.Done = FFinished;
  taken.Error = FError;
  taken.FolderAttributes = FFolderAttributes;
  taken.FolderWritable = FFolderWritable;
  if (FFinished) taken.Comments = FComments;
  return taken;
}

void TFolderListing::Publish(std::vector<std::unique_ptr<TShellFileItem>>& rows, bool done, const QString& error) {
  const TShellFolder* folder = FFolder.get();
  const int column = FRequest.SortColumn, direction = FRequest.Direction;
  auto less = [&](const std::unique_ptr<TShellFileItem>& a, const std::unique_ptr<TShellFileItem>& b) {
    return TShellFileList::ListedLess(a.get(), b.get(), column, direction, folder);
  };
  std::sort(rows.begin(), rows.end(), less);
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
  const bool read = folder->Enumerate(FRequest.Flags, [&](TEnumItem&& e) {
    if (FCancel) return;
    named.push_back(TShellFileList::MakeListedItem(folder, FRequest.Folder, std::move(e)));
    if (++count % 256 == 0) Answered();
  });
  if (FCancel) return Publish(rows, true);
  Answered();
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
