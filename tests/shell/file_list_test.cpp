/*
 * Tests TShellFileList, the sorted item list shown for one folder. It covers natural and
 * per-column order, column texts under different locales, lazy loading of file data, which virtual
 * and hidden items appear, and how sorting and removal keep a Qt selection model in step.
 * TFakeView stands in for the owning view: it supplies settings and a filter, and forwards
 * row-change notifications to a TShellListModel when one is attached. The last test covers the two
 * ways TFileMask reads a mask string.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <set>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QFileInfo>
#include <QLocale>

#include "file_mask.h"
#include "shell_compare.h"
#include "shell_file_list.h"
#include "shell_list_model.h"
#include "shell_world.h"

namespace {

// A view stand-in: a filter, and the model a view would show.
class TFakeView : public TShellFileListOwner {
public:
  // Returned by IncludeHidden; true lets dot files appear.
  bool Hidden = true;
  TShVirtuaItems Set = DefaultShVirtuaItems;
  // When unset, every item passes.
  std::function<bool(TShellFileItem*)> Filter;
  TShellListModel* Model = nullptr;
  // Counts ListChanged calls, so a test can check that one folder load notifies exactly once.
  int Changes = 0;

  bool IncludeHidden() const override { return Hidden; }
  TShVirtuaItems ShVirtuaItems() const override { return Set; }
  bool FilterItem(TShellFileItem* item) override { return !Filter || Filter(item); }
  void ListChanged() override { ++Changes; }
  // Forwarded only when a model is attached, so a list can run without one. The reorder pair below
  // is what lets a selection follow its rows through a sort.
  void BeginRowsChange() override {
    if (Model) Model->BeginRowsChange();
  }
  void EndRowsChange() override {
    if (Model) Model->EndRowsChange();
  }
  void BeginRowsReorder() override {
    if (Model) Model->BeginReorder();
  }
  void EndRowsReorder() override {
    if (Model) Model->EndReorder();
  }
};

// Collects one column's text for every row in display order; column 0 is the name.
QStringList Rows(TShellFileList& list, int column = 0) {
  QStringList rows;
  for (int i = 0; i < list.Count(); ++i) rows.append(list.GetItem(i)->ColumnText(column));
  return rows;
}

// Sets access and modification time to the same whole second, so date texts and time order are
// predictable.
void SetTime(const QString& path, qint64 seconds) {
  const timeval t[2] = {{seconds, 0}, {seconds, 0}};
  ::utimes(QFile::encodeName(path).constData(), t);
}

}  // namespace

TEST(ShellFileList, NaturalOrderFoldersFirstAndBothDirections) {
  TShellWorld w;
  const QString d = w.Home() + "/list";
  for (const char* n : {"a10.txt", "a9.txt", "B.txt", "b2.txt", "_x", "Zeta"}) w.MakeFile(d + "/" + n);
  for (const char* n : {"sub10", "Sub9"}) QDir().mkpath(d + "/" + n);
  TShellFileList list;
  list.SetFolder(IDListFromPath(d));
  // Folders come first. Case is ignored and digit runs compare as numbers, so Sub9 precedes sub10
  // and a9.txt precedes a10.txt, while B.txt and b2.txt sit together.
  EXPECT_EQ(Rows(list), (QStringList{"Sub9", "sub10", "_x", "a9.txt", "a10.txt", "B.txt", "b2.txt", "Zeta"}));
  // Direction -1 makes the next SortBy(0) descending, and the folders then move to the end as
  // well.
  list.SetSortDirection(0, -1);
  list.SortBy(0);
  EXPECT_EQ(Rows(list), (QStringList{"Zeta", "b2.txt", "B.txt", "a10.txt", "a9.txt", "_x", "sub10", "Sub9"}));
  // Rows know their place.
  for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(list.GetItem(i)->GetIndex(), i);
  // Indexes outside 0 to Count-1 give null.
  EXPECT_EQ(list.GetItem(list.Count()), nullptr);
  EXPECT_EQ(list.GetItem(-1), nullptr);
}

TEST(ShellFileList, OtherColumnsBreakTiesByName) {
  TShellWorld w;
  const QString d = w.Home() + "/cols";
  // The files get sizes 3000, 10, 10, 10 and times 3000, 1000, 2000, 1000, which creates ties for
  // the name to settle.
  SetTime(w.MakeFile(d + "/big.jpg", 3000), 3000);
  SetTime(w.MakeFile(d + "/small.txt", 10), 1000);
  SetTime(w.MakeFile(d + "/also10.png", 10), 2000);
  SetTime(w.MakeFile(d + "/.dot", 10), 1000);
  QDir().mkpath(d + "/folder");
  TShellFileList list;
  list.SetFolder(IDListFromPath(d));
  struct Case {
    int Column;
    QStringList Order;
  } cases[] = {
      {1, {"folder", ".dot", "also10.png", "small.txt", "big.jpg"}},
      {3, {"folder", ".dot", "small.txt", "also10.png", "big.jpg"}},
      {4, {"folder", "also10.png", "big.jpg", "small.txt", ".dot"}},  // "" before "H"
  };
  // The folder stays first in every order. Under column 1 the three 10-byte files go .dot,
  // also10.png, small.txt. Under column 3, .dot and small.txt share time 1000.
  for (const Case& c : cases) {
    list.SortBy(c.Column);
    EXPECT_EQ(Rows(list), c.Order) << c.Column;
  }
  // By type: the folder first, then the files in the order of their type texts.
  list.SortBy(2);
  EXPECT_EQ(list.GetItem(0)->ColumnText(0), "folder");
  const QStringList types = Rows(list, 3);
  // Starts at 2 because row 0 is the folder, so only the file rows from row 1 onward are compared
  // in pairs.
  for (int i = 2; i < types.size(); ++i)
    EXPECT_LE(TNameCollator::ForThread().Compare(types[i - 1], types[i]), 0) << types.join('|').toStdString();
}

TEST(ShellFileList, ColumnTexts) {
  TShellWorld w;
  const QString d = w.Home() + "/texts";
  struct Case {
    const char* Name;
    qint64 Size;
    const char* SizeText;
  } sizes[] = {{"zero", 0, "0KB"},          {"one", 1, "1KB"},        {"k", 1024, "1KB"},
               {"k1", 1025, "2KB"},         {"m", 1500000, "1,465KB"}};
  for (const Case& c : sizes) w.MakeFile(d + "/" + c.Name, c.Size);
  // A file past 4 GiB shows its whole size (a sparse file costs no disk).
  QFile big(d + "/huge");
  big.open(QIODevice::WriteOnly);
  // 5 GiB is 5 × 1048576 = 5242880KB, a byte count beyond 32 bits.
  big.resize(5LL << 30);
  big.close();
  QDir().mkpath(d + "/folder");
  w.MakeFile(d + "/.hidden");
  ::mkfifo(QFile::encodeName(d + "/pipe").constData(), 0644);
  const QString image = w.MakeFile(d + "/photo.jpg", 2048);
  SetTime(image, QDateTime(QDate(2024, 3, 9), QTime(17, 5)).toSecsSinceEpoch());

  // The list is built under German, and the texts are then read under C and under German in turn.
  // The same row gives "1,465KB" and "1.465KB", so the text follows the locale in force when
  // ColumnText is called.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  TShellFileList list;
  list.SetFolder(IDListFromPath(d));
  std::map<QString, TShellFileItem*> rows;
  for (int i = 0; i < list.Count(); ++i) rows[list.GetItem(i)->GetDisplayName()] = list.GetItem(i);
  QLocale::setDefault(QLocale::c());
  for (const Case& c : sizes) EXPECT_EQ(rows[c.Name]->ColumnText(2), c.SizeText) << c.Name;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(rows["m"]->ColumnText(2), "1.465KB");  // the user's thousands separator
  EXPECT_EQ(rows["huge"]->ColumnText(2), "5.242.880KB");
  // German short form: day, month and two-digit year, then the time.
  EXPECT_EQ(rows["photo.jpg"]->ColumnText(4), "09.03.24 17:05");
  QLocale::setDefault(QLocale::c());
  EXPECT_EQ(rows["folder"]->ColumnText(2), "");
  // A dot file shows H, the pipe shows S, and a plain file shows no letter.
  EXPECT_EQ(rows[".hidden"]->ColumnText(5), "H");
  EXPECT_EQ(rows["pipe"]->ColumnText(5), "S");
  EXPECT_EQ(rows["one"]->ColumnText(5), "");
  EXPECT_EQ(rows["photo.jpg"]->ColumnText(3), "JPEG image");
  EXPECT_EQ(rows["photo.jpg"]->ColumnText(0), "photo.jpg");
  // The comment column reads the folder's comment file.
  ASSERT_TRUE(list.InfoText().Write(d + "/photo.jpg", "Spring"));
  EXPECT_EQ(rows["photo.jpg"]->ColumnText(1), "Spring");
}

TEST(ShellFileList, RowsStayCheapUntilShownOrSortedBySomethingElse) {
  TShellWorld w;
  const QString d = w.Home() + "/lazy";
  for (int i = 0; i < 50; ++i) w.MakeFile(d + QStringLiteral("/f%1").arg(i), i);
  TShellFileList list;
  list.SetFolder(IDListFromPath(d));
  ASSERT_EQ(list.Count(), 50);
  // Listing alone leaves every row's file data unloaded. ResolveFileData loads a range that covers
  // row 11 but not row 13.
  for (int i = 0; i < list.Count(); ++i) EXPECT_FALSE(list.GetItem(i)->FileDataLoaded()) << i;
  list.ResolveFileData(10, 12);
  EXPECT_TRUE(list.GetItem(11)->FileDataLoaded());
  EXPECT_FALSE(list.GetItem(13)->FileDataLoaded());
  list.SortBy(1);
  // Sorting by size needs every row's data, so all rows get loaded. f49, at 49 bytes, ends up
  // last.
  for (int i = 0; i < list.Count(); ++i) EXPECT_TRUE(list.GetItem(i)->FileDataLoaded()) << i;
  EXPECT_EQ(list.GetItem(49)->ColumnText(0), "f49");
}

TEST(ShellFileList, VirtualItemRuleHiddenItemsAndTheFilter) {
  TShellWorld w;
  w.MakeFile(w.Desktop() + "/on-desktop.txt");
  w.MakeFile(w.Desktop() + "/.secret");
  // One NFS mount, which becomes the single entry of the network folder below.
  w.SetMounts({"server:/export /net/export nfs"});
  auto names = [](TShellFileList& l) { return Rows(l); };
  struct Case {
    TShVirtuaItems Set;
    bool Hidden;
    QStringList Root;
  } cases[] = {
      {DefaultShVirtuaItems, true, {"Computer", "Home", "Trash", "Network", ".secret", "on-desktop.txt"}},
      {ShVirtuaBit(itNetWork), false, {"Computer", "Home", "Network", "on-desktop.txt"}},
      {ShVirtuaBit(itVirtual), false, {"Computer", "Home", "on-desktop.txt"}},
  };
  for (const Case& c : cases) {
    TFakeView view;
    view.Set = c.Set;
    view.Hidden = c.Hidden;
    TShellFileList list(&view);
    list.SetFolder(IdList::Desktop());
    EXPECT_EQ(names(list), c.Root) << c.Set;
    // The desktop id list maps to the real desktop path, whose files follow the virtual items.
    EXPECT_EQ(list.GetFolderPath(), w.Desktop());
  }
  // Inside the network folder without itNetWork the list is empty.
  for (TShVirtuaItems set : {DefaultShVirtuaItems, TShVirtuaItems(ShVirtuaBit(itBitBucket))}) {
    TFakeView view;
    view.Set = set;
    TShellFileList list(&view);
    list.SetFolder(SpecialFolderLocation(18));
    // With the default set the network folder lists the one mount. With only the trash bit it is
    // empty, yet its type is still network.
    EXPECT_EQ(list.Count(), set == DefaultShVirtuaItems ? 1 : 0);
    EXPECT_EQ(list.GetFolderType(), itNetWork);
  }
  // The view's filter decides last.
  TFakeView view;
  view.Filter = [](TShellFileItem* item) { return item->IsFolder() || item->GetDisplayName().endsWith(".txt"); };
  TShellFileList list(&view);
  list.SetFolder(IdList::Desktop());
  // The virtual items pass as folders. .secret is hidden-allowed but fails the .txt test, so the
  // filter drops it.
  EXPECT_EQ(names(list), (QStringList{"Computer", "Home", "Trash", "Network", "on-desktop.txt"}));
  // One folder load gives exactly one ListChanged.
  EXPECT_EQ(view.Changes, 1);
}

// The selection and the current row live in the model's selection model; a
// sort moves them with their rows.
TEST(ShellFileList, SortingKeepsSelectionAndFocus) {
  TShellWorld w;
  const QString d = w.Home() + "/sel";
  for (int i = 0; i < 10; ++i) w.MakeFile(d + QStringLiteral("/f%1").arg(i), 10 - i);
  TFakeView view;
  TShellFileList list(&view);
  TShellListModel model(&list);
  // The model is attached before SetFolder so that the load's row change reaches it.
  view.Model = &model;
  QItemSelectionModel selection(&model);
  list.SetFolder(IDListFromPath(d));
  ASSERT_EQ(model.rowCount(), 10);
  std::set<QString> chosen;
  for (int row : {0, 2, 3, 7}) {
    selection.select(model.index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    chosen.insert(list.GetItem(row)->GetDisplayName());
  }
  // NoUpdate moves the current row without changing the selection.
  selection.setCurrentIndex(model.index(1, 0), QItemSelectionModel::NoUpdate);
  const QString focused = list.GetItem(1)->GetDisplayName();
  list.SortBy(1);  // by size: the reverse order
  EXPECT_EQ(list.GetItem(0)->GetDisplayName(), "f9");
  auto selectedRows = [&] {
    QList<int> rows;
    for (const QModelIndex& index : selection.selectedRows()) rows.append(index.row());
    return rows;
  };
  std::set<QString> after;
  for (int row : selectedRows()) after.insert(list.GetItem(row)->GetDisplayName());
  EXPECT_EQ(after, chosen);
  EXPECT_EQ(list.GetItem(selection.currentIndex().row())->GetDisplayName(), focused);
  // The selection as ids, and removing the selected rows.
  TShellIDList& ids = list.GetSelectedIDList(selectedRows());
  EXPECT_EQ(ids.Count(), 4);
  EXPECT_EQ(ids.ParentIDList(), list.FolderIDList());
  EXPECT_TRUE(chosen.count(QFileInfo(ids.FullPath(0)).fileName()));
  // Rows are removed through the model's begin and end calls, which also clears their selection.
  list.RemoveSelected(selectedRows());
  EXPECT_EQ(list.Count(), 6);
  for (int i = 0; i < list.Count(); ++i) EXPECT_FALSE(chosen.count(list.GetItem(i)->GetDisplayName())) << i;
  EXPECT_FALSE(selection.hasSelection());
}

TEST(ShellFileList, RenamingARow) {
  TShellWorld w;
  const QString d = w.Home() + "/ren";
  w.MakeFile(d + "/old.txt", 7);
  TShellFileList list;
  list.SetFolder(IDListFromPath(d));
  TShellFileItem* item = list.GetItem(0);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->ColumnText(0), "old.txt");
  EXPECT_TRUE(item->HasAttribute(3));  // can rename
  // A rename updates the name column, the path, the cached file data and the absolute id list
  // together.
  ASSERT_TRUE(item->Rename("new.txt"));
  EXPECT_EQ(item->ColumnText(0), "new.txt");
  EXPECT_EQ(item->GetPath(), d + "/new.txt");
  EXPECT_EQ(item->FileData().FileName, "new.txt");
  EXPECT_EQ(item->GetAbsoluteIDList(), IDListFromPath(d + "/new.txt"));
  // Volumes in Computer cannot be renamed.
  list.SetFolder(SpecialFolderLocation(17));
  ASSERT_GE(list.Count(), 1);
  EXPECT_FALSE(list.GetItem(0)->HasAttribute(3));
  EXPECT_FALSE(list.GetItem(0)->Rename("other"));
}

TEST(FileMask, TheListsMasksAndTheSheetsSeparatedOnes) {
  // "x\ny.jpg" checks that * also matches across a newline.
  const QStringList names{"a.JPG", "b.png", "c", "[1].gif", "1.gif", "x\ny.jpg"};
  const struct {
    bool separated;
    const char* mask;
    QStringList matched;
  } cases[] = {
      {false, "*.jpg;", {"a.JPG", "x\ny.jpg"}},
      {false, "*.jpg;*.png", {"a.JPG", "x\ny.jpg"}},  // text after the last ";" is no pattern
      {false, ";", names},
      {false, "*;", names},
      {false, "*.*;", names},
      {false, "[1].gif;", {"1.gif"}},  // a bracketed set
      {false, "?;*.png;", {"c", "b.png"}},
      {false, "", {}},
      {true, "*.jpg;*.png", {"a.JPG", "b.png", "x\ny.jpg"}},
      {true, "*.JP*;;*.gif", {"a.JPG", "[1].gif", "1.gif", "x\ny.jpg"}},  // empty parts skipped
      {true, "*.*", names},
      {true, "x*", {"x\ny.jpg"}},
      {true, ";;", {}},
      {true, "", {}},
  };
  for (const auto& c : cases) {
    // In the list form each pattern must end with ";". An unterminated tail is ignored and an
    // empty mask matches nothing, while ";" alone matches everything. The separated form takes
    // every non-empty part, whether terminated or not. Both ignore case.
    const TFileMask mask = c.separated ? TFileMask::Separated(QString::fromUtf8(c.mask)) : TFileMask(QString::fromUtf8(c.mask));
    QStringList matched;
    // Both lists keep the order of names, so the comparison does not depend on the order of each
    // case's expected list.
    for (const QString& n : names)
      if (mask.Matches(n)) matched << n;
    QStringList expected;
    for (const QString& n : names)
      if (c.matched.contains(n)) expected << n;
    EXPECT_EQ(matched, expected) << (c.separated ? "separated " : "list ") << c.mask;
  }
}
