/*
 * Checks how dropped paths become objects. ClassifyDrops maps each path, in the order given, to a
 * kind and a file, and silently drops paths it cannot use. The project manager's DropUrls then
 * makes one object per surviving path, but only after the drop switch command has turned drops on.
 * Picture detection is left to the predicate the caller passes in.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>

#include <QCoreApplication>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include "bound_relater.h"
#include "custom_bound.h"
#include "drop_rules.h"
#include "image_bound.h"
#include "launcher_bound.h"
#include "object_registry.h"
#include "project_manager.h"
#include "prompt_service.h"
#include "temp_world.h"

TEST(DropRules, EachNameBecomesItsObjectInOrder) {
  TTempWorld w;
  const QString folder = w.Root() + QStringLiteral("/Photos");
  QDir().mkpath(folder);
  // The content is not an image; only the extension makes this an "image". The predicate sees
  // "jpg", so the extension reaches it lower-cased.
  const QString picture = w.Write(QStringLiteral("beach.JPG"), "not decoded here");
  const QString exePicture = w.Write(QStringLiteral("camera.png"), "\x89PNG");
  // An executable file with a picture extension still comes out as "image", so the extension is
  // checked before the execute bit.
  QFile::setPermissions(exePicture, QFile::ReadOwner | QFile::ExeOwner);
  const QString program = w.Write(QStringLiteral("bin/tool"), "#!/bin/sh\n");
  QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QString launcher =
      w.Write(QStringLiteral("tool.desktop"), ("[Desktop Entry]\nType=Application\nExec=" + program + "\n").toUtf8());
  // A Type=Link entry pointing at a folder does not appear in the expected result. Neither do the
  // web shortcut, the text file or the missing gone.png, even though gone.png has a picture
  // extension.
  const QString folderLink = w.Write(QStringLiteral("photos.lnk"),
                                     ("[Desktop Entry]\nType=Link\nURL=file://" + folder + "\n").toUtf8());
  const QString web = w.Write(QStringLiteral("site.url"), "[InternetShortcut]\nURL=https://example.org/\n");
  const QString text = w.Write(QStringLiteral("notes.txt"), "x");

  const auto isPicture = [](const QString& ext) { return ext == QLatin1String("jpg") || ext == QLatin1String("png"); };
  const QList<TDropAction> actions = ClassifyDrops(
      {folder, picture, program, launcher, folderLink, web, text, exePicture, w.Root() + QStringLiteral("/gone.png")},
      isPicture);
  QStringList got;
  // Strips the root and its slash so paths compare as relative ones. For example, a root of 6
  // characters gives mid(7), which turns "<root>/bin/tool" into "bin/tool".
  for (const TDropAction& a : actions) got << a.Kind + u' ' + a.File.mid(w.Root().size() + 1);
  EXPECT_EQ(got, (QStringList{"listview Photos", "image beach.JPG", "app bin/tool", "app tool.desktop",
                              "image camera.png"}));
  // Index 2 is the plain executable and index 3 is its application launcher, so only the launcher
  // is marked as coming through a shortcut.
  EXPECT_FALSE(actions[2].FromShortcut);
  EXPECT_TRUE(actions[3].FromShortcut);
}

namespace {

// Stands in for the list pane, which is not built yet.
class TReceiver : public TCustomBound {
public:
  explicit TReceiver(QWidget* w) : TCustomBound(w, "TReceiverBound") {}
  void ReceiveDroppedFile(const QString& file, const TShellLink*) override { Received = file; }
  QString Received;
};

}  // namespace

TEST(DropRules, DroppedUrlsMakeObjectsWhenTheSwitchIsOn) {
  TTempWorld w;
  TScopedScriptedPrompts prompts;
  // Registers only when no listview kind exists. If another maker is already registered, the cast
  // at the end fails and that check is skipped.
  if (!IsBoundKindRegistered(QStringLiteral("listview")))
    RegisterBoundKind(QStringLiteral("listview"), [](QWidget* p) { return std::make_unique<TReceiver>(p); });
  const QString program = w.Write(QStringLiteral("run.sh"), "#!/bin/sh\n");
  QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner);
  // A real 8 by 8 PNG is written so the image object can read its width. The extension is
  // upper-case on purpose.
  QImage(8, 8, QImage::Format_RGB32).save(w.Root() + QStringLiteral("/a.PNG"), "PNG");
  const QString picture = w.Root() + QStringLiteral("/a.PNG");
  TProjectManager m(w.ProgramFolder());
  // Drops are refused until the command switches them on.
  EXPECT_FALSE(m.acceptDrops());
  m.Commands().Run(QStringLiteral("CreateObjectbyDrop1"));
  EXPECT_TRUE(m.acceptDrops());

  // What the window's drop handler hands on: the local files of the URLs.
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(program), QUrl::fromLocalFile(picture), QUrl::fromLocalFile(w.Root()),
                QUrl(QStringLiteral("https://example.org/"))});
  // Four URLs give three objects: the https URL yields nothing, and the root folder becomes the
  // third object, a listview.
  m.DropUrls(data.urls());
  ASSERT_EQ(m.Placement().List()->Count(), 3);
  auto* launcher = qobject_cast<TLauncherBound*>(m.Placement().List()->Item(0));
  auto* image = qobject_cast<TImageBound*>(m.Placement().List()->Item(1));
  ASSERT_TRUE(launcher && image);
  EXPECT_EQ(launcher->FileName(), program);
  EXPECT_EQ(image->FileName(), picture);
  EXPECT_EQ(image->PictureWidth, 8);
  if (auto* list = dynamic_cast<TReceiver*>(m.Placement().List()->Item(2))) {
    EXPECT_EQ(list->Received, w.Root());
  }
}
