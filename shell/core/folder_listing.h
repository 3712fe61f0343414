#pragma once

#include <algorithm>
#include <atomic>
#include <iterator>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QElapsedTimer>
#include <QMutex>
#include <QString>
#include <QWaitCondition>

#include "info_text.h"
#include "item_id_list.h"

class TShellFileItem;
class TShellFolder;

// Merges rows, sorted by less, into into, sorted the same way.
template <class TLess>
void MergeSortedRows(std::vector<std::unique_ptr<TShellFileItem>>& into,
                     std::vector<std::unique_ptr<TShellFileItem>>&& rows, TLess less) {
  if (into.empty()) {
    into = std::move(rows);
    return;
  }
  std::vector<std::unique_ptr<TShellFileItem>> merged;
  merged.reserve(into.size() + rows.size());
  std::merge(std::make_move_iterator(into.begin()), std::make_move_iterator(into.end()),
             std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()), std::back_inserter(merged),
             less);
  into = std::move(merged);
}

// One reading of a folder on an I/O thread: the folder is bound, its
// entries enumerated, and each row's name key and file data (and what the
// sort column compares) worked out there. Rows are handed over in sorted
// batches, about every BatchMs while the reading goes on, so a slow disk
// shows its first rows early. Nothing here touches the list the rows are
// for; the interface thread takes them when it likes.
//
// Sorted by name (NamesFirst), the order needs no file data: the rows read
// so far are handed over, sorted by name, FirstBatchMs after the reading
// started and then every BatchMs, their data marked pending; the data
// follows, the rows the interface thread asks for (those on screen) at
// once, even while the folder is still read, then the rest in order.
class TFolderListing {
public:
  static constexpr int BatchMs = 100;
  struct TRequest {
    QByteArray Folder;  // absolute id list
    quint32 Flags = 0;  // SHCONTF_ flags
    int SortColumn = 0;
    int Direction = 1;
    // Run on the I/O thread before the folder is read (opening its watches,
    // so that nothing made meanwhile is missed).
    std::vector<std::function<void()>> Before;
    // The rows before their data (only for the name order).
    bool NamesFirst = false;
    // NamesFirst: when the first rows read are handed over.
    int FirstBatchMs = BatchMs;
    // Called on the I/O thread after something was handed over, at most
    // once until the next Take: lets the interface thread take it at once.
    std::function<void()> Wake;
  };

  // Starts a listing on an I/O thread.
  static std::shared_ptr<TFolderListing> Start(const TRequest& request);

  // What arrived since the last Take, in order of the request's sort;
  // done once everything is there (or the folder could not be read: error
  // then says why). folder: the bound folder, once known.
  struct TTaken {
    std::vector<std::unique_ptr<TShellFileItem>> Rows;
    std::shared_ptr<TShellFolder> Folder;
    bool Done = false;
    QString Error;
    TInfoText Comments;  // the folder's comment file, once done
    // What the folder itself is (SFGAO_ of FolderMask), and whether items
    // may be renamed, moved and deleted in it; once known.
    std::optional<quint32> FolderAttributes;
    bool FolderWritable = false;
    // NamesFirst: the data of rows handed over before, each in a row of its
    // own carrying the listing index of the row it is for.
    std::vector<std::unique_ptr<TShellFileItem>> Data;
  };
  static constexpr quint32 FolderMask = SFGAO_FOLDER | SFGAO_FILESYSTEM | SFGAO_DROPTARGET | SFGAO_READONLY;
  TTaken Take();
  // Waits at most ms for the end; true when it has ended.
  bool WaitDone(int ms);
  // The reading stops at its next entry; whatever it still brings is dropped.
  void Cancel();
  // NamesFirst: the data of the row of this listing index is wanted next
  // (it is on screen).
  void Want(int listingIndex);
  // Milliseconds since the disk last answered (an entry, a file's data).
  qint64 MsSinceAnswer();

  const TRequest& Request() const { return FRequest; }
  ~TFolderListing();

private:
  explicit TFolderListing(const TRequest& request);
  void Run();
  void Answered();
  void Publish(std::vector<std::unique_ptr<TShellFileItem>>& rows, bool done, const QString& error = {},
               bool sorted = false);
  struct TNamesFirst;
  void PublishData(std::vector<std::unique_ptr<TShellFileItem>>& data);
  void WakeTaker();

  const TRequest FRequest;
  std::atomic<bool> FCancel{false};
  QMutex FMutex;
  QWaitCondition FDone;
  std::vector<std::unique_ptr<TShellFileItem>> FRows, FData;
  std::vector<int> FWanted;  // listing indexes, the latest last
  std::atomic<bool> FHasWanted{false};
  bool FWoken = false;
  std::shared_ptr<TShellFolder> FFolder;
  bool FFinished = false;
  TInfoText FComments;
  std::optional<quint32> FFolderAttributes;
  bool FFolderWritable = false;
  QString FError;
  QElapsedTimer FSinceAnswer;
};
