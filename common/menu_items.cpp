/*
 * Copies one menu's items into another behind a separator, keeping caption, data, name and check
 * state. Each copy's triggered signal fires the original's trigger.
 */
#include "menu_items.h"

#include <QAction>
#include <QMenu>

void AppendMenuItems(QMenu* from, QMenu* to) {
  if (!from || !to || from->actions().isEmpty()) return;
  to->addSeparator();
  for (QAction* item : from->actions()) {
    if (item->isSeparator()) {
      to->addSeparator();
      continue;
    }
    QAction* copy = to->addAction(item->text());
    copy->setData(item->data());
    copy->setObjectName(item->objectName());
    copy->setCheckable(item->isCheckable());
    copy->setChecked(item->isChecked());
    QObject::connect(copy, &QAction::triggered, item, &QAction::trigger);
  }
}
