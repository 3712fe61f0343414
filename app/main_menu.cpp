/*
 * Builds the main window's menu bar, its submenus and actions, and the popup menus from the single
 * table kEntries, taking the rows in order. Each row names its menu by object name, and that menu
 * is looked up in FMenus as Build goes, so a submenu's row comes before its items. Popup menus
 * from kPopups are made first, so their rows can stand anywhere. Flags set the check, visibility
 * and enabled state; rows that share a Group form one action group. Kind is stored as the action's
 * data. Build keeps every menu and action by name for Menu and Action to return.
 */
#include "main_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QWidget>

namespace {

using E = TMenuEntry;

// Top-level menus have no Menu; popup menus are named but stand apart.
const TMenuEntry kEntries[] = {
    {nullptr, "File1", "&File", E::Submenu},
    {"File1", "New1", "&New Project", 0, nullptr, nullptr, nullptr, "document-new"},
    {"File1", "Save1", "&Save Project", 0, nullptr, "Ctrl+S", nullptr, "document-save"},
    {"File1", nullptr, nullptr},
    {"File1", "Temp1", "&Temporary", 0, nullptr, nullptr, nullptr, "folder-temp"},
    {"File1", nullptr, nullptr},
    {"File1", "About1", "&About", 0, nullptr, nullptr, nullptr, "help-about"},
    {"File1", nullptr, nullptr},
    {"File1", "Exit1", "&Exit", 0, nullptr, "Ctrl+Q", nullptr, "application-exit"},

    {nullptr, "App1", "&Application", E::Submenu},
    {"App1", "PictureProcessing1", "&Picture Processing", E::Submenu},
    {"PictureProcessing1", "Nearest1", "&Fast", E::Checkable | E::Checked, "PictureProcessing"},
    {"PictureProcessing1", "Complement1", "&High quality", E::Checkable, "PictureProcessing"},
    {"App1", "DragandDrop1", "&Drag and Drop", E::Submenu | E::Hidden},
    {"DragandDrop1", "ConfirmRequest1", "Confirm &Request", E::Checkable, "DragnDrop"},
    {"DragandDrop1", "Default1", "&Default", E::Checkable | E::Checked, "DragnDrop"},
    {"App1", "CreateObjectbyDrop1", "Create &Object by Drop", E::Checkable | E::Switch},
    {"App1", "Expert1", "E&xpert", E::Checkable | E::Switch},
    {"App1", nullptr, nullptr},
    {"App1", "Cursor1", "&Cursor", E::Submenu},
    {"Cursor1", "Static1", "&Static", E::Checkable | E::Checked, "Cursor"},
    {"Cursor1", "Dynamic1", "&Dynamic", E::Checkable, "Cursor"},
    {"App1", "BackgroundColor1", "Fore/Back Colo&r", 0, nullptr, nullptr, nullptr, "preferences-desktop-color"},
    {"App1", "Bevels1", "&Bevels", E::Checkable | E::Checked | E::Switch},
    {"App1", nullptr, nullptr},
    {"App1", "Locked1", "&Locked", E::Checkable | E::Switch, nullptr, nullptr, nullptr, "object-locked"},

    {nullptr, "Projects1", "&Projects", E::Submenu},
    {"Projects1", "Maintenance1", "&Maintenance", 0, nullptr, nullptr, nullptr, "document-properties"},
    {"Projects1", nullptr, nullptr},

    {nullptr, "Objects1", "&Objects", E::Submenu},
    {"Objects1", "Delete1", "&Delete", E::Disabled, nullptr, "Del", nullptr, "edit-delete"},
    {"Objects1", nullptr, nullptr},
    {"Objects1", "TreeView1", "&TreeView", 0, nullptr, nullptr, "treeview", "view-list-tree|folder-open|folder"},
    {"Objects1", "mnuAddListView1", "List&View", 0, nullptr, nullptr, "listview", "view-list-details|x-office-document|text-x-generic"},
    {"Objects1", "mnuAddLabel1", "&Label", 0, nullptr, nullptr, "label", "insert-text|format-text-bold-symbolic|text-x-generic"},
    {"Objects1", "Image1", "&Image", 0, nullptr, nullptr, "image", "image-x-generic"},
    {"Objects1", "Application1", "La&uncher", 0, nullptr, nullptr, "app", "application-x-executable"},
    {"Objects1", "Thumbnail1", "Thumb&nail", 0, nullptr, nullptr, "thumbnail", "view-preview|folder-pictures|image-x-generic"},
    {"Objects1", "MemoPad1", "Memo&Pad", 0, nullptr, nullptr, "memopad", "accessories-text-editor"},
    {"Objects1", "DEBUG1", "DE&BUG", E::Hidden, nullptr, nullptr, "debug", "utilities-terminal|text-x-generic"},
    {"Objects1", nullptr, nullptr},
    {"Objects1", "Addon1", "&Addon", 0, nullptr, nullptr, nullptr, "application-x-addon"},
    {"Objects1", "Slave1", "&Slave", 0, nullptr, nullptr, "slave", "window-new|applications-system-symbolic"},
    {"Objects1", nullptr, nullptr},
    {"Objects1", "Relation1", "&Relation Manager", E::Checkable},

    {nullptr, "Window1", "&Window", E::Submenu},
    {"Window1", "FitToGrid1", "FitTo&Grid", E::Checkable | E::Switch},
    {"Window1", nullptr, nullptr},
    {"Window1", "FitToWindow1", "FitTo&Window", E::Checkable | E::Switch},
    {"Window1", "FullScreen1", "&FullScreen", E::Checkable | E::Switch, nullptr, "F11", nullptr, "view-fullscreen"},
    {"Window1", "HideMenu1", "&HideMenu", E::Checkable | E::Switch},
    {"Window1", nullptr, nullptr},
    {"Window1", "InitReferencePoint1", "&InitReferencePoints"},
    {"Window1", "Restore1", "&Restore", 0, nullptr, nullptr, nullptr, "view-restore"},

    {nullptr, "Help1", "&Help", 0, nullptr, "F1"},

    {"popFileControl", "Copy1", "Copy", E::Checkable, "FileControl"},
    {"popFileControl", "Move1", "Move", E::Checkable, "FileControl"},
    {"popFileControl", "ShortCut1", "ShortCut", E::Checkable | E::Hidden, "FileControl"},
    {"popFileControl", "Cancel1", "Cancel", E::Checkable | E::Checked, "FileControl"},
};

// Menus that are not on the bar; their rows name them as Menu, and Build makes them before reading
// any row.
const char* const kPopups[] = {"popFileControl"};

// The first of the entry's theme names the desktop's theme has; an item that
// makes an object always shows a picture (the style's) where the theme has none.
QIcon MenuIcon(const TMenuEntry& e, QWidget* owner) {
  // The names are tried in their listed order: for "view-list-tree|folder-open|folder" on a theme
  // without the first, folder-open is used.
  for (const QString& name : QString::fromLatin1(e.Icon).split(u'|', Qt::SkipEmptyParts)) {
    const QIcon icon = QIcon::fromTheme(name);
    if (!icon.isNull()) return icon;
  }
  // Rows with a Kind, plus the add-on item that has none, count as making an object and get the
  // style's file picture; any other item with no theme match gets a null icon and shows no
  // picture.
  const bool makesObject = e.Kind || qstrcmp(e.Name, "Addon1") == 0;
  return makesObject ? owner->style()->standardIcon(QStyle::SP_FileIcon) : QIcon();
}

}  // namespace

// A copy of the table in row order, so that TMenuCommands can read the flags and kinds of the
// rows.
QList<TMenuEntry> TMainMenu::Entries() { return QList<TMenuEntry>(std::begin(kEntries), std::end(kEntries)); }

void TMainMenu::Build(QWidget* owner, QMenuBar* bar) {
  // Parented to owner, so Qt deletes them together with it.
  for (const char* name : kPopups) {
    auto* popup = new QMenu(owner);
    popup->setObjectName(QLatin1String(name));
    FMenus.insert(QLatin1String(name), popup);
  }
  // Only needed while building: each group is parented to owner and is made when its first member
  // is read.
  QHash<QString, QActionGroup*> groups;
  for (const TMenuEntry& e : kEntries) {
    // A null Menu means the row belongs to the menu bar itself.
    QMenu* menu = e.Menu ? FMenus.value(QLatin1String(e.Menu)) : nullptr;
    if (!e.Name) {
      menu->addSeparator();
      continue;
    }
    const QString name = QLatin1String(e.Name);
    const QString caption = QString::fromUtf8(e.Caption);
    QAction* action;
    if (e.Flags & TMenuEntry::Submenu) {
      // A nested submenu is parented to the menu that holds it, and a top-level one to owner.
      auto* sub = new QMenu(caption, menu ? static_cast<QWidget*>(menu) : owner);
      sub->setObjectName(name);
      FMenus.insert(name, sub);
      action = sub->menuAction();
      if (menu)
        menu->addAction(action);
      else
        bar->addMenu(sub);
    } else if (menu) {
      action = menu->addAction(caption);
    } else {
      // An item of the bar itself; its key works wherever the focus is.
      action = bar->addAction(caption);
      owner->addAction(action);
      action->setShortcutContext(Qt::ApplicationShortcut);
    }
    action->setObjectName(name);
    // The checkable flag comes first because QAction ignores setChecked on an action that is not
    // checkable, so E::Checked alone would do nothing.
    action->setCheckable(e.Flags & TMenuEntry::Checkable);
    action->setChecked(e.Flags & TMenuEntry::Checked);
    if (e.Flags & TMenuEntry::Hidden) action->setVisible(false);
    if (e.Flags & TMenuEntry::Disabled) action->setEnabled(false);
    // Portable text such as "Ctrl+S" is parsed here into the platform's key sequence.
    if (e.Shortcut) action->setShortcut(QKeySequence(QLatin1String(e.Shortcut)));
    // The kind keyword, for example "treeview", rides along as the action's data.
    if (e.Kind) action->setData(QLatin1String(e.Kind));
    // Where the desktop's icon theme has the picture; the menu bar itself
    // keeps its words (it would show an icon instead).
    if (e.Icon && menu) action->setIcon(MenuIcon(e, owner));
    // QActionGroup is exclusive by default, so checking "Complement1" unchecks "Nearest1" in the
    // "PictureProcessing" group.
    if (e.Group) {
      QActionGroup*& group = groups[QLatin1String(e.Group)];
      if (!group) group = new QActionGroup(owner);
      group->addAction(action);
    }
    // Kept by object name for Action; a submenu is stored here through its menuAction.
    FActions.insert(name, action);
  }
}
