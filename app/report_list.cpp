/*
 * Shared helpers for report-style tree lists: a delegate that draws grid lines over the normal
 * item painting, and row moves driven by drops.
 */
#include "report_list.h"

#include <QDropEvent>
#include <QPainter>
#include <QTreeWidget>

void TGridLineDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyledItemDelegate::paint(p, option, index);
  p->save();
  p->setPen(option.palette.color(QPalette::Mid));
  p->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
  // Right edge too, so the columns are separated.
  p->drawLine(option.rect.topRight(), option.rect.bottomRight());
  p->restore();
}

bool MoveReportRow(QTreeWidget* list, int from, int onto) {
  const int count = list->topLevelItemCount();
  // from must be a row; onto may be any row but from, or negative for below all rows.
  if (from < 0 || from >= count || onto == from || onto >= count) return false;
  // E.g. five rows, from 1 onto 3: the take shifts rows 2 to 4 up, and insertion at 3 puts it
  // after the old row 3; from 3 onto 1 it lands at 1.
  QTreeWidgetItem* moved = list->takeTopLevelItem(from);
  // Onto a row below: right after it, which is its old index once the moved
  // row is out.
  list->insertTopLevelItem(onto < 0 ? list->topLevelItemCount() : onto, moved);
  list->setCurrentItem(moved);
  return true;
}

bool DropReportRow(QTreeWidget* list, QDropEvent* drop) {
  QTreeWidgetItem* current = list->currentItem();
  bool moved = false;
  if (current) {
    QTreeWidgetItem* target = list->itemAt(drop->position().toPoint());
    moved = MoveReportRow(list, list->indexOfTopLevelItem(current), target ? list->indexOfTopLevelItem(target) : -1);
  }
  drop->setDropAction(Qt::IgnoreAction);
  drop->accept();
  return moved;
}
