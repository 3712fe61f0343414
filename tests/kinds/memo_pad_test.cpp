/*
 * Tests the memo pad bound: the empty scratch file a new pad makes, lines appended from received
 * command words, storing and restoring through comma-separated records, switching files from the
 * preference panel, and leaving alone files it must not read or overwrite. Each test builds its
 * pads on the fixture's host widget and calls SetParentControl before using them. The fixture's
 * scripted prompts record every message, so tests can check both the message text and its detail.
 * GetRecord also writes the pad's text to its file, and SetRecord loads the file named in field
 * 11, so most checks read the file back after one of these calls.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QLineEdit>
#include <QWidget>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "command_trace.h"
#include "file_size_limit.h"
#include "memo_pad_bound.h"
#include "prefence_edit.h"
#include "prompt_service.h"
#include "string_list_ex.h"
#include "temp_world.h"

namespace {

struct TMemoFixture : ::testing::Test {
  // Temporary folder tree giving Root, ProgramFolder and Home; Write places a file in it and
  // returns its full path.
  TTempWorld world;
  // Answers and records prompts; Messages lists the text of each call in order, and Calls keeps
  // its details.
  TScopedScriptedPrompts prompts;
  QWidget host;
  // Wraps the text in a payload and passes a null sender; returns whether the pad accepted the
  // word.
  bool Receive(TMemoPadBound& memo, uint32_t word, const QString& text) {
    TScopedPayload p(text);
    return memo.RecvCommand(nullptr, word, p.Data(), p.Size());
  }
};

// What typing does: the text changes and the document knows it.
void Type(TMemoPadBound& memo, const QString& text) {
  memo.MemoPad()->Editor()->setPlainText(text);
  // Marking the document modified makes the new text count as unsaved, as typed text would.
  memo.MemoPad()->Editor()->document()->setModified(true);
}

}  // namespace

// A new pad creates a zero-length file named txt*.TMP in the program's memo folder, and the bound
// and the pad report the same name.
TEST_F(TMemoFixture, ANewPadMakesItsFileInTheMemoFolder) {
  TMemoPadBound memo(&host);
  memo.SetParentControl(&host);
  const QFileInfo file(memo.FileName());
  EXPECT_EQ(file.absolutePath(), world.ProgramFolder() + QStringLiteral("/memo"));
  EXPECT_TRUE(file.fileName().startsWith(QStringLiteral("txt")));
  EXPECT_TRUE(file.fileName().endsWith(QStringLiteral(".TMP")));
  EXPECT_TRUE(file.exists());
  EXPECT_EQ(file.size(), 0);
  EXPECT_EQ(memo.MemoPad()->FileName, memo.FileName());
  EXPECT_EQ(memo.Panel()->Caption(), QStringLiteral("MemoPad"));
}

TEST_F(TMemoFixture, TextWordsWithLineFeedCommandAppendLines) {
  TMemoPadBound memo(&host);
  memo.SetParentControl(&host);
  EXPECT_TRUE(Receive(memo, 0x2080800A, QStringLiteral("first")));
  EXPECT_TRUE(Receive(memo, 0x2080800A, QStringLiteral("second")));
  // Of these words, 0x2080800A is accepted and 0x2080000A refused; 0x20808034 is accepted, yet the
  // check below shows it adds no line.
  EXPECT_FALSE(Receive(memo, 0x2080000A, QStringLiteral("not text")));
  EXPECT_TRUE(Receive(memo, 0x20808034, QStringLiteral("https://example.org/")));
  EXPECT_EQ(memo.MemoPad()->Lines(), (QStringList{"first", "second"}));
  // The typed text ends with a line break, so the received text becomes the next line with no
  // blank line between.
  Type(memo, QStringLiteral("typed\n"));
  Receive(memo, 0x4000800A, QStringLiteral("after a line break"));
  EXPECT_EQ(memo.MemoPad()->Lines(), (QStringList{"typed", "after a line break"}));
}

TEST_F(TMemoFixture, RecordsSaveTheTextAndComeBack) {
  TMemoPadBound memo(&host);
  memo.SetParentControl(&host);
  // The non-ASCII character checks below that the new file is stored as UTF-8.
  Type(memo, QStringLiteral("ä line\nsecond"));
  memo.MemoPad()->SetEditorColors(0x00112233, 0x00445566);
  const QString record = memo.GetRecord();
  TStringListEx fields;
  fields.SetCommaText(record);
  // The record has 14 fields: the kind first, then field 11 holding the file in its ::ZEL32 form,
  // and fields 12 and 13 holding the two colours as $ followed by eight hex digits.
  ASSERT_EQ(fields.Count(), 14);
  EXPECT_EQ(fields.Get(0), QStringLiteral("memopad"));
  EXPECT_EQ(fields.Get(10), QStringLiteral("False"));
  EXPECT_TRUE(fields.Get(11).startsWith(QStringLiteral("::ZEL32/memo/txt")));
  EXPECT_EQ(fields.Get(12), QStringLiteral("$00112233"));
  EXPECT_EQ(fields.Get(13), QStringLiteral("$00445566"));
  QFile f(memo.FileName());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // The stored file ends with a line break that the editor text does not have.
  EXPECT_EQ(QString::fromUtf8(f.readAll()), QStringLiteral("ä line\nsecond\n"));

  TMemoPadBound again(&host);
  again.SetParentControl(&host);
  // A second pad given the same record reopens the same file and restores its text and editor
  // colour.
  again.SetRecord(record);
  EXPECT_EQ(again.FileName(), memo.FileName());
  EXPECT_EQ(again.MemoPad()->Editor()->toPlainText(), QStringLiteral("ä line\nsecond"));
  EXPECT_EQ(again.MemoPad()->EditorColor(), 0x00112233u);
  // An unreadable colour keeps the current one.
  fields.Put(12, QStringLiteral("blue"));
  again.SetRecord(fields.CommaText());
  EXPECT_EQ(again.MemoPad()->EditorColor(), 0x00112233u);
}

TEST_F(TMemoFixture, ChangingTheFileSavesTheOldTextAndShowsTheNewFile) {
  const QString other = world.Write(QStringLiteral("notes.txt"), "from disk\r\nline two");
  TMemoPadBound memo(&host);
  memo.SetParentControl(&host);
  const QString old = memo.FileName();
  Type(memo, QStringLiteral("old text"));
  // PrefenceOpen toggles the preference panel, so the second call below closes it.
  memo.PrefenceOpen(nullptr);
  qobject_cast<QLineEdit*>(memo.Prefence()->Control(QStringLiteral("FileName")))->setText(other);
  // The pad takes the name as soon as the field changes. The editor reloads only after the panel's
  // posted events are delivered.
  EXPECT_EQ(memo.FileName(), other);
  memo.PrefenceOpen(nullptr);  // Edit again closes
  QCoreApplication::sendPostedEvents(memo.Panel());
  // The CR LF in the file shows as a plain line break in the editor.
  EXPECT_EQ(memo.MemoPad()->Editor()->toPlainText(), QStringLiteral("from disk\nline two"));
  QFile f(old);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // Before the switch, the old file got the typed text plus a final line break.
  EXPECT_EQ(f.readAll(), QByteArray("old text\n"));

  // Closing with Enter switches files too.
  memo.PrefenceOpen(nullptr);
  auto* field = qobject_cast<QLineEdit*>(memo.Prefence()->Control(QStringLiteral("FileName")));
  field->setText(old);
  // Enter closes the panel in the same way as a second PrefenceOpen call.
  emit field->returnPressed();
  QCoreApplication::sendPostedEvents(memo.Panel());
  EXPECT_EQ(memo.MemoPad()->FileName, old);
  EXPECT_EQ(memo.MemoPad()->Editor()->toPlainText(), QStringLiteral("old text"));
}

TEST_F(TMemoFixture, AFileThatCannotBeWrittenSaysSoAndKeepsTheText) {
  TMemoPadBound memo(&host);
  memo.SetParentControl(&host);
  memo.MemoPad()->FileName = world.Root() + QStringLiteral("/no/such/folder/x.txt");
  Type(memo, QStringLiteral("keep me"));
  memo.MemoPad()->Save();
  // Exactly one failure message is shown, and the unsaved text stays in the editor.
  EXPECT_EQ(prompts->Messages(), QStringList{"Saving Fail."});
  EXPECT_EQ(memo.MemoPad()->Editor()->toPlainText(), QStringLiteral("keep me"));
}

TEST_F(TMemoFixture, FilesAreRewrittenOnlyWhenChangedAndKeepTheirBytes) {
  // Latin-1 text, a no-break space and CR LF line ends survive a store.
  const QByteArray original("caf\xE9" "\xA0" "bar\r\nzwei\r\n");
  const QString file = world.Write(QStringLiteral("notes.txt"), original);
  TMemoPadBound memo(&host);
  memo.SetParentControl(&host);
  const QString made = memo.FileName();
  // The record points the pad at the existing file, and the fresh file made at construction is
  // deleted.
  memo.SetRecord(QStringLiteral("memopad,C00001,0,0,200,200,,1100,-,-,False,") + file);
  EXPECT_FALSE(QFile::exists(made));  // the unused fresh file is gone
  // Storing without edits leaves every original byte in place.
  memo.GetRecord();
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), original);
  f.close();
  memo.MemoPad()->AppendLine(QStringLiteral("drei"));
  memo.GetRecord();
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // The appended line is written with the file's own CR LF ending, and the Latin-1 bytes before it
  // are unchanged.
  EXPECT_EQ(f.readAll(), original + "drei\r\n");
}

TEST_F(TMemoFixture, WithoutAMemoFolderBesideTheProgramMemosGoToTheDataFolder) {
  // A file where the folder should be stands for a program folder nobody may write to.
  world.Write(QStringLiteral("program/memo"), "in the way");
  TMemoPadBound memo(&host);
  memo.SetParentControl(&host);
  EXPECT_TRUE(memo.FileName().startsWith(world.Home() + QStringLiteral("/.local/share/Deskloom/memo/txt")));
}

TEST_F(TMemoFixture, TextTypedSinceTheLastStoreIsKeptWhenThePadGoesAway) {
  QString file;
  {
    TMemoPadBound memo(&host);
    memo.SetParentControl(&host);
    file = memo.FileName();
    Type(memo, QStringLiteral("typed after the last store"));
  }
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("typed after the last store\n"));
}

// Devices, FIFOs and folders are left alone: opening one neither blocks nor
// reads for ever, and storing the project never replaces the node.
TEST_F(TMemoFixture, SpecialFilesAreNeitherReadNorReplaced) {
  const QString fifo = world.Root() + QStringLiteral("/fifo");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
  const QString folder = world.Root() + QStringLiteral("/folder");
  QDir().mkpath(folder);
  QStringList targets{fifo, folder};
  const QString device = world.Root() + QStringLiteral("/zero");
  // The device node is tried only when running as root, so other runs cover just the FIFO and the
  // folder.
  if (::geteuid() == 0 && ::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 5)) == 0)
    targets << device;
  for (const QString& target : targets) {
    SCOPED_TRACE(target.toStdString());
    // Clearing the calls for each target makes index 0 the load message and index 1 the store
    // message of this pass.
    prompts->Calls.clear();
    TMemoPadBound memo(&host);
    memo.SetParentControl(&host);
    memo.SetRecord(QStringLiteral("memopad,C00001,0,0,200,200,,1100,-,-,False,") + target);
    ASSERT_EQ(prompts->Messages(), QStringList{"The memo pad's file is not a regular file. It is left alone."});
    EXPECT_TRUE(prompts->Calls[0].Detail.startsWith(target + QStringLiteral(": it is"))) << prompts->Calls[0].Detail.toStdString();
    EXPECT_EQ(memo.MemoPad()->Editor()->toPlainText(), QString());
    Type(memo, QStringLiteral("typed into a pad whose file is no file"));
    // Storing is refused with "Saving Fail.", and lstat afterwards shows the node is still not a
    // regular file.
    memo.GetRecord();
    EXPECT_EQ(prompts->Messages().mid(1), QStringList{"Saving Fail."});
    EXPECT_FALSE(prompts->Calls[1].Detail.isEmpty());
    struct stat st;
    ASSERT_EQ(::lstat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_FALSE(S_ISREG(st.st_mode));
  }
}

TEST_F(TMemoFixture, AFileBeyond64MBIsNotLoadedNorWrittenOver) {
  const QString big = world.Write(QStringLiteral("big.txt"), "start");
  // truncate extends the file to 65 × 1024 × 1024 = 68157440 bytes, just past the 64 MB limit.
  ASSERT_EQ(::truncate(QFile::encodeName(big).constData(), 65 * 1024 * 1024), 0);
  TMemoPadBound memo(&host);
  memo.SetParentControl(&host);
  memo.SetRecord(QStringLiteral("memopad,C00001,0,0,200,200,,1100,-,-,False,") + big);
  EXPECT_EQ(prompts->Messages(), QStringList{"The memo pad's file is larger than 64 MB. It is left alone."});
  EXPECT_EQ(prompts->Calls[0].Detail, big + QStringLiteral(": it is larger than 64 MB"));
  Type(memo, QStringLiteral("would replace 65 MB"));
  memo.GetRecord();
  EXPECT_EQ(prompts->Messages().last(), QStringLiteral("Saving Fail."));
  // The refused store leaves the file at its full size.
  EXPECT_EQ(QFileInfo(big).size(), 65 * 1024 * 1024);
}

// A file goes back in the form it came in: its byte-order mark, its
// encoding and its line ends.
TEST_F(TMemoFixture, SavingKeepsTheEncodingAndByteOrderMark) {
  using F = TCustomMemoPad::TTextForm;
  // In the utf16le case, 24 bytes are the 12 UTF-16 units of "héllo\nwörld\n", and 40 bytes add
  // the 8 units of "añadido\n".
  struct Case {
    const char* name;
    QByteArray original;  // "héllo", "wörld", then an appended "añadido"
    QByteArray expected;
    F form;
  } cases[] = {
      {"utf8", "h\xC3\xA9llo\nw\xC3\xB6rld\n", "h\xC3\xA9llo\nw\xC3\xB6rld\na\xC3\xB1" "adido\n", F::Utf8},
      {"utf8 bom crlf", "\xEF\xBB\xBFh\xC3\xA9llo\r\nw\xC3\xB6rld\r\n",
       "\xEF\xBB\xBFh\xC3\xA9llo\r\nw\xC3\xB6rld\r\na\xC3\xB1" "adido\r\n", F::Utf8Bom},
      {"utf16le", QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(u"h\u00e9llo\nw\u00f6rld\n"), 24),
       QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(u"h\u00e9llo\nw\u00f6rld\na\u00f1adido\n"), 40),
       F::Utf16LE},
      {"latin1", "h\xE9llo\nw\xF6rld\n", "h\xE9llo\nw\xF6rld\na\xF1" "adido\n", F::Latin1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = world.Write(QStringLiteral("notes-%1.txt").arg(QLatin1String(c.name)), c.original);
    TMemoPadBound memo(&host);
    memo.SetParentControl(&host);
    // The path is quoted so the comma-separated record keeps it as one field.
    memo.SetRecord(QStringLiteral("memopad,C00001,0,0,200,200,,1100,-,-,False,\"") + file + u'"');
    // The form is detected from the mark and the bytes, before any line is appended.
    EXPECT_EQ(memo.MemoPad()->TextForm(), c.form);
    EXPECT_EQ(memo.MemoPad()->Lines(), (QStringList{QStringLiteral("h\u00e9llo"), QStringLiteral("w\u00f6rld")}));
    memo.MemoPad()->AppendLine(QStringLiteral("a\u00f1adido"));
    memo.GetRecord();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Comparing hex dumps makes a failure show the differing bytes.
    EXPECT_EQ(f.readAll().toHex(' '), c.expected.toHex(' '));
  }
  // UTF-16 big endian by its mark.
  const QString be = world.Write(QStringLiteral("be.txt"), QByteArray("\xFE\xFF\0h\0i\0\n", 8));
  // The file is 8 bytes: the FE FF mark, then "h", "i" and a line feed as big-endian 16-bit units.
  TMemoPadBound memo(&host);
  memo.SetParentControl(&host);
  memo.SetRecord(QStringLiteral("memopad,C00001,0,0,200,200,,1100,-,-,False,") + be);
  EXPECT_EQ(memo.MemoPad()->Lines(), QStringList{"hi"});
  // Reading big-endian UTF-16 raises no prompt.
  EXPECT_EQ(prompts->Messages(), QStringList());
}

TEST_F(TMemoFixture, AFullDiskKeepsTheOldFileAndSaysWhy) {
  // 183 bytes of old content, to check later that they survive the failed store.
  const QByteArray old(183, 'o');
  const QString file = world.Write(QStringLiteral("notes.txt"), old);
  TMemoPadBound memo(&host);
  memo.SetParentControl(&host);
  memo.SetRecord(QStringLiteral("memopad,C00001,0,0,200,200,,1100,-,-,False,") + file);
  Type(memo, QString(300, u'n'));
  {
    // While the limit object is in scope, writing the 300-character text fails with EFBIG, as the
    // detail checked below shows.
    TFileSizeLimit limit(64);
    memo.GetRecord();
  }
  EXPECT_EQ(prompts->Messages(), QStringList{"Saving Fail."});
  EXPECT_EQ(prompts->Calls[0].Detail, file + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(EFBIG)));
  // The old file keeps its 183 bytes, and the editor still holds the new text.
  EXPECT_EQ(world.Read(QStringLiteral("notes.txt")), old);
  EXPECT_EQ(memo.MemoPad()->Editor()->toPlainText(), QString(300, u'n'));
}
