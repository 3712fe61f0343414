/*
 * Exercises the path helpers on a TTempWorld that supplies a root, a home and a program folder per
 * test. Virtual paths name the program folder as "::ZEL32" and shell folders as "::R:" names read
 * from user-dirs.dirs. ContractVirtualPath must be undone exactly by ExpandVirtualPath. Further
 * tests cover CSIDL names, ID lists written as ":::" hex text, splitting a folder from a mask,
 * temporary files, canonical display names, version text, reading launchers and links, and where
 * picture dialogs start.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "environment.h"
#include "errors.h"
#include "paths.h"
#include "prompt_service.h"
#include "temp_world.h"

TEST(VirtualPaths, ExpandAndContractTheProgramFolder) {
  TTempWorld w;
  const QString p = w.ProgramFolder();
  EXPECT_EQ(ExpandVirtualPath(QStringLiteral("::ZEL32/memo/a.txt")), p + QStringLiteral("/memo/a.txt"));
  // Only a leading "::ZEL32" expands, a later one stays literal, and a "::CSIDL_" name passes
  // through unexpanded.
  EXPECT_EQ(ExpandVirtualPath(QStringLiteral("::ZEL32/x::ZEL32")), p + QStringLiteral("/x::ZEL32"));
  EXPECT_EQ(ExpandVirtualPath(QStringLiteral("/plain/path")), QStringLiteral("/plain/path"));
  EXPECT_EQ(ExpandVirtualPath(QStringLiteral("::CSIDL_PERSONAL")), QStringLiteral("::CSIDL_PERSONAL"));
  EXPECT_EQ(ContractVirtualPath(p + QStringLiteral("/memo/a.txt")), QStringLiteral("::ZEL32/memo/a.txt"));
  // A sibling folder whose name extends the program folder's is no part of
  // it: it stays as it is, and so expands back to the same path.
  const QString sibling = p + QStringLiteral("2/file");
  EXPECT_EQ(ContractVirtualPath(sibling), sibling);
  EXPECT_EQ(ExpandVirtualPath(ContractVirtualPath(sibling)), sibling);
}

// Only the program folder and what lies inside it moves with the program:
// a path that merely holds the folder's text elsewhere keeps its own place
// when the program folder is moved.
TEST(VirtualPaths, OnlyThePathsInsideTheProgramFolderAreContracted) {
  TTempWorld w;
  const QString p = w.ProgramFolder();
  const struct {
    QString Path, Contracted;
  } cases[] = {
      {p, QStringLiteral("::ZEL32")},
      {p + QStringLiteral("/"), QStringLiteral("::ZEL32/")},
      {p + QStringLiteral("/memo/a.txt"), QStringLiteral("::ZEL32/memo/a.txt")},
      {p + QStringLiteral("/x") + p, QStringLiteral("::ZEL32/x") + p},
      {p + QStringLiteral("-old/x"), p + QStringLiteral("-old/x")},
      {p + QStringLiteral("2"), p + QStringLiteral("2")},
      {QStringLiteral("/data") + p + QStringLiteral("/x"), QStringLiteral("/data") + p + QStringLiteral("/x")},
      {p.left(p.size() - 1), p.left(p.size() - 1)},
      {p.toUpper() + QStringLiteral("/x"), p.toUpper() + QStringLiteral("/x")},
      {QStringLiteral("/other/place"), QStringLiteral("/other/place")},
      {QString(), QString()},
  };
  // Contraction applies only to p itself or to p followed by "/". Longer names, a copy of p later
  // in the path, p one character short, or p in another case all stay as they are, and every case
  // expands back to itself.
  for (const auto& c : cases) {
    EXPECT_EQ(ContractVirtualPath(c.Path), c.Contracted) << c.Path.toStdString();
    EXPECT_EQ(ExpandVirtualPath(ContractVirtualPath(c.Path)), c.Path) << c.Path.toStdString();
  }
  // Moved, the program takes its own files along and leaves the rest where it was.
  const QString sibling = ContractVirtualPath(p + QStringLiteral("-old/x"));
  const QString inside = ContractVirtualPath(p + QStringLiteral("/memo/a.txt"));
  // Moving the program folder changes what "::ZEL32" expands to: the contracted inside path
  // follows it, while the sibling, never contracted, keeps its place.
  Environment::SetProgramFolder(QStringLiteral("/moved/zel32"));
  EXPECT_EQ(ExpandVirtualPath(inside), QStringLiteral("/moved/zel32/memo/a.txt"));
  EXPECT_EQ(ExpandVirtualPath(sibling), p + QStringLiteral("-old/x"));
}

TEST(VirtualPaths, ShellFoldersComeFromTheUserDirs) {
  TTempWorld w;
  // $HOME is replaced by the home folder and a trailing slash is dropped, giving "/data/pics" for
  // pictures.
  w.Write(QStringLiteral("home/.config/user-dirs.dirs"),
          "# written by xdg-user-dirs-update\n"
          "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
          "XDG_PICTURES_DIR=\"/data/pics/\"\n");
  const QString home = w.Home();
  struct Case {
    const char* text;
    QString path;
  } cases[] = {
      {"::R:Desktop", home + "/Schreibtisch"},
      {"::R:Desktop/", home + "/Schreibtisch"},
      {"::R:desktop", home + "/Schreibtisch"},
      {"::R:My Pictures", "/data/pics"},
      {"::R:Personal", home + "/Documents"},
      {"::R:DOWNLOAD", home + "/Downloads"},
      {"::R:AppData", home + "/.config"},
      {"::R:Local AppData", home + "/.local/share"},
      {"::R:Fonts", home + "/.local/share/fonts"},
      {"::R:Nonsense", ""},
      {"::R:", ""},
  };
  // Names match in any case and ignore a trailing slash. Folders missing from the file fall back
  // to home defaults such as Documents and .config, and an unknown or empty name gives an empty
  // string.
  for (const auto& c : cases) EXPECT_EQ(ExpandVirtualPath(QString::fromUtf8(c.text)), c.path) << c.text;
  EXPECT_EQ(ShellFolderPath(QStringLiteral("/no/marker")), QString());
  // The Shell Folders key answers from the same user dirs, while another key gives an empty
  // string.
  EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER,
                               QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"),
                               QStringLiteral("Desktop")),
            home + "/Schreibtisch");
  EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, QStringLiteral("Software\\Other"), QStringLiteral("Desktop")),
            QString());
}

TEST(Csidl, NamesAreExactAndCaseSensitive) {
  // A single trailing slash is allowed but two are not, case must match, and extra characters are
  // refused.
  EXPECT_EQ(CsidlFromName(QStringLiteral("::CSIDL_PERSONAL/")), 5);
  EXPECT_EQ(CsidlFromName(QStringLiteral("::CSIDL_PERSONAL")), 5);
  EXPECT_EQ(CsidlFromName(QStringLiteral("::csidl_personal")), CSIDL_NONE);
  EXPECT_EQ(CsidlFromName(QStringLiteral("::CSIDL_DESKTOP")), 0);
  EXPECT_EQ(CsidlFromName(QStringLiteral("::CSIDL_HISTORY")), 34);
  EXPECT_EQ(CsidlFromName(QStringLiteral("::CSIDL_DRIVES//")), CSIDL_NONE);
  EXPECT_EQ(CsidlFromName(QStringLiteral("::CSIDL_BITBUCKETX")), CSIDL_NONE);
}

TEST(IdLists, TextRoundTripsAndRejectsBadDigits) {
  // The bytes include zeros, so the length 9 is passed explicitly.
  const QByteArray bytes("\x07\x00\x02" "abc\x00\x00", 9);
  const QString text = IdListToText(bytes);
  // The text is ":::" followed by two hex digits per byte, so 9 bytes give 18 digits, with 0x07
  // written as "07".
  EXPECT_EQ(text, QStringLiteral(":::070002616263000000"));
  QByteArray seen;
  // A trailing slash is ignored, and the callback receives the decoded bytes.
  TextToIdList(text + u'/', [&](const QByteArray& b) { seen = b; });
  EXPECT_EQ(seen, bytes);

  int calls = 0;
  // Neither this short list nor a text without ":::" reaches the callback, and neither throws.
  TextToIdList(QStringLiteral(":::01020304"), [&](const QByteArray&) { ++calls; });
  TextToIdList(QStringLiteral("/not/an/idlist"), [&](const QByteArray&) { ++calls; });
  EXPECT_EQ(calls, 0);
  // A non-hex digit or a blank throws EConvertError before any callback runs.
  EXPECT_THROW(TextToIdList(QStringLiteral(":::0102030405ZZ"), [&](const QByteArray&) { ++calls; }), EConvertError);
  EXPECT_THROW(TextToIdList(QStringLiteral(":::01020304 5"), [&](const QByteArray&) { ++calls; }), EConvertError);
  EXPECT_EQ(calls, 0);
}

TEST(SplitPathMask, FolderAndMask) {
  struct Case {
    const char* text;
    const char* folder;
    const char* mask;
  } cases[] = {
      {"/", "/", "*.*"},
      {"/home/u/", "/home/u/", "*.*"},
      {"/home/u", "/home/u/", "*.*"},
      {"/home/u/*.jpg", "/home/u/", "*.jpg"},
      {"/home/u/a?c", "/home/u/", "a?c"},
      {"relative", "relative/", "*.*"},
      {"/*", "/", "*"},
  };
  for (const auto& c : cases) {
    const TPathMask r = SplitPathMask(QString::fromUtf8(c.text));
    EXPECT_EQ(r.Folder, QString::fromUtf8(c.folder)) << c.text;
    EXPECT_EQ(r.Mask, QString::fromUtf8(c.mask)) << c.text;
  }
}

// The missing folders a/b are created, and each call makes a new empty file named from the
// prefix's first three letters, hex digits and ".TMP".
TEST(TempFileIn, CreatesUniqueEmptyFilesInNewFolders) {
  TTempWorld w;
  const QString folder = w.Root() + QStringLiteral("/a/b");
  const QString one = TempFileIn(folder, QStringLiteral("thumbnail"));
  const QString two = TempFileIn(folder, QStringLiteral("thumbnail"));
  ASSERT_FALSE(one.isEmpty());
  EXPECT_NE(one, two);
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^thu[0-9A-F]+\\.TMP$")).match(QFileInfo(one).fileName()).hasMatch())
      << one.toStdString();
  EXPECT_EQ(QFileInfo(one).size(), 0);
  EXPECT_EQ(QFileInfo(one).absolutePath(), folder);
}

TEST(Paths, DisplayNamesBecomeCanonical) {
  TTempWorld w;
  QDir().mkpath(w.Root() + QStringLiteral("/real"));
  QFile::link(w.Root() + QStringLiteral("/real"), w.Root() + QStringLiteral("/alias"));
  // The alias resolves through the link and the "..", so the expected path is built from the
  // root's canonical form.
  const QString canonicalRoot = QFileInfo(w.Root()).canonicalFilePath();
  EXPECT_EQ(PathFromDisplayName(w.Root() + QStringLiteral("/alias/../alias")), canonicalRoot + QStringLiteral("/real"));
  // A path that does not exist is only cleaned: the double slash, the "." and the trailing slash
  // go.
  EXPECT_EQ(PathFromDisplayName(w.Root() + QStringLiteral("//missing/./x/")), w.Root() + QStringLiteral("/missing/x"));
  EXPECT_EQ(PathFromDisplayName(QString()), QString());
  // It removes a trailing "/" and leaves a path without one alone.
  EXPECT_EQ(StripTrailingBackslash(QStringLiteral("/a/")), QStringLiteral("/a"));
  EXPECT_EQ(StripTrailingBackslash(QStringLiteral("/a")), QStringLiteral("/a"));
}

TEST(Paths, OnlyTheProgramHasAVersion) {
  const QString self = QCoreApplication::applicationFilePath();
  const QString v = FileVersionText(self, QStringLiteral("%d.%d.%d.%d"));
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$")).match(v).hasMatch()) << v.toStdString();
  // Each %d takes one number, so "v%d-%d 100%%" yields exactly one "-".
  EXPECT_EQ(FileVersionText(self, QStringLiteral("v%d-%d 100%%")).count(u'-'), 1);
  // A file that exists but is not the program, or no file at all, gives an empty string.
  EXPECT_EQ(FileVersionText(QStringLiteral("/bin/sh"), QStringLiteral("%d.%d.%d.%d")), QString());
  EXPECT_EQ(FileVersionText(QStringLiteral("/no/such/file"), QStringLiteral("%d")), QString());
}

TEST(ShellLinks, LaunchersLinksAndFailures) {
  TTempWorld w;
  const QString target = w.Write(QStringLiteral("bin/tool"), "#!/bin/sh\n");
  QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  w.Write(QStringLiteral("tool.desktop"),
          ("[Desktop Entry]\nType=Application\nName=Tool\nExec=\"" + target + "\" --flag %F\nPath=/srv\n"
           "Icon=utilities-terminal\n[Desktop Action x]\nExec=other\n").toUtf8());
  w.Write(QStringLiteral("disguised.lnk"), "[Desktop Entry]\nType=Link\nURL=file:///usr/share\n");
  w.Write(QStringLiteral("web.desktop"), "[Desktop Entry]\nType=Link\nURL=https://example.org/\n");
  w.Write(QStringLiteral("real.lnk"), QByteArray("L\0\0\0\x01\x14\x02\0", 8));
  w.Write(QStringLiteral("gone.desktop"), "[Desktop Entry]\nType=Application\nExec=/no/such/program\n");
  QFile::link(target, w.Root() + QStringLiteral("/tool-link"));
  QFile::link(w.Root() + QStringLiteral("/nowhere"), w.Root() + QStringLiteral("/dangling"));

  // The Application entry gives the quoted Exec program as Target, and Path and Icon as the
  // working folder and icon; the Exec of the later Desktop Action section is not used.
  TShellLink l = ReadShellLink(w.Root() + QStringLiteral("/tool.desktop"));
  EXPECT_TRUE(l.Ok);
  EXPECT_EQ(l.Target, target);
  EXPECT_EQ(l.WorkingFolder, QStringLiteral("/srv"));
  EXPECT_EQ(l.IconFile, QStringLiteral("utilities-terminal"));

  // The .lnk name does not matter: its desktop-entry text with a file URL gives that path.
  l = ReadShellLink(w.Root() + QStringLiteral("/disguised.lnk"));
  EXPECT_TRUE(l.Ok);
  EXPECT_EQ(l.Target, QStringLiteral("/usr/share"));

  // A symlink resolves to its target's canonical path.
  l = ReadShellLink(w.Root() + QStringLiteral("/tool-link"));
  EXPECT_TRUE(l.Ok);
  EXPECT_EQ(l.Target, QFileInfo(target).canonicalFilePath());

  // Refused here: a web link, a .lnk with binary content, an Exec naming a missing program, a
  // dangling symlink and a missing file.
  for (const char* bad : {"web.desktop", "real.lnk", "gone.desktop", "dangling", "missing.desktop"})
    EXPECT_FALSE(ReadShellLink(w.Root() + u'/' + QLatin1String(bad)).Ok) << bad;
}

// The picture dialog starts in the user's Pictures folder unless it is
// given a file; without one, in the home folder.
TEST(VirtualPaths, PictureDialogsStartInThePicturesFolder) {
  TTempWorld w;
  // Without a Pictures folder the home folder is used; once Pictures exists it is used instead,
  // and a given file is returned unchanged.
  EXPECT_EQ(PictureDialogStart(QString()), w.Home());
  QDir().mkpath(w.Home() + QStringLiteral("/Pictures"));
  EXPECT_EQ(PictureDialogStart(QString()), w.Home() + QStringLiteral("/Pictures"));
  EXPECT_EQ(PictureDialogStart(QStringLiteral("/srv/a.png")), QStringLiteral("/srv/a.png"));
}
