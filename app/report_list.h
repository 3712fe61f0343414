#pragma once

#include <QStyledItemDelegate>

class QDropEvent;
class QTreeWidget;

// Pieces shared by the report-style lists of the dialogs (the Projects
// dialog, the Pipeline window): grid lines, and reordering rows by dragging.

// Grid lines under and beside every cell.
class TGridLineDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// Moves row `from` as a drop on row `onto` (-1: the empty space below the
// rows): onto a row above its old place it takes that row's place, onto a
// row below it comes right after that row, below all rows it becomes the
// last. The moved row becomes the current one. False when nothing moved.
bool MoveReportRow(QTreeWidget* list, int from, int onto);

// A drop on the list's viewport moves its current row as MoveReportRow
// says. The drop is accepted with no action, so that the drag's source takes
// no row away afterwards. False when nothing moved.
bool DropReportRow(QTreeWidget* list, QDropEvent* drop);
