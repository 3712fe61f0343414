#pragma once

class QMenu;

// Appends copies of from's items (caption, tag, name, check state; a
// separator stays a separator) behind a separator of their own to another
// menu; clicking a copy clicks the original, so its owner handles it. An
// empty menu adds nothing.
void AppendMenuItems(QMenu* from, QMenu* to);
