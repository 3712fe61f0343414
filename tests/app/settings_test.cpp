/*
 * Tests how the main window reads and writes the [Application] section of program/zel32.ini.
 * Sessions run against a temporary world, and the file is then reloaded by a separate
 * TDataFileManager to check what was saved. The tests cover the key order on a first exit,
 * placement kept for a maximised window, unknown keys kept, the exact words each key accepts, the
 * fallback for temporary folders that cannot be used, and placement back onto the screen. One test
 * calls TEnvironmentSettings::Read and Write directly, without a window.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include "data_file_manager.h"
#include "environment_settings.h"
#include "project_manager.h"
#include "prompt_service.h"
#include "string_list_ex.h"
#include "temp_world.h"

namespace {

// The order in which a first exit writes the keys, after the section's blank first line.
const QStringList kKeys{"WindowState", "Left", "Top", "Width", "Height", "Project", "DragnDrop",
                        "PictureProcessing", "CursorMode", "Expert", "BackgroundColor", "TextColor",
                        "WindowTextColor", "WindowBackgroundColor", "WindowBorder", "FitToWindow", "FitToGrid",
                        "DefaultPlugin", "CreateObjectByDrop", "LoggingFileOperation", "LoadDefaultAtStart",
                        "TemporaryPath", "Bevels", "DEBUG"};

// Starts a main window on the world's program folder, lets a test look at it,
// and closes it the way the user does.
void RunSession(const TTempWorld& w, const std::function<void(TProjectManager&)>& check = {}) {
  // A QPointer turns null when the object is deleted, so the session can check that closing the
  // window destroys it.
  QPointer<TProjectManager> m = new TProjectManager(w.ProgramFolder());
  if (check) check(*m);
  EXPECT_TRUE(m->close());
  // Deferred deletes are flushed by hand because no event loop runs here; without this call m
  // would still be alive.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(m.isNull());
}

TStringListEx ApplicationSection(const TTempWorld& w) {
  // The load runs under scripted prompts so any message it raises is answered without a real
  // dialog.
  TScopedScriptedPrompts quiet;
  TDataFileManager d(w.ProgramFolder());
  d.Load();
  // The section is copied out by value before d, which owns it, is destroyed.
  return *d.GetApplicationSection();
}

QStringList Names(const TStringListEx& s) {
  QStringList out;
  // Names(i) gives the key of line i, so the result lists the keys in file order.
  for (int i = 0; i < s.Count(); ++i) out << s.Names(i);
  return out;
}

}  // namespace

TEST(Settings, FirstExitWritesEveryKeyInOrderAfterTheBlankLine) {
  TTempWorld w;
  TScopedScriptedPrompts prompts;
  RunSession(w, [&](TProjectManager& m) {
    EXPECT_TRUE(m.Commands().IsOn(QStringLiteral("Default1")));
    EXPECT_TRUE(m.Commands().IsOn(QStringLiteral("Nearest1")));
    EXPECT_TRUE(m.Commands().IsOn(QStringLiteral("Static1")));
    EXPECT_FALSE(m.Commands().IsOn(QStringLiteral("Expert1")));
    EXPECT_TRUE(m.Commands().IsOn(QStringLiteral("Bevels1")));
    EXPECT_FALSE(m.Commands().Action(QStringLiteral("DEBUG1"))->isVisible());
    EXPECT_EQ(m.TemporaryPath(), w.Home() + QStringLiteral("/.cache/quorvane_zel32"));
    EXPECT_TRUE(QDir(m.TemporaryPath()).exists());
  });
  const TStringListEx s = ApplicationSection(w);
  // With no ini file the section starts with a blank line, which mid(1) skips.
  EXPECT_EQ(s.Get(0), QString());
  EXPECT_EQ(Names(s).mid(1), kKeys);
  EXPECT_EQ(s.Values(QStringLiteral("Project")), QStringLiteral("Deskloom"));
  EXPECT_EQ(s.Values(QStringLiteral("BackgroundColor")), QStringLiteral("$8000000F"));
  EXPECT_EQ(s.Values(QStringLiteral("WindowBackgroundColor")), QStringLiteral("$80000005"));
  EXPECT_EQ(s.Values(QStringLiteral("TemporaryPath")), w.Home() + QStringLiteral("/.cache/quorvane_zel32"));
  EXPECT_EQ(s.Values(QStringLiteral("DEBUG")), QStringLiteral("No"));
  // Closing writes the settings without raising any prompt.
  EXPECT_TRUE(prompts->Calls.empty());  // a closing save is quiet
}

TEST(Settings, MaximizedExitWritesTwentyKeysAndKeepsTheOldPlacement) {
  TTempWorld w;
  TScopedScriptedPrompts prompts;
  w.Write(QStringLiteral("program/zel32.ini"),
          "[QUORVANE -Deskloom v1.8 -]\r\n[Application]\r\nLeft=11\r\nTop=12\r\nWidth=613\r\nHeight=414\r\n"
          "WindowState=Maximized\r\n[Project]\r\n");
  RunSession(w, [](TProjectManager& m) { EXPECT_TRUE(m.isMaximized()); });
  const TStringListEx s = ApplicationSection(w);
  QStringList expected = kKeys;
  for (const char* k : {"Left", "Top", "Width", "Height"}) expected.removeOne(QLatin1String(k));
  // A maximised exit does not rewrite Left, Top, Width or Height, so the four old lines keep the
  // front and the remaining 20 keys follow: 4 + 20 = 24 lines.
  EXPECT_EQ(Names(s).mid(4), expected);
  EXPECT_EQ(s.Count(), 24);
  EXPECT_EQ(s.Get(0), QStringLiteral("Left=11"));
  EXPECT_EQ(s.Get(3), QStringLiteral("Height=414"));
}

TEST(Settings, TwoExitsInARowGiveIdenticalSections) {
  TTempWorld w;
  TScopedScriptedPrompts prompts;
  w.Write(QStringLiteral("program/zel32.ini"),
          "[QUORVANE -Deskloom v1.8 -]\r\n[Application]\r\nMyOwnKey=kept\r\nDynamicPath=Yes\r\nLeft=40\r\nTop=30\r\n"
          "Width=640\r\nHeight=480\r\nExpert=Expert\r\nBevels=No\r\nDEBUG=yes\r\nCursorMode=Dynamic\r\n"
          "BackgroundColor=$00FF0000\r\n[Project]\r\n");
  // Keys the window does not know, such as MyOwnKey and DynamicPath, keep their place; the second
  // exit must produce a byte-identical file.
  RunSession(w, [](TProjectManager& m) {
    EXPECT_TRUE(m.Commands().IsOn(QStringLiteral("Expert1")));
    EXPECT_FALSE(m.Commands().IsOn(QStringLiteral("Bevels1")));
    EXPECT_TRUE(m.Commands().Action(QStringLiteral("DEBUG1"))->isVisible());
    EXPECT_TRUE(m.Commands().IsOn(QStringLiteral("Dynamic1")));
    EXPECT_TRUE(m.DynamicPath());
    EXPECT_EQ(m.Color(), 0x00FF0000u);
    EXPECT_EQ(m.width(), 640);
  });
  const QByteArray first = w.Read(QStringLiteral("program/zel32.ini"));
  RunSession(w);
  EXPECT_EQ(w.Read(QStringLiteral("program/zel32.ini")), first);
  const TStringListEx s = ApplicationSection(w);
  EXPECT_EQ(s.Get(0), QStringLiteral("MyOwnKey=kept"));
  EXPECT_EQ(s.Get(1), QStringLiteral("DynamicPath=Yes"));
  EXPECT_EQ(s.Values(QStringLiteral("Left")), QStringLiteral("40"));
  EXPECT_EQ(s.Values(QStringLiteral("Expert")), QStringLiteral("Expert"));
  // The value "yes" is read as on and written back as "Yes".
  EXPECT_EQ(s.Values(QStringLiteral("DEBUG")), QStringLiteral("Yes"));
}

TEST(Settings, ValuesAreReadByTheirOwnWords) {
  TTempWorld w;
  TScopedScriptedPrompts prompts;
  w.Write(QStringLiteral("program/zel32.ini"),
          "[QUORVANE -Deskloom v1.8 -]\r\n[Application]\r\nFitToGrid=yes\r\nFitToWindow=Yes\r\n"
          "LoadDefaultAtStart=TRUE\r\nBackgroundColor=\r\nTextColor=blue\r\nWindowTextColor=255\r\n"
          "WindowBorder=no\r\nLeft=abc\r\nDragnDrop=ConfirmRequest\r\nPictureProcessing=highquality\r\n"
          "CreateObjectByDrop=True\r\nDefaultPlugin=true\r\n[Project]\r\n");
  // Each key is compared with its own words: "yes" is not accepted for FitToGrid, "TRUE" is
  // accepted for LoadDefaultAtStart, "true" is not accepted for DefaultPlugin, and "highquality"
  // leaves Nearest1 on. An empty or unreadable colour keeps its default, "255" gives clRed, and
  // Left=abc gives x 0.
  RunSession(w, [](TProjectManager& m) {
    EXPECT_FALSE(m.Commands().IsOn(QStringLiteral("FitToGrid1")));
    EXPECT_TRUE(m.Commands().IsOn(QStringLiteral("FitToWindow1")));
    // Restore1 is disabled while FitToWindow1 is on.
    EXPECT_FALSE(m.Commands().IsEnabled(QStringLiteral("Restore1")));
    EXPECT_TRUE(m.LoadDefaultAtStart());
    EXPECT_EQ(m.Color(), clBtnFace);
    EXPECT_EQ(m.FontColor(), clWindowText);
    EXPECT_EQ(m.WindowTextColor(), clRed);
    EXPECT_FALSE(m.WindowBorder());
    EXPECT_EQ(m.x(), 0);
    EXPECT_TRUE(m.Commands().IsOn(QStringLiteral("ConfirmRequest1")));
    EXPECT_TRUE(m.Commands().IsOn(QStringLiteral("Nearest1")));
    EXPECT_TRUE(m.Commands().IsOn(QStringLiteral("CreateObjectbyDrop1")));
    EXPECT_TRUE(m.acceptDrops());
    EXPECT_FALSE(m.DefaultPlugin());
  });
  const TStringListEx s = ApplicationSection(w);
  EXPECT_EQ(s.Values(QStringLiteral("FitToGrid")), QStringLiteral("No"));
  EXPECT_EQ(s.Values(QStringLiteral("LoadDefaultAtStart")), QStringLiteral("True"));
  EXPECT_EQ(s.Values(QStringLiteral("BackgroundColor")), QStringLiteral("$8000000F"));
  // The decimal 255 is written back in the hex form.
  EXPECT_EQ(s.Values(QStringLiteral("WindowTextColor")), QStringLiteral("$000000FF"));
  EXPECT_EQ(s.Values(QStringLiteral("DefaultPlugin")), QStringLiteral("False"));
}

TEST(Settings, ATemporaryFolderThatCannotBeMadeFallsBackToTheDefault) {
  TTempWorld w;
  TScopedScriptedPrompts prompts;
  w.Write(QStringLiteral("blocker"), "a file where a folder should be");
  w.Write(QStringLiteral("program/zel32.ini"),
          ("[QUORVANE -Deskloom v1.8 -]\r\n[Application]\r\nTemporaryPath=" + w.Root() +
           "/blocker/cache\r\n[Project]\r\n").toUtf8());
  RunSession(w, [&](TProjectManager& m) { EXPECT_EQ(m.TemporaryPath(), w.Home() + QStringLiteral("/.cache/quorvane_zel32")); });
  // Exactly one prompt is raised, and it carries the system's reason why the folder could not be
  // created under a plain file.
  ASSERT_EQ(prompts->Calls.size(), 1u);
  EXPECT_TRUE(prompts->Calls[0].Text.contains(QStringLiteral("/blocker/cache: Not a directory"))) << prompts->Calls[0].Text.toStdString();

  // A path with a space and missing parent folders is created and used as stored.
  const QString own = w.Root() + QStringLiteral("/my cache/deep");
  TTempWorld w2;
  w2.Write(QStringLiteral("program/zel32.ini"),
           ("[QUORVANE -Deskloom v1.8 -]\r\n[Application]\r\nTemporaryPath=" + own + "\r\n[Project]\r\n").toUtf8());
  RunSession(w2, [&](TProjectManager& m) { EXPECT_EQ(m.TemporaryPath(), own); });
  EXPECT_TRUE(QDir(own).exists());
}

// Thumbnails show what private pictures look like: a folder others can read
// (or one they made, or the one folder earlier versions shared in /tmp) is
// not where they go.
TEST(Settings, AThumbnailFolderThatIsNotPrivateIsNotUsed) {
  TTempWorld w;
  TScopedScriptedPrompts prompts;
  const QString open = w.Root() + QStringLiteral("/open");
  QDir().mkpath(open);
  // Group and other users can read and enter this folder, so it must be rejected.
  QFile::setPermissions(open, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                  QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
  const QString fallback = w.Home() + QStringLiteral("/.cache/quorvane_zel32");
  // Two stored paths: the readable folder, and the shared folder under the temp root.
  for (const QString& stored : {open, w.Temp() + QStringLiteral("/quorvane_zel32")}) {
    SCOPED_TRACE(stored.toStdString());
    prompts->Calls.clear();
    w.Write(QStringLiteral("program/zel32.ini"),
            ("[QUORVANE -Deskloom v1.8 -]\r\n[Application]\r\nTemporaryPath=" + stored + "\r\n[Project]\r\n").toUtf8());
    RunSession(w, [&](TProjectManager& m) { EXPECT_EQ(m.TemporaryPath(), fallback); });
    // The fallback replaces the stored path in the saved section.
    EXPECT_TRUE(ApplicationSection(w).Values(QStringLiteral("TemporaryPath")) == fallback);
    if (stored == open) {
      // Only the readable folder is reported, in one prompt naming both it and the fallback; the
      // temp-root folder is replaced without a word.
      ASSERT_EQ(prompts->Calls.size(), 1u);
      EXPECT_TRUE(prompts->Calls[0].Text.contains(open + QStringLiteral(": other users have access to it")))
          << prompts->Calls[0].Text.toStdString();
      EXPECT_TRUE(prompts->Calls[0].Text.contains(fallback));
    } else {
      EXPECT_TRUE(prompts->Calls.empty());
    }
  }
}

// The settings value alone: what each line does to the settings it starts from.
TEST(Settings, ValueReadsEachKeyByItsRule) {
  // Read starts from these values, so any key that is absent or unreadable can fall back to them.
  TEnvironmentSettings current;
  current.Bounds = QRect(5, 6, 700, 500);
  current.Colors.MainBackground = 0x00123456;
  current.ConfirmRequest = true;
  current.Debug = true;
  const auto read = [&current](const char* lines) {
    TStringListEx l;
    l.SetText(QString::fromUtf8(lines));
    return TEnvironmentSettings::Read(l, current, QStringLiteral("/tmp/default"));
  };
  const TEnvironmentSettings none = read("");
  EXPECT_EQ(none.Bounds, current.Bounds);
  EXPECT_FALSE(none.ConfirmRequest);  // an absent choice is its second word
  EXPECT_TRUE(none.Debug);            // an absent switch keeps its state
  // An absent TemporaryPath takes the default passed to Read.
  EXPECT_EQ(none.TemporaryPath, QStringLiteral("/tmp/default"));
  EXPECT_EQ(none.Colors.MainBackground, 0x00123456u);

  const TEnvironmentSettings s = read(
      "Left=x\nTop=-20\nWidth=$100\nFitToGrid=yes\nFitToWindow=Yes\nLoadDefaultAtStart=TRUE\nBackgroundColor=\n"
      "TextColor=blue\nWindowTextColor=$000000FF\nDEBUG=no\nBevels=No\nExpert=Beginner\nPictureProcessing=HighQuality\n"
      "CursorMode=dynamic\nWindowState=maximized\nDynamicPath=YES\nProject=Photos\n");
  // Left=x keeps 5, Top=-20 is taken as it is, Width=$100 is hex for 256, and the absent Height
  // keeps 500.
  EXPECT_EQ(s.Bounds, QRect(5, -20, 256, 500));
  EXPECT_FALSE(s.FitToGrid);  // "yes" is not the word
  EXPECT_TRUE(s.FitToWindow);
  EXPECT_TRUE(s.LoadDefaultAtStart);
  // An empty BackgroundColor keeps the starting colour, while the unreadable "blue" gives
  // clWindowText.
  EXPECT_EQ(s.Colors.MainBackground, 0x00123456u);
  EXPECT_EQ(s.Colors.MainText, TColor(clWindowText));
  EXPECT_EQ(s.Colors.ClientText, 0x000000FFu);
  EXPECT_FALSE(s.Debug);
  EXPECT_FALSE(s.Bevels);
  // Beginner, HighQuality, dynamic and maximized are not the words for these keys, so all four
  // switches read as off.
  EXPECT_FALSE(s.Expert);
  EXPECT_FALSE(s.Fast);
  EXPECT_FALSE(s.DynamicCursor);
  EXPECT_FALSE(s.Maximized);
  EXPECT_TRUE(s.DynamicPath);
  EXPECT_EQ(s.Project, QStringLiteral("Photos"));

  // What is written reads back as it was (DynamicPath is never written).
  TStringListEx written;
  s.Write(written);
  // The written lines are read against default settings with an empty default path; DynamicPath is
  // copied across because it is never written.
  TEnvironmentSettings back = TEnvironmentSettings::Read(written, TEnvironmentSettings(), QString());
  back.DynamicPath = s.DynamicPath;
  EXPECT_EQ(written.Count(), 24);
  EXPECT_EQ(back.Bounds, s.Bounds);
  TStringListEx again;
  back.Write(again);
  // Writing the re-read settings must give exactly the same 24 lines, so a write followed by a
  // read changes nothing.
  EXPECT_EQ(again, written);
}

// A stored position on no screen puts the window on the primary screen.
TEST(Settings, AWindowStoredOffScreenComesBackOnScreen) {
  TTempWorld w;
  TScopedScriptedPrompts prompts;
  // Every placement must end up at least partly within the primary screen's available area.
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  struct Case {
    const char* placement;
    bool moved;
  } cases[] = {{"Left=-99999\r\nTop=-99999\r\nWidth=600\r\nHeight=440\r\n", true},
               {"Left=20\r\nTop=30\r\nWidth=600\r\nHeight=440\r\n", false},
               {"Left=99999\r\nTop=40\r\nWidth=60000\r\nHeight=300\r\n", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.placement);
    w.Write(QStringLiteral("program/zel32.ini"),
            QByteArray("[QUORVANE -Deskloom v1.8 -]\r\n[Application]\r\n") + c.placement + "[Project]\r\n");
    // The constructor alone places the window; it is never shown.
    TProjectManager m(w.ProgramFolder());
    const QRect bounds(m.pos(), m.size());
    EXPECT_TRUE(area.intersects(bounds));
    if (c.moved) EXPECT_TRUE(area.contains(bounds)) << bounds.x() << "," << bounds.y();
    else EXPECT_EQ(bounds.topLeft(), QPoint(20, 30));
  }
}
