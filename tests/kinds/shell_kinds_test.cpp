#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QTableView>
#include <QTest>

#include "bound_keeper.h"
#include "command_trace.h"
#include "command_words.h"
#include "eventually.h"
#include "list_view_bound.h"
#include "paths.h"
#include "prompt_service.h"
#include "shell_list_model.h"
#include "shell_world.h"
#include "string_list_ex.h"
#include "tree_view_bound.h"

namespace {

// Records every word it receives, as a debug pane would show it.
class TRecorder : public TCustomBound {
public:
  explicit TRecorder(QWidget* host) : TCustomBound(host, "TRecorderBound") { RecvMask = 0xFFFF0000u; }
  bool AnswerProbes = true;
  QStringList Words;
  bool RecvCommand(TCustomBound* sender, uint32_t& word, const char* data, int size) override {
    TCustomBound::RecvCommand(sender, word, data, size);
    if (word & MBFLG_TEST) return AnswerProbes;
    QString text = data ? PayloadToText(data) : QStringLiteral("-");
    text.replace(QLatin1String("\r\n"), QLatin1String("|"));
    Words.append(QStringLiteral("%1").arg(word, 8, 16, QLatin1Char('0')).toUpper() + u' ' + text);
    return true;
  }
  QStringList Take() {
    QStringList w = Words;
    Words.clear();
    return w;
  }
};

QString W(uint32_t word, const QString& text) {
  return QStringLiteral("%1").arg(word, 8, 16, QLatin1Char('0')).toUpper() + u' ' + text;
}

// A list object (and a recorder it sends to) on a host window, over a folder
// of the world with two pictures, a text file and a sub-folder.
struct TListWorld {
  TShellWorld World;
  QString Folder = World.Root() + QStringLiteral("/pics");
  QWidget Host;
  TScopedScriptedPrompts Prompts;
  std::unique_ptr<TListViewBound> List;
  std::unique_ptr<TRecorder> Recorder;

  TListWorld() {
    World.MakeFile(Folder + QStringLiteral("/a.jpg"), 10);
    World.MakeFile(Folder + QStringLiteral("/b.png"), 20);
    World.MakeFile(Folder + QStringLiteral("/notes.txt"), 30);
    QDir().mkpath(Folder + QStringLiteral("/sub"));
    Host.resize(800, 600);
    List = std::make_unique<TListViewBound>(&Host);
    List->SetParentControl(&Host);
    Recorder = std::make_unique<TRecorder>(&Host);
    List->Keeper()->AddRelation(Recorder.get());
    Host.show();
    QApplication::processEvents();
    Recorder->Take();
  }
  TZelShellListView* L() const { return List->List(); }
  QStringList Rows() const { return L()->AllPathsText().split(QLatin1String("\r\n"), Qt::SkipEmptyParts); }
  QString P(const QString& name) const { return Folder + u'/' + name; }
};

constexpr uint32_t kRead = MBSYS_COMMON | MBTAR_DIRECTORY | MBDAT_TEXT | MBCMD_READ;
constexpr uint32_t kNotice = MBSYS_COMMON | MBTAR_DIRECTORY | MBDAT_TEXT | MBCMD_NOTICE;
constexpr uint32_t kAll = MBSYS_COMMON | MBTAR_DIRECTORY | MBTAR_FILE | MBDAT_TEXT | MBDAT_ENUM | MBDAT_COMPLETE;
constexpr uint32_t kSome = MBSYS_COMMON | MBTAR_DIRECTORY | MBTAR_FILE | MBDAT_TEXT | MBDAT_ENUM | MBDAT_PARTIAL;
constexpr uint32_t kItem = MBSYS_COMMON | MBTAR_DIRECTORY | MBTAR_FILE | MBDAT_TEXT;
constexpr uint32_t kFileRead = MBSYS_COMMON | MBTAR_FILE | MBDAT_TEXT | MBCMD_READ;
constexpr uint32_t kUnselAll = MBSYS_COMMON | MBTAR_DIRECTORY | MBTAR_FILE | MBDAT_BINARY | MBCMD_UNSELALL;

}  // namespace

TEST(ListObject, SendsWhatItShowsAndWhatIsSelected) {
  TListWorld w;
  w.List->List()->GoToWithMask(w.Folder);
  const QString location = w.Folder + QStringLiteral("/*.*;");
  const QString rows = w.P("sub") + u'|' + w.P("a.jpg") + u'|' + w.P("b.png") + u'|' + w.P("notes.txt");
  EXPECT_EQ(w.Recorder->Take(), (QStringList{W(kRead, location), W(kNotice, location), W(kAll, rows)}));
  EXPECT_EQ(w.List->Edit()->text(), QStringLiteral("pics (*.*;)"));

  // A folder row: SELECT without READ; a file: both; deselecting a file reads it too.
  struct TCase {
    QList<int> Rows;
    QStringList Words;
  } cases[] = {
      {{0}, {W(kItem | MBCMD_SELECT, w.P("sub")), W(kNotice, location), W(kSome | MBCMD_SELECT, w.P("sub"))}},
      {{1},
       {W(kItem | MBCMD_UNSELECT, w.P("sub")), W(kItem | MBCMD_SELECT, w.P("a.jpg")), W(kFileRead, w.P("a.jpg")),
        W(kNotice, location), W(kSome | MBCMD_SELECT, w.P("a.jpg"))}},
      {{}, {W(kItem | MBCMD_UNSELECT, w.P("a.jpg")), W(kFileRead, w.P("a.jpg")), W(kNotice, location), W(kUnselAll, "-")}},
      // Many rows at once: the rows reported before are reported again as they stand.
      {{0, 1, 2, 3},
       {W(kItem | MBCMD_SELECT, w.P("sub")), W(kItem | MBCMD_SELECT, w.P("a.jpg")), W(kFileRead, w.P("a.jpg")),
        W(kNotice, location), W(kAll | MBDAT_PARTIAL | MBCMD_SELALL, rows)}},
  };
  for (const TCase& c : cases) {
    if (c.Rows.isEmpty())
      w.L()->ClearSelection();
    else if (c.Rows.size() == w.L()->Count())
      w.L()->SelectAll();
    else
      w.L()->SetCurrent(c.Rows.first());
    EXPECT_EQ(w.Recorder->Take(), c.Words);
  }

  // A column click sends the new order and the selection.
  w.L()->ClearSelection();
  w.L()->SelectRow(2, true);
  w.Recorder->Take();
  w.L()->ReportView()->horizontalHeader()->sectionClicked(TShellListModel::ColName);
  const QString reversed = w.P("notes.txt") + u'|' + w.P("b.png") + u'|' + w.P("a.jpg") + u'|' + w.P("sub");
  EXPECT_EQ(w.Recorder->Take(), (QStringList{W(kNotice, location), W(kAll, reversed), W(kSome, w.P("b.png"))}));

  // Without a receiver for listings only the folder is read.
  w.Recorder->AnswerProbes = false;
  w.L()->Refresh();
  EXPECT_EQ(w.Recorder->Take(), (QStringList{W(kRead, location)}));
}

TEST(ListObject, ObeysTheWordsItReceives) {
  TListWorld w;
  const QString other = w.World.Root() + QStringLiteral("/other");
  w.World.MakeFile(other + QStringLiteral("/x.jpg"));
  w.L()->GoToWithMask(w.Folder);
  auto recv = [&](uint32_t word, const QString& text) {
    if (text.isNull()) return w.List->RecvCommand(nullptr, word, nullptr, 0);
    TScopedPayload p(text);
    return w.List->RecvCommand(nullptr, word, p.Data(), p.Size());
  };
  auto selected = [&] { return w.L()->SelectedPathsText().replace(QLatin1String("\r\n"), QLatin1String("|")); };
  // Probes.
  struct TProbe {
    uint32_t Word;
    bool Answer;
  } probes[] = {
      {MBFLG_TEST | MBSYS_COMMON | MBTAR_DIRECTORY | MBCMD_READ, true},
      {MBFLG_TEST | MBSYS_COMMON | MBTAR_FILE | MBCMD_READ, false},
      {MBFLG_TEST | kAll, true},
      {MBFLG_TEST | kSome | MBCMD_SELECT, true},
      {MBFLG_TEST | MBSYS_COMMON | MBTAR_FILE | MBDAT_TEXT | MBDAT_ENUM, false},
      {MBFLG_TEST | kAll | MBCMD_NOTICE, false},
  };
  for (const TProbe& p : probes) EXPECT_EQ(recv(p.Word, QString()), p.Answer) << std::hex << p.Word;

  EXPECT_TRUE(recv(kItem | MBCMD_SELECT, w.P("b.png")));
  EXPECT_EQ(selected(), w.P("b.png"));
  EXPECT_TRUE(recv(kSome | MBCMD_SELECT, w.P("a.jpg") + QStringLiteral("\r\n") + w.P("NOTES.TXT")));
  EXPECT_EQ(selected(), w.P("a.jpg") + u'|' + w.P("notes.txt"));  // exactly those, without regard to case
  EXPECT_FALSE(recv(MBSYS_COMMON | MBTAR_FILE | MBDAT_TEXT | MBDAT_ENUM | MBCMD_SELECT, w.P("b.png")));
  EXPECT_TRUE(recv(kItem | MBCMD_UNSELECT, w.P("a.jpg")));
  EXPECT_EQ(selected(), w.P("notes.txt"));
  EXPECT_FALSE(recv(kItem | MBCMD_UNSELECT, QString()));
  EXPECT_TRUE(recv(kItem | MBDAT_ENUM | MBCMD_UNSELECT, w.P("notes.txt")));
  EXPECT_EQ(selected(), w.P("notes.txt"));
  EXPECT_TRUE(recv(kItem | MBCMD_SELALL, QString()));
  EXPECT_EQ(w.L()->SelectedCount(), 4);
  EXPECT_TRUE(recv(kUnselAll, QString()));
  EXPECT_EQ(w.L()->SelectedCount(), 0);
  EXPECT_TRUE(recv(kItem | MBCMD_SELECT, QString()));  // no data: deselect all
  // READ with a file target is refused; with the directory alone the list goes there.
  EXPECT_FALSE(recv(MBSYS_COMMON | MBTAR_DIRECTORY | MBTAR_FILE | MBDAT_TEXT | MBCMD_READ, other));
  EXPECT_EQ(w.L()->LocationText(), w.Folder);
  EXPECT_TRUE(recv(kRead, other));
  EXPECT_EQ(w.L()->LocationText(), other);
  // Selecting a file elsewhere goes to its folder first.
  EXPECT_TRUE(recv(kItem | MBCMD_SELECT, w.P("b.png")));
  EXPECT_EQ(w.L()->LocationText(), w.Folder);
  EXPECT_EQ(selected(), w.P("b.png"));
  EXPECT_FALSE(recv(kItem | MBCMD_DELETE, w.P("b.png")));
}

TEST(ListObject, MasksFilterFilesAndKeepFolders) {
  TListWorld w;
  auto names = [&] {
    QStringList n;
    for (const QString& r : w.Rows()) n.append(QFileInfo(r).fileName());
    return n;
  };
  struct TCase {
    QString Text;
    QString Mask;
    QStringList Rows;
  } cases[] = {
      {w.Folder + QStringLiteral("/*.jpg"), "*.jpg;", {"sub", "a.jpg"}},
      {w.Folder + QStringLiteral("/*.JPG;*.txt;"), "*.JPG;*.txt;", {"sub", "a.jpg", "notes.txt"}},
      {w.Folder + QStringLiteral("/?.*"), "?.*;", {"sub", "a.jpg", "b.png"}},
      {w.Folder + QStringLiteral("/*;"), "*;", {"sub", "a.jpg", "b.png", "notes.txt"}},
      {w.Folder, "*.*;", {"sub", "a.jpg", "b.png", "notes.txt"}},
      {w.Folder + QStringLiteral("/[ab].*"), "[ab].*;", {"sub", "a.jpg", "b.png"}},
  };
  for (const TCase& c : cases) {
    w.L()->GoToWithMask(c.Text);
    EXPECT_EQ(w.L()->FileMask(), c.Mask) << c.Text.toStdString();
    EXPECT_EQ(names(), c.Rows) << c.Text.toStdString();
  }
  // The folder named with its delimiter is the same folder: only the mask changes.
  w.L()->GoToWithMask(w.Folder + QStringLiteral("/"));
  w.L()->GoToWithMask(w.Folder + QStringLiteral("/*.png"));
  EXPECT_EQ(names(), (QStringList{"sub", "b.png"}));
  // A virtual form is split at its last delimiter.
  QDir().mkpath(w.World.ProgramFolder() + QStringLiteral("/sample"));
  w.World.MakeFile(w.World.ProgramFolder() + QStringLiteral("/sample/c.jpg"));
  w.L()->GoToWithMask(QStringLiteral("::ZEL32/sample/*.jpg"));
  EXPECT_EQ(w.L()->LocationText(), w.World.ProgramFolder() + QStringLiteral("/sample"));
  EXPECT_EQ(names(), QStringList{QStringLiteral("c.jpg")});
}

TEST(ListObject, LocationLineTakesFullPathsAndVirtualFormsOnly) {
  TListWorld w;
  w.L()->GoToWithMask(w.Folder);
  QDir().mkpath(w.World.ProgramFolder() + QStringLiteral("/plugins"));
  struct TCase {
    QString Typed;
    QString Message;   // empty: none
    QString Location;  // where the list is afterwards
    QString Mask;
  } cases[] = {
      {"pics", "Change the displaying name mode first.(push [/.])\r\nIt required full-path.", w.Folder, "*.*;"},
      {w.Folder + QStringLiteral("/missing/*.jpg"), "Directory Not Found.", w.Folder, "*.*;"},
      {w.Folder + QStringLiteral("/sub/*.jpg"), QString(), w.Folder + QStringLiteral("/sub"), "*.jpg;"},
      {QStringLiteral("::ZEL32/plugins/*.so"), QString(), w.World.ProgramFolder() + QStringLiteral("/plugins"), "*.so;"},
      {QStringLiteral("::CSIDL_DESKTOPDIRECTORY/"), QString(), w.World.Desktop(), "*.*;"},
      {QStringLiteral("::SOMETHING/x"), "Directory Not Found.", w.World.Desktop(), "*.*;"},
  };
  for (const TCase& c : cases) {
    w.Prompts->Calls.clear();
    w.List->Edit()->setText(c.Typed);
    QTest::keyClick(w.List->Edit(), Qt::Key_Return);
    EXPECT_EQ(w.Prompts->Messages(), c.Message.isEmpty() ? QStringList() : QStringList{c.Message})
        << c.Typed.toStdString();
    EXPECT_EQ(w.L()->LocationText(), c.Location) << c.Typed.toStdString();
    EXPECT_EQ(w.L()->FileMask(), c.Mask) << c.Typed.toStdString();
  }
  // The first button switches between the full location and the display form.
  w.List->Button(0)->click();
  EXPECT_EQ(w.List->Edit()->text(), w.World.Desktop() + QStringLiteral("/*.*;"));
  w.List->Button(0)->click();
  EXPECT_EQ(w.List->Edit()->text(), QStringLiteral("Desktop (*.*;)"));
}

TEST(ListObject, RecordsKeepHomeMaskAndStyle) {
  TListWorld w;
  QDir().mkpath(w.World.ProgramFolder() + QStringLiteral("/album"));
  w.World.MakeFile(w.World.ProgramFolder() + QStringLiteral("/album/p.jpg"));
  w.World.MakeFile(w.World.ProgramFolder() + QStringLiteral("/album/q.txt"));
  const QString base = QStringLiteral("ListView,C00042,10,20,300,200,,1100,-,-,");
  w.List->SetRecord(base + QStringLiteral("typed,::ZEL32/album/*.jpg;,small"));
  EXPECT_EQ(w.L()->LocationText(), w.World.ProgramFolder() + QStringLiteral("/album"));
  EXPECT_EQ(w.Rows(), QStringList{w.World.ProgramFolder() + QStringLiteral("/album/p.jpg")});
  EXPECT_EQ(w.L()->ViewStyle(), vsSmallIcon);
  TStringListEx fields;
  fields.SetCommaText(w.List->GetRecord());
  ASSERT_EQ(fields.Count(), 14);
  EXPECT_EQ(fields.Get(0), QStringLiteral("ListView"));
  EXPECT_EQ(fields.Get(11), QStringLiteral("::ZEL32/album/*.jpg;"));
  EXPECT_EQ(fields.Get(12), QStringLiteral("small"));
  // A record from before the hidden field shows hidden items, as then; the
  // field keeps the pane's choice.
  EXPECT_EQ(fields.Get(13), QStringLiteral("True"));
  w.List->SetRecord(base + QStringLiteral("typed,::ZEL32/album/*.jpg;,small,False"));
  EXPECT_FALSE(w.L()->IncludeHidden());
  fields.SetCommaText(w.List->GetRecord());
  EXPECT_EQ(fields.Get(13), QStringLiteral("False"));

  // A missing folder leaves the list where it is and says so in the location line.
  w.List->SetRecord(base + QStringLiteral("typed,/no/such/folder/*.*;,report"));
  EXPECT_EQ(w.List->Edit()->text(), QStringLiteral("NotFound:/no/such/folder/*.*;"));
  EXPECT_EQ(w.L()->LocationText(), w.World.ProgramFolder() + QStringLiteral("/album"));
  EXPECT_EQ(w.L()->ViewStyle(), vsReport);

  // Without a home position the record stores the full location.
  TListViewBound fresh(&w.Host);
  fresh.SetParentControl(&w.Host);
  fresh.List()->GoToWithMask(w.Folder + QStringLiteral("/*.png"));
  fields.SetCommaText(fresh.GetRecord());
  EXPECT_EQ(fields.Get(10), QStringLiteral("pics (*.png;)"));
  EXPECT_EQ(fields.Get(11), w.Folder + QStringLiteral("/*.png;"));
}

// A new list keeps hidden items (dot-files, the names the folder's
// ".hidden" lists) out of sight; Ctrl+H in it shows them and hides them
// again, and its record keeps the choice.
TEST(ListObject, CtrlHShowsAndHidesHiddenItems) {
  TListWorld w;
  w.World.MakeFile(w.P(".dot"));
  w.World.MakeFile(w.P("listed.txt"));
  QFile list(w.P(".hidden"));
  ASSERT_TRUE(list.open(QIODevice::WriteOnly));
  list.write("listed.txt\n");
  list.close();
  w.L()->GoToWithMask(w.Folder + QStringLiteral("/*.*"));
  const auto shows = [&](bool hidden) {
    return QTest::qWaitFor([&] {
      const QStringList rows = w.Rows();
      return rows.contains(w.P("a.jpg")) && rows.contains(w.P(".dot")) == hidden &&
             rows.contains(w.P("listed.txt")) == hidden && rows.contains(w.P(".hidden")) == hidden;
    });
  };
  ASSERT_TRUE(shows(false)) << w.Rows().join(u' ').toStdString();
  QTest::keyClick(w.L()->ReportView(), Qt::Key_H, Qt::ControlModifier);
  EXPECT_TRUE(shows(true)) << w.Rows().join(u' ').toStdString();
  TStringListEx fields;
  fields.SetCommaText(w.List->GetRecord());
  EXPECT_EQ(fields.Get(13), QStringLiteral("True"));
  QTest::keyClick(w.L()->ReportView(), Qt::Key_H, Qt::ControlModifier);
  EXPECT_TRUE(shows(false)) << w.Rows().join(u' ').toStdString();
  fields.SetCommaText(w.List->GetRecord());
  EXPECT_EQ(fields.Get(13), QStringLiteral("False"));
}

// The status bar and the relations name a pane's folder; the Trash has no
// path, and its location's id text means nothing to a person.
TEST(ListObject, AFolderWithoutAPathIsShownByItsName) {
  TListWorld w;
  w.L()->GoToWithMask(w.Folder + QStringLiteral("/sub/*.jpg"));
  EXPECT_EQ(w.List->ShownFolder(), w.Folder + QStringLiteral("/sub"));
  EXPECT_EQ(w.List->Subject(), QStringLiteral("sub"));
  w.L()->GoTo(QStringLiteral("::CSIDL_BITBUCKET"));
  ASSERT_TRUE(w.L()->LocationText().startsWith(QLatin1String(":::"))) << w.L()->LocationText().toStdString();
  EXPECT_EQ(w.List->ShownFolder(), QStringLiteral("Trash"));
  EXPECT_EQ(w.List->Subject(), QStringLiteral("Trash"));
}

TEST(ListObject, UpGoesToTheParentAVolumeRootToTheDesktopAndARelatedTreeMovesInstead) {
  TListWorld w;
  w.L()->GoToWithMask(w.Folder + QStringLiteral("/sub/*.jpg"));
  w.List->GoUpClick();
  EXPECT_EQ(w.L()->LocationText(), w.Folder);
  EXPECT_EQ(w.L()->FileMask(), QStringLiteral("*.jpg;"));
  w.L()->GoTo(QStringLiteral("/"));
  w.List->GoUpClick();
  EXPECT_EQ(w.L()->FolderIDList(), IdList::Desktop());

  TTreeViewBound tree(&w.Host);
  tree.SetParentControl(&w.Host);
  tree.Keeper()->AddRelation(w.List.get());
  tree.Tree()->GoTo(w.Folder + QStringLiteral("/sub"));
  // The tree reports its selection after its change delay.
  EXPECT_TRUE(Eventually([&] { return w.L()->LocationText() == w.Folder + QStringLiteral("/sub"); }))
      << w.L()->LocationText().toStdString();
  w.List->GoUpClick();
  EXPECT_TRUE(Eventually([&] { return tree.Location() == w.Folder && w.L()->LocationText() == w.Folder; }))
      << tree.Location().toStdString() << " " << w.L()->LocationText().toStdString();
}

TEST(TreeObject, GoesToLocationTextsAndSendsItsSelection) {
  TListWorld w;
  TTreeViewBound tree(&w.Host);
  tree.SetParentControl(&w.Host);
  tree.Keeper()->AddRelation(w.Recorder.get());
  struct TCase {
    QString Location;
    QString Selected;  // the location of the selection afterwards
  } cases[] = {
      {w.Folder, w.Folder},
      {QStringLiteral("::CSIDL_DRIVES"), IdListToText(SpecialFolderLocation(17))},
      {IdListToText(IDListFromPath(w.Folder + QStringLiteral("/sub"))), w.Folder + QStringLiteral("/sub")},
      {QStringLiteral(":::0C000743ZZ00"), IdListToText(IdList::Desktop())},  // a bad hexadecimal pair
      {QStringLiteral("/no/such/place"), IdListToText(IdList::Desktop())},
      {QStringLiteral("::CSIDL_NOTHING"), IdListToText(IdList::Desktop())},
  };
  for (const TCase& c : cases) {
    tree.Tree()->GoTo(c.Location);
    EXPECT_EQ(tree.Tree()->LocationOfSelection(), c.Selected) << c.Location.toStdString();
  }
  EXPECT_TRUE(Eventually([&] { return !w.Recorder->Words.isEmpty() && w.Recorder->Words.last() == W(kRead, IdListToText(IdList::Desktop())); }))
      << w.Recorder->Words.join(u' ').toStdString();
  // Its record: the home position, contracted, and two "True" fields.
  tree.SetRecord(QStringLiteral("TreeView,C00007,0,0,200,300,,1100,-,-,::ZEL32,x,y"));
  EXPECT_EQ(tree.Tree()->LocationOfSelection(), w.World.ProgramFolder());
  TStringListEx fields;
  fields.SetCommaText(tree.GetRecord());
  EXPECT_EQ(fields.Lines().mid(10), (QStringList{"::ZEL32", "True", "True", "True"}));  // hidden items shown, as then
  tree.SetRecord(QStringLiteral("TreeView,C00007,0,0,200,300,,1100,-,-,::ZEL32,True,True,False"));
  EXPECT_FALSE(tree.Tree()->IncludeHidden());
  EXPECT_EQ(tree.RecvMask, 0u);
  EXPECT_EQ(tree.SendMask, 0x41800000u);
  EXPECT_EQ(w.List->RecvMask, 0x41C00000u);
}

// A tree that was never given a home position (made from the menu, or read
// from a record that has none) is saved on the folder it shows, not with an
// empty home that would bring it back on the desktop; after that its home
// stays, as Save Project keeps homes. Browsing alone changes no layout.
TEST(TreeObject, WithoutAHomeItsRecordKeepsTheFolderItShows) {
  TListWorld w;
  const QString sub = w.Folder + QStringLiteral("/sub");
  const QString noHome = QStringLiteral("TreeView,C00008,0,0,200,300,,1100,-,-,,True,True,True");
  for (const bool fromRecord : {false, true}) {
    SCOPED_TRACE(fromRecord ? "read from a record without a home" : "made from the menu");
    TTreeViewBound tree(&w.Host);
    tree.SetParentControl(&w.Host);
    if (fromRecord) tree.SetRecord(noHome);
    const QString layout = tree.LayoutRecord();
    tree.Tree()->GoTo(w.Folder);
    EXPECT_EQ(tree.LayoutRecord(), layout);
    TStringListEx fields;
    fields.SetCommaText(tree.GetRecord());
    EXPECT_EQ(fields.Get(10), w.Folder);
    tree.Tree()->GoTo(sub);
    fields.SetCommaText(tree.GetRecord());
    EXPECT_EQ(fields.Get(10), w.Folder);

    // The record brings it back there.
    TTreeViewBound again(&w.Host);
    again.SetParentControl(&w.Host);
    again.SetRecord(tree.GetRecord());
    EXPECT_EQ(again.Tree()->LocationOfSelection(), w.Folder);
  }
}

TEST(ListObject, NewFolderCommentAndViewerRequests) {
  TListWorld w;
  w.L()->GoToWithMask(w.Folder);
  w.Prompts->InputAnswers = {QStringLiteral("made/deeper"), std::nullopt};
  w.List->NewFolder();
  // Made on an I/O thread, then shown by the list.
  EXPECT_TRUE(QTest::qWaitFor([&] { return w.Rows().contains(w.P("made")); }, 10000));
  EXPECT_TRUE(QFileInfo(w.P("made/deeper")).isDir());
  EXPECT_EQ(w.Prompts->Calls.back().Text, QStringLiteral("Folder creation|Name:"));
  w.List->NewFolder();  // cancelled: nothing
  EXPECT_EQ(QDir(w.Folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 2);

  w.L()->SetCurrent(w.Rows().indexOf(w.P("b.png")));
  w.Prompts->InputAnswers = {QStringLiteral("blue sky")};
  w.L()->EditComment();
  EXPECT_EQ(w.Prompts->Calls.back().Text, QStringLiteral("Edit Information|Comment"));
  EXPECT_EQ(w.L()->InfoText().Read(w.P("b.png")), QStringLiteral("blue sky"));

  QString file, kind;
  QStringList files;
  w.List->SetPictureRequest([&](QObject*, const QString& f, const QStringList& all, const QString& k) {
    file = f;
    files = all;
    kind = k;
  });
  w.L()->ShowImageViewer();
  EXPECT_EQ(file, w.P("b.png"));
  EXPECT_EQ(files, w.Rows());
  EXPECT_EQ(kind, QStringLiteral("IMAGE"));
}
