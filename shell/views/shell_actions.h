#pragma once

#include <QPoint>
#include <QString>
#include <QtGlobal>

class QIcon;
class QKeyEvent;
class QWidget;
class TShellIDList;

// Whether the drag in progress was started with the right button by one of
// the program's own views: the drop then asks what to do.
bool RightButtonDrag();
void SetRightButtonDrag(bool right);

// The context menu of a right press on an item, held until the button's
// release, so that a drag with the right button can start in between: Qt
// here sends the menu's event at the press. A view keeps one.
struct TMenuAtRelease {
  bool Waiting = false;
  QPoint ViewportPos, GlobalPos;  // where the menu was asked for
  void Wait(QPoint viewportPos, QPoint globalPos) {
    Waiting = true;
    ViewportPos = viewportPos;
    GlobalPos = globalPos;
  }
  // At the release of button: whether the menu waited for it (it waits no more).
  bool Released(Qt::MouseButton button) {
    const bool waited = Waiting && button == Qt::RightButton;
    if (waited) Waiting = false;
    return waited;
  }
};

// Drags items out of a view until the drag ends: copied, moved or linked as
// their common attributes allow, the move preferred, with icon beside the
// pointer; rightButton: the drop asks what to do.
void DragShellItems(QWidget* source, const TShellIDList& items, quint32 attributes, const QIcon& icon,
                    bool rightButton);

// Pastes the clipboard's files into a folder as the shell's "Paste" does:
// moved when they were cut, copied otherwise, with the engine's progress
// and questions, and not logged. A cut that was moved whole leaves the
// clipboard empty. False when nothing was pasted.
bool ShellPasteInto(const QString& folder);

// The keys a file pane (list, tree) keeps for itself while it has the focus,
// ahead of the main window's shortcuts (its "Del" deletes a whole object):
// Delete and Shift+Delete, Enter, Backspace, Escape, Home, End, F2, F5, the
// Menu key and Ctrl+A/C/X/V.
bool IsPaneKey(const QKeyEvent* e);
