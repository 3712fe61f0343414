/*
 * Tests the thumbnail object on a folder of four small pictures. It covers how the directory spec
 * is normalised and kept in the record, which command words the object answers, how selection
 * words change the sheet's selection and are passed on to related objects, and how thumbnail.ini
 * sets the thumbnail size and margins. The fixture builds the object with a cache folder under the
 * world's temporary folder, then places and arranges its panel. Words are sent through Receive and
 * the sheet's listing is awaited with Eventually; a last test makes the kind through the factory.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include "command_trace.h"
#include "command_words.h"
#include "eventually.h"
#include "bound_keeper.h"
#include "object_registry.h"
#include "prompt_service.h"
#include "register_kinds.h"
#include "string_list_ex.h"
#include "temp_world.h"
#include "thumbnail_bound.h"

namespace {

// An object that records the words it receives with their payloads.
class TRecorder : public TCustomBound {
public:
  // Stands in for an image object. Its receive mask equals the thumbnail kind's send mask checked
  // at the end of this file, so relation words reach it.
  explicit TRecorder(QWidget* w) : TCustomBound(w) {
    Kind = QStringLiteral("image");
    RecvMask = 0x41400000u;
  }
  QStringList Words;
  bool RecvCommand(TCustomBound*, uint32_t& word, const char* data, int) override {
    // Each word is logged as eight lower-case hex digits and the payload's file name, e.g.
    // "40c08065 b.png"; returning true marks it handled.
    Words << QStringLiteral("%1 %2").arg(word, 8, 16, QLatin1Char('0')).arg(QFileInfo(PayloadToText(data)).fileName());
    return true;
  }
};

struct TThumbnailObjectFixture : ::testing::Test {
  TTempWorld World;
  TScopedScriptedPrompts Prompts;
  QString Pics = World.Root() + QStringLiteral("/pics");
  QWidget Host;
  std::unique_ptr<TThumbnailBound> Object;

  void SetUp() override {
    ASSERT_TRUE(QDir().mkpath(Pics));
    // Two jpg and two png files let a *.jpg spec choose half of them.
    for (const char* name : {"a.jpg", "b.png", "c.jpg", "d.png"}) {
      QImage picture(40, 30, QImage::Format_RGB32);
      picture.fill(Qt::darkCyan);
      ASSERT_TRUE(picture.save(Pics + u'/' + QLatin1String(name)));
    }
    Object = std::make_unique<TThumbnailBound>(&Host);
    TObjectServices services;
    services.TemporaryPath = World.Temp() + QStringLiteral("/cache");
    Object->TakeServices(services);
    Object->SetParentControl(&Host);
    Object->Panel()->setGeometry(0, 0, 480, 300);
    Object->Arrange();
  }
  QStringList Shown() {
    QStringList names;
    // Names come in the sheet's own order, so comparisons check order as well as content.
    for (const QString& p : Object->Sheet()->AllPaths()) names << QFileInfo(p).fileName();
    return names;
  }
  bool Shows(const QStringList& names) {
    // The sheet may fill after SetDirectorySpec returns, so this polls instead of checking once.
    return Eventually([&] { return Shown() == names; });
  }
  bool Receive(uint32_t word, const QString& text) {
    TScopedPayload payload(text);
    // The sender is null, as for a word that comes from no object.
    return Object->RecvCommand(nullptr, word, payload.Data(), payload.Size());
  }
};

}  // namespace

TEST_F(TThumbnailObjectFixture, TheDirectorySpecIsKeptInTheRecordAndChoosesThePictures) {
  EXPECT_EQ(Object->CacheFolder, World.Temp() + QStringLiteral("/cache"));
  EXPECT_EQ(Object->Sheet()->CacheFolder, World.Temp() + QStringLiteral("/cache"));
  // The sheet fills the 480x300 panel less four pixels on each side.
  EXPECT_EQ(Object->Sheet()->geometry(), QRect(4, 4, 472, 292));
  struct Case {
    QString Spec, Stored;
  } cases[] = {
      {Pics + QStringLiteral("/*.jpg"), Pics + QStringLiteral("/*.jpg")},
      {Pics, Pics + QStringLiteral("/*.*")},
      {Pics + QStringLiteral("/"), Pics + QStringLiteral("/*.*")},
      {World.Root() + QStringLiteral("/missing"), QString()},
      {QString(), QString()},
  };
  for (const Case& c : cases) {
    Object->SetDirectorySpec(c.Spec);
    EXPECT_EQ(Object->DirectorySpec, c.Stored) << c.Spec.toStdString();
    EXPECT_EQ(Object->Sheet()->DirectorySpec, c.Stored) << c.Spec.toStdString();
  }
  Object->SetDirectorySpec(Pics + QStringLiteral("/*.jpg"));
  EXPECT_TRUE(Shows({"a.jpg", "c.jpg"}));

  TStringListEx fields;
  fields.SetCommaText(Object->GetRecord());
  // The thumbnail record has twelve fields: field 10 is the spec in contracted form and field 11
  // says whether hidden files are shown.
  ASSERT_EQ(fields.Count(), 12);
  EXPECT_EQ(fields.Get(0), QStringLiteral("Thumbnail"));
  EXPECT_EQ(Object->ExpandPath(fields.Get(10)), Pics + QStringLiteral("/*.jpg"));
  EXPECT_EQ(fields.Get(11), QStringLiteral("False"));  // a new sheet hides hidden files
  TThumbnailBound copy(&Host);
  copy.SetParentControl(&Host);
  Object->Sheet()->SetIncludeHidden(true);
  // IncludeHidden is set on the source sheet only after its record was checked, so the copy shows
  // that the flag travels through the record.
  copy.SetRecord(Object->GetRecord());
  EXPECT_EQ(copy.DirectorySpec, Pics + QStringLiteral("/*.jpg"));
  EXPECT_TRUE(copy.Sheet()->IncludeHidden());
  // A record from before the field shows them, as it did then.
  TThumbnailBound old(&Host);
  old.SetParentControl(&Host);
  // Dropping field 11 leaves an eleven-field record, and its absence means hidden files are shown.
  fields.Delete(11);
  old.SetRecord(fields.CommaText());
  EXPECT_TRUE(old.Sheet()->IncludeHidden());
}

TEST_F(TThumbnailObjectFixture, ProbesAndDirectoryWordsAreAnsweredAsTheMasksSay) {
  // Probes carry no payload, so the answer alone says whether the kind takes the word.
  struct Probe {
    uint32_t Word;
    bool Answer;
  } probes[] = {
      {0x4180006E, true},   // reading a folder
      {0x41C0E065, true},   // a partial list to select
      {0x41C0D067, true},   // a complete list to select
      {0x41C0D000, true},   // a complete list to show
      {0x41C0D034, false},  // an update is no word of this kind
      {0x4140806E, false},  // reading a file
  };
  for (const Probe& p : probes) {
    uint32_t word = p.Word;
    EXPECT_EQ(Object->RecvCommand(nullptr, word, nullptr, 0), p.Answer) << std::hex << p.Word;
  }
  EXPECT_TRUE(Receive(0x4080806E, Pics));
  EXPECT_EQ(Object->DirectorySpec, Pics + QStringLiteral("/*.*"));
  EXPECT_TRUE(Shows({"a.jpg", "b.png", "c.jpg", "d.png"}));
  // A notice is stored without being shown.
  EXPECT_TRUE(Receive(0x40808061, QStringLiteral("/elsewhere/")));
  EXPECT_EQ(Object->DirectorySpec, QStringLiteral("/elsewhere/"));
  EXPECT_EQ(Object->Sheet()->DirectorySpec, Pics + QStringLiteral("/*.*"));
  EXPECT_FALSE(Receive(0x40808034, Pics));
  // A complete list of files shows exactly those.
  EXPECT_TRUE(Receive(0x40C0D000, Pics + QStringLiteral("/d.png\r\n") + Pics + QStringLiteral("/a.jpg\r\n")));
  EXPECT_TRUE(Shows({"d.png", "a.jpg"}));
}

TEST_F(TThumbnailObjectFixture, SelectionWordsSelectAndTheSheetTellsRelatedObjects) {
  TRecorder image(&Host);
  Object->Keeper()->AddRelation(&image);
  Object->SetDirectorySpec(Pics);
  ASSERT_TRUE(Shows({"a.jpg", "b.png", "c.jpg", "d.png"}));

  // Two paths (in other letter case) selected from a list: exactly those.
  EXPECT_TRUE(Receive(0x40C0E065, Pics + QStringLiteral("/B.PNG\r\n") + Pics + QStringLiteral("/d.png")));
  EXPECT_EQ(image.Words, QStringList({"40c08065 b.png", "4040806e b.png", "40c08065 d.png", "4040806e d.png"}));
  image.Words.clear();
  EXPECT_TRUE(Receive(0x40C0E065, Pics + QStringLiteral("/a.jpg\r\n") + Pics + QStringLiteral("/d.png")));
  // The list replaces the selection: a is newly selected, b drops out with 40c08066, and d,
  // already selected, is told nothing.
  EXPECT_EQ(image.Words, QStringList({"40c08065 a.jpg", "4040806e a.jpg", "40c08066 b.png"}));
  image.Words.clear();
  EXPECT_TRUE(Receive(0x40C08066, Pics + QStringLiteral("/a.jpg")));
  EXPECT_EQ(image.Words, QStringList({"40c08066 a.jpg"}));
  EXPECT_TRUE(Receive(0x40C08065, Pics + QStringLiteral("/c.jpg")));
  // Selecting one file adds it without clearing d, and SelectedPaths lists files in sheet order,
  // not in the order they were selected.
  EXPECT_EQ(Object->Sheet()->SelectedPaths(), QStringList({Pics + QStringLiteral("/c.jpg"), Pics + QStringLiteral("/d.png")}));
  image.Words.clear();
  EXPECT_TRUE(Receive(0x40C00068, QString()));
  EXPECT_EQ(Object->Sheet()->SelectedPaths(), QStringList());
  // Clearing tells each deselected file once.
  EXPECT_EQ(image.Words, QStringList({"40c08066 c.jpg", "40c08066 d.png"}));
  // A complete list selects too; an empty payload changes nothing.
  EXPECT_TRUE(Receive(0x40C0D067, Pics + QStringLiteral("/b.png")));
  EXPECT_EQ(Object->Sheet()->SelectedPaths(), QStringList({Pics + QStringLiteral("/b.png")}));
  // An empty complete list is ignored rather than clearing the selection.
  EXPECT_TRUE(Receive(0x40C0D067, QString()));
  EXPECT_EQ(Object->Sheet()->SelectedPaths().size(), 1);
}

TEST_F(TThumbnailObjectFixture, ThumbnailIniSetsSizeAndMarginsAndKeepsWhatIsNoNumber) {
  // The first case keeps the default width of 100 for a non-numeric SizeX. The second reads bare
  // LF line ends and skips an unknown key and a line with no equals sign, leaving the margins at
  // zero. The third rejects zero and negative sizes, keeps 100, still applies MarginTop=7 and
  // complains once.
  struct Case {
    const char* Text;
    QSize Size;
    QMargins Margins;
    bool Complains;
  } cases[] = {
      {"SizeX=abc\r\nSizeY=60\r\nMarginLeft=2\r\nMarginTop=3\r\nMarginRight=4\r\nMarginBottom=5\r\n", {100, 60}, {2, 3, 4, 5}, false},
      {"SizeX=80\nOther=1\nnonsense\n", {80, 100}, {}, false},
      {"SizeX=0\r\nSizeY=-5\r\nMarginTop=7\r\n", {100, 100}, {0, 7, 0, 0}, true},
  };
  for (const Case& c : cases) {
    TThumbnailBound o(&Host);
    // The ini is written before SetParentControl, which is where the object reads it; Calls is
    // cleared so each case sees only its own messages.
    World.Write(QStringLiteral("program/thumbnail.ini"), c.Text);
    Prompts->Calls.clear();
    o.SetParentControl(&Host);
    EXPECT_EQ(QSize(o.Sheet()->ThumbWidth, o.Sheet()->ThumbHeight), c.Size) << c.Text;
    EXPECT_EQ(o.Sheet()->Margins, c.Margins) << c.Text;
    EXPECT_EQ(Prompts->Messages(), c.Complains ? QStringList{"invalid ini data"} : QStringList()) << c.Text;
  }
}

TEST(ThumbnailObject, IsAKindOfTheFactory) {
  RegisterBuiltInKinds();
  QWidget host;
  // The factory takes the lower-case kind name.
  std::unique_ptr<TCustomBound> made = MakeBound(QStringLiteral("thumbnail"), &host);
  ASSERT_TRUE(made);
  EXPECT_TRUE(qobject_cast<TThumbnailBound*>(made.get()));
  EXPECT_EQ(made->RecvMask, 0x41C00000u);
  EXPECT_EQ(made->SendMask, 0x41400000u);
}
