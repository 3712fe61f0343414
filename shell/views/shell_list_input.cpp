/*
 * Turns key, type-ahead and mouse input from the list's item views into calls on TShellListView. A
 * mouse state follows each press through move and release: 1 or 2 for a left or right press on a
 * row, during which the file list's changes are held, and 3 while a drag runs. A right press on a
 * row keeps its context menu until the release, so that moving far enough in between starts a
 * right-button drag instead. Type-ahead collects what was typed within the keyboard's input
 * interval and moves the current row to a match.
 */
#include "shell_list_input.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include "file_undo.h"
#include "io_threads.h"
#include "shell_actions.h"
#include "shell_image_list.h"
#include "shell_list_model.h"
#include "shell_list_view.h"
#include "shell_verbs.h"

bool TShellListInput::KeyPress(QKeyEvent* e) {
  const Qt::KeyboardModifiers m = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter is consumed even with no focused row.
      if (FList.FocusedRow() >= 0) FList.ActivateRow(FList.FocusedRow(), m);
      return true;
    case Qt::Key_Backspace:
      // Backspace with any modifier goes to the view.
      if (m) return false;
      FList.GoUp();
      return true;
    case Qt::Key_F2:
      FList.EditCaption();
      return true;
    case Qt::Key_F5:
      FList.Refresh();
      return true;
    // The first and the last row, in every style (a table's own Home and End
    // only step across its columns).
    case Qt::Key_Home:
    case Qt::Key_End:
      // Modified Home or End, or an empty list, is left to the view.
      if (m != Qt::NoModifier || FList.Count() == 0) return false;
      FList.SetCurrent(e->key() == Qt::Key_Home ? 0 : FList.Count() - 1);
      return true;
    case Qt::Key_Delete:
      // Shift+Delete passes true, deleting for good; plain Delete moves the selection to the
      // Trash.
      FList.DeleteSelection(m & Qt::ShiftModifier);
      return true;
    default:
      break;
  }
  if (e->key() == Qt::Key_Z && (m == Qt::ControlModifier || m == (Qt::ControlModifier | Qt::ShiftModifier))) {
    FList.StopWatching();
    if (m & Qt::ShiftModifier)
      RedoFileOperation(&FList);
    else
      UndoFileOperation(&FList);
    FList.StartWatching();
    return true;
  }
  if (m == Qt::ControlModifier) {
    switch (e->key()) {
      case Qt::Key_C: FList.CopyToClipboard(false); return true;
      case Qt::Key_X: FList.CopyToClipboard(true); return true;
      case Qt::Key_V: FList.PasteFromClipboard(); return true;
      default: break;
    }
  }
  return false;
}

void TShellListInput::KeyboardSearch(const QString& text) {
  if (text.isEmpty() || FList.Count() == 0) return;
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  // A pause longer than the interval starts a new search: typing "b" then "o" quickly searches
  // "bo".
  if (now - FSearchTime > QApplication::keyboardInputInterval()) FSearch.clear();
  FSearchTime = now;
  FSearch += text;
  // Typing the same letter again steps through the names that begin with it.
  QString key = FSearch;
  bool stepping = FSearch.size() == 1;
  // Typing "bb" quickly gives key "b" with stepping, so the search starts after the current row
  // and finds the next name beginning with b.
  if (FSearch.size() > 1 && FSearch.count(FSearch[0]) == FSearch.size()) {
    key = FSearch.left(1);
    stepping = true;
  }
  const int current = FList.FocusedRow();
  // A search that is not stepping starts at the current row, so a row that still matches stays
  // current; with no focused row (-1) both cases start at row 0.
  const int start = stepping ? current + 1 : std::max(current, 0);
  // Names that begin with what was typed come first, then names that contain it.
  int row = FList.FindCaption(key, start, false, true);
  if (row < 0) row = FList.FindCaption(key, start, true, true);
  if (row >= 0) FList.SetCurrent(row);
}

void TShellListInput::SetMouseState(int state) {
  FMouseState = state;
  // A button held on a row: the list's changes wait (the row stays where it was pressed).
  FList.FileList().HoldChanges(state == 1 || state == 2);
}

bool TShellListInput::MousePress(QAbstractItemView*, QMouseEvent* e) {
  const int row = FList.RowAt(e->position().toPoint());
  FPressButton = e->button();
  FPressPoint = e->position().toPoint();
  // A press off a row, or with any button but left or right, leaves state 0.
  SetMouseState(row < 0 ? 0 : e->button() == Qt::LeftButton ? 1 : e->button() == Qt::RightButton ? 2 : 0);
  // False, so the view still does its own press handling, such as selecting the row.
  return false;
}

bool TShellListInput::MouseMove(QAbstractItemView* view, QMouseEvent* e) {
  if (FMouseState != 1 && FMouseState != 2) return false;
  if (!(e->buttons() & FPressButton)) {
    SetMouseState(0);  // its release went elsewhere
    FMenu.Waiting = false;
    return false;
  }
  const QPoint d = e->position().toPoint() - FPressPoint;
  // Up to five pixels in both directions is no drag: a move of 5,5 stays, a move of 6,0 starts
  // one; consumed either way so the view starts no selection drag of its own.
  if (std::abs(d.x()) <= 5 && std::abs(d.y()) <= 5) return true;
  StartDrag(view);
  return true;
}

void TShellListInput::MouseRelease(QAbstractItemView* view, QMouseEvent* e) {
  // The state is reset before the menu, so the menu's ContextMenu call below does not wait again.
  SetMouseState(0);
  if (FMenu.Released(e->button())) ContextMenu(view, FMenu.ViewportPos, FMenu.GlobalPos, false);
}

void TShellListInput::ContextMenu(QAbstractItemView* view, QPoint viewportPos, QPoint globalPos, bool keyboard) {
  // A right press on a row only records where the menu was asked for; MouseRelease shows it later.
  if (!keyboard && FMouseState == 2 && FPressButton == Qt::RightButton) return FMenu.Wait(viewportPos, globalPos);
  const int row = keyboard ? FList.FocusedRow() : FList.RowAt(viewportPos);
  // A menu from the keyboard opens at the centre of the focused row rather than the pointer.
  if (keyboard && row >= 0) {
    const QRect r = view->visualRect(FList.Model()->index(row, 0));
    globalPos = view->viewport()->mapToGlobal(r.center());
  }
  // A right click on a row outside the selection selects it alone.
  if (row >= 0 && !FList.RowSelected(row)) FList.SetCurrent(row);
  // OnContextPopup returning true means the list's handler showed its own menu.
  if (row >= 0 && FList.OnContextPopup && FList.OnContextPopup(&FList, globalPos)) {
    SetMouseState(0);
    return;
  }
  // Rows get the shell menu when the list has one; otherwise, and for a click on no row, the
  // list's plain popup menu.
  if (row >= 0 && FList.ShellPopupMenu()) {
    FList.ShellContextMenu(globalPos);
    SetMouseState(0);
    return;
  }
  SetMouseState(0);
  if (FList.PopupMenu()) FList.PopupMenu()->exec(globalPos);
}

void TShellListInput::StartDrag(QAbstractItemView* view) {
  // A drag cancels the menu held for the release.
  FMenu.Waiting = false;
  const TShellIDList items = FList.SelectedIDList();
  // Asked of an I/O thread for a moment; without an answer the drag may
  // copy, move and link, and the operation says what the disk says.
  const quint32 attributes =
      TIoThreads::Global()
          .Ask<quint32>([items] { return items.CommonAttributes(); }, TShellListView::QuickLookWaitMs())
          .value_or(SFGAO_CANCOPY | SFGAO_CANMOVE | SFGAO_CANLINK);
  // Items that can be neither copied, moved nor linked are not dragged.
  if (!(attributes & (SFGAO_CANCOPY | SFGAO_CANMOVE | SFGAO_CANLINK))) {
    SetMouseState(0);
    return;
  }
  // The handler gets its own copy; the drag carries the items read from the selection.
  TShellIDList forEvent = items;
  bool canDrag = true;
  // The pointer's current position in viewport coordinates, passed with the press point.
  const QPoint now = view->viewport()->mapFromGlobal(QCursor::pos());
  if (FList.OnShBeginDrag) FList.OnShBeginDrag(&FList, forEvent, FPressPoint, now.x(), now.y(), canDrag);
  if (!canDrag) {
    SetMouseState(0);
    return;
  }
  TShellFileItem* item = FList.Item(FList.FocusedOrFirstSelected());
  // State 3 ends the hold on the list's changes, which applies only in states 1 and 2.
  SetMouseState(3);
  DragShellItems(view, items, attributes, item ? TShellImageList::Instance().Icon(item->GetImageIndex()) : QIcon(),
                 FPressButton == Qt::RightButton);
  // The drag has ended when DragShellItems returns, so the press is over.
  SetMouseState(0);
}
