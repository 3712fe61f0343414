#include "hidden_names.h"
#include "thumbnail_keeper.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <deque>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QSet>

#include "bitmap24.h"
#include "directory_entries.h"
#include "file_type_icons.h"
#include "load_picture_file.h"
#include "file_mask.h"
#include "paths.h"
#include "regular_file.h"
#include "prompt_service.h"
#include "resampling_filters.h"
#include "safe_file.h"
#include "shell_compare.h"
#include "hand_over.h"
#include "io_threads.h"
#include "lock_guard.h"

// --- TProgressIntervalState --------------------------------------------------

qint64 TProgressIntervalState::Now() const {
  if (TickSource) return TickSource();
  static QElapsedTimer clock = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return clock.elapsed();
}

void TProgressIntervalState::Start() {
  LastTick = Now();
  Counter = 0;
  Interval = CountMode ? 10 : 500;
  Due = false;
}

void TProgressIntervalState::Tick() {
  if (CountMode) {
    ++Counter;
    Due = Counter > Interval;
    if (Due) Counter = 0;
  } else {
    const qint64 now = Now();
    Due = qAbs(now - LastTick) > Interval;
    if (Due) LastTick = now;
  }
}

// --- Decoding ahead ----------------------------------------------------------

namespace {

// Thumbnail work runs below normal priority: a nice value of 10 for the
// calling thread (Linux gives every thread its own) while the scope lasts.
// The keeper's own thread keeps it. An I/O thread lent to the keeper gets
// its own value back where the system lets it; an ordinary user may not
// raise a thread's priority again, and then the thread stays below normal
// until it ends (idle I/O threads end after a while).
class TBelowNormal {
public:
  TBelowNormal() : FThread(id_t(::syscall(SYS_gettid))) {
    errno = 0;
    FOld = ::getpriority(PRIO_PROCESS, FThread);
    FLowered = errno == 0 && FOld < 10 && ::setpriority(PRIO_PROCESS, FThread, 10) == 0;
  }
  ~TBelowNormal() {
    if (FLowered) ::setpriority(PRIO_PROCESS, FThread, FOld);
  }
  TBelowNormal(const TBelowNormal&) = delete;
  TBelowNormal& operator=(const TBelowNormal&) = delete;

private:
  id_t FThread;
  int FOld = 0;
  bool FLowered = false;
};

// The state the keeper shares with the threads decoding ahead is let go
// under this mutex, by the keeper and by each of them: whichever frees it,
// the others' last accesses came before, also in ThreadSanitizer's eyes. It
// outlives every keeper.
QMutex& SharedStateRelease() {
  static QMutex mutex;
  return mutex;
}

QDateTime FileTimeOf(const struct stat& st) {
  return QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000, Qt::LocalTime);
}

}  // namespace

// What decoding and reducing one picture gave.
struct TThumbnailKeeper::TPrepared {
  enum TOutcome { NotNeeded, Missing, Made, NotReduced, Failed } Outcome = NotNeeded;
  QImage Bitmap;  // the thumbnail, exactly the thumbnail size
};

// One picture decoded ahead: claimed by a worker or by the keeper itself.
struct TThumbnailKeeper::TSlot {
  int Index = 0;  // in the keeper's list
  QString Path;
  QSize ThumbSize;
  bool Claimed = false, Done = false, Cancelled = false;
  TPrepared Result;
};

// What the keeper shares with the threads decoding ahead of it, which may
// outlive it.
struct TThumbnailKeeper::TJobs {
  QMutex Lock;
  QWaitCondition Done;
  TThumbnailKeeper* Keeper = nullptr;  // none once the keeper ends
  int Running = 0;                     // pictures being decoded by them
  int Threads = 0;                     // threads posted and not ended
  std::deque<std::shared_ptr<TSlot>> Queue;  // slots for them, the first first

  // One I/O thread's turn: pictures from the queue, the first first, until
  // none is left or the keeper ends. Reading a picture may wait on a disk
  // that does not answer, which a thread of the worker pool must never do.
  static void DecodeAhead(std::shared_ptr<TJobs>& Jobs) {
    {
      TBelowNormal below;
      for (;;) {
        std::shared_ptr<TSlot> slot;
        TThumbnailKeeper* keeper;
        {
          QMutexLocker lock(&Jobs->Lock);
          while (!Jobs->Queue.empty() && (Jobs->Queue.front()->Claimed || Jobs->Queue.front()->Cancelled))
            Jobs->Queue.pop_front();
          if (!Jobs->Keeper || Jobs->Queue.empty()) {
            --Jobs->Threads;
            break;
          }
          slot = std::move(Jobs->Queue.front());
          Jobs->Queue.pop_front();
          slot->Claimed = true;
          ++Jobs->Running;
          keeper = Jobs->Keeper;
        }
        TPrepared result = keeper->Prepare(slot->Path, slot->ThumbSize);
        QMutexLocker lock(&Jobs->Lock);
        slot->Result = std::move(result);
        slot->Done = true;
        slot.reset();
        --Jobs->Running;
        Jobs->Done.wakeAll();
      }
    }
    QMutexLocker lock(&SharedStateRelease());
    Jobs.reset();
  }
};

// --- TThumbnailKeeper ----------------------------------------------------------

TThumbnailKeeper::TThumbnailKeeper(QObject* parent) : QThread(parent), FJobs(std::make_shared<TJobs>()) {
  FJobs->Keeper = this;
  FWorkers = qMax(1, QThread::idealThreadCount());
  FProgress.Start();
}

TThumbnailKeeper::~TThumbnailKeeper() {
  Shutdown();
  QMutexLocker lock(&SharedStateRelease());
  FJobs.reset();
}

bool TThumbnailKeeper::Shutdown(int Milliseconds) {
  const QDeadlineTimer deadline =
      Milliseconds < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(Milliseconds);
  FStopping = true;
  FState = StateEnd;
  requestInterruption();
  OnReset = nullptr;
  OnProgress = nullptr;
  OnComplete = nullptr;
  FSync.Abort();
  {
    QMutexLocker lock(&FIdleLock);
    FWake.wakeAll();
  }
  {
    QMutexLocker lock(&FJobs->Lock);
    FJobs->Keeper = nullptr;
    for (const auto& slot : FSlots)
      if (slot) slot->Cancelled = true;
    // Workers that already run use this keeper; the others never start.
    while (FJobs->Running > 0)
      if (!WaitOn(FJobs->Done, FJobs->Lock, deadline) && deadline.hasExpired()) return false;
  }
  if (FStarted) {
    if (!wait(deadline)) return false;
    // QThread tells of its end inside Qt, where ThreadSanitizer cannot see.
    QtTsan::futexAcquire(this);
  }
  return true;
}

bool TThumbnailKeeper::Advance(quint8 From, quint8 To) {
  quint8 expected = From;
  return FState.compare_exchange_strong(expected, To);
}

void TThumbnailKeeper::Restart(bool AfterFailure) {
  if (FStopping) return;
  {
    QMutexLocker lock(&FIdleLock);
    FState = StateReset;
    FFailureCount = AfterFailure ? FFailureCount + 1 : 0;
    FWake.wakeAll();
  }
  StartOnce();
}

void TThumbnailKeeper::StartOnce() {
  if (!FStarted && QThread::currentThread() != this) {
    FStarted = true;
    start();
  }
}

void TThumbnailKeeper::RestartAfter(int Milliseconds) {
  if (FStopping) return;
  FRestartDelay = Milliseconds;
  {
    QMutexLocker lock(&FIdleLock);
    FState = StateReset;
    FWake.wakeAll();
  }
  StartOnce();
}

void TThumbnailKeeper::SetDirectory(const QString& Spec) {
  QMutexLocker lock(&FBuildLock);
  if (Spec.isEmpty()) {
    // No folder at all (SplitPathMask would make it the root).
    FFolder.clear();
    FMasks = QStringLiteral("*.*");
    return;
  }
  const TPathMask parts = SplitPathMask(Spec);
  FFolder = parts.Folder;
  FMasks = parts.Mask;
}

namespace {

// The files are written beside Base: a name that is no single component
// could place them anywhere. Without a base the keeper keeps no cache.
QString UsableCacheBase(const QString& Base) {
  const QString name = Base.mid(Base.lastIndexOf(u'/') + 1);
  return ThumbnailCache::IsCacheName(name) ? Base : QString();
}

}  // namespace

void TThumbnailKeeper::SetCacheBase(const QString& Base) {
  const QString base = UsableCacheBase(Base);
  QMutexLocker lock(&FBuildLock);
  FCacheBase = base;
  FCacheNamePending = false;
}

void TThumbnailKeeper::SetCacheFor(const QString& CacheFolder, const QString& Folder) {
  QMutexLocker lock(&FBuildLock);
  FCacheFolder = CacheFolder;
  FCacheNameOf = Folder;
  FCacheNamePending = true;
  FCacheBase.clear();
}

void TThumbnailKeeper::TakeCacheBase() {
  QString cacheFolder, folder;
  {
    QMutexLocker lock(&FBuildLock);
    if (!FCacheNamePending) {
      FPassCacheBase = FCacheBase;
      return;
    }
    cacheFolder = FCacheFolder;
    folder = FCacheNameOf;
  }
  // Without the build lock: this may wait a few seconds for another
  // program's lock of the cache folder, and the sheet takes the build lock
  // to select.
  if (folder.isEmpty()) {
    // No folder (a sheet shown nothing, or a folder that is not there):
    // nothing to keep, and no name taken in Thumbnails.db for it.
    FPassCacheBase.clear();
  } else {
    // The cache folder in its long form (links resolved), as the sheet
    // names it only here, off the interface thread; one not made yet as
    // it stands.
    QString longForm = QDir(cacheFolder).canonicalPath();
    longForm = longForm.isEmpty() ? cacheFolder : ThumbnailCache::FolderKey(longForm);
    FPassCacheBase = UsableCacheBase(longForm + u'/' + ThumbnailCache::CacheNameFor(longForm, folder));
  }
  QMutexLocker lock(&FBuildLock);
  // A folder set meanwhile restarts the keeper and is looked up as its own
  // pass starts.
  if (FCacheNamePending && FCacheFolder == cacheFolder && FCacheNameOf == folder) {
    FCacheBase = FPassCacheBase;
    FCacheNamePending = false;
  }
}

void TThumbnailKeeper::SetFileList(const QString& Folder, const QStringList* Paths) {
  {
    QMutexLocker lock(&FBuildLock);
    FFolder = ThumbnailCache::FolderKey(Folder);
    if (!Paths || Paths->isEmpty()) {
      FFileList.reset();
      FFolder.clear();
    } else {
      auto kept = std::make_unique<QStringList>();
      for (const QString& path : *Paths) {
        const qsizetype slash = path.lastIndexOf(u'/');
        const QString folder = ThumbnailCache::FolderKey(slash <= 0 ? path.left(slash + 1) : path.left(slash));
        // Whether each file is there is the builder's to find out: the
        // caller's thread never waits on the folder's disk.
        if (folder == FFolder) kept->append(path);
      }
      FFileList = std::move(kept);
    }
  }
  Restart(false);
}

QString TThumbnailKeeper::Folder() const {
  QMutexLocker lock(const_cast<QMutex*>(&FBuildLock));
  return FFolder;
}

void TThumbnailKeeper::SetIncludeHidden(bool Include) {
  QMutexLocker lock(&FBuildLock);
  FIncludeHidden = Include;
}

bool TThumbnailKeeper::IncludeHidden() const {
  QMutexLocker lock(const_cast<QMutex*>(&FBuildLock));
  return FIncludeHidden;
}

QString TThumbnailKeeper::Masks() const {
  QMutexLocker lock(const_cast<QMutex*>(&FBuildLock));
  return FMasks;
}

QString TThumbnailKeeper::CacheBase() const {
  QMutexLocker lock(const_cast<QMutex*>(&FBuildLock));
  return FCacheBase;
}

bool TThumbnailKeeper::HasFileList() const {
  QMutexLocker lock(const_cast<QMutex*>(&FBuildLock));
  return FFileList && !FFileList->isEmpty();
}

const QList<TThumbnailRef>& TThumbnailKeeper::LockList() {
  FListLock.lock();
  return FThumbnails;
}

void TThumbnailKeeper::UnlockList() { FListLock.unlock(); }

QImage TThumbnailKeeper::GetThumbnailBitmap(int Index) {
  QMutexLocker lock(&FListLock);
  if (Index < 0 || Index >= FThumbnails.size()) return {};
  return ThumbnailBitmapLocked(*FThumbnails.at(Index));
}

QImage TThumbnailKeeper::ThumbnailBitmapLocked(const TThumbnail& Thumbnail, QImage::Format Format) {
  try {
    if (Thumbnail.Cached) {
      QMutexLocker lock(&FStreamLock);
      return ThumbnailCache::ReadEntry(FDataStream, Thumbnail.Offset, Format);
    }
    if (FEntryWidth <= 0 || FEntryHeight <= 0) return {};
    QImage pending = Bitmap24::New(FEntryWidth, FEntryHeight);
    Bitmap24::Fill(pending, qRgb(0, 0, 255));
    for (int x = 0; x < pending.width(); ++x) {
      std::memset(pending.scanLine(0) + 3 * x, 0, 3);
      std::memset(pending.scanLine(pending.height() - 1) + 3 * x, 0, 3);
    }
    for (int y = 0; y < pending.height(); ++y) {
      std::memset(pending.scanLine(y), 0, 3);
      std::memset(pending.scanLine(y) + 3 * (pending.width() - 1), 0, 3);
    }
    return Format == pending.format() ? pending : pending.convertToFormat(Format);
  } catch (const std::exception&) {
    return {};
  }
}

TThumbnailKeeper::TCounts TThumbnailKeeper::Counts() const {
  QMutexLocker lock(&FCountsLock);
  return FCounts;
}

QString TThumbnailKeeper::SaveError() const {
  QMutexLocker lock(&FCountsLock);
  return FSaveError;
}

void TThumbnailKeeper::SetWorkerCount(int Count) { FWorkers = qMax(0, Count); }

void TThumbnailKeeper::SetTickSource(std::function<qint64()> Source) {
  FProgress.TickSource = std::move(Source);
  FProgress.Start();
}

QImage TThumbnailKeeper::ReadPicture(const QString& Path, const QSize& ThumbSize, QSize* WholeSize) {
  // A FIFO or device named like a picture is never opened: it could block
  // the keeper for ever, or be read without end.
  if (!IsRegularFile(Path)) {
    QImage bitmap;
    Placeholder(bitmap, Path, ThumbSize);
    if (WholeSize) *WholeSize = bitmap.size();
    return bitmap;
  }
  // Decoded for a box of twice the thumbnail size: a JPEG picture or a RAW
  // photo's stored preview comes at least twice the size it is fitted to,
  // every other picture whole, so its thumbnail is exactly the reduction of
  // the picture.
  const auto placeholder = [this, ThumbSize](QImage& bitmap, const QString& path) {
    Placeholder(bitmap, path, ThumbSize);
  };
  QSize whole;
  QImage picture = LoadPictureFile(Path, placeholder, 2 * ThumbSize, &whole);
  if (WholeSize) *WholeSize = whole.isEmpty() ? picture.size() : whole;
  return picture;
}

void TThumbnailKeeper::Placeholder(QImage& Bitmap, const QString& Path, const QSize& ThumbSize) {
  const QFileInfo info(Path);
  const QImage icon = FileTypeIcons::IconFor(Path, &FSync);
  if (!info.isDir() && info.suffix().isEmpty()) {
    Bitmap = icon;  // the 200 x 200 "-UNKNOWN-" bitmap
    return;
  }
  const int w = qMax(ThumbSize.width(), icon.width()), h = qMax(ThumbSize.height(), icon.height());
  Bitmap = Bitmap24::New(w, h);
  Bitmap24::Fill(Bitmap, qRgb(0, 0, 0));
  Bitmap24::Draw(Bitmap, icon, (w - icon.width()) / 2, (h - icon.height()) / 2);
}

TThumbnailKeeper::TPrepared TThumbnailKeeper::Prepare(const QString& Path, QSize ThumbSize) {
  TPrepared out;
  try {
    if (!QFileInfo::exists(Path)) {
      out.Outcome = TPrepared::Missing;
      return out;
    }
    QSize whole;
    const QImage picture = ReadPicture(Path, ThumbSize, &whole);
    if (picture.isNull()) throw std::runtime_error("no picture");
    if (whole.isEmpty()) whole = picture.size();
    const QSize fit = CalcFitSize(whole.width(), whole.height(), ThumbSize.width(), ThumbSize.height());
    const int w = qMax(1, fit.width()), h = qMax(1, fit.height());
    QImage work;
    QImage reduced = Bitmap24::New(w, h);
    const QImage source = Bitmap24::As24(picture);
    TComplement complement(&work);
    if (!complement.Interpolate(&source, &reduced)) {
      out.Outcome = TPrepared::NotReduced;
      return out;
    }
    out.Bitmap = Bitmap24::New(ThumbSize.width(), ThumbSize.height());
    Bitmap24::Fill(out.Bitmap, qRgb(0, 0, 0));
    Bitmap24::Draw(out.Bitmap, reduced, (ThumbSize.width() - w) / 2, (ThumbSize.height() - h) / 2);
    out.Outcome = TPrepared::Made;
  } catch (...) {
    out = TPrepared();
    out.Outcome = TPrepared::Failed;
  }
  return out;
}

int TThumbnailKeeper::Depth() const {
  if (FWorkers <= 0) return 1;
  // Far enough ahead that the workers go on while the keeper waits for one
  // slow picture (a large progressive JPEG takes many times the others),
  // with the thumbnails made ahead kept within 16 MB unless two per worker
  // and two more take more than that (large thumbnails).
  const qint64 bytes = 3 * qint64(FPassThumbSize.width()) * FPassThumbSize.height();
  return int(qBound(qint64(2 * FWorkers + 2), (qint64(16) << 20) / qMax(qint64(1), bytes), qint64(64)));
}

std::shared_ptr<TThumbnailKeeper::TSlot> TThumbnailKeeper::QueueAhead(const std::vector<int>& Planned) {
  if (FWorkers <= 0 || Planned.empty()) return nullptr;
  QMutexLocker lock(&FJobs->Lock);
  // Slots being decoded stay whatever the plan; the others only while they
  // are planned, queued in the plan's order.
  std::vector<std::shared_ptr<TSlot>> outstanding;
  outstanding.reserve(FSlots.size() + Planned.size());
  for (const auto& slot : FSlots)
    if (slot->Claimed) outstanding.push_back(slot);
  FJobs->Queue.clear();
  std::shared_ptr<TSlot> first;
  for (const int index : Planned) {
    const auto found = std::find_if(FSlots.begin(), FSlots.end(), [index](const auto& s) { return s->Index == index; });
    std::shared_ptr<TSlot> slot = found != FSlots.end() ? *found : nullptr;
    if (!slot) {
      // Path changes only on this thread.
      slot = std::make_shared<TSlot>();
      slot->Index = index;
      slot->Path = FThumbnails.at(index)->Path;
      slot->ThumbSize = FPassThumbSize;
    }
    if (!first) first = slot;
    if (slot->Claimed) continue;
    outstanding.push_back(slot);
    FJobs->Queue.push_back(std::move(slot));
  }
  for (const auto& slot : FSlots)
    if (!slot->Claimed && std::find(outstanding.begin(), outstanding.end(), slot) == outstanding.end()) slot->Cancelled = true;
  FSlots = std::move(outstanding);
  // Never more threads decoding than there are workers, however far ahead.
  for (; FJobs->Threads < FWorkers && !FJobs->Queue.empty(); ++FJobs->Threads)
    TIoThreads::Global().Post([jobs = FJobs]() mutable { TJobs::DecodeAhead(jobs); });
  return first;
}

void TThumbnailKeeper::DropSlots() {
  QMutexLocker lock(&FJobs->Lock);
  for (const auto& slot : FSlots)
    if (slot) slot->Cancelled = true;
  FSlots.clear();
  FJobs->Queue.clear();
}

void TThumbnailKeeper::Beep() {
  RunOnInterfaceThread([] { Prompts().Beep(); });
}

void TThumbnailKeeper::ReportProgress() {
  FSync.Run([this] {
    if (OnProgress) OnProgress(this);
  });
}

void TThumbnailKeeper::WaitWhileIdle() {
  QMutexLocker lock(&FIdleLock);
  while (FState == StateIdle && !FStopping) WaitOn(FWake, FIdleLock);
}

void TThumbnailKeeper::SleepUnlessStopped(int Milliseconds) {
  QDeadlineTimer deadline(Milliseconds);
  QMutexLocker lock(&FIdleLock);
  while (!FStopping && !deadline.hasExpired()) WaitOn(FWake, FIdleLock, deadline);
}

void TThumbnailKeeper::run() {
  const TBelowNormal below;
  while (FState != StateEnd && !isInterruptionRequested()) {
    switch (FState.load()) {
      case StateIdle: WaitWhileIdle(); break;
      case StateList:
      case StateListRebuild: {
        const quint8 state = FState;
        // Before the listing, so that a folder seen for the first time has
        // its line in Thumbnails.db at once, also when it lists nothing.
        TakeCacheBase();
        bool listable;
        {
          QMutexLocker lock(&FBuildLock);
          listable = !FFolder.isEmpty() || (FFileList && !FFileList->isEmpty());
        }
        if (!listable) {
          Advance(state, StateSave);
          break;
        }
        FDoneCount = 0;
        FTotal = 0;
        ListFolder();
        if (state == StateListRebuild) {
          FDirty = true;
          StartBuilding();
        }
        ReportProgress();
        Advance(state, state == StateList ? StateLoadCache : StateBuild);
        break;
      }
      case StateLoadCache:
        if (Advance(StateLoadCache, StateBuild)) {
          LoadCache();
          StartBuilding();
          ReportProgress();
        }
        break;
      case StateBuild: BuildStep(); break;
      case StateSave:
        SaveCache();
        if (Advance(StateSave, StateIdle))
          FSync.Run([this] {
            if (OnComplete) OnComplete(this);
          });
        break;
      case StateReset: ResetState(); break;
      default: FState = StateEnd; break;
    }
  }
  DropSlots();
  QtTsan::futexRelease(this);
}

void TThumbnailKeeper::ResetState() {
  const int delay = FRestartDelay.exchange(0);
  if (delay > 0) SleepUnlessStopped(delay);
  if (FStopping) return;
  {
    QMutexLocker lock(&FBuildLock);
    FFolder.clear();
    ThumbWidth = 32;
    ThumbHeight = 32;
  }
  FDoneCount = 0;
  FTotal = 0;
  DropSlots();
  FVisited.clear();
  FAppendFrom = 0;
  {
    QMutexLocker list(&FListLock);
    FThumbnails.clear();
    QMutexLocker stream(&FStreamLock);
    FDataStream.clear();
  }
  {
    QMutexLocker lock(&FCountsLock);
    FCounts = TCounts();
    FSaveError.clear();
  }
  FDirty = false;
  if (!Advance(StateReset, StateIdle)) return;
  quint8 next = StateIdle;
  FSync.Run([this, &next] {
    if (OnReset) OnReset(this, next);
  });
  {
    QMutexLocker lock(&FBuildLock);
    FPassThumbSize = QSize(qMax(1, ThumbWidth), qMax(1, ThumbHeight));
  }
  {
    QMutexLocker list(&FListLock);
    FEntryWidth = FPassThumbSize.width();
    FEntryHeight = FPassThumbSize.height();
  }
  // A restart or the end that came meanwhile goes first.
  Advance(StateIdle, next);
}

void TThumbnailKeeper::ListFolder() {
  QString folder, masks;
  QStringList files;
  bool hidden = true;
  {
    QMutexLocker lock(&FBuildLock);
    folder = FFolder;
    masks = FMasks;
    hidden = FIncludeHidden;
    if (FFileList) files = *FFileList;
  }
  QList<TThumbnailRef> listed;
  QSet<QString> seen;
  const auto add = [&](const QString& path, int index, const struct stat& st) {
    if (seen.contains(path)) return;
    seen.insert(path);
    auto t = std::make_shared<TThumbnail>();
    t->Path = path;
    t->Index = index;
    t->FileTime = FileTimeOf(st);
    listed.append(std::move(t));
  };
  struct stat st;
  if (!files.isEmpty()) {
    // Files gone meanwhile leave the list and take no place in it.
    int index = 0;
    for (const QString& file : files)
      if (::stat(QFile::encodeName(file).constData(), &st) == 0) add(file, index++, st);
  } else {
    const QString dir = folder.endsWith(u'/') ? folder : folder + u'/';
    // Every entry in the shell panes' name order (natural, without regard
    // to case), so a sheet shows its pictures in the order of a list pane.
    QStringList names;
    TDirectoryEntries entries(QFile::encodeName(dir));
    const QSet<QByteArray> listed = hidden || !entries.IsOpen() ? QSet<QByteArray>() : ReadHiddenNames(folder, entries.Fd());
    while (const dirent* e = entries.Next()) {
      if (!hidden && IsHiddenName(QByteArray(e->d_name), listed)) continue;
      names.append(QFile::decodeName(e->d_name));
    }
    const TNameCollator& collator = TNameCollator::ForThread();
    std::vector<std::pair<QByteArray, QString>> keyed;
    keyed.reserve(size_t(names.size()));
    for (const QString& n : names) keyed.emplace_back(collator.SortKey(n), n);
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
      const int c = CompareSortKeys(a.first, b.first);
      return c != 0 ? c < 0 : a.second < b.second;
    });
    const TFileMask matcher = TFileMask::Separated(masks);
    int position = 0;
    for (const auto& [key, name] : keyed) {
      const int index = position++;
      if (!matcher.Matches(name)) continue;
      const QString path = dir + name;
      if (::stat(QFile::encodeName(path).constData(), &st) == 0) add(path, index, st);
    }
  }
  {
    QMutexLocker lock(&FListLock);
    FThumbnails = listed;
    FTotal = int(FThumbnails.size());
  }
  DropSlots();
  QMutexLocker lock(&FCountsLock);
  FCounts.Listed = int(listed.size());
}

TThumbnailKeeper::TCacheTarget TThumbnailKeeper::CacheTarget() {
  QMutexLocker lock(&FBuildLock);
  if (FPassCacheBase.isEmpty()) return {QString(), QString(), FPassThumbSize.width(), FPassThumbSize.height()};
  return {FPassCacheBase + QStringLiteral(".idx"), FPassCacheBase + QStringLiteral(".db"), FPassThumbSize.width(),
          FPassThumbSize.height()};
}

void TThumbnailKeeper::LoadCache() {
  const auto [indexName, dataName, width, height] = CacheTarget();
  // The cache files are read only as the regular files the keeper wrote:
  // never through a symbolic link, never a FIFO or device put in their place.
  QByteArray indexBytes;
  if (indexName.isEmpty() ||
      ThumbnailCache::ReadCacheFile(indexName, indexBytes, SafeFile::DocumentLimit) != ThumbnailCache::TReadResult::Read) {
    FDirty = true;
    return;
  }
  ThumbnailCache::TIndexApplied applied;
  {
    QMutexLocker lock(&FListLock);
    applied = ThumbnailCache::ApplyIndex(indexBytes, FThumbnails, width, height);
    if (applied.Stale || applied.Mismatch || applied.Unreadable || applied.Lines != FThumbnails.size()) FDirty = true;
  }
  QByteArray data;
  bool dataRead = false;
  if (!(applied.Mismatch || applied.Unreadable))
    dataRead = ThumbnailCache::ReadCacheFile(dataName, data, qint64(INT_MAX)) == ThumbnailCache::TReadResult::Read;
  if (!dataRead) FDirty = true;
  QMutexLocker list(&FListLock);
  QMutexLocker stream(&FStreamLock);
  FDataStream = dataRead ? data : QByteArray();
  if (ThumbnailCache::DropMissingEntries(FDataStream, FThumbnails, width, height)) FDirty = true;
}

void TThumbnailKeeper::StartBuilding() {
  int reused = 0;
  {
    QMutexLocker list(&FListLock);
    FVisited.assign(size_t(FThumbnails.size()), 0);
    for (qsizetype i = 0; i < FThumbnails.size(); ++i) {
      const TThumbnail& t = *FThumbnails.at(i);
      if (t.Cached && !t.Stale) {
        FVisited[size_t(i)] = 1;
        ++reused;
      }
    }
    QMutexLocker stream(&FStreamLock);
    FAppendFrom = FDataStream.size();
  }
  FFrontier = 0;
  FDoneCount = reused;
  QMutexLocker lock(&FCountsLock);
  FCounts.Reused = reused;
}

void TThumbnailKeeper::SetVisibleRange(int First, int Last) {
  const quint64 wanted = (quint64(quint32(First)) << 32) | quint32(Last);
  if (FWanted.exchange(wanted) == wanted) return;
  // A keeper waiting for a picture of the old screen plans again.
  QMutexLocker lock(&FJobs->Lock);
  FJobs->Done.wakeAll();
}

namespace {

// The cells on screen as SetVisibleRange packed them, within a list of
// Count; false when none of them is in the list. Page, when given, gets how
// many cells a screen holds (the last screen may show fewer).
bool WantedCells(quint64 Wanted, int Count, int& First, int& Last, int* Page = nullptr) {
  const qint64 first = qint32(quint32(Wanted >> 32)), last = qint32(quint32(Wanted));
  if (Page) *Page = int(qBound(qint64(1), last - first + 1, qint64(INT_MAX / 4)));
  First = int(qMax(qint64(0), first));
  Last = int(qMin(qint64(Count) - 1, last));
  return First <= Last;
}

}  // namespace

std::vector<int> TThumbnailKeeper::Plan(quint64 Wanted, int Count) {
  std::vector<int> out;
  const int n = int(FVisited.size());
  const size_t wanted = size_t(qMax(1, Count));
  const auto take = [&](int i) {
    if (!FVisited[size_t(i)]) out.push_back(i);
    return out.size() >= wanted;
  };
  // The cells on screen, then the pages after and before them, nearest
  // first.
  int first, last, page, skipFrom = n, skipTo = -1;
  if (WantedCells(Wanted, n, first, last, &page)) {
    for (int i = first; i <= last; ++i)
      if (take(i)) return out;
    // Within the list; a page is at most a quarter of what an int holds.
    const auto at = [n](qint64 i) { return int(qBound(qint64(-1), i, qint64(n))); };
    for (int k = 0; k < PagesAround; ++k) {
      for (int i = at(last + 1 + qint64(k) * page), end = at(qMin(qint64(n) - 1, last + qint64(k + 1) * page)); i <= end; ++i)
        if (take(i)) return out;
      for (int i = at(first - 1 - qint64(k) * page), end = at(qMax(qint64(0), first - qint64(k + 1) * page)); i >= end && i >= 0; --i)
        if (take(i)) return out;
    }
    skipFrom = at(qMax(qint64(0), first - qint64(PagesAround) * page));
    skipTo = at(qMin(qint64(n) - 1, last + qint64(PagesAround) * page));
  }
  // Then the rest in list order.
  while (FFrontier < n && FVisited[size_t(FFrontier)]) ++FFrontier;
  for (int i = FFrontier; i < n; ++i) {
    if (i >= skipFrom && i <= skipTo) {
      i = skipTo;
      continue;
    }
    if (take(i)) break;
  }
  return out;
}

bool TThumbnailKeeper::ScreenComplete(int Index) const {
  int first, last;
  if (!WantedCells(FWanted.load(), int(FVisited.size()), first, last) || Index < first || Index > last) return false;
  for (int i = first; i <= last; ++i)
    if (!FVisited[size_t(i)]) return false;
  return true;
}

void TThumbnailKeeper::BuildStep() {
  Harvest();
  if (FDoneCount >= FTotal) {
    Advance(StateBuild, StateSave);
    return;
  }
  const quint64 wanted = FWanted.load();
  const std::vector<int> planned = Plan(wanted, Depth());
  if (planned.empty()) {
    Advance(StateBuild, StateSave);
    return;
  }
  const int index = planned.front();
  QString path;
  {
    QMutexLocker lock(&FListLock);
    path = FThumbnails.at(index)->Path;
  }
  // Decoding happens without any of the keeper's locks held, so painting
  // never waits for a picture being read.
  TPrepared prepared;
  bool mine = true;
  if (const std::shared_ptr<TSlot> slot = QueueAhead(planned)) {
    QMutexLocker lock(&FJobs->Lock);
    if (slot->Claimed) {
      // A worker decodes it. When the sheet scrolls meanwhile, the keeper
      // plans again; the slot is committed when it is done.
      while (!slot->Done && FWanted.load() == wanted) WaitOn(FJobs->Done, FJobs->Lock);
      if (!slot->Done) return;
      mine = false;
      prepared = std::move(slot->Result);
    } else {
      slot->Claimed = true;
    }
    FSlots.erase(std::remove(FSlots.begin(), FSlots.end(), slot), FSlots.end());
  }
  if (mine) prepared = Prepare(path, FPassThumbSize);
  Commit(index, prepared);
}

void TThumbnailKeeper::Harvest() {
  std::vector<std::pair<int, TPrepared>> done;
  {
    QMutexLocker lock(&FJobs->Lock);
    for (auto it = FSlots.begin(); it != FSlots.end();) {
      if (!(*it)->Done) {
        ++it;
        continue;
      }
      done.emplace_back((*it)->Index, std::move((*it)->Result));
      it = FSlots.erase(it);
    }
  }
  for (auto& [index, prepared] : done) Commit(index, prepared);
}

void TThumbnailKeeper::Commit(int Index, TPrepared& Prepared) {
  bool retry;
  {
    QMutexLocker list(&FListLock);
    QMutexLocker build(&FBuildLock);
    TThumbnail& thumbnail = *FThumbnails.at(Index);
    BuildThumbnail(thumbnail, Prepared);
    retry = Prepared.Outcome == TPrepared::Failed && thumbnail.FailedAttempts < MaxAttempts;
  }
  // One to be tried again stays planned where it was.
  if (!retry) {
    FVisited[size_t(Index)] = 1;
    ++FDoneCount;
  }
  FProgress.Tick();
  // The cells on screen are painted as soon as they are all made.
  if (FProgress.Due || (!retry && ScreenComplete(Index))) ReportProgress();
}

void TThumbnailKeeper::BuildThumbnail(TThumbnail& Thumbnail, TPrepared& Prepared) {
  switch (Prepared.Outcome) {
    case TPrepared::NotNeeded:
    case TPrepared::Missing:
    case TPrepared::NotReduced: return;
    case TPrepared::Failed: ++Thumbnail.FailedAttempts; return;
    case TPrepared::Made: break;
  }
  const bool oldStale = Thumbnail.Stale, oldCached = Thumbnail.Cached;
  const qint32 oldOffset = Thumbnail.Offset;
  try {
    QMutexLocker stream(&FStreamLock);
    const qint64 size = ThumbnailCache::EntrySize(Prepared.Bitmap.width(), Prepared.Bitmap.height());
    qint64 at = FDataStream.size();
    if (Thumbnail.Stale) {
      at = Thumbnail.Offset;
      Thumbnail.Stale = false;
    }
    // Offsets are 32-bit: a data file never grows beyond what they reach.
    if (at + size > qint64(INT_MAX)) throw std::overflow_error("data file full");
    ThumbnailCache::WriteEntry(FDataStream, at, Prepared.Bitmap);
    Thumbnail.Offset = qint32(at);
    Thumbnail.Cached = true;
  } catch (...) {
    Thumbnail.Stale = oldStale;
    Thumbnail.Offset = oldOffset;
    Thumbnail.Cached = oldCached;
    ++Thumbnail.FailedAttempts;
    Prepared.Outcome = TPrepared::Failed;
    Beep();
    return;
  }
  QMutexLocker lock(&FCountsLock);
  ++FCounts.Built;
}

void TThumbnailKeeper::SaveCache() {
  if (!FDirty) return;
  const auto [indexName, dataName, width, height] = CacheTarget();
  QByteArray index, data;
  // The thumbnails made in this pass were appended in the order they were
  // made, the cells on screen first; the data file holds them in list
  // order, as if they had been made one after another.
  const qint64 entry = ThumbnailCache::EntrySize(width, height);
  std::vector<qint64> made;  // where they are in the stream, in list order
  bool inOrder = true;
  {
    QMutexLocker list(&FListLock);
    if (FThumbnails.isEmpty() || indexName.isEmpty()) {
      FDirty = false;
      return;
    }
    QMutexLocker stream(&FStreamLock);
    data = FDataStream;
    qint64 next = FAppendFrom;
    for (const TThumbnailRef& t : FThumbnails) {
      // A thumbnail without a bitmap gets no line: a line would make it look
      // cached at the next visit, showing whatever lies at its offset.
      if (!t->Cached) continue;
      qint64 offset = t->Offset;
      if (offset >= FAppendFrom && offset + entry <= data.size()) {
        inOrder = inOrder && offset == next;
        made.push_back(offset);
        offset = next;
        next += entry;
      }
      index += ThumbnailCache::IndexLineText(t->FileName(), t->FileTime, qint32(offset), width, height).toUtf8();
      index += "\r\n";
    }
  }
  if (!inOrder) {
    // Laid out outside the locks: only this thread writes the stream.
    QByteArray laid;
    laid.reserve(qsizetype(FAppendFrom + qint64(made.size()) * entry));
    laid.append(data.constData(), qsizetype(FAppendFrom));
    for (const qint64 from : made) laid.append(data.constData() + from, qsizetype(entry));
    data = laid;
  }
  QString error;
  // The data file first: when it cannot be written, the old index and data
  // file stay as they were and still belong together.
  if (!SafeFile::Save(dataName, data, &error)) {
    QMutexLocker lock(&FCountsLock);
    FSaveError = error;
  } else if (!SafeFile::Save(indexName, index, &error)) {
    // The old index does not describe the new data file.
    QFile::remove(indexName);
    QMutexLocker lock(&FCountsLock);
    FSaveError = error;
  }
  FDirty = false;
}
