#pragma once

#include <QString>

class QKeyEvent;
class QWidget;

// Whether the drag in progress was started with the right button by one of
// the program's own views: the drop then asks what to do.
bool RightButtonDrag();
void SetRightButtonDrag(bool right);

// Pastes the clipboard's files into a folder as the shell's "Paste" does:
// moved when they were cut, copied otherwise, with the engine's progress
// and questions, and not logged. False when nothing was pasted.
bool ShellPasteInto(const QString& folder);

// The keys a file pane (list, tree) keeps for itself while it has the focus,
// ahead of the main window's shortcuts (its "Del" deletes a whole object):
// Delete and Shift+Delete, Enter, Backspace, Escape, Home, End, F2, F5, the
// Menu key and Ctrl+A/C/X/V.
bool IsPaneKey(const QKeyEvent* e);
