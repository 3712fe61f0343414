/*
 * Tests the hex dump text and two panel kinds: one showing a picture or a dump of the file, one
 * launching a program from its file or shortcut. Each test writes files into a temporary world,
 * hands their paths to the panel and checks what it shows: rendered size, caption, dump memo, icon
 * size, or a file a launched script creates. Scripted prompts record messages instead of showing
 * dialogs, so refusals can be checked. Records made by GetRecord are read back by SetRecord on a
 * fresh panel, with paths inside the program folder written as "::ZEL32/…".
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMenu>
#include <QThread>
#include <QWidget>

#include "command_trace.h"
#include "hex_dump.h"
#include "image_bound.h"
#include "launcher_bound.h"
#include "prefence_edit.h"
#include "prompt_service.h"
#include "string_list_ex.h"
#include "temp_world.h"

// A hundred bytes with a cycling alphabet, so each dump row's text part is predictable.
TEST(HexDump, ShortAndLongFiles) {
  TTempWorld w;
  QByteArray hundred;
  for (int i = 0; i < 100; ++i) hundred += char('a' + i % 26);
  const QString small = w.Write(QStringLiteral("small.txt"), hundred);
  const QString dump = HexDumpText(small, 8);
  const QStringList lines = dump.split(QStringLiteral("\r\n"));
  const QString ruler = QString(23, u'-') + QStringLiteral("+ -------+");
  // Eight bytes per row gives 12 full rows and one of 4, between an upper and a lower ruler, then
  // the end mark: 16 lines.
  ASSERT_EQ(lines.size(), 1 + 13 + 1 + 1);
  EXPECT_EQ(lines.first(), ruler);
  // Each row is the hex bytes, two spaces, then the same bytes as text.
  EXPECT_EQ(lines[1], QStringLiteral("61 62 63 64 65 66 67 68  abcdefgh"));
  // The last four bytes: the hex part padded to 3n.
  EXPECT_EQ(lines[13], QStringLiteral("73 74 75 76              stuv"));
  // The lower ruler matches the upper one, and the end mark follows.
  EXPECT_EQ(lines[14], ruler);
  EXPECT_EQ(lines.last(), QStringLiteral("[EOF]"));

  // 2000 bytes at 16 per row stop after 1024 bytes: ruler, 64 rows and ruler give 66 line breaks,
  // then "[MORE]" with no break after it.
  const QString big = w.Write(QStringLiteral("big.bin"), QByteArray(2000, 'x'));
  EXPECT_TRUE(HexDumpText(big, 16).endsWith(QStringLiteral("\r\n[MORE]")));
  EXPECT_EQ(HexDumpText(big, 16).count(QStringLiteral("\r\n")), 1 + 64 + 1);
  // Exactly 1024 bytes still ends in "[MORE]", so the mark comes from reaching the limit, not from
  // bytes left over.
  const QString exact = w.Write(QStringLiteral("exact.bin"), QByteArray(1024, 'y'));
  EXPECT_TRUE(HexDumpText(exact, 16).endsWith(QStringLiteral("[MORE]")));
  // A missing file yields a one-line message instead of a dump.
  EXPECT_EQ(HexDumpText(w.Root() + QStringLiteral("/missing"), 8), QStringLiteral("File not found."));
}

TEST(HexDump, TextPartShowsSingleBytesAndNeverEndsInAHalfCharacter) {
  TTempWorld w;
  // In the expected text, 0xA5 and 0x81 show as the characters with those codes, 0xE5 and 0x00 as
  // '.', so the text part keeps one character per byte.
  const QString f = w.Write(QStringLiteral("bytes.bin"), QByteArray("\xA5\xE5\x81Z\x00\x41\x42\x81", 8));
  const QStringList lines = HexDumpText(f, 4).split(QStringLiteral("\r\n"));
  EXPECT_EQ(lines[1], QStringLiteral("A5 E5 81 5A  ") + QChar(0xA5) + QStringLiteral(".") + QChar(0x81) + u'Z');
  EXPECT_EQ(lines[2], QStringLiteral("00 41 42 81  .AB."));
  struct Case {
    int width, charWidth, n;
  } cases[] = {{400, 8, 8}, {1000, 8, 32}, {100, 8, 4}, {0, 8, 4}};
  for (const auto& c : cases) EXPECT_EQ(DumpBytesPerLine(c.width, c.charWidth), c.n) << c.width;
}

namespace {

// Each image test gets a temporary world, scripted prompts and a host widget; Picture saves a
// solid red picture of the given size under the world root and returns its path.
struct TImageFixture : ::testing::Test {
  TTempWorld world;
  TScopedScriptedPrompts prompts;
  QWidget host;
  QString Picture(const QString& name, int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 30));
    const QString path = world.Root() + u'/' + name;
    // The format follows the file suffix.
    image.save(path);
    return path;
  }
};

}  // namespace

TEST_F(TImageFixture, ShowsPicturesScaledToThePanel) {
  host.resize(800, 800);
  TImageBound image(&host);
  image.SetParentControl(&host);
  // Before any picture the caption gives the panel size.
  image.Panel()->resize(200, 200);
  image.Arrange();
  EXPECT_EQ(image.Panel()->Caption(), QStringLiteral("IMAGE (200x200)"));
  image.SetFile(Picture(QStringLiteral("wide.png"), 400, 100));
  EXPECT_EQ(image.PictureWidth, 400);
  // A 400 x 100 picture in a 200 x 200 panel keeps its shape: 200 x 50.
  EXPECT_EQ(image.Rendered().size(), QSize(200, 50));
  EXPECT_EQ(image.Rendered().pixelColor(10, 10), QColor(200, 30, 30));
  // With a picture shown the caption clears, the bevel goes and there is no dump memo.
  EXPECT_EQ(image.Panel()->Caption(), QString());
  EXPECT_EQ(image.Panel()->BevelOuter(), TOverallPanel::TBevel::None);
  EXPECT_EQ(image.DumpMemo(), nullptr);

  // Zoom items size the panel from the picture.
  QAction* half = nullptr;
  // The zoom item is found by its menu text.
  for (QAction* a : image.PopupMenu()->actions())
    if (a->text() == QLatin1String("50%")) half = a;
  ASSERT_NE(half, nullptr);
  half->trigger();
  // 50% of 400 x 100 is 200 x 50, and the panel takes that size.
  EXPECT_EQ(image.Panel()->size(), QSize(200, 50));
  EXPECT_EQ(image.Rendered().size(), QSize(200, 50));

  // The file goes away: an empty framed panel; the record keeps the name,
  // so a picture on a medium plugged in later comes back with it.
  image.ShowFile(world.Root() + QStringLiteral("/nothing.png"));
  // A missing file clears the shown name, but the record still holds the path.
  EXPECT_EQ(image.FileName(), QString());
  EXPECT_TRUE(image.GetRecord().endsWith(QStringLiteral("/nothing.png")));
  // With no picture the zoom item leaves the panel as it was.
  half->trigger();
  EXPECT_EQ(image.Panel()->size(), QSize(200, 50));
}

TEST_F(TImageFixture, FilesThatAreNoPicturesShowTheirDump) {
  host.resize(800, 800);
  TImageBound image(&host);
  image.SetParentControl(&host);
  // The text file lies in a subfolder, so the first dump line shows a folder other than the root.
  const QString text = world.Write(QStringLiteral("notes/readme.txt"), "hello");
  const QString fake = world.Write(QStringLiteral("broken.png"), "not a png at all");
  for (const QString& f : {text, fake}) {
    image.SetFile(f);
    ASSERT_NE(image.DumpMemo(), nullptr);
    const QStringList lines = image.DumpMemo()->toPlainText().split(u'\n');
    // The dump memo starts with the folder (with a trailing slash), the file name and a header,
    // each after '>'.
    EXPECT_EQ(lines[0], u'>' + QFileInfo(f).absolutePath() + u'/');
    EXPECT_EQ(lines[1], u'>' + QFileInfo(f).fileName());
    EXPECT_EQ(lines[2], QStringLiteral(">-DUMP (LESS THAN 1024 BYTES)-"));
    EXPECT_EQ(lines.last(), QStringLiteral("[EOF]"));
    // While the dump shows, the picture view is hidden inside the panel.
    EXPECT_FALSE(image.ImageView()->isVisibleTo(image.Panel()));
  }
  // A real picture afterwards removes the dump memo again.
  image.SetFile(Picture(QStringLiteral("ok.png"), 20, 20));
  EXPECT_EQ(image.DumpMemo(), nullptr);
}

// A photo too large to decode whole shows as a picture, decoded at about the
// size it is shown at; only files that are no pictures get the dump. (The
// reader's allocation limit is lowered so a small photo stands for a huge one.)
TEST_F(TImageFixture, PhotosTooLargeToDecodeWholeStillShowAsPictures) {
  const int oldLimit = QImageReader::allocationLimit();
  // The reader limit is lowered below what a whole decode of this photo needs, so a plain read
  // fails.
  QImageReader::setAllocationLimit(4);  // MB: 1600 x 1200 needs 7.5
  QImage photo(1600, 1200, QImage::Format_RGB32);
  photo.fill(QColor(20, 120, 220));
  const QString path = world.Root() + QStringLiteral("/huge.jpg");
  ASSERT_TRUE(photo.save(path, "JPEG", 90));
  ASSERT_TRUE(QImageReader(path).read().isNull());  // whole, it is refused
  host.resize(800, 800);
  TImageBound image(&host);
  image.SetParentControl(&host);
  image.Panel()->resize(200, 200);
  image.SetFile(path);
  // The limit is put back only after SetFile, so the panel loads under the lowered one.
  QImageReader::setAllocationLimit(oldLimit);
  EXPECT_EQ(image.DumpMemo(), nullptr);
  EXPECT_EQ(image.PictureWidth, 1600);
  EXPECT_EQ(image.PictureHeight, 1200);
  // 1600 x 1200 fitted into 200 x 200 is 200 x 150, while the picture size still reports the full
  // photo.
  EXPECT_EQ(image.Rendered().size(), QSize(200, 150));
  const QColor c = image.Rendered().pixelColor(100, 75);
  // JPEG is lossy, so colours are checked within 8.
  EXPECT_NEAR(c.blue(), 220, 8);
  EXPECT_NEAR(c.red(), 20, 8);
}

TEST_F(TImageFixture, CommandsRecordsAndPreferences) {
  TImageBound image(&host);
  image.SetParentControl(&host);
  const QString a = Picture(QStringLiteral("a.png"), 30, 30);
  const QString inside = world.ProgramFolder() + QStringLiteral("/b.png");
  QImage(10, 10, QImage::Format_RGB32).save(inside);
  // Wraps text in a payload and passes it to RecvCommand with no sender; the result says whether
  // the panel took the command.
  auto receive = [&](uint32_t word, const QString& text) {
    TScopedPayload p(text);
    return image.RecvCommand(nullptr, word, p.Data(), p.Size());
  };
  // Only the words shown returning true load a file; the three variants in between are refused.
  EXPECT_TRUE(receive(0x4040806E, a));
  EXPECT_EQ(image.FileName(), a);
  EXPECT_FALSE(receive(0x4080806E, inside));  // a folder word
  EXPECT_FALSE(receive(0x4040006E, inside));  // no text
  EXPECT_FALSE(receive(0x40408065, inside));  // another command
  EXPECT_TRUE(receive(0x40408034, inside));
  EXPECT_EQ(image.FileName(), inside);

  const QString record = image.GetRecord();
  EXPECT_TRUE(record.startsWith(QStringLiteral("Image,")));
  // A file inside the program folder is recorded relative to it as "::ZEL32/b.png".
  EXPECT_TRUE(record.endsWith(QStringLiteral(",::ZEL32/b.png")));
  TImageBound again(&host);
  again.SetParentControl(&host);
  again.SetRecord(record);
  EXPECT_EQ(again.FileName(), inside);
  // Reading the record back loads the picture, so its width is known at once.
  EXPECT_EQ(again.PictureWidth, 10);

  image.PrefenceOpen(nullptr);
  // Opening the preferences fills "File" with the current file; PrefenceChanged applies an edited
  // value.
  EXPECT_EQ(image.Prefence()->GetValue(QStringLiteral("File")), inside);
  image.Prefence()->SetValue(QStringLiteral("File"), a);
  image.PrefenceChanged(nullptr);
  EXPECT_EQ(image.FileName(), a);
}

TEST_F(TImageFixture, HighQualityAveragesWhereFastPicksPixels) {
  TImageBound image(&host);
  image.SetParentControl(&host);
  image.Panel()->resize(100, 100);
  // One-pixel black and white stripes, halved into 100 x 100: picking pixels gives pure black or
  // white, averaging gives grey.
  QImage stripes(200, 200, QImage::Format_RGB32);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 200; ++x) stripes.setPixelColor(x, y, x % 2 ? Qt::white : Qt::black);
  const QString path = world.Root() + QStringLiteral("/stripes.png");
  stripes.save(path);
  image.SetFile(path);
  const QColor fast = image.Rendered().pixelColor(50, 50);
  EXPECT_TRUE(fast == QColor(Qt::black) || fast == QColor(Qt::white));
  image.SetFast(false);
  const QColor smooth = image.Rendered().pixelColor(50, 50);
  // SetFast(false) renders again at once; two neighbours average to about 128.
  EXPECT_NEAR(smooth.red(), 128, 2);
}

namespace {

// Each launcher test gets a temporary world, scripted prompts and a host; Program writes a file
// with owner execute permission so it counts as a program.
struct TLauncherFixture : ::testing::Test {
  TTempWorld world;
  TScopedScriptedPrompts prompts;
  QWidget host;
  QString Program(const QString& name, const QByteArray& body = "#!/bin/sh\n") {
    const QString path = world.Write(name, body);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
  }
};

}  // namespace

TEST_F(TLauncherFixture, ProgramsShortcutsAndOtherFiles) {
  TLauncherBound launcher(&host);
  launcher.SetParentControl(&host);
  EXPECT_EQ(launcher.Panel()->Caption(), QStringLiteral("Launcher"));
  const QString tool = Program(QStringLiteral("bin/tool"));
  launcher.SetFile(tool);
  EXPECT_EQ(launcher.FileName(), tool);
  EXPECT_EQ(launcher.Panel()->Caption(), QString());
  EXPECT_FALSE(launcher.IconView()->pixmap().isNull());

  // A plain file keeps the program.
  launcher.SetFile(world.Write(QStringLiteral("notes.txt"), "x"));
  // A file without execute permission does not replace the program already set.
  EXPECT_EQ(launcher.FileName(), tool);

  const QString other = Program(QStringLiteral("bin/other"));
  const QString shortcut = world.Write(
      QStringLiteral("other.desktop"),
      ("[Desktop Entry]\nType=Application\nExec=" + other + " --x\nPath=/srv\nIcon=utilities-terminal\n").toUtf8());
  // An application shortcut is kept as the file itself, and its Path entry becomes the working
  // folder.
  launcher.SetFile(shortcut);
  EXPECT_EQ(launcher.FileName(), shortcut);  // runs its whole Exec line
  EXPECT_EQ(launcher.WorkPath, QStringLiteral("/srv"));
  // A link to a file stands for that file.
  launcher.SetFile(tool);
  const QString link = world.Write(QStringLiteral("other.lnk"), ("[Desktop Entry]\nType=Link\nURL=file://" + other + "\n").toUtf8());
  // A link entry with a file URL resolves to the file it points at.
  launcher.SetFile(link);
  EXPECT_EQ(launcher.FileName(), other);

  launcher.ShowIcon(world.Root() + QStringLiteral("/gone"));
  // A missing icon source shows "NotFound." as the caption.
  EXPECT_EQ(launcher.Panel()->Caption(), QStringLiteral("NotFound."));
}

// A large icon shows whole, scaled into the panel, not its top-left corner.
TEST_F(TLauncherFixture, LargeIconsAreScaledIntoThePanel) {
  QImage big(512, 256, QImage::Format_ARGB32);
  big.fill(QColor(0, 160, 0));
  const QString icon = world.Root() + QStringLiteral("/big.png");
  ASSERT_TRUE(big.save(icon));
  host.resize(800, 800);
  TLauncherBound launcher(&host);
  launcher.SetParentControl(&host);
  launcher.Panel()->resize(100, 100);
  launcher.SetFile(Program(QStringLiteral("bin/tool")));
  launcher.SetIconPath(icon);
  const QSize shown = launcher.IconView()->pixmap().size();
  // 512 x 256 into a 100 x 100 panel gives 92 x 46: the panel less 8 pixels, at the icon's 2:1
  // shape.
  EXPECT_EQ(shown, QSize(92, 46));
  // The panel grows: the icon is shown again for the new size.
  launcher.Panel()->resize(208, 208);
  launcher.Arrange();
  // After Arrange at 208 x 208 the icon is rescaled to 200 x 100.
  EXPECT_EQ(launcher.IconView()->pixmap().size(), QSize(200, 100));
}

TEST_F(TLauncherFixture, LaunchStartsTheProgramInItsWorkingFolder) {
  TLauncherBound launcher(&host);
  launcher.SetParentControl(&host);
  // Without a program a double click opens the preferences.
  launcher.Launch();
  EXPECT_TRUE(launcher.Prefence()->IsOpen());
  QStringList items = launcher.Prefence()->Items.Lines();
  items.removeAll(QStringLiteral("RestoreBounds=true"));  // the small panel grew for the form
  // With no program, Launch opens preferences listing every field, empty or default.
  EXPECT_EQ(items, (QStringList{"Relation=", "File=", "WorkPath=", "IconPath=", "IconIndex=0"}));
  // The form is destroyed so the later Launch calls run the program.
  launcher.DestroyPrefence();

  const QString folder = world.Root() + QStringLiteral("/work");
  QDir().mkpath(folder);
  // The script touches a file in its current folder, so the file appearing under "work" proves the
  // working folder was used.
  const QString tool = Program(QStringLiteral("bin/touch-here"), "#!/bin/sh\ntouch launched\n");
  launcher.SetFile(tool);
  launcher.WorkPath = folder;
  launcher.Launch();
  // Launching does not wait, so this polls every 20 ms for up to 10 seconds.
  const auto appears = [](const QString& file) {
    QElapsedTimer t;
    t.start();
    while (!QFileInfo::exists(file) && t.elapsed() < 10000) QThread::msleep(20);
    return QFileInfo::exists(file);
  };
  EXPECT_TRUE(appears(folder + QStringLiteral("/launched")));

  // An application's launcher runs its whole Exec line, arguments included.
  const QString desktop = world.Write(
      QStringLiteral("touch.desktop"),
      ("[Desktop Entry]\nType=Application\nName=Touch\nExec=/bin/sh -c \"touch 'with args'\"\nPath=" + folder + "\n")
          .toUtf8());
  launcher.SetFile(desktop);
  EXPECT_EQ(launcher.FileName(), desktop);
  // Not yet trusted (not executable, not among the installed applications):
  // it says so instead of running.
  launcher.Launch();
  // An untrusted shortcut only raises a prompt; once it is made executable, Launch runs it.
  ASSERT_EQ(prompts->Calls.size(), 1u);
  EXPECT_TRUE(prompts->Calls[0].Text.contains(QStringLiteral("is not trusted, so it was not run")));
  QFile::setPermissions(desktop, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  launcher.Launch();
  // A file named "with args" proves the quoted argument reached the shell whole.
  EXPECT_TRUE(appears(folder + QStringLiteral("/with args")));
}

TEST_F(TLauncherFixture, RecordsKeepProgramIconAndIndex) {
  TLauncherBound launcher(&host);
  launcher.SetParentControl(&host);
  const QString tool = Program(QStringLiteral("program/tools/run"));
  launcher.SetFile(tool);
  launcher.SetIconPath(world.ProgramFolder() + QStringLiteral("/icons/app.ico"));
  launcher.SetIconIndex(2);
  const QString record = launcher.GetRecord();
  EXPECT_TRUE(record.startsWith(QStringLiteral("App,")));
  // The program and icon, both under the program folder, are stored relative to it, followed by
  // the icon index.
  EXPECT_TRUE(record.endsWith(QStringLiteral(",::ZEL32/tools/run,::ZEL32/icons/app.ico,2"))) << record.toStdString();
  TStringListEx fields;
  fields.SetCommaText(record);
  // Field 12 is replaced with non-numeric text; reading the record back gives icon index 0 while
  // the paths survive.
  fields.Put(12, QStringLiteral("two"));
  TLauncherBound again(&host);
  again.SetParentControl(&host);
  again.SetRecord(fields.CommaText());
  EXPECT_EQ(again.FileName(), tool);
  EXPECT_EQ(again.IconPath(), world.ProgramFolder() + QStringLiteral("/icons/app.ico"));
  EXPECT_EQ(again.IconIndex(), 0);
  EXPECT_EQ(again.WorkPath, QString());
}

// An icon file that cannot be read says "Loading fail", with the reason.
TEST_F(TLauncherFixture, AnUnreadableIconSaysLoadingFail) {
  TLauncherBound launcher(&host);
  launcher.SetParentControl(&host);
  launcher.SetFile(Program(QStringLiteral("bin/tool")));
  const QString icon = world.Write(QStringLiteral("broken.ico"), "no icon in here");
  launcher.SetIconPath(icon);
  EXPECT_EQ(prompts->Messages(), QStringList{"Loading fail"});
  // The detail starts with the icon path and ": ", followed by the reason.
  EXPECT_TRUE(prompts->Calls[0].Detail.startsWith(icon + QStringLiteral(": "))) << prompts->Calls[0].Detail.toStdString();
}
