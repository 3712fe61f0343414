#pragma once

#include <QAction>
#include <QKeySequence>

// Shows a pane's key beside a context menu item. The pane handles the key
// itself; the item's shortcut is bound to the menu alone (the menu only has
// the focus while it is open), so nothing else takes the key away.
inline void ShowKeyInMenu(QAction* action, const QKeySequence& key) {
  if (!action) return;
  action->setShortcut(key);
  action->setShortcutContext(Qt::WidgetShortcut);
  action->setShortcutVisibleInContextMenu(true);
}
