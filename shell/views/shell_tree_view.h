#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QPointer>
#include <QTreeView>

#include "dir_watcher.h"
#include "drop_target.h"
#include "shell_actions.h"
#include "shell_drop_target.h"
#include "shell_items.h"
#include "shell_list_view.h"
#include "shell_tree_model.h"

class QTimer;

// The folder tree of the namespace. It renames folders in place, shows the
// shell's verbs in its popup menu, drags folders out and takes drops,
// expands a node a drag rests on, and follows folder changes and volumes.
class TShellTreeView : public QTreeView {
  Q_OBJECT
public:
  explicit TShellTreeView(QWidget* parent = nullptr);
  ~TShellTreeView() override;

  bool IncludeHidden() const { return FModel->IncludeHidden; }
  void SetIncludeHidden(bool include);
  TShVirtuaItems ShVirtuaItems() const { return FModel->ShVirtuaItems; }
  void SetShVirtuaItems(TShVirtuaItems items);
  TShellPopupMenu* ShellPopupMenu() const { return FShellPopupMenu; }
  void SetShellPopupMenu(TShellPopupMenu* menu) { FShellPopupMenu = menu; }
  // The popup menu where the shell has nothing to offer (the desktop, empty space).
  QMenu* PopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(QMenu* menu) { FPopupMenu = menu; }
  bool Checkboxes() const { return FModel->Checkboxes; }
  void SetCheckboxes(bool on);
  // The selection's change is reported this many milliseconds after the last one.
  int ChangeDelay = 0;
  bool Loading = false;

  std::function<void(TShellTreeView* sender, const QModelIndex& node, QPoint pt, int x, int y, bool& canDrag)>
      OnShBeginDrag;
  std::function<void(TShellTreeView* sender, const TShellDragObject& drag, Qt::KeyboardModifiers shift, QPoint pt,
                     bool& accept)>
      OnShDragEnter;
  std::function<void(TShellTreeView* sender, const TShellDragObject& drag, const QModelIndex& node,
                     Qt::KeyboardModifiers shift, int x, int y)>
      OnShDragOver;
  std::function<void(TShellTreeView* sender, const TShellDragObject& drag, const QModelIndex& node,
                     Qt::KeyboardModifiers shift, int x, int y, bool& defaultAction)>
      OnShDragDrop;
  std::function<void(TShellTreeView* sender)> OnShDragLeave;
  // The selection changed (after ChangeDelay).
  std::function<void(TShellTreeView* sender)> OnChange;
  // A right click the owner handles itself: true stops the shell's menu.
  std::function<bool(TShellTreeView* sender, QPoint globalPos)> OnContextPopup;

  // Selects the node of an absolute list, expanding the way there; the
  // root when the list names nothing in the tree.
  void SelectIDList(const QByteArray& absoluteIdList);
  // Selects an existing path; anything else changes nothing.
  bool SelectPath(const QString& path);
  // Opens (expands) the node of a folder and every node above it, without
  // selecting it; false when the tree does not reach it.
  bool ExpandPath(const QString& path);
  // The file-system paths of the open nodes, parents before children.
  QStringList ExpandedPaths() const;
  // The selection's file-system path (empty for virtual folders).
  QString SelectedPath() const;
  // The selection's absolute list, or the root's without a selection.
  QByteArray SelectedIDList() const;
  TShellTreeNodeData* SelectedNode() const;
  // Refreshes every node that is expanded or has children; the others read
  // their expand mark and overlay again.
  void RefreshTree();
  // Starts renaming the selected node in place; false when it cannot be renamed.
  bool EditSelected();
  int MouseState() const { return FMouseState; }
  TShellTreeModel* Model() const { return FModel; }
  // The node of a list, without enumerating anything; null when not in the tree.
  TShellTreeNodeData* ExistingNode(const QByteArray& absoluteIdList) const;
  // Follows a volume notice: renames, prunes or refreshes.
  void DeviceNotice(const TDeviceChangeData& notice);
  // The shell popup for a node, and the tree's reaction.
  int ShellContextMenu(TShellTreeNodeData* node, QPoint globalPos);
  // The folders the watcher follows: those of the nodes that are populated.
  QStringList WatchedFolders() const;
  // Whether a node stands for one of these folders (paths), wherever it is shown.
  bool ShowsAnyOf(const QStringList& folders) const;
  TShDirWatcher* Watcher() const { return FWatcher; }

protected:
  // The node of an absolute list, opening the nodes above it on the way;
  // the root when the tree does not reach it. Where a folder on the way has
  // not answered yet, the deepest node reached, and waiting is set.
  TShellTreeNodeData* OpenNodeFor(const QByteArray& list, bool* waiting);
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dragLeaveEvent(QDragLeaveEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  void startDrag(Qt::DropActions) override {}
  void changeEvent(QEvent* e) override;

private:
  void Expanded(const QModelIndex& index);
  bool ExpandList(const QByteArray& list);
  void OpenFirstChild();
  void ChildrenArrived(const QByteArray& list);
  void UpdateWatchedFolders();
  void FolderChange();
  bool RenameNode(TShellTreeNodeData* node, const QString& name);
  void StartDrag();
  void SetDropHighlight(const QModelIndex& node);
  // Hands the drag to the drop target of the node at pos; the effect.
  void SetUpDrop();
  void HoverNotice();
  bool MayExpandWhileDragging(TShellTreeNodeData* node) const;
  void FireChange();

  TShellTreeModel* FModel;
  QPointer<TShellPopupMenu> FShellPopupMenu;
  QPointer<QMenu> FPopupMenu;
  QPointer<TShDirWatcher> FWatcher;
  QTimer* FChangeTimer;
  QTimer* FHoverTimer;
  int FMouseState = 0;
  Qt::MouseButton FPressButton = Qt::NoButton;
  // A right press on a folder shows its menu at the release; whether the
  // right button is down.
  TMenuAtRelease FMenu;
  bool FRightDown = false;
  void ContextMenuAt(QPoint viewportPos, QPoint globalPos, bool keyboard);
  QPoint FPressPoint;
  // Nodes a refresh may delete are held as persistent indexes.
  QPersistentModelIndex FPressNode, FDropNode, FHoverNode;
  int FHoverCount = 0;
  QPoint FDragPoint;
  Qt::KeyboardModifiers FDragKeys;
  TFileDrop FDrop;  // the drag of files over the tree
  bool FFetching = false;
  // The root's first child opens once the root's children are in.
  bool FOpenFirst = false;
  // A selection (or opening) that waits for a folder's children; null for none.
  QByteArray FGoal;
  bool FGoalSelects = false;
};
