/*
 * Turns the generic thumbnail sheet into a sheet of files: a tagged popup menu and matching keys
 * open, copy, cut, paste and delete the selected files, and a drop target takes files dragged in.
 * The constructor builds the menu, and PrepareMenu enables its items from the selection and the
 * clipboard just before each showing. The enter, over and drop handlers share FRefuseDrag. Paste,
 * delete and drop all stop the folder watcher, do the work, start it again and ask the keeper to
 * relist a second later. Changes made outside arrive as watcher events in event(). A drag out is
 * armed on press and started in mouseMoveEvent, and DragState tells DropFiles whether the drop
 * came from this panel's own drag.
 */
#include "menu_keys.h"
#include "thumbnail_panel.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QKeyEvent>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QMouseEvent>
#include <QUrl>

#include "file_undo.h"
#include "io_threads.h"
#include "data_object.h"
#include "drop_target.h"
#include "file_operation.h"
#include "file_operations.h"
#include "localize.h"
#include "menu_items.h"
#include "program_icons.h"
#include "prompt_service.h"
#include "shell_verbs.h"

namespace {

// A folder as the drop rule compares it: without a trailing separator.
QString WithoutTrailingSeparator(QString folder) {
  while (folder.size() > 1 && folder.endsWith(u'/')) folder.chop(1);
  // The size guard keeps the root: "/a/b//" becomes "/a/b", while "/" stays "/" instead of
  // becoming empty.
  return folder;
}

}  // namespace

// Each item's tag is stored in its action's data, so PrepareMenu and MenuItem can find the item
// again. The two items added with tag 0 are never touched by PrepareMenu and stay enabled.
TThumbnailPanel::TThumbnailPanel(QWidget* parent, std::unique_ptr<TThumbnailKeeper> keeper)
    : TCustomThumbnailPanel(parent, std::move(keeper)), FPopupMenu(std::make_unique<QMenu>()) {
  RightButtonSelects = true;
  FPopupMenu->setObjectName(QStringLiteral("ThumbnailMenu"));
  ShowKeyInMenu(AddItem(QStringLiteral("ShowImage&Viewer"), 0, [this] { ShowPicture(); }), QKeySequence(Qt::Key_Return));
  AddItem(QStringLiteral("E&xecRelation"), 0, [this] { ExecRelation(); });
  AddItem(QStringLiteral("Open with Explorer"), TagOpenFolder, [this] { OpenFolder(); });
  AddItem(QStringLiteral("Copy&NameToClipboard"), TagCopyName, [this] { CopyNameToClipboard(); });
  AddItem(QStringLiteral("&ForceUpdate"), TagForceUpdate, [this] { ForceUpdate(); });
  FPopupMenu->addSeparator();
  ShowKeyInMenu(AddItem(QStringLiteral("&CopyToClipboard"), TagCopy, [this] { CopyToClipboard(DROPEFFECT_COPY); }),
                QKeySequence(Qt::CTRL | Qt::Key_C));
  ShowKeyInMenu(AddItem(QStringLiteral("Cut&ToClipboard"), TagCut, [this] { CopyToClipboard(DROPEFFECT_MOVE); }),
                QKeySequence(Qt::CTRL | Qt::Key_X));
  ShowKeyInMenu(AddItem(QStringLiteral("&PasteFromClipboard"), TagPaste, [this] { PasteFromClipboard(); }),
                QKeySequence(Qt::CTRL | Qt::Key_V));
  FPopupMenu->addSeparator();
  ShowKeyInMenu(AddItem(QStringLiteral("&DeleteFile"), TagDelete, [this] { DeleteFiles(); }), QKeySequence(Qt::Key_Delete));
  FPopupMenu->addSeparator();
  // The check mark is not kept up to date here; PrepareMenu sets it from IncludeHidden() each time
  // the menu is about to show.
  QAction* hidden = AddItem(QStringLiteral("Show &Hidden Files"), TagHidden, [this] { SetIncludeHidden(!IncludeHidden()); });
  hidden->setCheckable(true);
  ShowKeyInMenu(hidden, QKeySequence(Qt::CTRL | Qt::Key_H));
  AddUndoActions(FPopupMenu.get(), this);
  FPopupMenu->setSeparatorsCollapsible(true);
  // Localizing runs after every item, including the undo actions, has been added, so all of them
  // are translated.
  if (GlobalLocalize()) GlobalLocalize()->LocalizeMenu(FPopupMenu.get());

  FDropTarget = new TDropTarget({FormatEtcOf(CF_HDROP)}, this);
  FDropTarget->OnDragEnter = [this](const QMimeData* data, quint32, quint32& effect, const QPoint&) {
    // The decision is made once per drag from the offered file list. AcceptsDrag refuses an empty
    // list and files coming from this sheet's own folder.
    FRefuseDrag = !AcceptsDrag(ReadFileDropList(data));
    if (FRefuseDrag) effect = DROPEFFECT_NONE;
  };
  // The refusal holds for the whole drag, not only its first moment.
  FDropTarget->OnDragOver = [this](const QMimeData*, quint32, quint32& effect, const QPoint&) {
    if (FRefuseDrag) effect = DROPEFFECT_NONE;
  };
  FDropTarget->OnDrop = [this](const QMimeData* data, quint32, quint32& effect, const QPoint&) {
    // A refused drag reports DROPEFFECT_NONE without calling DropFiles. Clearing the flag
    // afterwards means the next drag starts unrefused, even though OnDragEnter sets it again
    // anyway.
    effect = FRefuseDrag ? DROPEFFECT_NONE : DropFiles(ReadFileDropList(data), effect);
    FRefuseDrag = false;
  };
  FDropTarget->Register(this);
}

TThumbnailPanel::~TThumbnailPanel() {
  // Destroying is set first, so any watcher event still being delivered during teardown is ignored
  // by event() instead of reaching the keeper or beeping.
  Destroying = true;
  // The drop target is revoked before anything else is torn down, so no drop handler can run
  // against a half-destroyed panel.
  FDropTarget->Revoke();
  StopWatcher();
  FPopupMenu.reset();
  // The keeper's events call into this panel: it ends before the panel goes.
  EndKeeper();
}

QAction* TThumbnailPanel::AddItem(const QString& Caption, int Tag, std::function<void()> Click) {
  QAction* a = FPopupMenu->addAction(Caption);
  a->setData(Tag);
  // The click handler is moved into the lambda. Using this as the connection's context means the
  // connection goes away together with the panel.
  connect(a, &QAction::triggered, this, [Click = std::move(Click)] { Click(); });
  return a;
}

QAction* TThumbnailPanel::MenuItem(int Tag) const {
  for (QAction* a : FPopupMenu->actions())
    if (!a->isSeparator() && a->data().toInt() == Tag) return a;
  return nullptr;
}

bool TThumbnailPanel::BeyondDragThreshold(QPoint Start, QPoint Now, int Threshold) {
  // Example with Threshold 10: going from (10,10) to (25,10) gives sums of 20 and 35. They differ
  // by 15, which is more than 10, so the move counts as a drag.
  return qAbs((Start.x() + Start.y()) - (Now.x() + Now.y())) > Threshold;
}

void TThumbnailPanel::AppendMenu(QMenu* menu) { AppendMenuItems(menu, FPopupMenu.get()); }

void TThumbnailPanel::PrepareMenu() {
  // The selection list is rebuilt first, so the Copy, Cut and Delete items reflect the selection
  // as it is at this moment.
  RebuildSelectedList();
  const bool selected = !SelectedList.isEmpty();
  for (QAction* a : FPopupMenu->actions()) {
    switch (a->data().toInt()) {
      case TagOpenFolder:
      case TagCopyName:
      case TagForceUpdate: a->setEnabled(true); break;
      case TagCopy:
      case TagCut:
      case TagDelete: a->setEnabled(selected); break;
      case TagPaste: a->setEnabled(ClipboardHasFileDropList()); break;
      case TagHidden: a->setChecked(IncludeHidden()); break;
      default: break;
    }
  }
  // The undo and redo items are refreshed separately, by the undo module, rather than through the
  // tag switch above.
  RefreshUndoActions(FPopupMenu.get());
}

void TThumbnailPanel::contextMenuEvent(QContextMenuEvent* e) {
  PrepareMenu();
  FPopupMenu->popup(e->globalPos());
  e->accept();
}

void TThumbnailPanel::SetDirectory(const QString& Spec) {
  // The base class runs first so that DirectoryFolder already names the new folder when the
  // watcher is restarted for it.
  TCustomThumbnailPanel::SetDirectory(Spec);
  StopWatcher();
  StartWatcher();
}

void TThumbnailPanel::SetFileList(const QStringList* Paths) {
  // The watcher is stopped before the list changes and started afterwards, for whatever
  // DirectoryFolder the base class then leaves.
  StopWatcher();
  TCustomThumbnailPanel::SetFileList(Paths);
  StartWatcher();
}

void TThumbnailPanel::StartWatcher() {
  // This returns early when a watcher is already running or when the sheet has no folder, for
  // example while it shows a file list.
  if (FWatcher || DirectoryFolder.isEmpty()) return;
  // Whether it is a folder is asked for a moment only; the watcher's thread
  // finds out for a folder whose disk is slow.
  const QString folder = DirectoryFolder;
  const std::optional<bool> isFolder =
      TIoThreads::Global().Ask<bool>([folder] { return QFileInfo(folder).isDir(); }, TIoThreads::Grace());
  // Only a definite "not a folder" answer stops the watcher from starting. When the question runs
  // out of time (an empty optional), the watcher is started anyway.
  if (isFolder && !*isFolder) return;
  // The watcher reports to this panel by posting ChangedEvent or FailedEvent, and event() handles
  // both.
  FWatcher = std::make_unique<TFolderChangeNotification>(this, DirectoryFolder, WatcherIntervalMs);
  FWatcher->start();
}

void TThumbnailPanel::StopWatcher() {
  if (!FWatcher) return;
  FWatcher->Stop();
  // A watcher that ends within WatcherEndMs (200 ms) is destroyed here. Either way FWatcher is
  // null afterwards, so StartWatcher can create a fresh one.
  if (FWatcher->wait(QDeadlineTimer(WatcherEndMs))) {
    FWatcher.reset();
    return;
  }
  // Still adding its watch on a disk that does not answer: it goes by itself
  // once that call returns (or with the program).
  FWatcher.release()->DeleteWhenEnded();
}

bool TThumbnailPanel::event(QEvent* e) {
  if (e->type() == QEvent::ShortcutOverride) {
    // The sheet's own keys go to the sheet while it has the focus: Delete
    // deletes the selected files, not the whole object (the main window's Del).
    auto* k = static_cast<QKeyEvent*>(e);
    // Accepting the shortcut override makes Qt deliver these keys to keyPressEvent below instead
    // of firing the window's shortcuts.
    if (k->key() == Qt::Key_Delete || k->matches(QKeySequence::Copy) || k->matches(QKeySequence::Cut) ||
        k->matches(QKeySequence::Paste) || IsUndoKey(k) || IsRedoKey(k)) {
      e->accept();
      return true;
    }
  }
  if (e->type() == TFolderChangeNotification::ChangedEvent) {
    // A change in the folder makes the keeper start listing again; the false is passed through to
    // Restart unchanged.
    if (!Destroying) Keeper()->Restart(false);
    return true;
  }
  if (e->type() == TFolderChangeNotification::FailedEvent) {
    if (!Destroying) Prompts().Beep();
    return true;
  }
  return TCustomThumbnailPanel::event(e);
}

void TThumbnailPanel::ShowPicture() {
  if (!Current) return;
  // OpenPicture receives the current file together with every path on the sheet; nothing happens
  // when no thumbnail is current or no handler is set.
  if (OpenPicture) OpenPicture(this, Current->Path, AllPaths(), QStringLiteral("IMAGE"));
}

void TThumbnailPanel::ExecRelation() {
  // The same question as the list's: a program in a picture folder is never
  // run by one menu item alone.
  if (Current) ShellOpenItem(Current->Path, this);
}

void TThumbnailPanel::OpenFolder() {
  if (!DirectoryFolder.isEmpty()) QDesktopServices::openUrl(QUrl::fromLocalFile(DirectoryFolder));
}

void TThumbnailPanel::CopyNameToClipboard() {
  // The full path of the current thumbnail is copied as plain text, not as a file list.
  if (Current && QGuiApplication::clipboard()) QGuiApplication::clipboard()->setText(Current->Path);
}

void TThumbnailPanel::CopyToClipboard(int Effect) {
  // The selection is rebuilt first so the copy or cut uses the selection as it is now. Effect
  // tells the clipboard whether the files are being copied (DROPEFFECT_COPY) or cut
  // (DROPEFFECT_MOVE).
  RebuildSelectedList();
  const QStringList paths = SelectedPaths();
  if (!paths.isEmpty()) CopyFilesToClipboard(paths, quint32(Effect));
}

void TThumbnailPanel::PasteFromClipboard() {
  // A paste needs both a folder to paste into and file paths on the clipboard. The repaint after
  // the if runs either way.
  if (!DirectoryFolder.isEmpty() && ClipboardHasFileDropList()) {
    StopWatcher();
    PasteFilesFromClipboard(DirectoryFolder);
    StartWatcher();
    // After a paste the keeper relists the folder one second later.
    Keeper()->RestartAfter(1000);
  }
  update();
}

void TThumbnailPanel::DeleteFiles() {
  RebuildSelectedList();
  const QStringList paths = SelectedPaths();
  if (paths.isEmpty()) return;
  // An empty destination is passed because a delete has none.
  RunFileOperation(paths, QString(), FO_DELETE);
}

void TThumbnailPanel::RunFileOperation(const QStringList& Paths, const QString& Destination, int Operation) {
  // The watcher is stopped while the operation runs and started again afterwards.
  StopWatcher();
  ExecuteFileOperation(Paths, Destination, Operation);
  StartWatcher();
  // The folder is listed again once the file system has settled.
  Keeper()->RestartAfter(1000);
  update();
}

bool TThumbnailPanel::AcceptsDrag(const QStringList& Paths) const {
  if (Paths.isEmpty()) return false;
  // Only the first path is checked. Example: dragging "/pics/a.jpg" onto a sheet showing "/pics/"
  // compares "/pics" with "/pics" and refuses the drag.
  const QString from = WithoutTrailingSeparator(QFileInfo(Paths.first()).path());
  return from != WithoutTrailingSeparator(DirectoryFolder);
}

quint32 TThumbnailPanel::DropFiles(const QStringList& Paths, quint32 Effect) {
  if (Paths.isEmpty()) return DROPEFFECT_NONE;
  int answer = 0;
  if (ConfirmDrop) ConfirmDrop(answer);
  // Example: a drag offering copy and move, with answer 0, keeps both bits; the move test below
  // comes first, so the files are moved. Answer 3 clears the effect, and nothing is done.
  if (answer == 1) Effect = DROPEFFECT_COPY;
  if (answer == 2) Effect = DROPEFFECT_MOVE;
  if (answer == 3) Effect = DROPEFFECT_NONE;
  // Files dropped back on the sheet they are dragged from stay where they are;
  // so does everything without a folder to go to.
  quint32 done = DROPEFFECT_NONE;
  // DragState is 2 only while this panel's own RunDrag is in progress, so a drop that comes from
  // this panel's own drag is not carried out here.
  if (DragState != 2 && !DirectoryFolder.isEmpty()) {
    if (Effect & DROPEFFECT_MOVE) {
      RunFileOperation(Paths, DirectoryFolder, FO_MOVE);
      done = DROPEFFECT_MOVE;
    } else if (Effect & DROPEFFECT_COPY) {
      RunFileOperation(Paths, DirectoryFolder, FO_COPY);
      done = DROPEFFECT_COPY;
    }
  }
  update();
  // The drag state is reset after every drop, whether or not anything was done.
  DragState = 0;
  return done;
}

void TThumbnailPanel::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) ShowPicture();
  e->accept();
}

void TThumbnailPanel::mousePressEvent(QMouseEvent* e) {
  TCustomThumbnailPanel::mousePressEvent(e);
  if (e->button() == Qt::LeftButton || e->button() == Qt::RightButton) {
    // Pressing either button arms a drag (DragState 1) from the press point; mouseMoveEvent
    // decides whether the drag actually starts.
    DragState = 1;
    DragStart = e->position().toPoint();
    setCursor(Qt::ArrowCursor);
  }
}

void TThumbnailPanel::mouseMoveEvent(QMouseEvent* e) {
  // The modifiers are recorded on every move, with or without a button held.
  LastShift = e->modifiers();
  if (!(e->buttons() & (Qt::LeftButton | Qt::RightButton))) {
    // No button held: only the hint follows the mouse.
    TCustomThumbnailPanel::mouseMoveEvent(e);
    return;
  }
  RebuildSelectedList();
  // With nothing selected there is nothing to drag, and a held button does nothing more.
  if (SelectedList.isEmpty()) return;
  if (DragState == 1 && BeyondDragThreshold(DragStart, e->position().toPoint(), DragThreshold)) {
    DragState = 2;
    unsetCursor();
    // The paths are taken before the drag: its event loop runs while the
    // keeper goes on, and the keeper's list is never held across it.
    const QStringList paths = SelectedPaths();
    RunDrag(paths);
    // RunDrag returns only once the drag has ended. The drag state and the base class's button
    // flags are cleared here, so the next move is not taken as a continuation of the drag.
    DragState = 0;
    FLeftDown = FRightDown = false;
  }
  TCustomThumbnailPanel::mouseMoveEvent(e);
}

quint32 TThumbnailPanel::RunDrag(const QStringList& Paths) {
  // The drag offers both move and copy. Which one happens is left to the drop target, and the
  // effect it carried out is returned.
  return TDropSource::DoDragDrop(this, new TFileDataObject(Paths), DROPEFFECT_MOVE | DROPEFFECT_COPY);
}

void TThumbnailPanel::mouseReleaseEvent(QMouseEvent* e) {
  // A release disarms any pending drag and restores the cursor before the base class handles the
  // release.
  DragState = 0;
  unsetCursor();
  TCustomThumbnailPanel::mouseReleaseEvent(e);
}

void TThumbnailPanel::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    ShowPicture();
  } else if (e->key() == Qt::Key_Delete) {
    DeleteFiles();
  } else if (e->key() == Qt::Key_Menu) {
    PrepareMenu();
    // The Menu key has no pointer position, so the menu opens at the centre of the sheet.
    FPopupMenu->popup(mapToGlobal(rect().center()));
  } else if (e->matches(QKeySequence::Copy)) {
    CopyToClipboard(DROPEFFECT_COPY);
  } else if (e->matches(QKeySequence::Cut)) {
    CopyToClipboard(DROPEFFECT_MOVE);
  } else if (e->matches(QKeySequence::Paste)) {
    PasteFromClipboard();
  } else if (IsUndoKey(e)) {
    UndoFileOperation(this);
  } else if (IsRedoKey(e)) {
    RedoFileOperation(this);
  } else if (e->key() == Qt::Key_H && (e->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
    SetIncludeHidden(!IncludeHidden());
  } else {
    TCustomThumbnailPanel::keyPressEvent(e);
    return;
  }
  // Only keys handled here are accepted; every other key returned early through the base class.
  e->accept();
}

void TThumbnailPanel::NotifyChanges(const QList<TThumbnail>& Changed) {
  TCustomThumbnailPanel::NotifyChanges(Changed);
  // Marks are reported as changed only when at least one thumbnail changed.
  if (!Changed.isEmpty()) NotifyMarksChanged();
}

QStringList TThumbnailPanel::PictureFileList() const {
  return const_cast<TThumbnailPanel*>(this)->AllPaths();
}

bool TThumbnailPanel::IsMarked(const QString& Path) const {
  QMutexLocker list(&Keeper()->ListLock());
  // The keeper's list is scanned while its lock is held. A path that is not on the sheet reads as
  // unmarked.
  for (const TThumbnailRef& t : Keeper()->ListUnderLock())
    if (t->Path == Path) return t->Selected;
  return false;
}

QRect TThumbnailPanel::PlaceOf(const QString& FileName) {
  QRect cell;
  {
    QMutexLocker list(&Keeper()->ListLock());
    for (const TThumbnailRef& t : Keeper()->ListUnderLock())
      if (t->FileName() == FileName) cell = t->Cell;
  }
  if (!cell.isValid()) return {};
  // The cell is stored in sheet-content coordinates and is shifted by the scrolled rows. Example:
  // with the cell at y=300, the scroll bar at 2 and CellHeight 120, the cell ends up at y=60.
  cell.translate(0, -ScrollBar()->value() * CellHeight);
  // Clipping to the visible area gives an empty rectangle when the cell lies entirely outside the
  // view.
  return cell.intersected(QRect(0, 0, ViewWidth(), height()));
}

void TThumbnailPanel::SetMarked(const QString& Path, bool Marked) { SelectByPath(Path, Marked, Marked); }
