#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include "app_info.h"
#include "eventually.h"
#include "file_operation_dialog.h"
#include "file_operations.h"
#include "data_object.h"
#include "properties_dialog.h"
#include "shell_items.h"
#include "shell_popup_menu.h"
#include "shell_verbs.h"
#include "shell_world.h"

namespace {

TShellIDList ItemsOf(const QString& folder, const QStringList& names) {
  TShellIDList items;
  items.SetParentIDList(IDListFromPath(folder));
  for (const QString& n : names) items.Add(IdList::LastId(IDListFromPath(folder + u'/' + n)));
  return items;
}

// GIO reads the applications once per process, from the folders named when
// it is first asked: the tests' own application is in place, and GIO has read
// it, before any test runs (a menu's "Open With..." asks too).
class TApplications : public testing::Environment {
public:
  static QString Marker() { return Folder->filePath(QStringLiteral("opened")); }

  void SetUp() override {
    Folder = new QTemporaryDir;
    auto write = [](const QString& relative, const QByteArray& text) {
      const QString path = Folder->filePath(relative);
      QDir().mkpath(QFileInfo(path).absolutePath());
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(text);
    };
    write(QStringLiteral("data/applications/zel-notes.desktop"),
          "[Desktop Entry]\nType=Application\nName=Zel Notes\nIcon=accessories-text-editor\nMimeType=text/plain;\n"
          "Exec=/bin/sh -c 'echo \"$0\" > " +
              Marker().toUtf8() + "' %f\n");
    // What update-desktop-database makes of it: GIO finds applications for a type through it.
    write(QStringLiteral("data/applications/mimeinfo.cache"), "[MIME Cache]\ntext/plain=zel-notes.desktop;\n");
    // The system's applications stay (the machine may have its own text editors).
    const std::pair<const char*, QString> folders[] = {{"XDG_DATA_HOME", QStringLiteral("data")},
                                                       {"XDG_CONFIG_HOME", QStringLiteral("config")}};
    std::vector<std::optional<QByteArray>> old;
    for (const auto& [name, sub] : folders) {
      old.push_back(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
      qputenv(name, Folder->filePath(sub).toUtf8());
    }
    ApplicationsForType(QStringLiteral("text/plain"));
    for (size_t i = 0; i < old.size(); ++i)
      old[i] ? void(qputenv(folders[i].first, *old[i])) : void(qunsetenv(folders[i].first));
  }
  void TearDown() override {
    delete Folder;
    Folder = nullptr;
  }

private:
  static inline QTemporaryDir* Folder = nullptr;
};
const testing::Environment* const kApplications = testing::AddGlobalTestEnvironment(new TApplications);

}  // namespace

TEST(ShellVerbs, EachVerbIsOfferedOnlyWhenEveryItemCanTakeIt) {
  TShellWorld w;
  QApplication::clipboard()->clear();  // Paste is offered only with files on the clipboard
  const QString folder = w.Root() + QStringLiteral("/v");
  w.MakeFile(folder + QStringLiteral("/a.txt"));
  w.MakeFile(folder + QStringLiteral("/b.txt"));
  QDir().mkpath(folder + QStringLiteral("/sub"));
  auto text = [](const QList<int>& verbs) {
    QStringList names;
    for (int v : verbs) names.append(v ? ShellVerbCaption(v) : QStringLiteral("-"));
    return names.join(u'|');
  };
  struct TCase {
    QString Folder;
    QStringList Items;
    bool CanRename;
    QString Verbs;
  } cases[] = {
      {folder, {"a.txt"}, true,
       "Open|Open With...|-|Cut|Copy|Copy Location|-|Rename|Move to Trash|Delete Permanently|-|Properties"},
      {folder, {"a.txt", "b.txt"}, true, "Open|-|Cut|Copy|Copy Location|-|Move to Trash|Delete Permanently|-|Properties"},
      {folder, {"sub"}, false, "Open|-|Cut|Copy|Copy Location|-|Move to Trash|Delete Permanently|-|Properties"},
  };
  for (const TCase& c : cases) EXPECT_EQ(text(ShellVerbsFor(ItemsOf(c.Folder, c.Items), c.CanRename)), c.Verbs);
  // A volume in Computer is copied, never moved, renamed or deleted from there.
  TShellIDList volume;
  volume.SetParentIDList(SpecialFolderLocation(17));
  volume.Add(IdList::LastId(IDListFromPath(w.Stick())));
  EXPECT_EQ(text(ShellVerbsFor(volume, true)), QStringLiteral("Open|-|Copy|Copy Location|-|Properties"));
}

TEST(ShellVerbs, PropertiesCountAFolderInTheBackground) {
  TShellWorld w;
  const QString folder = w.Root() + QStringLiteral("/album");
  w.MakeFile(folder + QStringLiteral("/a.jpg"), 1000);
  w.MakeFile(folder + QStringLiteral("/deep/b.jpg"), 2000);
  w.MakeFile(folder + QStringLiteral("/deep/deeper/c.jpg"), 3000);
  // A link is counted as the link it is (4 bytes), never followed.
  ASSERT_EQ(::symlink("deep", QFile::encodeName(folder + QStringLiteral("/loop")).constData()), 0);
  TPropertiesDialog dialog({folder}, {QStringLiteral("album")});
  // The count ends on its thread; the dialog shows it at its next look.
  EXPECT_TRUE(Eventually([&] { return !dialog.Counting() && !dialog.SizeText().contains(QStringLiteral("counting")); }, 5000))
      << dialog.SizeText().toStdString();
  EXPECT_EQ(dialog.SizeText(),
            QStringLiteral("4 files, 2 folders: 5.9 KiB (%1 bytes)").arg(QLocale().toString(qint64(6004))));
  EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("PropertiesName"))->text(), QStringLiteral("album"));
  EXPECT_TRUE(dialog.findChild<QLabel*>(QStringLiteral("PropertiesPermissions"))->text().startsWith(u'd'));
  EXPECT_EQ(PermissionLetters(0754), QStringLiteral("rwxr-xr--"));
}

TEST(ShellVerbs, OpenWithListsTheApplicationsOfTheTypeAndStartsOne) {
  TShellWorld w;
  const QString marker = TApplications::Marker();
  QFile::remove(marker);
  const QList<TAppInfo> found = ApplicationsForType(QStringLiteral("text/plain"));
  auto ours = std::find_if(found.begin(), found.end(), [](const TAppInfo& a) { return a.Id == "zel-notes.desktop"; });
  ASSERT_NE(ours, found.end());
  EXPECT_EQ(ours->Name, QStringLiteral("Zel Notes"));
  EXPECT_EQ(ours->IconName, QStringLiteral("accessories-text-editor"));
  EXPECT_TRUE(ApplicationsForType(QStringLiteral("image/x-nothing-knows-me")).isEmpty());

  // The verb's submenu lists it; choosing it starts it on the file.
  const QString file = w.MakeFile(w.Root() + QStringLiteral("/v/letter.txt"), 3);
  TShellPopupMenu menu;
  TShellPopupMenu::Chooser() = [](QMenu* m) -> QAction* {
    for (QAction* a : m->actions())
      if (a->menu() && a->menu()->objectName() == QLatin1String("ShellVerb2"))
        for (QAction* app : a->menu()->actions())
          if (app->text() == QLatin1String("Zel Notes")) return app;
    return nullptr;
  };
  const int chosen = menu.ShellPopup(ItemsOf(w.Root() + QStringLiteral("/v"), {"letter.txt"}), QPoint());
  TShellPopupMenu::Chooser() = nullptr;
  EXPECT_EQ(chosen, svOpenWith);
  // The shell makes the file before it writes the line: wait for the whole line.
  auto line = [&] {
    QFile opened(marker);
    return opened.open(QIODevice::ReadOnly) ? opened.readAll() : QByteArray();
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return line().endsWith('\n'); }, 5000));
  EXPECT_EQ(line().trimmed(), file.toUtf8());
  QString error;
  EXPECT_FALSE(LaunchApplication(QStringLiteral("no-such-app.desktop"), {file}, &error));
  EXPECT_FALSE(error.isEmpty());
}

// The shell's "Paste" of a cut lets the clipboard go once every item was
// moved, as other file managers do: it no longer offers files at a place
// they left. A copy, a cut pasted into its own folder and a cut of which
// an item stayed (skipped) keep it, to be pasted elsewhere.
TEST(ShellVerbs, PasteOfACutThatMovedEverythingEmptiesTheClipboard) {
  TShellWorld w;
  auto questions = std::make_unique<TScriptedFileQuestions>();
  questions->Conflict = TConflictAnswer::Skip;
  std::unique_ptr<TFileOperationQuestions> old = InstallFileOperationQuestions(std::move(questions));
  const QString from = w.Home() + QStringLiteral("/from"), to = w.Home() + QStringLiteral("/to");
  struct TCase {
    const char* Name;
    quint32 Effect;
    const char* Into;  // "to" or "from"
    bool Taken;        // b.txt is there already (and is skipped)
    bool Kept;         // the clipboard still offers the files
  } cases[] = {
      {"cut and moved", DROPEFFECT_MOVE, "to", false, false},
      {"copied", DROPEFFECT_COPY, "to", false, true},
      {"cut into its own folder", DROPEFFECT_MOVE, "from", false, true},
      {"cut, one item skipped", DROPEFFECT_MOVE, "to", true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    QDir(from).removeRecursively();
    QDir(to).removeRecursively();
    QDir().mkpath(to);
    const QString a = w.MakeFile(from + QStringLiteral("/a.txt"), 1), b = w.MakeFile(from + QStringLiteral("/b.txt"), 2);
    if (c.Taken) w.MakeFile(to + QStringLiteral("/b.txt"), 3);
    CopyFilesToClipboard({a, b}, c.Effect);
    ASSERT_TRUE(ClipboardHasFileDropList());
    ShellInvokeVerb(svPaste, ItemsOf(w.Home(), {QString::fromLatin1(c.Into)}), nullptr);
    EXPECT_EQ(QFileInfo::exists(to + QStringLiteral("/a.txt")), QLatin1String(c.Into) == QLatin1String("to"));
    EXPECT_EQ(ClipboardHasFileDropList(), c.Kept);
  }
  QApplication::clipboard()->clear();
  InstallFileOperationQuestions(std::move(old));
}
