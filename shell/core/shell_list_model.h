#pragma once

#include <functional>

#include <QAbstractTableModel>

#include "list_columns.h"

class TShellFileItem;
class TShellFileList;

// The rows of a TShellFileList for Qt's item views: six columns (Name,
// Comment, Size, FileType, LastUpdate, Attributes), and for trashed items
// "Original location" and "Deleted". Nothing is worked out for
// a row until a view asks for it, and views only ask for the rows they show.
class TShellListModel : public QAbstractTableModel {
  Q_OBJECT
public:
  // The columns of list_columns.h; the last two are shown for the Trash only.
  using enum TListColumn;
  static constexpr int ColumnCount = ListColumnCount;
  static constexpr int FileColumnCount = ::FileColumnCount;
  enum TRole {
    ItemRole = Qt::UserRole + 1,  // the TShellFileItem* of the row
    PathRole,                     // its full path (empty outside the file system)
    OverlayRole,                  // the index of its overlay image, -1 for none
  };

  explicit TShellListModel(TShellFileList* list, QObject* parent = nullptr);

  // The column captions, looked up through the localizer with the caption as key.
  static QString Caption(int column);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // Renaming in place: the caption of column 0 becomes the item's new name.
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  QStringList mimeTypes() const override { return {}; }

  TShellFileItem* Item(int row) const;
  // Around every change of the rows: a fill, rows removed.
  void BeginRowsChange();
  void EndRowsChange();
  // Around a sort: the same rows in another order. Indexes kept by others
  // (the selection, the current row) move with their rows.
  void BeginReorder();
  void EndReorder();
  // The rows' data was read again (sizes, times): repaint every cell.
  void DataChanged();
  // The same for rows first..last only.
  void DataChanged(int first, int last);
  // Rename handler: the view decides what renaming means (watchers, comments).
  std::function<bool(TShellFileItem* item, const QString& name)> OnRename;
  // With attribute images the "Attributes" column shows no letters.
  bool AttributeImages = false;

private:
  TShellFileList* FList;
  int FChanging = 0;
  QModelIndexList FReordered;                   // the kept indexes, during a sort
  std::vector<const TShellFileItem*> FReorderedItems;  // their rows' items
};
