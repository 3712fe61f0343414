#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "info_text.h"
#include "shell_world.h"

namespace {

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

}  // namespace

TEST(InfoText, SetAndReadFollowTheLineRules) {
  TShellWorld w;
  const QString d = w.Home() + "/pics";
  QDir().mkpath(d);
  const QString file = d + "/" + TInfoText::FileName;
  TInfoText info;
  // The first comment in a folder creates the file with that one line.
  ASSERT_TRUE(info.Write(d + "/a.jpg", "first"));
  EXPECT_EQ(ReadAll(file), "a.jpg=first\r\n");
  EXPECT_EQ(info.LoadedFolder(), "");  // forgotten after a save: the next read loads again
  // Names are matched without regard to case; an empty comment for a name
  // without one still writes a line, and for a name with one removes it.
  ASSERT_TRUE(info.Write(d + "/A.JPG", "second"));
  ASSERT_TRUE(info.Write(d + "/b.jpg", ""));
  EXPECT_EQ(ReadAll(file), "a.jpg=second\r\nb.jpg=\r\n");
  EXPECT_EQ(info.Read(d + "/a.jpg"), "second");
  EXPECT_EQ(info.Read(d + "/c.jpg"), "");
  EXPECT_EQ(info.LoadedFolder(), d);
  ASSERT_TRUE(info.Write(d + "/a.jpg", ""));
  EXPECT_EQ(ReadAll(file), "b.jpg=\r\n");
  // The file is read as written by others too (LF line ends, other lines kept).
  QFile f(file);
  f.open(QIODevice::WriteOnly | QIODevice::Truncate);
  f.write("x.png=from elsewhere\nother line\n");
  f.close();
  EXPECT_EQ(info.Read(d + "/X.PNG"), "from elsewhere");
}

TEST(InfoText, NothingHappensWithoutAFolderOrName) {
  TShellWorld w;
  TInfoText info;
  for (const QString& path : {w.Home() + "/missing/a.jpg", QStringLiteral("a.jpg"), QString()}) {
    EXPECT_FALSE(info.Write(path, "x")) << path.toStdString();
    EXPECT_EQ(info.Read(path), "");
  }
  EXPECT_FALSE(QFileInfo::exists(w.Home() + "/missing"));
  // The line format cannot hold a name with "=" (it would be read as another
  // file's comment) or a line break.
  EXPECT_FALSE(info.Write(w.Home() + "/a=b.jpg", "x"));
  EXPECT_FALSE(info.Write(w.Home() + "/a\nb.jpg", "x"));
  EXPECT_FALSE(info.Write(w.Home() + "/a.jpg", "two\nlines"));
  EXPECT_FALSE(QFileInfo::exists(w.Home() + "/" + TInfoText::FileName));
}

TEST(InfoText, RenamingMovesTheComment) {
  TShellWorld w;
  const QString d = w.Home() + "/ren";
  const QString other = w.Home() + "/plain";
  QDir().mkpath(d);
  QDir().mkpath(other);
  TInfoText info;
  ASSERT_TRUE(info.Write(d + "/old.jpg", "kept"));
  ASSERT_TRUE(info.Write(d + "/x.jpg", "x"));
  ASSERT_TRUE(info.Move(d + "/old.jpg", d + "/new.jpg"));
  EXPECT_EQ(ReadAll(d + "/" + TInfoText::FileName), "x.jpg=x\r\nnew.jpg=kept\r\n");
  // A file without a comment still gets its line, with nothing after "=".
  ASSERT_TRUE(info.Move(d + "/bare.jpg", d + "/bare2.jpg"));
  EXPECT_EQ(ReadAll(d + "/" + TInfoText::FileName), "x.jpg=x\r\nnew.jpg=kept\r\nbare2.jpg=\r\n");
  // A folder without a comment file gets none; other folders are not involved.
  EXPECT_FALSE(info.Move(other + "/a.jpg", other + "/b.jpg"));
  EXPECT_FALSE(QFileInfo::exists(other + "/" + TInfoText::FileName));
  EXPECT_FALSE(info.Move(d + "/x.jpg", other + "/x.jpg"));
  EXPECT_EQ(info.Read(d + "/x.jpg"), "x");
}

// A folder shared with another user, who planted the comment file as a link
// to one of the user's own files: its lines are not shown as comments, and
// writing a comment neither changes that file nor copies its lines over.
TEST(InfoText, APlantedLinkIsNeitherReadNorWrittenThrough) {
  TShellWorld w;
  const QString shared = w.Home() + "/shared";
  QDir().mkpath(shared);
  const QString keys = w.Home() + "/authorized_keys";
  QFile k(keys);
  ASSERT_TRUE(k.open(QIODevice::WriteOnly));
  k.write("a.jpg=ssh-ed25519 AAAA me\n");
  k.close();
  const QString file = shared + "/" + TInfoText::FileName;
  ASSERT_TRUE(QFile::link(keys, file));
  TInfoText info;
  EXPECT_EQ(info.Read(shared + "/a.jpg"), "");
  ASSERT_TRUE(info.Write(shared + "/b.jpg", "mine"));
  EXPECT_EQ(ReadAll(keys), "a.jpg=ssh-ed25519 AAAA me\n");
  EXPECT_FALSE(QFileInfo(file).isSymLink());
  EXPECT_EQ(ReadAll(file), "b.jpg=mine\r\n");
}
