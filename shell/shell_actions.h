#pragma once

#include <QString>

class QWidget;

// Whether the drag in progress was started with the right button by one of
// the program's own views: the drop then asks what to do.
bool RightButtonDrag();
void SetRightButtonDrag(bool right);

// Pastes the clipboard's files into a folder as the shell's "Paste" does:
// moved when they were cut, copied otherwise, with the engine's progress
// and questions, and not logged. False when nothing was pasted.
bool ShellPasteInto(const QString& folder);
