#pragma once

#include <Qt>

// The columns of a shell list. One table serves the model (captions,
// alignment), the sort (which order a column's click gives), the rows'
// texts, the zel-list tool and the list pane.
enum TListColumn : int {
  ColName,
  ColComment,
  ColSize,
  ColFileType,
  ColLastUpdate,
  ColAttributes,
  // The Trash's rows only: where an item came from, when it went.
  ColOriginalLocation,
  ColDeleted,
  ListColumnCount
};
// The columns every folder shows.
inline constexpr int FileColumnCount = ColOriginalLocation;

// What a list is sorted by; list records keep these numbers.
enum TSortKey : int { NoSortKey = -1, SortByName, SortBySize, SortByType, SortByDate, SortByAttributes, SortKeyCount };

struct TListColumnInfo {
  const char* Caption;  // shown, and the key of its translation
  Qt::Alignment Align;
  TSortKey Sort;          // the order a click on its header gives; NoSortKey: none
  const char* SortWord;   // zel-list's word for that order
  bool NeedsFileData;     // its text and its order need the row's file data (a look at the disk)
};

inline constexpr TListColumnInfo ListColumns[ListColumnCount] = {
    {"Name", Qt::AlignLeft | Qt::AlignVCenter, SortByName, "name", false},
    {"Comment", Qt::AlignLeft | Qt::AlignVCenter, NoSortKey, nullptr, false},
    {"Size", Qt::AlignRight | Qt::AlignVCenter, SortBySize, "size", true},
    {"FileType", Qt::AlignLeft | Qt::AlignVCenter, SortByType, "type", false},
    {"LastUpdate", Qt::AlignLeft | Qt::AlignVCenter, SortByDate, "date", true},
    {"Attributes", Qt::AlignRight | Qt::AlignVCenter, SortByAttributes, "attr", true},
    {"Original location", Qt::AlignLeft | Qt::AlignVCenter, NoSortKey, nullptr, false},
    {"Deleted", Qt::AlignLeft | Qt::AlignVCenter, NoSortKey, nullptr, false},
};

// The entry of a column; the name column's for a number outside the table.
constexpr const TListColumnInfo& ListColumn(int column) {
  return ListColumns[column >= 0 && column < ListColumnCount ? column : ColName];
}
// The order a column's header gives; NoSortKey for none or a number outside the table.
constexpr TSortKey SortKeyOf(int column) {
  return column >= 0 && column < ListColumnCount ? ListColumns[column].Sort : NoSortKey;
}
// Whether sorting by key needs the rows' file data.
constexpr bool SortNeedsFileData(int key) {
  for (const TListColumnInfo& c : ListColumns)
    if (c.Sort == key) return c.NeedsFileData;
  return false;
}
