#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QWaitCondition>

#include "synchronizer.h"
#include "thumbnail_cache.h"

// Paces progress reports: in time mode (the keeper's) at most one report per
// Interval milliseconds, in count mode one per Interval ticks.
class TProgressIntervalState {
public:
  bool CountMode = false;
  int Interval = 500;
  int Counter = 0;
  qint64 LastTick = 0;
  bool Due = false;
  std::function<qint64()> TickSource;  // milliseconds; a monotonic clock unless set

  void Start();
  void Tick();

private:
  qint64 Now() const;
};

// The thumbnails of one sheet made in the background: lists the folder (or
// the explicit file list), reads the cache files, builds the missing
// thumbnails into the in-memory data file and writes the cache files back.
// One keeper per panel. It makes the cells the sheet shows first, then the
// pages around them, then the rest in list order (SetVisibleRange), and
// follows the sheet as it scrolls. Decoding and reducing the next pictures
// runs ahead on worker threads. The cache files are written as if every
// thumbnail had been made in list order.
//
// Locks, always in this order when more than one is held: the thumbnail
// list, the build lock, the stream lock.
class TThumbnailKeeper : public QThread {
  Q_OBJECT
public:
  // The states of the keeper's loop.
  enum : quint8 {
    StateIdle = 0,         // waits for Restart
    StateList = 1,         // lists the folder, then reads the cache
    StateListRebuild = 2,  // lists the folder and rebuilds every thumbnail
    StateLoadCache = 3,
    StateBuild = 4,
    StateSave = 5,
    StateReset = 6,
    StateEnd = 7,
  };

  explicit TThumbnailKeeper(QObject* parent = nullptr);
  ~TThumbnailKeeper() override;

  // Ends the thread: State 7, events detached, waits for it and for the
  // pictures being read, at most Milliseconds (-1: as long as it takes).
  // False when they did not end in time: they wait on a disk that does not
  // answer, and the keeper must stay until the program ends. The destructor
  // does it too; a panel calls it first, while it still exists.
  bool Shutdown(int Milliseconds = -1);

  quint8 State() const { return FState.load(); }
  void Restart(bool AfterFailure);
  void RestartAfter(int Milliseconds);

  // The panel's inputs.
  void SetDirectory(const QString& Spec);
  // The cache folder and cache name without extension; a base whose name
  // is no cache name (ThumbnailCache::IsCacheName) is taken as none.
  void SetCacheBase(const QString& Base);
  // The cache folder and the folder shown: the keeper looks the folder's
  // cache name up (ThumbnailCache::CacheNameFor) on its own thread as its
  // next pass starts, before it reads the cache, since that may wait for
  // another program's lock of the cache folder. CacheBase is empty until
  // then.
  void SetCacheFor(const QString& CacheFolder, const QString& Folder);
  // An explicit list of files (those of Folder only, that exist); none or an
  // empty list goes back to listing the folder. Restarts.
  void SetFileList(const QString& Folder, const QStringList* Paths);
  QString Folder() const;
  QString Masks() const;
  // Whether a listed folder's hidden files (dot-files and those its ".hidden"
  // lists) are shown; on until told. Takes effect at the next listing.
  void SetIncludeHidden(bool Include);
  bool IncludeHidden() const;
  // The base of the cache files once known (SetCacheBase, or the name
  // looked up for SetCacheFor); empty before and without a cache.
  QString CacheBase() const;
  bool HasFileList() const;

  // The thumbnail size: set by the panel while the keeper resets.
  int ThumbWidth = 32, ThumbHeight = 32;

  // The list and the locks. LockList returns the list, held until UnlockList.
  const QList<TThumbnailRef>& LockList();
  void UnlockList();
  // The list, for a caller that holds the list lock.
  const QList<TThumbnailRef>& ListUnderLock() const { return FThumbnails; }
  QMutex& ListLock() { return FListLock; }
  QMutex& BuildLock() { return FBuildLock; }
  QMutex& StreamLock() { return FStreamLock; }

  // The bitmap of thumbnail Index for painting: the cached bitmap, or a blue
  // one with a black frame while it is not made; null on any error.
  QImage GetThumbnailBitmap(int Index);
  // The same for a thumbnail of the list, while the caller holds the list
  // lock; 24-bit, or QImage::Format_RGB32, which paints fastest.
  QImage ThumbnailBitmapLocked(const TThumbnail& Thumbnail, QImage::Format Format = Bitmap24::Format);

  // Progress figures, read across threads. DoneCount: how many thumbnails of
  // the list this pass has dealt with (made, taken from the cache, or given
  // up on), whatever their place in the list.
  int DoneCount() const { return FDoneCount.load(); }
  int Total() const { return FTotal.load(); }
  int FailureCount() const { return FFailureCount.load(); }
  bool Dirty() const { return FDirty.load(); }

  // What the last pass did: thumbnails listed, made and taken from the cache.
  struct TCounts {
    int Listed = 0, Built = 0, Reused = 0;
  };
  TCounts Counts() const;
  // Why the last pass could not write its cache files (empty when it could).
  QString SaveError() const;

  // Events, run on the user-interface thread while the keeper waits.
  std::function<void(TThumbnailKeeper* Sender, quint8& NextState)> OnReset;
  std::function<void(TThumbnailKeeper* Sender)> OnProgress;
  std::function<void(TThumbnailKeeper* Sender)> OnComplete;

  // The cells the sheet shows: thumbnails First to Last of the list (none
  // when First > Last, the keeper's start: it then goes in list order). The
  // keeper makes those first, then two pages after and before them, then the
  // rest in list order; a change takes effect at its next thumbnail, also
  // while it waits for one being decoded. When the last of them is made it
  // reports progress at once, so the sheet paints them. Any thread.
  void SetVisibleRange(int First, int Last);
  static constexpr int PagesAround = 2;

  // How many I/O threads at most decode ahead of the keeper (0: the keeper
  // decodes alone); as many as the machine has cores unless set.
  void SetWorkerCount(int Count);
  // How often one thumbnail is tried before it is left without a bitmap.
  static constexpr int MaxAttempts = 3;
  void SetTickSource(std::function<qint64()> Source);

  // Reads a picture for a thumbnail of ThumbSize: the picture or the keeper's
  // placeholder. WholeSize gets the size of the whole picture (a JPEG may be
  // decoded at a reduced scale, a RAW photo give its stored preview). Runs
  // on the keeper's and the workers' threads.
  virtual QImage ReadPicture(const QString& Path, const QSize& ThumbSize, QSize* WholeSize);

  // The keeper's placeholder for a file that cannot be shown.
  void Placeholder(QImage& Bitmap, const QString& Path, const QSize& ThumbSize);

protected:
  void run() override;

private:
  struct TPrepared;
  struct TSlot;
  struct TJobs;
  void ResetState();
  // At the start of a pass: the cache base it reads and writes, its cache
  // name looked up first when SetCacheFor asked for it.
  void TakeCacheBase();
  void ListFolder();
  // The cache files of the pass and its thumbnail size, as the pass set
  // them (taken under the build lock); no files when it keeps no cache.
  struct TCacheTarget {
    QString Index, Data;  // the .idx and .db files
    int Width, Height;
  };
  TCacheTarget CacheTarget();
  void LoadCache();
  // Before the first thumbnail of a pass: the cached thumbnails count as
  // done, the rest wait to be made.
  void StartBuilding();
  void BuildStep();
  // The next thumbnails to make, at most Count, by priority (the cells on
  // screen, the pages around them, the rest in list order).
  std::vector<int> Plan(quint64 Wanted, int Count);
  // Stores what decoding a thumbnail gave and counts it done (unless it is
  // to be tried again).
  void Commit(int Index, TPrepared& Prepared);
  // Commits every thumbnail the workers have finished, in whatever order.
  void Harvest();
  bool ScreenComplete(int Index) const;
  void BuildThumbnail(TThumbnail& Thumbnail, TPrepared& Prepared);
  void SaveCache();
  void ReportProgress();
  bool Advance(quint8 From, quint8 To);
  void WaitWhileIdle();
  void SleepUnlessStopped(int Milliseconds);
  TPrepared Prepare(const QString& Path, QSize ThumbSize);
  // How many thumbnails are decoded ahead at most.
  int Depth() const;
  // Slots for the planned thumbnails, queued for the workers in the plan's
  // order; slots not taken yet that are no longer planned go. Returns the
  // slot of the first (none without workers).
  std::shared_ptr<TSlot> QueueAhead(const std::vector<int>& Planned);
  void DropSlots();
  void Beep();
  void StartOnce();

  std::atomic<quint8> FState{StateIdle};
  std::atomic<int> FDoneCount{0}, FTotal{0}, FFailureCount{0};
  // The cells on screen, First in the high half and Last in the low one.
  std::atomic<quint64> FWanted{quint64(quint32(-1))};
  std::atomic<int> FRestartDelay{0};
  std::atomic<bool> FDirty{false};
  std::atomic<bool> FStopping{false};
  bool FStarted = false;

  // Inputs, under the build lock. FCacheFolder and FCacheNameOf: whose
  // cache name is to be looked up, while FCacheNamePending.
  QString FFolder, FMasks, FCacheBase;
  QString FCacheFolder, FCacheNameOf;
  bool FCacheNamePending = false;
  bool FIncludeHidden = true;
  std::unique_ptr<QStringList> FFileList;

  QMutex FListLock, FBuildLock, FStreamLock;
  QList<TThumbnailRef> FThumbnails;  // under the list lock
  QByteArray FDataStream;            // under the stream lock
  int FEntryWidth = 0, FEntryHeight = 0;

  mutable QMutex FIdleLock;  // guards the waits of the keeper's thread
  QWaitCondition FWake;

  TProgressIntervalState FProgress;
  TSynchronizer FSync;

  mutable QMutex FCountsLock;
  TCounts FCounts;
  QString FSaveError;

  // The pass, on the keeper's thread only: which thumbnails are done, the
  // first that may not be, and where the thumbnails made in it begin in
  // the data stream (what the cache held comes before).
  std::vector<quint8> FVisited;
  int FFrontier = 0;
  qint64 FAppendFrom = 0;
  QString FPassCacheBase;  // the pass's cache files, without extension

  // Decoding ahead: the slots of thumbnails planned or being decoded, and
  // what the I/O threads decoding ahead share with the keeper (they may
  // outlive it).
  int FWorkers = 0;
  std::shared_ptr<TJobs> FJobs;
  std::vector<std::shared_ptr<TSlot>> FSlots;  // under FJobs->Lock
  QSize FPassThumbSize;
};
