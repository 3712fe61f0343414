#pragma once

#include <functional>

#include <QString>

#include "main_menu.h"

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

// The main menu's items bound to what they do. The window builds the menus
// and gives each named item its command once; from then on the window, the
// lock button and the tests run items and read their check marks by name,
// as a click would, and nobody holds on to menu pointers.
class TMenuCommands {
public:
  // The menus from the table: bar filled, popups parented to owner.
  void Build(QWidget* owner, QMenuBar* bar);

  // A click on the item runs command. A switch item's command switches the
  // check itself (as the lock button, which shares one, does).
  void Bind(const char* name, std::function<void()> command);
  // Every item that makes an object of a kind runs create with its keyword.
  void BindKinds(const std::function<void(const QString& kind)>& create);

  // What a click on the item does (nothing for an item that is disabled).
  void Run(const QString& name);
  bool IsOn(const QString& name) const;
  void SetOn(const QString& name, bool on);
  // Switches a check item over; its new state.
  bool Toggle(const QString& name);
  bool IsEnabled(const QString& name) const;
  void SetEnabled(const QString& name, bool enabled);

  // The items and menus themselves, for what a menu shows (captions, keys,
  // the Projects menu's entries) and for the window's own wiring.
  QAction* Action(const QString& name) const { return FMenu.Action(name); }
  QMenu* Menu(const QString& name) const { return FMenu.Menu(name); }

private:
  TMainMenu FMenu;
};
