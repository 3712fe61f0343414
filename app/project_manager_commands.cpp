// Commands of the main window that reach outside the project window: files
// dropped on it, the drop question of the file panes, pictures to show, and
// add-on modules.
#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include "addon_mgr.h"
#include "bound_relater.h"
#include "custom_bound.h"
#include "prompt_service.h"
#include "list_view_bound.h"
#include "zel_shell_ctrl.h"
#include "drop_rules.h"
#include "grid_scroll_box.h"
#include "module_bound.h"
#include "picture_formats.h"
#include "picture_loader.h"
#include "project_manager.h"
#include "viewer_form.h"

void TProjectManager::CreateObjectByDropClick() {
  Toggle("CreateObjectbyDrop1");
  setAcceptDrops(IsChecked("CreateObjectbyDrop1"));
}

void TProjectManager::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TProjectManager::dropEvent(QDropEvent* event) {
  event->acceptProposedAction();
  DropUrls(event->mimeData()->urls(), FScrollBox->Host()->mapFrom(this, event->position().toPoint()));
}

void TProjectManager::DropUrls(const QList<QUrl>& urls, QPoint at) {
  QStringList files;
  for (const QUrl& url : urls)
    if (url.isLocalFile()) files.append(url.toLocalFile());
  DropFiles(files, at);
}

void TProjectManager::DropFiles(const QStringList& files, QPoint at) {
  // Pictures: what the picture loader's plug-ins announce, and what Qt reads.
  const auto isPicture = [this](const QString& ext) {
    return (FPictureLoader && FPictureLoader->IsSupportedExtension(ext)) || PictureFormats::IsBuiltIn(ext);
  };
  for (const TDropAction& action : ClassifyDrops(files, isPicture)) {
    TCustomBound* object = CreateObject(action.Kind, false);
    if (!object) continue;
    object->ReceiveDroppedFile(action.File, action.FromShortcut ? &action.Shortcut : nullptr);
    // Where the files were dropped, the next ones beside it.
    FPlacement->PlaceNew(object, at);
  }
}

void TProjectManager::ConfirmFileOperation(int& result) {
  if (!IsChecked("ConfirmRequest1")) return;
  const QPoint at = QCursor::pos();
  Item("Cancel1")->setChecked(true);
  QCoreApplication::processEvents();
  Menu(QStringLiteral("popFileControl"))->exec(at);
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  result = IsChecked("Copy1") ? 1 : IsChecked("Move1") ? 2 : 3;
}

void TProjectManager::OpenPictureRequest(QObject* sender, const QString& file, const QStringList& files,
                                         const QString& kind) {
  if (kind != QLatin1String("IMAGE")) return;
  // Before the windows are made there is no viewer to show it in.
  if (FImageView) FImageView->OpenViewer(sender, file, files);
}

void TProjectManager::AddonClick() {
  const QString path = FAddOnMgr ? FAddOnMgr->ChooseModule() : QString();
  if (!path.isEmpty())
    if (auto* module = qobject_cast<TModuleBound*>(CreateObject(QStringLiteral("module"), false)))
      module->SetModuleFile(path);
  FPlacement->ResolveAllRelations();
}

void TProjectManager::SecondStart(const QStringList& lines) {
  setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  show();
  raise();
  activateWindow();
  // While a project opens, what was given would be cleared with the window.
  if (FLoading || (FStartTimer && FStartTimer->isActive())) {
    QTimer::singleShot(200, this, [this, lines] { SecondStart(lines); });
    return;
  }
  for (const QString& line : lines) {
    const QString kind = line.section(u' ', 0, 0), path = line.section(u' ', 1);
    if (path.isEmpty()) continue;
    if (kind == QLatin1String("folder")) {
      // The second start found it to be a folder; the pane lists it as usual.
      if (auto* list = qobject_cast<TListViewBound*>(CreateObject(QStringLiteral("listview"), false))) {
        FPlacement->PlaceNew(list, QPoint(-1, -1));
        list->List()->GoToWithMask(path);
      }
    } else if (kind == QLatin1String("file")) {
      const QString ext = QFileInfo(path).suffix().toLower();
      if (!ext.isEmpty() && PictureExtensions().contains(ext))
        OpenPictureRequest(nullptr, path, {path}, QStringLiteral("IMAGE"));
    }
  }
}
