/*
 * Drives the add-on manager window against a temporary program folder filled by TModuleWorld. Each
 * test installs built test modules or plain files into its AddOn folder, builds a TAddOnMgr, and
 * checks the listed items, their details text, row colours and the module chosen. ItemOf and RowOf
 * find a listed file by its path. The dialog tests script the user's clicks through a zero-delay
 * timer that fires once ChooseModule's modal loop is running.
 */
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTableWidget>
#include <QTimer>

#include "addon_mgr.h"
#include "colors.h"
#include "command_words.h"
#include "dll_instances.h"
#include "module_world.h"
#include "prompt_service.h"

namespace {

// Matches either by the FilePath column or by a caption ending with the path, which is the form
// some broken items take ("x " followed by the path). Returns the first match in list order, or
// null.
const TAddOnItem* ItemOf(const TAddOnMgr& mgr, const QString& path) {
  for (const TAddOnItem& item : mgr.Items())
    if (item.SubItems.value(TAddOnItem::FilePath) == path || item.Caption.endsWith(path)) return &item;
  return nullptr;
}

// Finds the row by comparing element addresses with ItemOf's result, so it relies on table rows
// following Items() order. Returns -1 when the path is not listed, because a null result never
// equals an element's address.
int RowOf(const TAddOnMgr& mgr, const QString& path) {
  for (int i = 0; i < mgr.Items().size(); ++i)
    if (&mgr.Items()[i] == ItemOf(mgr, path)) return i;
  return -1;
}

}  // namespace

// Five files are written but only four items are listed: readme.txt is not among them, while
// notes.zmb, which is no library, is.
TEST(AddOnManager, ListsEveryModuleFileWithItsInformationStatusAndColours) {
  TModuleWorld w;
  const QString echo = w.Install(QStringLiteral("echo"));
  const QString wrong = w.Install(QStringLiteral("wrong_spec"));
  const QString missing = w.Install(QStringLiteral("missing_export"));
  const QString text = w.Write(QStringLiteral("program/AddOn/notes.zmb"), "no library");
  w.Write(QStringLiteral("program/AddOn/readme.txt"), "not listed");
  TAddOnMgr mgr(nullptr);
  EXPECT_EQ(mgr.windowTitle(), QStringLiteral("Addon"));
  EXPECT_EQ(mgr.size(), QSize(375, 300));
  QHeaderView* header = mgr.ListView1->horizontalHeader();
  EXPECT_EQ((QList<int>{header->sectionSize(0), header->sectionSize(1), header->sectionSize(3)}),
            (QList<int>{100, 40, 75}));
  mgr.show();
  EXPECT_GE(header->sectionSize(2), 100);
  EXPECT_TRUE(mgr.ListView1->showGrid());
  mgr.FillList();
  ASSERT_EQ(mgr.Items().size(), 4);
  EXPECT_EQ(mgr.ListView1->rowCount(), 4);

  const TAddOnItem* ok = ItemOf(mgr, echo);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->Caption, QStringLiteral("o C Echo"));
  const QString reaction = CommandText(0x21800000);
  EXPECT_EQ(ok->SubItems, (QStringList{"0.3", "Echoes text words", "1A1A0007", echo, reaction, reaction,
                                       "Deskloom tests", "nowhere", "none", "O.K.", "C Echo"}));
  EXPECT_EQ(TAddOnMgr::DetailsText(*ok),
            "STATUS       : O.K.\r\nMODULE NAME  : C Echo\r\nVERSION      : 0.3\r\n"
            "INFORMATION  : Echoes text words\r\nSPECIFICATION: 1A1A0007\r\nSEND REACTION: " +
                reaction + "\r\nRECV REACTION: " + reaction +
                "\r\nCOPYRIGHT    : Deskloom tests\r\nLOCATION     : nowhere\r\nMANUAL       : none\r\n");

  struct TBroken {
    QString Path, Caption, Status;
  };
  // The wrong-spec module keeps its own name in the caption, because its texts are read before its
  // version is refused. The file with a missing export and the text file have the path in their
  // caption instead.
  const TBroken broken[] = {
      {wrong, "x C Echo", "UnSupported module spec: 1A1A0008:wrong_spec.zmb"},
      {missing, "x " + missing, "Invalid Module: missing_export.zmb"},
      {text, "x " + text, "NOT READY"},
  };
  for (const TBroken& b : broken) {
    SCOPED_TRACE(b.Path.toStdString());
    const TAddOnItem* item = ItemOf(mgr, b.Path);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->Caption, b.Caption);
    EXPECT_EQ(item->SubItems.value(TAddOnItem::Status), b.Status);
    EXPECT_TRUE(TAddOnMgr::DetailsText(*item).startsWith("STATUS       : " + b.Status + "\r\n"));
    const int row = RowOf(mgr, b.Path);
    EXPECT_EQ(mgr.ListView1->item(row, 0)->foreground().color(), QColor(0x00, 0x00, 0x70));
    EXPECT_EQ(mgr.ListView1->item(row, 3)->background().color(), QColor(0xD0, 0xD0, 0xFF));
  }
  const int good = RowOf(mgr, echo);
  EXPECT_EQ(mgr.ListView1->item(good, 0)->background().color(), ColorToQColor(clWindow));
  EXPECT_EQ(mgr.ListView1->item(good, 1)->text(), QStringLiteral("0.3"));
  // Listing loads each file only for the moment it is read.
  EXPECT_EQ(DLLInstances().Count(), 0);
}

TEST(AddOnManager, ChoosingABrokenModuleWarnsAndKeepsTheWindowAGoodOneIsReturned) {
  TModuleWorld w;
  TScopedScriptedPrompts prompts;
  const QString echo = w.Install(QStringLiteral("echo"));
  const QString wrong = w.Install(QStringLiteral("wrong_spec"));
  TAddOnMgr mgr(nullptr);
  bool stayedOpen = false;
  // The lambda runs inside ChooseModule's event loop. stayedOpen is sampled between the two double
  // clicks, after the warning for the broken row.
  QTimer::singleShot(0, &mgr, [&] {
    mgr.ListView1->setCurrentCell(RowOf(mgr, wrong), 0);
    mgr.ListView1DblClick();
    stayedOpen = mgr.isVisible();
    mgr.ListView1->setCurrentCell(RowOf(mgr, echo), 0);
    mgr.ListView1DblClick();
  });
  EXPECT_EQ(mgr.ChooseModule(), echo);
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(prompts->Beeps, 1);
  EXPECT_EQ(prompts->Messages(),
            QStringList{"x C Echo\r\n" + wrong + "\r\nUnSupported module spec: 1A1A0008:wrong_spec.zmb"});
  EXPECT_EQ(prompts->Calls.back().Kind, TMsgKind::Warning);
  EXPECT_TRUE(mgr.Items().isEmpty());
  EXPECT_FALSE(mgr.isVisible());
}

TEST(AddOnManager, AnEmptyFolderListsNothingAndClosingChoosesNothing) {
  TModuleWorld w;
  TAddOnMgr mgr(nullptr);
  int rows = -1;
  // With nothing in AddOn, closing the window instead of double-clicking makes ChooseModule return
  // an empty string.
  QTimer::singleShot(0, &mgr, [&] {
    rows = mgr.ListView1->rowCount();
    mgr.close();
  });
  EXPECT_EQ(mgr.ChooseModule(), QString());
  EXPECT_EQ(rows, 0);
}
