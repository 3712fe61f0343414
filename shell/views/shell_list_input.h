#pragma once

#include <QPoint>
#include <QString>
#include <Qt>

#include "shell_actions.h"

class QAbstractItemView;
class QKeyEvent;
class QMouseEvent;
class TShellListView;

// What the keyboard and the mouse do in a shell list: the keys (Enter,
// Backspace, F2, F5, Home, End, Delete, the clipboard and undo), type-ahead,
// a press that becomes a drag of the selection, and the context menu. The
// item views hand their input here; it acts through the list's own calls,
// and the list keeps its rows, selection and folder.
class TShellListInput {
public:
  explicit TShellListInput(TShellListView& list) : FList(list) {}
  TShellListInput(const TShellListInput&) = delete;
  TShellListInput& operator=(const TShellListInput&) = delete;

  // Each returns whether it took the event (else the item view handles it).
  bool KeyPress(QKeyEvent* e);
  void KeyboardSearch(const QString& text);
  bool MousePress(QAbstractItemView* view, QMouseEvent* e);
  bool MouseMove(QAbstractItemView* view, QMouseEvent* e);
  void MouseRelease(QAbstractItemView* view, QMouseEvent* e);
  void ContextMenu(QAbstractItemView* view, QPoint viewportPos, QPoint globalPos, bool keyboard);

  // The press: 0 none, 1 left on a row, 2 right on a row, 3 dragging.
  int MouseState() const { return FMouseState; }

private:
  void SetMouseState(int state);
  void StartDrag(QAbstractItemView* view);

  TShellListView& FList;
  int FMouseState = 0;
  Qt::MouseButton FPressButton = Qt::NoButton;
  QPoint FPressPoint;
  // A right press on a row shows its menu at the release.
  TMenuAtRelease FMenu;
  // Type-ahead: what was typed within the keyboard's interval.
  QString FSearch;
  qint64 FSearchTime = 0;
};
