/*
 * Presents the rows of a TShellFileList as a table model for Qt's views. Row count and items come
 * straight from the list. Cells ask the item for text, icons and paths, and asking for a row whose
 * data is pending makes the list fetch it. Row changes are bracketed as model resets with a
 * nesting count, and the model shows no rows while one is open. Sorts are bracketed as layout
 * changes that move persistent indexes with their items. In-place renames are handed to OnRename.
 */
#include "shell_list_model.h"

#include <algorithm>

#include "localize.h"
#include "shell_file_list.h"
#include "shell_image_list.h"

TShellListModel::TShellListModel(TShellFileList* list, QObject* parent) : QAbstractTableModel(parent), FList(list) {}

// A column out of range gives an empty caption. With no localizer, or an empty translation, the
// English caption is kept.
QString TShellListModel::Caption(int column) {
  if (column < 0 || column >= ColumnCount) return {};
  const QString caption = QString::fromLatin1(ListColumns[column].Caption);
  const QString translated = GlobalLocalize() ? GlobalLocalize()->Lookup(caption) : QString();
  return translated.isEmpty() ? caption : translated;
}

int TShellListModel::rowCount(const QModelIndex& parent) const {
  // No rows are reported while a change is open, so views never reach items the list is replacing.
  return parent.isValid() || FChanging ? 0 : FList->Count();
}

int TShellListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

// For the same reason, no item is returned while a change is open.
TShellFileItem* TShellListModel::Item(int row) const { return FChanging ? nullptr : FList->GetItem(row); }

QVariant TShellListModel::data(const QModelIndex& index, int role) const {
  TShellFileItem* item = index.isValid() ? Item(index.row()) : nullptr;
  if (!item) return {};
  // Views ask only for the rows they show: those rows' data comes first.
  if (item->DataPending()) FList->WantData(item);
  const int column = index.column();
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      // With attribute images the cell text is empty, and the pictures are drawn instead.
      if (column == ColAttributes && AttributeImages) return QString();
      return item->ColumnText(column);
    case Qt::ToolTipRole:
      return column == ColName ? item->GetDisplayName() : QVariant();
    case Qt::DecorationRole:
      if (column != ColName) return {};
      // An index of -1 from GetImageIndex gives a null icon.
      return TShellImageList::Instance().Icon(item->GetImageIndex());
    case Qt::TextAlignmentRole:
      return column >= 0 && column < ColumnCount ? QVariant(int(ListColumns[column].Align)) : QVariant();
    case ItemRole:
      return QVariant::fromValue(static_cast<void*>(item));
    case PathRole:
      return item->GetPath();
    case OverlayRole:
      return column == ColName ? item->OverlayIndex() : -1;
    default:
      return {};
  }
}

QVariant TShellListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  if (role == Qt::DisplayRole) return Caption(section);
  if (role == Qt::TextAlignmentRole && section >= 0 && section < ColumnCount) return int(ListColumns[section].Align);
  return {};
}

Qt::ItemFlags TShellListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::ItemIsDropEnabled;
  // Whether a row may really be renamed is asked when an edit starts.
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
  if (index.column() == ColName) f |= Qt::ItemIsEditable;
  return f;
}

bool TShellListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || index.column() != ColName) return false;
  TShellFileItem* item = Item(index.row());
  const QString name = value.toString();
  // An empty or unchanged name, or a missing handler, is refused without calling OnRename.
  if (!item || name.isEmpty() || name == item->GetDisplayName() || !OnRename) return false;
  if (!OnRename(item, name)) return false;
  // The whole row is repainted, not only the name cell.
  emit dataChanged(this->index(index.row(), 0), this->index(index.row(), ColumnCount - 1));
  return true;
}

void TShellListModel::BeginRowsChange() {
  // Calls nest, and only the outermost pair resets the model. For example, begin, begin, end, end
  // gives beginResetModel at the first begin and endResetModel at the last end.
  if (FChanging++ == 0) beginResetModel();
}

void TShellListModel::EndRowsChange() {
  // An end with no matching begin is ignored.
  if (FChanging > 0 && --FChanging == 0) endResetModel();
}

void TShellListModel::BeginReorder() {
  if (FChanging) return;  // a reset comes anyway
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // Every persistent index is saved together with the item at its row, while the rows are still in
  // their old order.
  FReordered = persistentIndexList();
  FReorderedItems.clear();
  for (const QModelIndex& index : FReordered) FReorderedItems.push_back(Item(index.row()));
}

void TShellListModel::EndReorder() {
  if (FChanging) return;
  QModelIndexList moved;
  moved.reserve(FReordered.size());
  for (qsizetype i = 0; i < FReordered.size(); ++i) {
    const TShellFileItem* item = FReorderedItems[size_t(i)];
    // Each saved index follows its item to its new row; an index whose row had no item becomes
    // invalid.
    moved.append(item ? index(item->GetIndex(), FReordered[i].column()) : QModelIndex());
  }
  changePersistentIndexList(FReordered, moved);
  FReordered.clear();
  FReorderedItems.clear();
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TShellListModel::DataChanged() { DataChanged(0, FList->Count() - 1); }

// The range is clamped to existing rows. An empty list, an inverted range or an open change sends
// nothing.
void TShellListModel::DataChanged(int first, int last) {
  first = std::max(first, 0);
  last = std::min(last, FList->Count() - 1);
  if (first > last || FChanging) return;
  emit dataChanged(index(first, 0), index(last, ColumnCount - 1));
}
