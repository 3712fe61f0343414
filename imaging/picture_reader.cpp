#include "picture_reader.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QThread>

#include "bitmap24.h"
#include "load_picture_file.h"
#include "picture_file.h"
#include "picture_loader.h"
#include "lock_guard.h"

namespace {

// The file's size and modification time; -1 when it cannot be read. (A plain
// stat: the local-time conversions of QFileInfo are not for every thread.)
void Stamp(const QString& path, qint64& size, qint64& modified) {
  struct stat st;
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
    size = modified = -1;
    return;
  }
  size = qint64(st.st_size);
  modified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

}  // namespace

class TPictureReader::TWorker : public QThread {
public:
  explicit TWorker(TPictureReader* reader) : FReader(reader) { setObjectName(QStringLiteral("PictureReader")); }

protected:
  void run() override {
    // Below the user-interface thread, as background work should be: on a
    // busy or single core, showing what was read comes before reading on.
    setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), 10);
    FReader->Run();
  }

private:
  TPictureReader* FReader;
};

TPictureReader::TPictureReader(TDecoder Decoder, QObject* parent)
    : QObject(parent) {
  if (Decoder) {
    FDecoder = std::move(Decoder);
  } else {
    FDecoder = &TPictureReader::DecodeFile;
    FSmallerIsCheap = &TPictureReader::SmallerRenditionIsCheap;
  }
  FThread = std::make_unique<TWorker>(this);
  FThread->start();
}

TPictureReader::~TPictureReader() {
  {
    TLockGuard lock(FLock);
    FStopping = true;
    FWake.wakeAll();
  }
  FThread->wait();
  // The worker's last steps were under the lock: taking it once more
  // orders them before whatever is freed now.
  TLockGuard lock(FLock);
}

bool TPictureReader::SmallerRenditionIsCheap(const QString& Path) {
  // Plug-in formats: the plug-in decides (a RAW photo's preview, or the
  // whole picture at once). JPEG decodes at eighths of its size. Qt's other
  // readers decode everything and scale afterwards, which would only double
  // the work.
  const QString ext = QFileInfo(Path).suffix();
  if (TPictureLoader* loader = TPictureLoader::Current(); loader && loader->IsSupportedExtension(ext)) return true;
  QFile file;
  if (!OpenPictureFile(Path, file)) return false;
  const QByteArray format = QImageReader(&file).format().toLower();
  return format == "jpeg" || format == "jpg";
}

TDecodedPicture TPictureReader::DecodeFile(const QString& Path, const QSize& Box) {
  TDecodedPicture picture;
  picture.Path = Path;
  try {
    bool placeholder = false;
    QSize whole;
    // The viewer's placeholder draws the desktop's icons, which only the
    // user-interface thread may do: here it is only asked for.
    const QImage bitmap = LoadPictureFile(
        Path, [&placeholder](QImage&, const QString&) { placeholder = true; }, Box, &whole);
    picture.NeedsPlaceholder = placeholder || bitmap.isNull();
    if (!picture.NeedsPlaceholder) {
      picture.Bitmap = bitmap;
      picture.WholeSize = whole.isValid() && !whole.isEmpty() ? whole : bitmap.size();
      picture.Preview = picture.WholeSize != bitmap.size();
    }
  } catch (const std::exception& e) {
    picture.Failed = true;
    picture.Error = QString::fromUtf8(e.what());
  } catch (...) {
    picture.Failed = true;
  }
  return picture;
}

void TPictureReader::Want(const QString& Current, const QSize& Box, const QStringList& Neighbours,
                          TRenderAhead RenderAhead) {
  TLockGuard lock(FLock);
  FCurrent = Current;
  FBox = Box;
  FRenderAhead = std::move(RenderAhead);
  FNeighbours = Neighbours;
  FNeighbours.removeAll(Current);
  FNeighbours.removeDuplicates();
  const auto wanted = [&](const QString& path) { return path == FCurrent || FNeighbours.contains(path); };
  for (auto it = FWhole.begin(); it != FWhole.end();) it = wanted(it->first) ? std::next(it) : FWhole.erase(it);
  // A smaller rendition only serves the first look at the current picture.
  for (auto it = FPreview.begin(); it != FPreview.end();) it = it->first == FCurrent ? std::next(it) : FPreview.erase(it);
  FWake.wakeAll();
}

std::optional<TDecodedPicture> TPictureReader::Find(const QString& Path) {
  qint64 size, modified;
  Stamp(Path, size, modified);
  TLockGuard lock(FLock);
  for (auto* held : {&FWhole, &FPreview}) {
    auto it = held->find(Path);
    if (it == held->end()) continue;
    if (it->second.FileSize == size && it->second.FileModified == modified) return it->second;
    held->erase(it);
    FWake.wakeAll();
  }
  return std::nullopt;
}

int TPictureReader::HeldCount() const {
  TLockGuard lock(FLock);
  return int(FWhole.size() + FPreview.size());
}

bool TPictureReader::Idle() const {
  TLockGuard lock(FLock);
  TJob job;
  return !FBusy && !const_cast<TPictureReader*>(this)->NextJob(job);
}

bool TPictureReader::Wanted(const QString& Path) const {
  TLockGuard lock(FLock);
  return Path == FCurrent || FNeighbours.contains(Path);
}

bool TPictureReader::NextJob(TJob& Job) {
  if (!FCurrent.isEmpty() && !FWhole.count(FCurrent)) {
    // A first look for the box, unless one was taken already.
    const bool previewFirst = FBox.isValid() && !FBox.isEmpty() && !FPreview.count(FCurrent);
    Job = {FCurrent, previewFirst ? FBox : QSize(), FRenderAhead};
    return true;
  }
  for (const QString& path : FNeighbours)
    if (!path.isEmpty() && !FWhole.count(path)) {
      Job = {path, QSize(), FRenderAhead};
      return true;
    }
  return false;
}

void TPictureReader::Run() {
  for (;;) {
    TJob job;
    {
      TLockGuard lock(FLock);
      while (!FStopping && !NextJob(job)) lock.Wait(FWake);
      if (FStopping) return;
      FBusy = true;
    }
    // A smaller rendition that costs as much as the whole picture is not
    // worth a second read: the whole one comes at once instead.
    if (!job.Box.isEmpty() && FSmallerIsCheap && !FSmallerIsCheap(job.Path)) job.Box = QSize();
    qint64 size, modified;
    Stamp(job.Path, size, modified);
    TDecodedPicture picture = FDecoder(job.Path, job.Box);
    picture.Path = job.Path;
    picture.FileSize = size;
    picture.FileModified = modified;
    const bool whole = job.Box.isEmpty() || !picture.Preview;
    if (!whole) picture.Preview = true;
    picture.Look.reset();
    // The smaller rendition is rendered ahead too, though its look is let go
    // when the whole picture comes: it is what the user sees first, and
    // fitting it here before the whole picture is read puts it on the
    // screen sooner than fitting it on the user-interface thread while this
    // thread reads the whole picture (bench/run ... viewer).
    if (job.RenderAhead && !picture.Failed && !picture.NeedsPlaceholder && !picture.Bitmap.isNull() && Wanted(job.Path))
      job.RenderAhead(picture);
    Finished(picture, whole);
  }
}

void TPictureReader::Finished(const TDecodedPicture& Picture, bool Whole) {
  bool keep;
  {
    TLockGuard lock(FLock);
    FBusy = false;
    keep = Picture.Path == FCurrent || FNeighbours.contains(Picture.Path);
    if (keep) {
      if (Whole) {
        TDecodedPicture held = Picture;
        held.Preview = false;
        FWhole[Picture.Path] = held;
        FPreview.erase(Picture.Path);
      } else if (Picture.Path == FCurrent) {
        FPreview[Picture.Path] = Picture;
      } else {
        keep = false;
      }
    }
  }
  if (keep) emit Ready(Picture.Path);
}
