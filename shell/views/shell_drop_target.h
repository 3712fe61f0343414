#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QPoint>
#include <QPointer>
#include <QStringList>

#include "data_object.h"
#include "io_threads.h"

class QAbstractScrollArea;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class TShellDragObject;

// The drop target of a folder of the namespace, as the shell panes hand
// drops on: dropped files are copied, moved or linked into the folder (into
// the trash for the Trash) by the file-operation engine, with its progress
// and questions and without the log.
class TShellFolderDropTarget {
public:
  explicit TShellFolderDropTarget(const QByteArray& folderIdList);

  // effect: in, the effects the source allows; out, the effect of a drop here.
  HRESULT DragEnter(const QMimeData* data, quint32 keyState, const QPoint& pt, quint32* effect);
  HRESULT DragOver(quint32 keyState, const QPoint& pt, quint32* effect);
  HRESULT DragLeave();
  // Carries the drop out; effect: what was done.
  HRESULT Drop(const QMimeData* data, quint32 keyState, const QPoint& pt, quint32* effect);

  // For a drag with the right button: which effect (a menu at pt by default);
  // DROPEFFECT_NONE cancels.
  std::function<quint32(quint32 allowed, const QPoint& pt)> ChooseEffect;

  // Whether the dropped files lie on the folder's file system, when it was
  // asked ahead (off the interface thread); otherwise each drag asks.
  void SetSameFileSystem(bool same) { FSameFileSystem = same; }

  const QByteArray& FolderIDList() const { return FFolder; }
  QString FolderPath() const { return FPath; }

  // The effect of a drop: Control and Shift (or Alt) link, Control copies,
  // Shift moves; without keys, a move within one file system and a copy
  // across; only what the source allows.
  static quint32 Effect(quint32 keyState, quint32 allowed, bool sameFileSystem);

private:
  quint32 EffectFor(const QStringList& files, quint32 keyState, quint32 allowed) const;

  QByteArray FFolder;
  QString FPath;
  bool FTrash = false;
  QPointer<QMimeData> FData;
  QStringList FFiles;
  quint32 FAllowed = 0;
  std::optional<bool> FSameFileSystem;
};

// The drop target of a folder given by its absolute list; null when nothing
// can be dropped there (not a folder, not writable, outside the file system
// except the Trash and the root).
std::unique_ptr<TShellFolderDropTarget> FolderDropTarget(const QByteArray& folderIdList);

// The drop target under a pane's drag: kept while the pointer stays over one
// folder; moving to another folder leaves the old target and enters the new.
// Whether a folder takes the drop is asked of an I/O thread; until it
// answers (beyond the grace on a slow disk) the drop is refused.
class TFolderDropHover {
public:
  // The effect a drop at pos would have on folder (none for a null list).
  quint32 Over(const QByteArray& folder, const QMimeData* data, QPoint pos, quint32 keyState, quint32 allowed);
  // Leaves the current target and forgets it.
  void Leave();
  // Drops on the current target, which is forgotten; the effect carried out
  // (none without a target).
  quint32 Drop(const QMimeData* data, quint32 keyState, QPoint globalPos, quint32 allowed);
  bool Active() const { return bool(FTarget); }

private:
  struct TLook {
    bool Target = false;
    bool SameFileSystem = false;
  };
  std::unique_ptr<TShellFolderDropTarget> FTarget;
  TLateAnswer<TLook> FLook;  // for FFolder
  QByteArray FFolder;
};

// A drag entering a file view: only file data is taken, and the view's
// handler, given the drag, may still refuse it. The drag with the event
// accepted, or null with the event ignored.
std::unique_ptr<TShellDragObject> EnterFileDrag(
    QDragEnterEvent* e, const std::function<void(const TShellDragObject& drag, bool& accept)>& handler);

// Scrolls a view a line towards the edge a drag's pointer is near.
void ScrollNearEdge(QAbstractScrollArea* area, QPoint pos);

// The drop side of a file view, the same for the list and the tree: a drag
// of files enters, moves over the view's folders, leaves or drops on the
// folder under the pointer. The view says which folder that is and shows it;
// the rest happens here.
class TFileDrop {
public:
  // The drag given to the view's handler on entering; it may refuse.
  std::function<void(const TShellDragObject& drag, QDragEnterEvent* e, bool& accept)> Entering;
  // The drag was taken: the view gets ready for it.
  std::function<void()> Entered;
  // The folder a drop at pos would go to (null: none); the view shows it
  // and tells its own handlers that the drag is over it.
  std::function<QByteArray(QPoint pos, Qt::KeyboardModifiers modifiers)> FolderAt;
  // A drop at pos: false when the view's handler took it over.
  std::function<bool(QPoint pos, Qt::KeyboardModifiers modifiers)> Dropped;
  // The drag left or dropped: the view stops showing it.
  std::function<void()> Ended;

  void Enter(QDragEnterEvent* e, QAbstractScrollArea* area);
  void Move(QDragMoveEvent* e, QAbstractScrollArea* area);
  void Leave();
  // The effect carried out (none when nothing was dropped).
  quint32 Drop(QDropEvent* e, QAbstractScrollArea* area);
  // The drag over the view; null when none.
  const TShellDragObject* Drag() const { return FDrag.get(); }
  // True while a drop asks where it goes (the view's handlers of a move stay quiet).
  bool Dropping() const { return FDropping; }

private:
  void End();
  bool FDropping = false;
  std::unique_ptr<TShellDragObject> FDrag;
  TFolderDropHover FHover;
  quint32 FAllowed = 0;
  bool FRightDrag = false;
};
