/*
 * Handles drops of files on folders for the shell panes. TShellFolderDropTarget works out a drop's
 * effect from the held keys, the source's allowed effects and whether the files and the folder
 * share a device, then carries it out: the Trash gets a delete, a link becomes symlinks made on an
 * I/O thread, and a copy or move goes through RunFileOperation. TFolderDropHover keeps one such
 * target for the folder under the pointer and first asks an I/O thread whether that folder takes
 * drops. TFileDrop maps Qt's drag events onto the hover; Move and Drop do nothing unless Enter
 * took the drag, and End clears everything and calls Ended.
 */
#include "shell_drop_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractScrollArea>
#include <QCursor>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>

#include "drop_target.h"
#include "file_operation.h"
#include "file_operation_dialog.h"
#include "file_operation_notifier.h"
#include "io_threads.h"
#include "shell_actions.h"
#include "shell_namespace.h"

namespace {

// Compares st_dev of the two paths; if either stat fails the answer is false, so a drop without
// keys then defaults to a copy.
bool SameDevice(const QString& a, const QString& b) {
  struct stat sa, sb;
  return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0 &&
         sa.st_dev == sb.st_dev;
}

// Lists only the effects the source allows, then Cancel; choosing Cancel or dismissing the menu
// (exec returns null) gives DROPEFFECT_NONE.
quint32 MenuChoice(quint32 allowed, const QPoint&) {
  QMenu menu;
  QAction* copy = (allowed & DROPEFFECT_COPY) ? menu.addAction(QStringLiteral("Copy Here")) : nullptr;
  QAction* move = (allowed & DROPEFFECT_MOVE) ? menu.addAction(QStringLiteral("Move Here")) : nullptr;
  QAction* link = (allowed & DROPEFFECT_LINK) ? menu.addAction(QStringLiteral("Link Here")) : nullptr;
  menu.addSeparator();
  menu.addAction(QStringLiteral("Cancel"));
  QAction* chosen = menu.exec(QCursor::pos());
  if (chosen && chosen == copy) return DROPEFFECT_COPY;
  if (chosen && chosen == move) return DROPEFFECT_MOVE;
  if (chosen && chosen == link) return DROPEFFECT_LINK;
  return DROPEFFECT_NONE;
}

}  // namespace

// The desktop (level 0) takes its path from ShellRoots; other folders from PathFromIDList, whose
// empty result makes EffectFor refuse every drop. Right-button drops use the menu unless
// ChooseEffect is replaced.
TShellFolderDropTarget::TShellFolderDropTarget(const QByteArray& folderIdList)
    : FFolder(IdList::Copy(folderIdList)),
      FPath(IdList::Level(folderIdList) == 0 ? ShellRoots::DesktopFolder() : PathFromIDList(folderIdList)),
      FTrash(IsTrashFolder(folderIdList)) {
  ChooseEffect = MenuChoice;
}

// Worked cases: no keys on one device wants a move; if the source allows only copy, the loop
// returns copy. Ctrl with only move allowed wants a copy, the loop finds move, but a key is held,
// so none.
quint32 TShellFolderDropTarget::Effect(quint32 keyState, quint32 allowed, bool sameFileSystem) {
  quint32 wanted;
  if ((keyState & MK_CONTROL) && (keyState & MK_SHIFT))
    wanted = DROPEFFECT_LINK;
  else if (keyState & MK_ALT)
    wanted = DROPEFFECT_LINK;
  else if (keyState & MK_CONTROL)
    wanted = DROPEFFECT_COPY;
  else if (keyState & MK_SHIFT)
    wanted = DROPEFFECT_MOVE;
  else
    wanted = sameFileSystem ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
  if (allowed & wanted) return wanted;
  // What the source allows, in this order.
  for (quint32 e : {DROPEFFECT_COPY, DROPEFFECT_MOVE, DROPEFFECT_LINK})
    if (allowed & e) return keyState & (MK_CONTROL | MK_SHIFT | MK_ALT) ? DROPEFFECT_NONE : e;
  return DROPEFFECT_NONE;
}

quint32 TShellFolderDropTarget::EffectFor(const QStringList& files, quint32 keyState, quint32 allowed) const {
  if (files.isEmpty()) return DROPEFFECT_NONE;
  // The Trash takes only a move, whatever keys are held and whatever the device.
  if (FTrash) return (allowed & DROPEFFECT_MOVE) ? DROPEFFECT_MOVE : DROPEFFECT_NONE;
  if (FPath.isEmpty()) return DROPEFFECT_NONE;
  // Uses the answer given ahead through SetSameFileSystem when there is one; otherwise stats the
  // first file and the folder here on the calling thread.
  const bool same = FSameFileSystem ? *FSameFileSystem : SameDevice(files.first(), FPath);
  const quint32 effect = Effect(keyState, allowed, same);
  // Moving items into the folder they are in does nothing.
  if (effect == DROPEFFECT_MOVE) {
    bool allHere = true;
    // Compares each file's parent path with FPath as strings; one file from elsewhere keeps the
    // move.
    for (const QString& f : files) allHere = allHere && QFileInfo(f).absolutePath() == FPath;
    if (allHere) return DROPEFFECT_NONE;
  }
  return effect;
}

HRESULT TShellFolderDropTarget::DragEnter(const QMimeData* data, quint32 keyState, const QPoint&, quint32* effect) {
  if (!effect) return E_INVALIDARG;
  // FData is a QPointer: if the drag's mime data object is destroyed, DragOver sees null and
  // refuses.
  FData = const_cast<QMimeData*>(data);
  FFiles = ReadFileDropList(data);
  // The allowed effects are kept from the enter and reused by DragOver, and by Drop when its own
  // effect comes in as zero.
  FAllowed = *effect;
  *effect = EffectFor(FFiles, keyState, FAllowed);
  return S_OK;
}

HRESULT TShellFolderDropTarget::DragOver(quint32 keyState, const QPoint&, quint32* effect) {
  if (!effect) return E_INVALIDARG;
  *effect = FData ? EffectFor(FFiles, keyState, FAllowed) : DROPEFFECT_NONE;
  return S_OK;
}

HRESULT TShellFolderDropTarget::DragLeave() {
  FData = nullptr;
  FFiles.clear();
  return S_OK;
}

HRESULT TShellFolderDropTarget::Drop(const QMimeData* data, quint32 keyState, const QPoint& pt, quint32* effect) {
  if (!effect) return E_INVALIDARG;
  if (!data) return E_INVALIDARG;
  const QStringList files = ReadFileDropList(data);
  // A zero in *effect means the caller passed no allowed effects, so those from DragEnter apply.
  const quint32 allowed = *effect ? *effect : FAllowed;
  quint32 chosen = EffectFor(files, keyState, allowed);
  if (chosen != DROPEFFECT_NONE && (keyState & MK_RBUTTON) && ChooseEffect) {
    // The Trash skips the menu; a choice from the menu must still be among the allowed effects,
    // else it becomes none.
    chosen = FTrash ? chosen : ChooseEffect(allowed, pt);
    if (chosen != DROPEFFECT_NONE && !(allowed & chosen)) chosen = DROPEFFECT_NONE;
  }
  // The hover state is cleared before the operation runs, and *effect reports the choice even if
  // the operation later fails.
  FData = nullptr;
  FFiles.clear();
  *effect = chosen;
  if (chosen == DROPEFFECT_NONE) return S_OK;
  if (FTrash) {
    // The move into the Trash is carried out as a delete with undo allowed; *effect stays the
    // move.
    RunFileOperation(FO_DELETE, files, QString(), FOF_ALLOWUNDO);
  } else if (chosen == DROPEFFECT_LINK) {
    // Made on an I/O thread: the folder may be on a disk that answers late.
    TIoThreads::Global().Post([files, folder = FPath] {
      for (const QString& f : files) {
        QString target = folder + u'/' + QFileInfo(f).fileName();
        // Exists is false for a dangling symlink, hence the separate isSymLink test; either clash
        // gets a name from KeepBothName.
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) target = KeepBothName(target);
        ::symlink(QFile::encodeName(f).constData(), QFile::encodeName(target).constData());
      }
      // The folder is announced once, after every link was attempted.
      TFileOperationNotifier::Instance().Changed({folder});
    });
  } else {
    const int result = RunFileOperation(chosen == DROPEFFECT_MOVE ? FO_MOVE : FO_COPY, files, FPath, FOF_ALLOWUNDO);
    // A failed copy or move tells the caller nothing was dropped.
    if (result != 0) *effect = DROPEFFECT_NONE;
  }
  return S_OK;
}

namespace {

// A negative level refuses the list; the desktop takes drops when its folder is a directory; any
// other folder needs to be the Trash or to report SFGAO_DROPTARGET, which may ask the disk.
bool TakesDrops(const QByteArray& folderIdList) {
  const int level = IdList::Level(folderIdList);
  if (level < 0) return false;
  if (level == 0) return QFileInfo(ShellRoots::DesktopFolder()).isDir();
  return IsTrashFolder(folderIdList) || ItemHasAttributes(folderIdList, SFGAO_DROPTARGET);
}

}  // namespace

// Null when TakesDrops refuses; the check runs on the calling thread.
std::unique_ptr<TShellFolderDropTarget> FolderDropTarget(const QByteArray& folderIdList) {
  return TakesDrops(folderIdList) ? std::make_unique<TShellFolderDropTarget>(folderIdList) : nullptr;
}

// The target is made on the first call after the I/O thread's answer says yes; later calls over
// the same folder only pass DragOver, and a new folder starts a new question.
quint32 TFolderDropHover::Over(const QByteArray& folder, const QMimeData* data, QPoint pos, quint32 keyState,
                               quint32 allowed) {
  quint32 effect = allowed;
  if (FTarget && IdList::Equal(folder, FFolder)) {
    FTarget->DragOver(keyState, pos, &effect);
    return effect;
  }
  if (!FLook.Asked() || !IdList::Equal(folder, FFolder)) {
    Leave();
    // Leave has already cleared FFolder, so the next non-null folder always starts a fresh
    // question.
    if (folder.isNull()) return DROPEFFECT_NONE;
    FFolder = folder;
    // Whether the folder takes drops, and whether it lies on the dragged
    // files' file system, asked of an I/O thread: the pointer may pass
    // over a folder of a disk that answers late or never.
    const QStringList files = ReadFileDropList(data);
    // Only the first dragged file decides whether the drop stays on one file system.
    const QString first = files.isEmpty() ? QString() : files.first();
    const QByteArray list = IdList::Copy(folder);
    FLook = TLateAnswer<TLook>(
        [list, first] {
          TLook look;
          look.Target = TakesDrops(list);
          const QString path = IdList::Level(list) == 0 ? ShellRoots::DesktopFolder() : PathFromIDList(list);
          // False when the folder refuses drops, when no file was dragged, or when the folder has
          // no path.
          look.SameFileSystem = look.Target && !first.isEmpty() && !path.isEmpty() && SameDevice(first, path);
          return look;
        },
        TIoThreads::Grace());
  }
  // Until the disk answers, nothing can be dropped here.
  if (!FLook.Ready() || !FLook.Value().Target) return DROPEFFECT_NONE;
  // Given the answer's device check, so EffectFor never stats on the interface thread for this
  // target.
  FTarget = std::make_unique<TShellFolderDropTarget>(FFolder);
  FTarget->SetSameFileSystem(FLook.Value().SameFileSystem);
  FTarget->DragEnter(data, keyState, pos, &effect);
  return effect;
}

void TFolderDropHover::Leave() {
  if (FTarget) FTarget->DragLeave();
  FTarget.reset();
  // Clearing the answer makes a return to the same folder ask the disk again.
  FLook = {};
  FFolder.clear();
}

quint32 TFolderDropHover::Drop(const QMimeData* data, quint32 keyState, QPoint globalPos, quint32 allowed) {
  if (!FTarget) return DROPEFFECT_NONE;
  // Forgotten before the drop runs: the engine's questions may end the drag.
  std::unique_ptr<TShellFolderDropTarget> target = std::move(FTarget);
  FLook = {};
  FFolder.clear();
  // Non-zero, so the target's Drop uses these effects instead of those kept from its DragEnter.
  quint32 effect = allowed;
  target->Drop(data, keyState, globalPos, &effect);
  return effect;
}

std::unique_ptr<TShellDragObject> EnterFileDrag(
    QDragEnterEvent* e, const std::function<void(const TShellDragObject& drag, bool& accept)>& handler) {
  const QMimeData* data = e->mimeData();
  // Only drags that offer a shell item list or a file drop list are taken.
  if (!OffersFormat(data, CF_SHELLIDLIST()) && !OffersFormat(data, CF_HDROP)) {
    e->ignore();
    return nullptr;
  }
  auto drag = std::make_unique<TShellDragObject>(data);
  // The handler may set accept to false to refuse the drag.
  bool accept = true;
  if (handler) handler(*drag, accept);
  if (!accept) {
    e->ignore();
    return nullptr;
  }
  e->accept();
  return drag;
}

void ScrollNearEdge(QAbstractScrollArea* area, QPoint pos) {
  const QRect r = area->viewport()->rect();
  // The margin is one text line: with a 16-pixel line, a pointer within 16 pixels of the top
  // scrolls up one step per move event.
  const int margin = area->fontMetrics().height();
  QScrollBar* v = area->verticalScrollBar();
  QScrollBar* h = area->horizontalScrollBar();
  // Vertical and horizontal are checked apart, so near a corner both scroll.
  if (pos.y() < r.top() + margin) v->triggerAction(QAbstractSlider::SliderSingleStepSub);
  else if (pos.y() > r.bottom() - margin) v->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  if (pos.x() < r.left() + margin) h->triggerAction(QAbstractSlider::SliderSingleStepSub);
  else if (pos.x() > r.right() - margin) h->triggerAction(QAbstractSlider::SliderSingleStepAdd);
}

void TFileDrop::Enter(QDragEnterEvent* e, QAbstractScrollArea* area) {
  FDrag = EnterFileDrag(e, [this, e](const TShellDragObject& drag, bool& accept) {
    if (Entering) Entering(drag, e, accept);
  });
  if (!FDrag) return;
  // Read now because the flag is set only while a drag started by one of the program's own views
  // runs.
  FRightDrag = RightButtonDrag();
  FAllowed = TDropTarget::FromDropActions(e->possibleActions());
  if (Entered) Entered();
  // A move event made from the enter event, so entering computes the effect exactly as moving
  // does; its action is then copied back.
  QDragMoveEvent move(e->position().toPoint(), e->possibleActions(), e->mimeData(), e->buttons(), e->modifiers());
  Move(&move, area);
  e->setDropAction(move.dropAction());
}

void TFileDrop::Move(QDragMoveEvent* e, QAbstractScrollArea* area) {
  if (!FDrag) {
    e->ignore();
    return;
  }
  const QPoint pos = e->position().toPoint();
  // Without FolderAt the folder is null and Over refuses.
  const QByteArray folder = FolderAt ? FolderAt(pos, e->modifiers()) : QByteArray();
  const quint32 effect =
      FHover.Over(folder, e->mimeData(), pos, TDropTarget::KeyState(e->modifiers(), e->buttons()), FAllowed);
  ScrollNearEdge(area, pos);
  if (effect == DROPEFFECT_NONE) {
    // A one-pixel rectangle means Qt sends a move event for every new position, so each folder
    // passed over is judged again.
    e->ignore(QRect(pos, QSize(1, 1)));
    return;
  }
  e->setDropAction(TDropTarget::ToDropAction(effect));
  e->accept(QRect(pos, QSize(1, 1)));
}

void TFileDrop::Leave() { End(); }

quint32 TFileDrop::Drop(QDropEvent* e, QAbstractScrollArea* area) {
  if (!FDrag) {
    e->ignore();
    return DROPEFFECT_NONE;
  }
  const QPoint pos = e->position().toPoint();
  quint32 keyState = TDropTarget::KeyState(e->modifiers(), e->buttons());
  FDropping = true;
  const QByteArray folder = FolderAt ? FolderAt(pos, e->modifiers()) : QByteArray();
  FDropping = false;
  // Over again at the drop point, so the target matches the folder under the drop; if that
  // folder's answer has not come yet, there is no target and Drop gives none.
  FHover.Over(folder, e->mimeData(), pos, keyState, FAllowed);
  quint32 effect = DROPEFFECT_NONE;
  // Dropped returning false means the view's handler took the drop over; nothing is done here.
  if (!Dropped || Dropped(pos, e->modifiers())) {
    // The button that drove the drag counts, as it does on a right-button drag.
    if (FRightDrag) keyState |= MK_RBUTTON;
    effect = FHover.Drop(e->mimeData(), keyState, area->viewport()->mapToGlobal(pos), FAllowed);
  }
  // Runs on every path once a drag was taken, so the highlight and the hover never outlive the
  // drop.
  End();
  if (effect == DROPEFFECT_NONE) {
    e->ignore();
    return effect;
  }
  e->setDropAction(TDropTarget::ToDropAction(effect));
  e->accept();
  return effect;
}

void TFileDrop::End() {
  // The hover is left before the drag is dropped and before Ended runs, so Ended sees no target
  // and no drag.
  FHover.Leave();
  FDrag.reset();
  if (Ended) Ended();
}
