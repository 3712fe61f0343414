#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include "file_name.h"

// Item-id lists: the namespace's names for its items.
//
// An item id is a 16-bit little-endian length (counting the length field
// itself), one kind byte and the item's name: UTF-8, or whatever bytes the
// file system gave the entry when they are not UTF-8. A list is a run of ids
// ended by a zero length. An absolute list runs from the root ("Desktop",
// the list holding only the terminator); a relative list holds one id.
//
// Lists are values (QByteArray). A null QByteArray stands for "no list":
// every operation answers null, 0, -1 or false for it, as it does for bytes
// that are not a well-formed list (a ":::" text typed by hand, for example).

// What an id names. The numbers are stored in ":::" locations.
enum class TIdKind : quint8 {
  Computer = 1,    // "Computer": the volumes
  Home = 2,        // the user's home folder (name: its folder name)
  Trash = 3,       // "Trash"
  Network = 4,     // "Network": network mounts
  Volume = 5,      // a mounted volume (name: its mount point)
  NetMount = 6,    // a network mount (name: its mount point)
  Folder = 7,      // a folder entry of its parent (name: the entry's name)
  File = 8,        // any other entry of its parent (name: the entry's name)
  TrashEntry = 9,  // an item in a trash (name: its path in the trash's files folder)
};

struct TItemId {
  TIdKind Kind = TIdKind::File;
  // The name's bytes as the directory entry has them (UTF-8 where they are).
  QByteArray Name;
  QString NameText() const { return FileName::Decode(Name); }
};

namespace IdList {

// The root's list: the terminator alone.
QByteArray Desktop();
// A relative list of one id; null when the name does not fit an id.
QByteArray Make(TIdKind kind, const QByteArray& name);
// From a name as text (FileName::Decode's form); null for a text no name has.
inline QByteArray Make(TIdKind kind, const QString& name) {
  bool ok = false;
  const QByteArray bytes = FileName::Encode(name, &ok);
  return ok ? Make(kind, bytes) : QByteArray();
}

// The ids of a list in order; false (and nothing) for a malformed list.
bool Split(const QByteArray& list, QList<TItemId>* ids);
bool IsWellFormed(const QByteArray& list);
// The first id of a list (kind and name); false when there is none.
bool First(const QByteArray& list, TItemId* id);
bool Last(const QByteArray& list, TItemId* id);

// Length of the first id plus 2 (room for a terminator); 0 for the root or no list.
int FirstSize(const QByteArray& list);
// Sum of the ids' lengths plus 2; 0 for no list.
int TotalSize(const QByteArray& list);
// Offset of the id after the one at offset; -1 for no list or an offset outside it.
int Next(const QByteArray& list, int offset);
// As Next, but -1 when the id at offset or the following one is the terminator.
int NextNonEmpty(const QByteArray& list, int offset);

QByteArray Copy(const QByteArray& list);
// The first id alone, terminated.
QByteArray CopyFirst(const QByteArray& list);
// first without its terminator, followed by second. When either is null,
// a copy of the other.
QByteArray Concat(const QByteArray& first, const QByteArray& second);
// All ids but the last; the root for a one-id list; null for the root.
QByteArray ParentOf(const QByteArray& list);
// The last id, terminated; null for the root.
QByteArray LastId(const QByteArray& list);
// Number of ids: 0 for the root, -1 for no list.
int Level(const QByteArray& list);

// Byte-wise equality of two well-formed lists.
bool Equal(const QByteArray& a, const QByteArray& b);

}  // namespace IdList

// The special folders by table index 0..29 and their folder numbers.
int SpecialFolderNumber(int index);  // -1 outside the table
int SpecialFolderIndex(int number);  // -1 for a number not in the table

// Item attributes (the namespace's attribute bits).
enum : quint32 {
  SFGAO_CANCOPY = 0x1,
  SFGAO_CANMOVE = 0x2,
  SFGAO_CANLINK = 0x4,
  SFGAO_CANRENAME = 0x10,
  SFGAO_CANDELETE = 0x20,
  SFGAO_HASPROPSHEET = 0x40,
  SFGAO_DROPTARGET = 0x100,
  SFGAO_CAPABILITYMASK = 0x177,
  SFGAO_LINK = 0x10000,
  SFGAO_SHARE = 0x20000,
  SFGAO_READONLY = 0x40000,
  SFGAO_GHOSTED = 0x80000,
  SFGAO_HIDDEN = 0x80000,
  SFGAO_DISPLAYATTRMASK = 0xFC000,
  SFGAO_FILESYSANCESTOR = 0x10000000,
  SFGAO_FOLDER = 0x20000000,
  SFGAO_FILESYSTEM = 0x40000000,
  SFGAO_HASSUBFOLDER = 0x80000000,
  SFGAO_CONTENTSMASK = 0x80000000,
  SFGAO_VALIDATE = 0x01000000,
  SFGAO_REMOVABLE = 0x02000000,
  SFGAO_COMPRESSED = 0x04000000,
  SFGAO_BROWSABLE = 0x08000000,
  SFGAO_NONENUMERATED = 0x00100000,
  SFGAO_NEWCONTENT = 0x00200000,
};
// Attribute tests name the attributes by index 0..24, in the order above.
quint32 AttributeMask(int index);  // 0 outside the table

// The classification of an item.
enum TShItemIDType {
  itDeskTop,
  itMyComputer,
  itRootDrive,
  itFolder,
  itFile,
  itInterNet,
  itBitBucket,
  itNetWork,
  itVirtual,
  itUnknown,
};

// A set of itBitBucket..itVirtual, stored as 16 bits: bit n for ordinal n.
using TShVirtuaItems = quint16;
constexpr TShVirtuaItems ShVirtuaBit(TShItemIDType t) { return TShVirtuaItems(1u << unsigned(t)); }
constexpr TShVirtuaItems DefaultShVirtuaItems = 192;  // itBitBucket and itNetWork

// Enumeration flags.
enum : quint32 {
  SHCONTF_FOLDERS = 0x20,
  SHCONTF_NONFOLDERS = 0x40,
  SHCONTF_INCLUDEHIDDEN = 0x80,
};

// Display-name forms.
enum : quint32 {
  SHGDN_NORMAL = 0,
  SHGDN_INFOLDER = 1,
  SHGDN_FORPARSING = 0x8000,
};

// File data attribute bits (the "Attributes" column).
enum : quint32 {
  FILE_ATTRIBUTE_READONLY = 0x1,
  FILE_ATTRIBUTE_HIDDEN = 0x2,
  FILE_ATTRIBUTE_SYSTEM = 0x4,
  FILE_ATTRIBUTE_DIRECTORY = 0x10,
  FILE_ATTRIBUTE_ARCHIVE = 0x20,
};
