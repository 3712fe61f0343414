/*
 * Starts drags of shell items, pastes the clipboard's files into a folder, and picks the keys a
 * file pane keeps for itself. A file-scoped flag records whether the drag in progress began with
 * the right button. DragShellItems sets it just before the blocking QDrag::exec and clears it
 * right after, so drop targets that read RightButtonDrag during that drag see it. ShellPasteInto
 * reads the clipboard's file list and preferred effect, runs the copy or move, and clears the
 * clipboard only after a cut that moved everything.
 */
#include "shell_actions.h"

#include <algorithm>

#include <QKeyEvent>

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QIcon>

#include "data_object.h"
#include "file_operation.h"
#include "file_operation_dialog.h"

namespace {
// Process-wide, not per view; true only between the set and the reset around drag->exec in
// DragShellItems.
bool gRightButtonDrag = false;
}  // namespace

bool RightButtonDrag() { return gRightButtonDrag; }
void SetRightButtonDrag(bool right) { gRightButtonDrag = right; }

void DragShellItems(QWidget* source, const TShellIDList& items, quint32 attributes, const QIcon& icon,
                    bool rightButton) {
  // Each capability bit adds its own action; items with none of the three bits give an empty set.
  Qt::DropActions actions;
  if (attributes & SFGAO_CANCOPY) actions |= Qt::CopyAction;
  if (attributes & SFGAO_CANMOVE) actions |= Qt::MoveAction;
  if (attributes & SFGAO_CANLINK) actions |= Qt::LinkAction;
  auto* drag = new QDrag(source);
  drag->setMimeData(new TShellItemsDataObject(items));
  if (!icon.isNull()) drag->setPixmap(icon.pixmap(32, 32));
  SetRightButtonDrag(rightButton);
  // Blocks until the drag is dropped or cancelled; the move is the action proposed by default.
  drag->exec(actions, Qt::MoveAction);
  // Reset once exec returns, so a later drag with the left button is not taken for a right-button
  // one.
  SetRightButtonDrag(false);
}

bool ShellPasteInto(const QString& folder) {
  QClipboard* clipboard = QApplication::clipboard();
  const QMimeData* data = clipboard->mimeData();
  const QStringList files = ReadFileDropList(data);
  // Nothing to paste or no target folder: false, and the clipboard is left alone.
  if (files.isEmpty() || folder.isEmpty()) return false;
  const bool cut = PreferredDropEffect(data) == DROPEFFECT_MOVE;
  QList<TDoneItem> done;
  // Success means RunFileOperation returned zero; done receives the source and target of each item
  // handled.
  const bool ok =
      RunFileOperation(cut ? FO_MOVE : FO_COPY, files, folder, FOF_ALLOWUNDO, TFileOperationPlan(), &done) == 0;
  // A cut whose every item was moved is no longer where the clipboard says:
  // as other file managers do, the clipboard lets it go (unless something
  // else was put there meanwhile). Items that stayed (skipped, or pasted
  // into their own folder) keep it, to be pasted elsewhere.
  if (cut && ok) {
    QStringList moved;
    for (const TDoneItem& d : done)
      if (d.Target != d.Source) moved.append(d.Source);
    const QMimeData* now = clipboard->mimeData();
    const bool allMoved = std::all_of(files.begin(), files.end(), [&](const QString& f) { return moved.contains(f); });
    // Cleared only if every original file was moved and the clipboard still holds the same cut
    // list, checked on the data read after the operation.
    if (allMoved && PreferredDropEffect(now) == DROPEFFECT_MOVE && ReadFileDropList(now) == files) clipboard->clear();
  }
  return ok;
}

bool IsPaneKey(const QKeyEvent* e) {
  // Only Shift, Control and Alt count, so keypad Enter (which also carries the keypad modifier)
  // still matches the Enter case.
  const Qt::KeyboardModifiers m = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  switch (e->key()) {
    case Qt::Key_Delete:
      return m == Qt::NoModifier || m == Qt::ShiftModifier;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Backspace:
    case Qt::Key_Escape:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_F2:
    case Qt::Key_F5:
    case Qt::Key_Menu:
      // Shift is allowed here but Control and Alt are not: Shift+F5 is kept, Ctrl+Home is not.
      return !(m & Qt::ControlModifier) && !(m & Qt::AltModifier);
    case Qt::Key_A:
    case Qt::Key_C:
    case Qt::Key_X:
    case Qt::Key_V:
      // Exactly Control alone: Ctrl+Shift+C goes on to the main window's shortcuts.
      return m == Qt::ControlModifier;
    case Qt::Key_Z:  // undo, and with Shift redo
      return m == Qt::ControlModifier || m == (Qt::ControlModifier | Qt::ShiftModifier);
    default:
      return false;
  }
}
