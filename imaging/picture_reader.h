#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <QImage>
#include <QMutex>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWaitCondition>

class QThread;
struct TPreparedLook;

// A picture file as the background reader delivers it.
struct TDecodedPicture {
  QString Path;
  QImage Bitmap;         // 24 bits; empty when the placeholder is wanted or reading failed
  QSize WholeSize;       // the whole picture's size
  bool Preview = false;  // a smaller rendition that fills the box; the whole one follows
  bool NeedsPlaceholder = false;  // the file cannot be shown: the viewer draws its placeholder
  bool Failed = false;   // an error escaped reading
  QString Error;
  // The file as it was when read; a picture held for a file that changed
  // since is read again.
  qint64 FileSize = -1;
  qint64 FileModified = -1;
  // The picture already rendered for the surface that asked for it, when it
  // gave the reader a way to render (null otherwise).
  std::shared_ptr<const TPreparedLook> Look;
};

// Reads pictures on a worker thread for a viewer surface: first the picture
// to show (with a box, a smaller rendition that fills it comes first, then
// the whole picture), then its neighbours in the file list, so that stepping
// shows them at once. It holds the pictures of those paths only: the current
// one and at most the neighbours asked for.
class TPictureReader : public QObject {
  Q_OBJECT
public:
  // Reads one file: the whole picture, or with a non-empty box a smaller
  // rendition that fills it (Preview set when it is smaller than the whole).
  using TDecoder = std::function<TDecodedPicture(const QString& Path, const QSize& Box)>;
  // Renders a picture that was read, on the reader's thread, for the one
  // who will show it; it sets Look or leaves it null.
  using TRenderAhead = std::function<void(TDecodedPicture& Picture)>;

  explicit TPictureReader(TDecoder Decoder = {}, QObject* parent = nullptr);
  ~TPictureReader() override;

  // What is wanted now: Current first (a first, smaller rendition for Box
  // when Box is not empty) and then Neighbours, in order. Pictures of other
  // paths are let go, and reading them is not started. With RenderAhead,
  // each picture read from now on is rendered on the reader's thread as
  // soon as it is read, before it is handed over.
  void Want(const QString& Current, const QSize& Box, const QStringList& Neighbours,
            TRenderAhead RenderAhead = {});
  // The best picture read so far for a path: the whole one, else the
  // smaller one. One held for a file that has changed since is let go (and
  // read again if it is wanted).
  std::optional<TDecodedPicture> Find(const QString& Path);
  // How many pictures are held (whole and smaller ones).
  int HeldCount() const;
  // Whether the worker has nothing left to do.
  bool Idle() const;

  // Reads with LoadPictureFile (the plug-in formats included); a file that
  // cannot be shown asks for the placeholder.
  static TDecodedPicture DecodeFile(const QString& Path, const QSize& Box);
  // Whether a first, smaller rendition of the file costs much less than the
  // whole picture, so that asking for it first pays.
  static bool SmallerRenditionIsCheap(const QString& Path);

signals:
  // A picture for Path has been read (delivered on the reader's own thread).
  void Ready(const QString& Path);

private:
  struct TJob {
    QString Path;
    QSize Box;  // empty: the whole picture
    TRenderAhead RenderAhead;
  };
  class TWorker;
  bool NextJob(TJob& Job);  // under the lock
  bool Wanted(const QString& Path) const;
  void Finished(const TDecodedPicture& Picture, bool Whole);
  void Run();

  TDecoder FDecoder;
  std::function<bool(const QString&)> FSmallerIsCheap;  // set once, read by the worker
  mutable QMutex FLock;
  QWaitCondition FWake;
  bool FStopping = false;
  bool FBusy = false;
  QString FCurrent;
  QSize FBox;
  QStringList FNeighbours;
  TRenderAhead FRenderAhead;
  // Held pictures by path; a smaller rendition until the whole one arrives.
  std::map<QString, TDecodedPicture> FWhole, FPreview;
  std::unique_ptr<QThread> FThread;
};
