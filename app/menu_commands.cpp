/*
 * Binds the actions that TMainMenu builds to commands and lets callers run and query them by
 * object name. Build must come first, because Bind and BindKinds find actions that only exist
 * afterwards. Every query and change goes through Action, so an unknown name runs nothing and
 * reads as off and disabled.
 */
#include "menu_commands.h"

#include <QAction>
#include <QMenu>

void TMenuCommands::Build(QWidget* owner, QMenuBar* bar) { FMenu.Build(owner, bar); }

void TMenuCommands::Bind(const char* name, std::function<void()> command) {
  QAction* action = Action(QLatin1String(name));
  if (!action) return;
  bool isSwitch = false;
  // Scans every row, so if a name appeared twice, the last row's Switch flag would count.
  for (const TMenuEntry& e : TMainMenu::Entries())
    if (e.Name && qstrcmp(e.Name, name) == 0) isSwitch = e.Flags & TMenuEntry::Switch;
  if (isSwitch) {
    // Qt has switched the check of a triggered action already: undone, so
    // that the command's own switch is the only one.
    QObject::connect(action, &QAction::triggered, action, [action, command] {
      action->setChecked(!action->isChecked());
      command();
    });
  } else {
    // The action is the connection's context, so the binding ends when the action is deleted.
    QObject::connect(action, &QAction::triggered, action, [command] { command(); });
  }
}

void TMenuCommands::BindKinds(const std::function<void(const QString& kind)>& create) {
  for (const TMenuEntry& e : TMainMenu::Entries()) {
    if (!e.Name || !e.Kind) continue;
    const QString kind = QLatin1String(e.Kind);
    // Bound whether the item is hidden or not, so the hidden DEBUG1 item still creates a "debug"
    // object when it is triggered.
    QObject::connect(Action(QLatin1String(e.Name)), &QAction::triggered, Action(QLatin1String(e.Name)),
                     [create, kind] { create(kind); });
  }
}

void TMenuCommands::Run(const QString& name) {
  if (QAction* action = Action(name)) action->trigger();
}

bool TMenuCommands::IsOn(const QString& name) const {
  const QAction* action = Action(name);
  return action && action->isChecked();
}

void TMenuCommands::SetOn(const QString& name, bool on) {
  if (QAction* action = Action(name)) action->setChecked(on);
}

// The new state is read back: for an unknown or non-checkable item, setChecked changes nothing and
// false is returned.
bool TMenuCommands::Toggle(const QString& name) {
  SetOn(name, !IsOn(name));
  return IsOn(name);
}

bool TMenuCommands::IsEnabled(const QString& name) const {
  const QAction* action = Action(name);
  return action && action->isEnabled();
}

void TMenuCommands::SetEnabled(const QString& name, bool enabled) {
  if (QAction* action = Action(name)) action->setEnabled(enabled);
}
