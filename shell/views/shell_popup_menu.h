#pragma once

#include <functional>

#include <QMenu>
#include <QPoint>

class TShellIDList;

enum TShellContextType { shctExplore, shctNormal, shctDefaultOnly };

// One popup menu holding the program's own items (the actions added to this
// menu) and the shell's verbs for a set of items. The views call ShellPopup
// on a right click and react to the number of the verb that ran.
class TShellPopupMenu : public QMenu {
  Q_OBJECT
public:
  explicit TShellPopupMenu(QWidget* parent = nullptr);

  // Where the shell's verbs go among the own items (clamped to their count).
  unsigned InsertPos() const;
  void SetInsertPos(unsigned pos) { FInsertPos = pos; }
  // While true the shell is not told that renaming is possible: no Rename.
  bool ReadOnly = true;
  TShellContextType ContextType = shctExplore;

  std::function<void(TShellPopupMenu* sender, const TShellIDList& list, QPoint pt, bool& allowPopup)> OnShBeforPopup;
  std::function<void(TShellPopupMenu* sender, QAction* item, const TShellIDList& list)> OnShAfterPopup;

  // Shows the menu for the items at the screen point: 0 when nothing was
  // chosen or the verb failed, an own item's command identifier, or the
  // number of the verb that ran (Rename, 19, is returned without running).
  int ShellPopup(const TShellIDList& list, QPoint screenPoint);

  // The command identifier of an own item: unique in the program and never
  // one of the verb numbers (they are all above 255).
  static int CommandId(QAction* item);

  // Test seam: when set, it is handed the menu that would be shown and
  // returns the action "chosen" (or null), instead of the menu popping up.
  static std::function<QAction*(QMenu* menu)>& Chooser();

private:
  unsigned FInsertPos = 0;
};
