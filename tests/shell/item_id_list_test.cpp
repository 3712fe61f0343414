#include <gtest/gtest.h>

#include "item_id_list.h"

namespace {

QByteArray Id(TIdKind kind, const char* name) { return IdList::Make(kind, QByteArray(name)); }

// a/bc as an absolute list under Computer and its root volume.
QByteArray Sample() {
  QByteArray l = IdList::Concat(Id(TIdKind::Computer, "Computer"), Id(TIdKind::Volume, "/"));
  l = IdList::Concat(l, Id(TIdKind::Folder, "a"));
  return IdList::Concat(l, Id(TIdKind::File, "bc"));
}

}  // namespace

TEST(ItemIdList, ByteLayout) {
  // 16-bit little-endian length counting itself, the kind byte, the UTF-8 name, then a zero length.
  EXPECT_EQ(Id(TIdKind::Folder, "ab"), QByteArray("\x05\x00\x07" "ab" "\x00\x00", 7));
  EXPECT_EQ(IdList::Make(TIdKind::File, QString::fromUtf8("é")), QByteArray("\x05\x00\x08\xC3\xA9\x00\x00", 7));
  EXPECT_EQ(IdList::Desktop(), QByteArray("\x00\x00", 2));
  EXPECT_TRUE(IdList::Make(TIdKind::File, QByteArray(0xFFFF, 'x')).isNull());  // does not fit a length
}

TEST(ItemIdList, Operations) {
  const QByteArray l = Sample();
  const QByteArray root = IdList::Desktop();
  // Sizes: Computer id 11 bytes, "/" 4, "a" 4, "bc" 5, terminator 2.
  EXPECT_EQ(IdList::TotalSize(l), 26);
  EXPECT_EQ(IdList::FirstSize(l), 13);
  EXPECT_EQ(IdList::FirstSize(root), 0);
  EXPECT_EQ(IdList::TotalSize(root), 2);
  EXPECT_EQ(IdList::Level(l), 4);
  EXPECT_EQ(IdList::Level(root), 0);
  EXPECT_EQ(IdList::Next(l, 0), 11);
  EXPECT_EQ(IdList::NextNonEmpty(l, 11), 15);
  EXPECT_EQ(IdList::NextNonEmpty(l, 19), -1);  // the last id: what follows is the terminator
  EXPECT_EQ(IdList::NextNonEmpty(root, 0), -1);
  EXPECT_EQ(IdList::CopyFirst(l), Id(TIdKind::Computer, "Computer"));
  EXPECT_EQ(IdList::LastId(l), Id(TIdKind::File, "bc"));
  EXPECT_EQ(IdList::Level(IdList::ParentOf(l)), 3);
  EXPECT_EQ(IdList::Concat(IdList::ParentOf(l), IdList::LastId(l)), l);
  EXPECT_EQ(IdList::ParentOf(Id(TIdKind::Trash, "Trash")), root);
  EXPECT_TRUE(IdList::ParentOf(root).isNull());
  EXPECT_TRUE(IdList::LastId(root).isNull());
  EXPECT_EQ(IdList::Concat(root, Id(TIdKind::Trash, "Trash")), Id(TIdKind::Trash, "Trash"));
  EXPECT_EQ(IdList::Concat(QByteArray(), l), l);
  EXPECT_EQ(IdList::Concat(l, QByteArray()), l);
  // Trailing bytes after the terminator are not part of the list.
  EXPECT_EQ(IdList::Copy(l + "junk"), l);
  QList<TItemId> ids;
  ASSERT_TRUE(IdList::Split(l, &ids));
  ASSERT_EQ(ids.size(), 4);
  EXPECT_EQ(ids[2].Kind, TIdKind::Folder);
  EXPECT_EQ(ids[3].Name, QByteArray("bc"));
}

TEST(ItemIdList, NoListAndMalformedBytesGiveNoAnswer) {
  const QByteArray bad[] = {
      QByteArray(),                                 // no list
      QByteArray("\x05", 1),                        // a cut length
      QByteArray("\x09\x00\x07" "ab" "\x00\x00", 7),  // an id longer than the bytes
      QByteArray("\x02\x00\x00\x00", 4),            // an id without its kind byte
      QByteArray("\x05\x00\x07" "ab", 5),           // no terminator
  };
  for (const QByteArray& b : bad) {
    EXPECT_FALSE(IdList::IsWellFormed(b)) << b.toHex().constData();
    EXPECT_EQ(IdList::Level(b), -1);
    EXPECT_EQ(IdList::TotalSize(b), 0);
    EXPECT_EQ(IdList::FirstSize(b), 0);
    EXPECT_TRUE(IdList::Copy(b).isNull());
    EXPECT_TRUE(IdList::ParentOf(b).isNull());
    EXPECT_TRUE(IdList::LastId(b).isNull());
    EXPECT_FALSE(IdList::Equal(b, b));
  }
  EXPECT_EQ(IdList::Next(QByteArray(), 0), -1);
}

TEST(ItemIdList, Tables) {
  EXPECT_EQ(SpecialFolderNumber(0), 0);
  EXPECT_EQ(SpecialFolderNumber(11), 11);
  EXPECT_EQ(SpecialFolderNumber(12), 16);
  EXPECT_EQ(SpecialFolderNumber(24), 29);
  EXPECT_EQ(SpecialFolderNumber(29), 34);
  EXPECT_EQ(SpecialFolderNumber(30), -1);
  EXPECT_EQ(SpecialFolderIndex(17), 13);
  EXPECT_EQ(SpecialFolderIndex(28), -1);
  EXPECT_EQ(AttributeMask(0), SFGAO_CANCOPY);
  EXPECT_EQ(AttributeMask(7), 0x177u);
  EXPECT_EQ(AttributeMask(11), AttributeMask(12));  // ghosted and hidden are one bit
  EXPECT_EQ(AttributeMask(17), SFGAO_HASSUBFOLDER);
  EXPECT_EQ(AttributeMask(24), SFGAO_NEWCONTENT);
  EXPECT_EQ(AttributeMask(25), 0u);
  EXPECT_EQ(DefaultShVirtuaItems, ShVirtuaBit(itBitBucket) | ShVirtuaBit(itNetWork));
  EXPECT_EQ(ShVirtuaBit(itVirtual), 0x100);
  EXPECT_EQ(int(itUnknown), 9);
}
