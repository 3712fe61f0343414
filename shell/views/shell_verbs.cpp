/*
 * Decides which shell verbs a selection of items offers, gives each verb its caption and shortcut,
 * and carries a chosen verb out. ShellVerbsFor builds the menu from the attributes every item
 * shares, from whether each item has a real file behind it, and from the item kind.
 * ShellInvokeVerb turns the items into real paths and dispatches on the verb. Opening goes through
 * ShellOpenItem, which asks before running programs, then tries the program's own viewer, then the
 * desktop. The own viewer is a process-wide pair of callbacks installed through SetOwnViewer.
 */
#include "shell_verbs.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include "app_info.h"
#include "localize.h"
#include "paths.h"
#include "program_icons.h"
#include "prompt_service.h"
#include "properties_dialog.h"
#include "data_object.h"
#include "file_operation.h"
#include "file_operation_dialog.h"
#include "file_operation_notifier.h"
#include "file_operations.h"
#include "hand_over.h"
#include "io_threads.h"
#include "shell_actions.h"
#include "shell_items.h"
#include "shell_namespace.h"
#include "trash.h"

namespace {

// The file behind item i: its path, or for a trashed item the file in the trash.
QString RealPath(const TShellIDList& items, int i) { return RealPathFromIDList(items.AbsoluteIDList(i)); }

// Items without a file are dropped, so the result has Count() entries only when every item has a
// real path; ShellVerbsFor relies on that as its "real" test.
QStringList RealPaths(const TShellIDList& items) {
  QStringList paths;
  for (int i = 0; i < items.Count(); ++i) {
    const QString p = RealPath(items, i);
    if (!p.isEmpty()) paths.append(p);
  }
  return paths;
}

bool AllHave(const TShellIDList& items, quint32 mask) { return items.HasAttributes(mask); }

// Only the first id of each item's list decides its kind; an empty selection yields false.
bool AllOfKind(const TShellIDList& items, TIdKind kind) {
  for (int i = 0; i < items.Count(); ++i) {
    TItemId id;
    if (!IdList::First(items.Item(i), &id) || id.Kind != kind) return false;
  }
  return items.Count() > 0;
}

// An empty list is not "all trashed", so Restore on no paths fails and Move to Trash falls through
// to its ordinary branch.
bool AllTrashed(const QStringList& paths) {
  for (const QString& p : paths)
    if (!Trash::IsTrashedItem(p)) return false;
  return !paths.isEmpty();
}

}  // namespace

// Zero is no verb but the separator in verb lists, and unknown verbs get an empty caption.
QString ShellVerbCaption(int verb) {
  switch (verb) {
    case svOpen: return QStringLiteral("Open");
    case svOpenWith: return QStringLiteral("Open With...");
    case svPaste: return QStringLiteral("Paste");
    case svMoveToTrash: return QStringLiteral("Move to Trash");
    case svRename: return QStringLiteral("Rename");
    case svProperties: return QStringLiteral("Properties");
    case svCut: return QStringLiteral("Cut");
    case svCopy: return QStringLiteral("Copy");
    case svCopyLocation: return QStringLiteral("Copy Location");
    case svDeletePermanently: return QStringLiteral("Delete Permanently");
    case svRestore: return QStringLiteral("Restore");
    case svEmptyTrash: return QStringLiteral("Empty Trash");
    default: return {};
  }
}

QKeySequence ShellVerbKey(int verb) {
  switch (verb) {
    case svPaste: return QKeySequence(Qt::CTRL | Qt::Key_V);
    case svMoveToTrash: return QKeySequence(Qt::Key_Delete);
    case svRename: return QKeySequence(Qt::Key_F2);
    case svCut: return QKeySequence(Qt::CTRL | Qt::Key_X);
    case svCopy: return QKeySequence(Qt::CTRL | Qt::Key_C);
    case svDeletePermanently: return QKeySequence(Qt::SHIFT | Qt::Key_Delete);
    default: return {};
  }
}

// For example, one folder with none of the tested attributes and no real path first collects Open,
// 0, 0, 0, Properties, which the clean-up below reduces to Open, 0, Properties.
QList<int> ShellVerbsFor(const TShellIDList& items, bool canRename) {
  QList<int> verbs;
  const int n = items.Count();
  if (n == 0) return verbs;
  const bool single = n == 1;
  const bool folder = single && AllHave(items, SFGAO_FOLDER);
  const bool real = RealPaths(items).size() == n;
  verbs << svOpen;
  if (single && !folder && real) verbs << svOpenWith;
  verbs << 0;
  if (AllHave(items, SFGAO_CANMOVE)) verbs << svCut;
  if (AllHave(items, SFGAO_CANCOPY) && real) verbs << svCopy;
  if (folder && AllHave(items, SFGAO_DROPTARGET) && ClipboardHasFileDropList()) verbs << svPaste;
  if (real) verbs << svCopyLocation;
  verbs << 0;
  if (canRename && single && AllHave(items, SFGAO_CANRENAME)) verbs << svRename;
  if (AllHave(items, SFGAO_CANDELETE)) verbs << svMoveToTrash << svDeletePermanently;
  // Trashed items go back or go for good; the Trash itself is emptied.
  if (real && AllOfKind(items, TIdKind::TrashEntry)) verbs << svRestore << svDeletePermanently;
  if (single && AllOfKind(items, TIdKind::Trash)) verbs << svEmptyTrash;
  verbs << 0 << svProperties;
  // No doubled or trailing separators.
  QList<int> out;
  for (int v : verbs) {
    // A separator is kept only when it follows a real verb, which removes leading and doubled
    // ones.
    if (v == 0 && (out.isEmpty() || out.last() == 0)) continue;
    out << v;
  }
  while (!out.isEmpty() && out.last() == 0) out.removeLast();
  return out;
}

namespace {

// A function-local static, so the slot exists on first use, whichever of the setter or getter runs
// first.
TOwnViewer& OwnViewerSlot() {
  static TOwnViewer viewer;
  return viewer;
}

}  // namespace

void SetOwnViewer(TOwnViewer viewer) { OwnViewerSlot() = std::move(viewer); }
const TOwnViewer& OwnViewer() { return OwnViewerSlot(); }

bool ShellOpenItem(const QString& path, QWidget* owner) {
  if (path.isEmpty()) return false;
  const QFileInfo fi(path);
  // A ".desktop" launcher counts as a program only when it is a regular file.
  const bool launcher = fi.isFile() && path.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive);
  if (IsProgramFile(path) || launcher) {
    // A program is never run by a double click alone.
    const QString question =
        Translate(QStringLiteral("MSGID_SH001:\"%1\" is a program.\nDo you want to run it, or open it as a file?"))
            .arg(fi.fileName());
    // The default choice is index 2, Cancel; any answer other than Run (0) or Open (1) gives up.
    const int answer = Prompts().Choose(Translate(QStringLiteral("MSGID_SH002:Run or open")), question,
                                        {QStringLiteral("Run"), QStringLiteral("Open"), QStringLiteral("Cancel")}, 2);
    if (answer == 0) {
      QString why;
      if (LaunchFile(path, fi.absolutePath(), &why)) return true;
      ShowMessage(why, TMsgKind::Warning);
      return false;
    }
    if (answer != 1) return false;
  }
  // Nothing on this desktop opens the type: the program's own viewer does
  // for the pictures it reads.
  const TOwnViewer& own = OwnViewer();
  // The own viewer is used only when both callbacks are set, it accepts the path, and no
  // application is registered for the file's MIME type.
  if (!fi.isDir() && own.CanOpen && own.Open && own.CanOpen(path) &&
      ApplicationsForType(MimeTypeOfFile(path)).isEmpty()) {
    own.Open(path, owner);
    return true;
  }
  if (QDesktopServices::openUrl(QUrl::fromLocalFile(path))) return true;
  // Say so rather than do nothing.
  ShowMessage(Translate(QStringLiteral("MSGID_SH003:No application is registered to open \"%1\".")).arg(fi.fileName()),
              MimeTypeOfFile(path));
  return false;
}

bool EmptyTrash(QWidget* owner) {
  const int answer = Prompts().Choose(
      QStringLiteral("Empty Trash"),
      QStringLiteral("Empty the Trash? Every item in it will be deleted permanently. This cannot be undone."),
      {QStringLiteral("Empty Trash"), QStringLiteral("Cancel")}, 1);
  if (answer != 0) return false;
  // What the trashes hold is read on an I/O thread (a volume's trash may be
  // on a disk that answers late); the deleting then shows its progress.
  TIoThreads::Global().Post([] {
    QStringList tops;
    for (const TMountEntry& m : UserVolumes(ReadMountTable(ShellRoots::MountTable()))) tops.append(m.MountPoint);
    QStringList items;
    for (const Trash::TTrashDirectory& t : Trash::UserTrashes(tops)) items += Trash::TrashItems(t);
    RunOnInterfaceThread([items, tops] {
      // No confirmation flag, since the user has just confirmed above.
      if (!items.isEmpty()) RunFileOperation(FO_DELETE, items, QString(), FOF_NOCONFIRMATION);
      TIoThreads::Global().Post([tops] {
        // Info files whose items were gone already go too.
        QStringList trashes;
        for (const Trash::TTrashDirectory& t : Trash::UserTrashes(tops)) {
          Trash::RemoveOrphanInfos(t);
          trashes.append(t.Path);
        }
        TFileOperationNotifier::Instance().Changed(trashes);
      });
    });
  });
  return true;
}

bool ShellInvokeVerb(int verb, const TShellIDList& items, QWidget* owner, const QString& appId) {
  const QStringList paths = RealPaths(items);
  switch (verb) {
    case svOpen: {
      bool any = false;
      // The call comes before "|| any" so that every path is opened even after an earlier success.
      for (const QString& p : paths) any = ShellOpenItem(p, owner) || any;
      return any;
    }
    case svOpenWith: {
      // Only the first path goes to the program's own viewer; other application ids go to the
      // launcher with all paths.
      if (appId == QLatin1String(OwnViewerId)) {
        if (paths.isEmpty() || !OwnViewer().Open) return false;
        OwnViewer().Open(paths.first(), owner);
        return true;
      }
      QString error;
      if (LaunchApplication(appId, paths, &error)) return true;
      ShowMessage(error, TMsgKind::Error);
      return false;
    }
    case svPaste:
      // Pasting needs exactly one real target folder.
      return paths.size() == 1 && ShellPasteInto(paths.first());
    // The engine asks before it deletes. What is in the Trash already can
    // only go for good.
    case svMoveToTrash:
      // Items already in the trash are deleted without the undo flag; anything else is deleted
      // with the undo flag. A result of zero counts as success.
      if (AllTrashed(paths)) return RunFileOperation(FO_DELETE, paths, QString(), 0) == 0;
      return !paths.isEmpty() && RunFileOperation(FO_DELETE, paths, QString(), FOF_ALLOWUNDO) == 0;
    case svRestore:
      return AllTrashed(paths) && RunFileOperation(FO_RESTORE, paths, QString(), FOF_ALLOWUNDO) == 0;
    case svEmptyTrash:
      return EmptyTrash(owner);
    case svDeletePermanently:
      return !paths.isEmpty() && RunFileOperation(FO_DELETE, paths, QString(), 0) == 0;
    case svProperties:
      ShowPropertiesDialog(items, owner);
      return true;
    case svCut:
    case svCopy:
      if (paths.isEmpty()) return false;
      // Cut and Copy share one clipboard call and differ only in the drop effect they announce.
      CopyFilesToClipboard(paths, verb == svCut ? DROPEFFECT_MOVE : DROPEFFECT_COPY);
      return true;
    case svCopyLocation:
      if (paths.isEmpty()) return false;
      // Several locations are put on the clipboard one per line.
      QApplication::clipboard()->setText(paths.join(u'\n'));
      return true;
    default:
      return false;
  }
}
