/*
 * Reads and builds item-id lists held in QByteArrays. Walk is the validator: every query except
 * Next and NextNonEmpty first walks the list from offset 0, collecting each id's offset and the
 * terminator's, and refuses any list that does not reach a zero length inside its bytes. The other
 * functions slice the bytes at those offsets and append the two-byte terminator. The tail maps
 * special-folder table indexes to folder numbers and attribute indexes to attribute bits.
 */
#include "item_id_list.h"

namespace {

int LengthAt(const QByteArray& list, int offset) {
  // Little-endian: the bytes 0x05 0x00 read as 5; -1 when fewer than two bytes remain.
  if (offset < 0 || offset + 2 > list.size()) return -1;
  return quint8(list[offset]) | (quint8(list[offset + 1]) << 8);
}

// Offsets of every id and of the terminator; false for a malformed list.
bool Walk(const QByteArray& list, QList<int>* offsets, int* terminator) {
  if (list.isNull() || list.size() < 2) return false;
  int at = 0;
  for (;;) {
    const int length = LengthAt(list, at);
    if (length < 0) return false;
    if (length == 0) break;
    // Three bytes is the smallest id: the length field, the kind byte and an empty name. Room for
    // a terminator must follow it: in the seven bytes 05 00 07 'a' 'b' 00 00, the id at 0 ends at
    // 5 (5 <= 7 - 2), and the zero length read at 5 ends the walk.
    if (length < 3 || at + length > list.size() - 2) return false;  // an id needs its kind byte
    if (offsets) offsets->append(at);
    at += length;
  }
  if (terminator) *terminator = at;
  return true;
}

// No bounds check here: offset must be one that Walk returned.
TItemId IdAt(const QByteArray& list, int offset) {
  const int length = LengthAt(list, offset);
  TItemId id;
  id.Kind = TIdKind(quint8(list[offset + 2]));
  id.Name = list.mid(offset + 3, length - 3);
  return id;
}

// Built with an explicit size, because a plain literal would stop at its first NUL.
const QByteArray kTerminator("\0\0", 2);

}  // namespace

namespace IdList {

QByteArray Desktop() { return kTerminator; }

QByteArray Make(TIdKind kind, const QByteArray& name) {
  const int length = 3 + int(name.size());
  // The length field is 16 bits, so a name longer than 65532 bytes cannot be stored.
  if (length > 0xFFFF) return {};
  QByteArray id;
  id.reserve(length + 2);
  // For example, kind Folder and name "ab" give 05 00 07 61 62 00 00.
  id.append(char(length & 0xFF)).append(char(length >> 8)).append(char(kind)).append(name).append(kTerminator);
  return id;
}

bool Split(const QByteArray& list, QList<TItemId>* ids) {
  QList<int> offsets;
  if (!Walk(list, &offsets, nullptr)) return false;
  if (ids) {
    ids->clear();
    for (int at : offsets) ids->append(IdAt(list, at));
  }
  return true;
}

bool IsWellFormed(const QByteArray& list) { return Walk(list, nullptr, nullptr); }

bool First(const QByteArray& list, TItemId* id) {
  QList<int> offsets;
  if (!Walk(list, &offsets, nullptr) || offsets.isEmpty()) return false;
  if (id) *id = IdAt(list, offsets.first());
  return true;
}

bool Last(const QByteArray& list, TItemId* id) {
  QList<int> offsets;
  if (!Walk(list, &offsets, nullptr) || offsets.isEmpty()) return false;
  if (id) *id = IdAt(list, offsets.last());
  return true;
}

int FirstSize(const QByteArray& list) {
  QList<int> offsets;
  if (!Walk(list, &offsets, nullptr) || offsets.isEmpty()) return 0;
  return LengthAt(list, 0) + 2;
}

int TotalSize(const QByteArray& list) {
  int terminator = 0;
  if (!Walk(list, nullptr, &terminator)) return 0;
  // For the seven-byte example the terminator sits at 5, so the size is 7. Bytes after the
  // terminator are not counted, which is how Copy drops them.
  return terminator + 2;
}

int Next(const QByteArray& list, int offset) {
  const int length = LengthAt(list, offset);
  // Next does not validate the list: at the terminator, length 0 gives next == offset.
  if (list.isNull() || length < 0) return -1;
  const int next = offset + length;
  return next + 2 <= list.size() ? next : -1;
}

int NextNonEmpty(const QByteArray& list, int offset) {
  if (LengthAt(list, offset) <= 0) return -1;
  const int next = Next(list, offset);
  return next >= 0 && LengthAt(list, next) > 0 ? next : -1;
}

QByteArray Copy(const QByteArray& list) {
  const int size = TotalSize(list);
  return size ? list.left(size) : QByteArray();
}

QByteArray CopyFirst(const QByteArray& list) {
  const int size = FirstSize(list);
  // The root yields the root again; a malformed list yields null.
  if (!size) return IsWellFormed(list) ? Desktop() : QByteArray();
  return list.left(size - 2) + kTerminator;
}

QByteArray Concat(const QByteArray& first, const QByteArray& second) {
  const bool firstOk = IsWellFormed(first), secondOk = IsWellFormed(second);
  if (!firstOk) return secondOk ? Copy(second) : QByteArray();
  if (!secondOk) return Copy(first);
  // first's terminator is dropped, and Copy drops any bytes trailing second's terminator.
  return first.left(TotalSize(first) - 2) + Copy(second);
}

QByteArray ParentOf(const QByteArray& list) {
  QList<int> offsets;
  if (!Walk(list, &offsets, nullptr) || offsets.isEmpty()) return {};
  // The bytes before the last id's offset are exactly the earlier ids, so a one-id list gives the
  // terminator alone, which is Desktop.
  return list.left(offsets.last()) + kTerminator;
}

QByteArray LastId(const QByteArray& list) {
  QList<int> offsets;
  if (!Walk(list, &offsets, nullptr) || offsets.isEmpty()) return {};
  const int at = offsets.last();
  return list.mid(at, LengthAt(list, at)) + kTerminator;
}

int Level(const QByteArray& list) {
  QList<int> offsets;
  if (!Walk(list, &offsets, nullptr)) return -1;
  return int(offsets.size());
}

bool Equal(const QByteArray& a, const QByteArray& b) {
  const int sa = TotalSize(a), sb = TotalSize(b);
  // A nonzero sa excludes null and malformed lists, so two null lists are not Equal.
  return sa && sa == sb && a.left(sa) == b.left(sb);
}

}  // namespace IdList

int SpecialFolderNumber(int index) {
  static const int table[30] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 16, 17, 18,
                                19, 20, 21, 22, 23, 24, 25, 26, 27, 29, 30, 31, 32, 33, 34};
  return index >= 0 && index < 30 ? table[index] : -1;
}

int SpecialFolderIndex(int number) {
  // Linear search over the 30 entries; since the entries are distinct, each number has at most one
  // index.
  for (int i = 0; i < 30; ++i)
    if (SpecialFolderNumber(i) == number) return i;
  return -1;
}

quint32 AttributeMask(int index) {
  static const quint32 table[] = {
      SFGAO_CANCOPY,       SFGAO_CANMOVE,         SFGAO_CANLINK,         SFGAO_CANRENAME,   SFGAO_CANDELETE,
      SFGAO_HASPROPSHEET,  SFGAO_DROPTARGET,      SFGAO_CAPABILITYMASK,  SFGAO_LINK,        SFGAO_SHARE,
      SFGAO_READONLY,      SFGAO_GHOSTED,         SFGAO_HIDDEN,          SFGAO_DISPLAYATTRMASK,
      SFGAO_FILESYSANCESTOR, SFGAO_FOLDER,        SFGAO_FILESYSTEM,      SFGAO_HASSUBFOLDER,
      SFGAO_CONTENTSMASK,  SFGAO_VALIDATE,        SFGAO_REMOVABLE,       SFGAO_COMPRESSED,  SFGAO_BROWSABLE,
      SFGAO_NONENUMERATED, SFGAO_NEWCONTENT,
  };
  // Indexes follow the table's 25 entries. Some masks share bits (SFGAO_GHOSTED and SFGAO_HIDDEN,
  // SFGAO_HASSUBFOLDER and SFGAO_CONTENTSMASK), so different indexes can give the same value.
  return index >= 0 && index < int(std::size(table)) ? table[index] : 0;
}
