#pragma once

#include <QHash>
#include <QList>
#include <QString>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

// One entry of the main window's menus, as the table in main_menu.cpp lists
// them in menu order.
struct TMenuEntry {
  enum : unsigned {
    Submenu = 1,     // opens a menu (its entries name it as their Menu)
    Checkable = 2,
    Checked = 4,
    Hidden = 8,
    Disabled = 16,
    Switch = 32,     // a check item whose command toggles the check itself
  };
  const char* Menu;       // object name of the menu it is in; nullptr for the menu bar
  const char* Name;       // object name; nullptr for a separator
  const char* Caption;
  unsigned Flags = 0;
  const char* Group = nullptr;     // radio group: one item of a group is checked
  const char* Shortcut = nullptr;  // key sequence, portable text ("F1", "Ctrl+S")
  const char* Kind = nullptr;      // the object kind the item creates
  const char* Icon = nullptr;      // theme icon names, the first one the theme has: "a|b"
};

// The main menu and the drop-confirmation popup, built from the table. The
// menus and actions belong to their Qt parents; they are found by name.
class TMainMenu {
public:
  // Fills bar and makes the popup menus (parented to owner).
  void Build(QWidget* owner, QMenuBar* bar);

  QAction* Action(const QString& name) const { return FActions.value(name); }
  QMenu* Menu(const QString& name) const { return FMenus.value(name); }
  // The entries of the table, in order.
  static QList<TMenuEntry> Entries();

private:
  QHash<QString, QAction*> FActions;
  QHash<QString, QMenu*> FMenus;
};
