/*
 * Builds and runs the combined popup of a TShellPopupMenu. The menu's own visible actions are
 * copied into a temporary QMenu, and the shell verbs for the item list are spliced in at
 * InsertPos: plain verbs, an Open With submenu, then Undo and Redo. The chosen action is then
 * sorted out. An own item reports through OnShAfterPopup and returns its CommandId; Undo and Redo
 * return 0; Rename is returned without running; any other verb runs through ShellInvokeVerb. When
 * the static Chooser is set it replaces exec, and the actions a real menu would have run are
 * triggered by hand.
 */
#include "shell_popup_menu.h"

#include <QIcon>

#include "app_info.h"
#include "file_undo.h"
#include "menu_keys.h"
#include "shell_items.h"
#include "shell_verbs.h"

namespace {

// Property names stored on actions: the lazily given command identifier of own items, the verb
// number of shell entries, and the application identifier of Open With entries.
const char* const kCommandId = "zelCommandId";
const char* const kVerb = "zelShellVerb";
const char* const kApp = "zelShellApp";

}  // namespace

TShellPopupMenu::TShellPopupMenu(QWidget* parent) : QMenu(parent) {}

std::function<QAction*(QMenu*)>& TShellPopupMenu::Chooser() {
  static std::function<QAction*(QMenu*)> chooser;
  return chooser;
}

// Only visible own actions are counted, so the verbs never land past the end. For example,
// FInsertPos 5 with 3 visible own actions gives 3, which puts the verbs after all of them.
unsigned TShellPopupMenu::InsertPos() const {
  unsigned own = 0;
  for (QAction* a : actions())
    if (a->isVisible()) ++own;
  return std::min(FInsertPos, own);
}

// A function-static counter starting at 256 hands out identifiers on first request and stores them
// on the action. Later calls therefore return the same number for the same action. A null action
// gives 0.
int TShellPopupMenu::CommandId(QAction* item) {
  if (!item) return 0;
  static int next = 256;
  QVariant id = item->property(kCommandId);
  if (!id.isValid()) {
    id = next++;
    item->setProperty(kCommandId, id);
  }
  return id.toInt();
}

int TShellPopupMenu::ShellPopup(const TShellIDList& list, QPoint screenPoint) {
  // An empty list or one without a parent folder shows nothing; OnShBeforPopup may still veto the
  // popup by clearing allow.
  if (list.Count() == 0 || !list.ParentFolder()) return 0;
  bool allow = true;
  if (OnShBeforPopup) OnShBeforPopup(this, list, screenPoint, allow);
  if (!allow) return 0;

  QList<int> verbs = ShellVerbsFor(list, !ReadOnly);
  // Default-only menus keep just the first verb, or none when the list is empty.
  if (ContextType == shctDefaultOnly) verbs = verbs.mid(0, verbs.isEmpty() ? 0 : 1);

  QMenu menu(parentWidget());
  menu.setObjectName(QStringLiteral("ShellPopupMenu"));
  QList<QAction*> own;
  for (QAction* a : actions())
    if (a->isVisible()) own.append(a);
  const int insertAt = int(InsertPos());
  QAction* defaultAction = nullptr;
  // A 0 in verbs stands for a separator. A separator opens the block unless the menu is empty or
  // already ends with one.
  auto addVerbs = [&] {
    if (!menu.actions().isEmpty() && !menu.actions().last()->isSeparator()) menu.addSeparator();
    for (int verb : verbs) {
      if (verb == 0) {
        menu.addSeparator();
        continue;
      }
      QAction* a = nullptr;
      // Open With becomes a submenu whose entries all carry svOpenWith plus an application
      // identifier. The continue keeps it from ever being the default action.
      if (verb == svOpenWith) {
        // The applications registered for the first item's type.
        QMenu* sub = menu.addMenu(ShellVerbCaption(verb));
        sub->setObjectName(QStringLiteral("ShellVerb2"));
        sub->menuAction()->setObjectName(QStringLiteral("ShellVerb2"));
        const QString path = list.FullPath(0);
        for (const TAppInfo& app : ApplicationsForType(MimeTypeOfFile(path))) {
          QAction* appAction = sub->addAction(QIcon::fromTheme(app.IconName), app.Name);
          appAction->setProperty(kVerb, int(svOpenWith));
          appAction->setProperty(kApp, app.Id);
        }
        // The program's own viewer, for the pictures it reads.
        const TOwnViewer& own = OwnViewer();
        if (own.CanOpen && own.CanOpen(path)) {
          if (!sub->isEmpty()) sub->addSeparator();
          QAction* viewer = sub->addAction(QIcon::fromTheme(QStringLiteral("image-x-generic")), own.Name);
          viewer->setObjectName(QStringLiteral("OwnViewer"));
          viewer->setProperty(kVerb, int(svOpenWith));
          viewer->setProperty(kApp, QString::fromLatin1(OwnViewerId));
        }
        if (sub->isEmpty()) sub->addAction(tr("(no application registered)"))->setEnabled(false);
        continue;
      }
      a = menu.addAction(ShellVerbCaption(verb));
      a->setObjectName(QStringLiteral("ShellVerb%1").arg(verb));
      a->setProperty(kVerb, verb);
      ShowKeyInMenu(a, ShellVerbKey(verb));
      // The first plain verb added becomes the menu's default (bold) entry.
      if (!defaultAction) defaultAction = a;
    }
    // Undo and Redo of the program's file operations, naming them.
    AddUndoActions(&menu, parentWidget());
    // The closing separator is added only when own items follow the verbs.
    if (insertAt < own.size()) menu.addSeparator();
  };
  // The verbs go in just before own item insertAt. When insertAt equals the count (e.g. no own
  // items), they are appended after the loop instead.
  for (int i = 0; i < own.size(); ++i) {
    if (i == insertAt) addVerbs();
    menu.addAction(own[i]);
  }
  if (insertAt >= own.size()) addVerbs();
  if (defaultAction) menu.setDefaultAction(defaultAction);

  QAction* chosen = nullptr;
  if (Chooser()) {
    chosen = Chooser()(&menu);
    // A real menu triggers what was clicked; the seam does it here.
    if (chosen && own.contains(chosen)) chosen->trigger();
  } else {
    chosen = menu.exec(screenPoint);
  }
  if (!chosen) return 0;
  // Undo and Redo name themselves by object name and never count as a verb, so the caller sees 0.
  if (chosen->objectName() == QLatin1String("FileUndo") || chosen->objectName() == QLatin1String("FileRedo")) {
    // A real menu has run it already.
    if (Chooser()) chosen->trigger();
    return 0;
  }
  if (own.contains(chosen)) {
    if (OnShAfterPopup) OnShAfterPopup(this, chosen, list);
    return CommandId(chosen);
  }
  // Actions without kVerb, such as the disabled placeholder entry, give 0 here and count as
  // nothing chosen.
  const int verb = chosen->property(kVerb).toInt();
  if (verb == 0) return 0;
  // Rename is handed back unrun so the calling view can start its own in-place editor.
  if (verb == svRename) return svRename;
  // kApp is empty for plain verbs; the verb number comes back only when ShellInvokeVerb reports
  // success.
  return ShellInvokeVerb(verb, list, parentWidget(), chosen->property(kApp).toString()) ? verb : 0;
}
