/*
 * A QTreeView over TShellTreeModel that shows the shell namespace from the desktop down, reading
 * nodes lazily through RefreshChildren. A read that returns false means the disk has not answered
 * yet. Pending work is then kept in FGoal, and ChildrenArrived resumes selecting or expanding when
 * the children come in. A TShDirWatcher watches the folders of populated nodes, recomputed by
 * UpdateWatchedFolders after each change; its notices, device notices and the program's own
 * operation notices lead to RefreshTree. FMouseState (0 idle, 1 left press on a node, 2 right
 * press on a non-root node, 3 dragging) separates drags, deferred right-click menus and suppressed
 * refreshes. Drops go through TFileDrop, whose callbacks highlight the target node and open it
 * after a hover.
 */
#include "shell_tree_view.h"

#include <algorithm>

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QDeadlineTimer>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QUrl>

#include "dir_watcher.h"
#include "file_undo.h"
#include "io_threads.h"
#include "shell_file_list.h"
#include "file_operation_notifier.h"
#include "prompt_service.h"
#include "shell_actions.h"
#include "shell_ctrl_list.h"
#include "shell_image_list.h"
#include "shell_popup_menu.h"
#include "shell_verbs.h"

namespace {

// Nodes show their open icon while selected, and the drop highlight.
class TTreeDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // A persistent index, so the highlight survives rows being inserted or removed above it; it is
  // painted as selected.
  QPersistentModelIndex DropNode;

protected:
  // Always adding State_Active, together with the palette copied in the constructor, paints the
  // selection in active colours even when the tree has no focus.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    if (option->state & QStyle::State_Selected) {
      const QIcon open = index.data(TShellTreeModel::OpenIconRole).value<QIcon>();
      if (!open.isNull()) option->icon = open;
    }
    // A node whose disk is slow says so beside its name.
    switch (index.data(TShellTreeModel::DiskStateRole).toInt()) {
      // Disk state 1 and 2 append a note to the name; any other value leaves the text alone.
      case 1: option->text += QStringLiteral("  (Loading...)"); break;
      case 2: option->text += QStringLiteral("  (Not responding)"); break;
      default: break;
    }
    if (DropNode.isValid() && index == DropNode) option->state |= QStyle::State_Selected;
    option->state |= QStyle::State_Active;
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// View

TShellTreeView::TShellTreeView(QWidget* parent) : QTreeView(parent) {
  setObjectName(QStringLiteral("ShellTreeView"));
  FModel = new TShellTreeModel(this);
  FModel->OnRename = [this](TShellTreeNodeData* node, const QString& name) { return RenameNode(node, name); };
  setModel(FModel);
  setHeaderHidden(true);
  setUniformRowHeights(true);
  setItemDelegate(new TTreeDelegate(this));
  // Editing starts only through F2 or the menu, because edit() is overridden. Qt's own auto-expand
  // is off because HoverNotice opens nodes during drags by its own rules.
  setEditTriggers(NoEditTriggers);
  setSelectionMode(SingleSelection);
  setDragEnabled(true);
  setAcceptDrops(true);
  setDropIndicatorShown(false);
  setAutoExpandDelay(-1);
  // The inactive highlight copies the active one so the selected folder stays visible after the
  // focus moves to another pane.
  QPalette p = palette();
  p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
  p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::HighlightedText));
  setPalette(p);

  // With ChangeDelay above zero, each current change restarts this single-shot timer, so quick
  // moves fire OnChange once, after the last one. Hover ticks are 50 ms apart.
  FChangeTimer = new QTimer(this);
  FChangeTimer->setSingleShot(true);
  connect(FChangeTimer, &QTimer::timeout, this, &TShellTreeView::FireChange);
  FHoverTimer = new QTimer(this);
  FHoverTimer->setInterval(50);
  connect(FHoverTimer, &QTimer::timeout, this, &TShellTreeView::HoverNotice);
  SetUpDrop();
  connect(this, &QTreeView::expanded, this, &TShellTreeView::Expanded);
  connect(this, &QTreeView::collapsed, this, [this] { UpdateWatchedFolders(); });

  // Only directory-name changes are watched. Device notices go to DeviceNotice and folder changes
  // to FolderChange.
  FWatcher = new TShDirWatcher(nullptr, FILE_NOTIFY_CHANGE_DIR_NAME,
                               [this](const TDeviceChangeData& notice) { DeviceNotice(notice); }, this,
                               [this] { FolderChange(); }, this);
  TShellCtrlList::Instance().Add(this, FWatcher);
  // The program's own operations show at once, as a watcher's notice would later.
  connect(&TFileOperationNotifier::Instance(), &TFileOperationNotifier::FoldersChanged, this,
          [this](const QStringList& folders) {
            if (ShowsAnyOf(folders)) FolderChange();
          });

  connect(FModel, &TShellTreeModel::ChildrenArrived, this, &TShellTreeView::ChildrenArrived);

  // The root: the desktop, expanded, with its first child expanded too.
  const QModelIndex root = FModel->index(0, 0);
  // FFetching tells Expanded that this expansion was read on purpose. A false RefreshChildren (the
  // disk is pending) sets FOpenFirst, so ChildrenArrived opens the first child once the root's
  // children arrive.
  FFetching = true;
  FOpenFirst = !FModel->RefreshChildren(FModel->Root());
  expand(root);
  FFetching = false;
  if (!FOpenFirst) OpenFirstChild();
  setCurrentIndex(root);
  UpdateWatchedFolders();
}

// Reads and expands the root's first child; does nothing when the root has no children yet.
void TShellTreeView::OpenFirstChild() {
  const QModelIndex root = FModel->index(0, 0);
  if (FModel->rowCount(root) == 0) return;
  const QModelIndex first = FModel->index(0, 0, root);
  FFetching = true;
  FModel->RefreshChildren(FModel->Node(first));
  expand(first);
  FFetching = false;
}

void TShellTreeView::ChildrenArrived(const QByteArray& list) {
  // Level 0 is the root's own list, so this fires only for the deferred root read started in the
  // constructor.
  if (FOpenFirst && IdList::Level(list) == 0) {
    FOpenFirst = false;
    OpenFirstChild();
  }
  // A selection or opening that waited for these children goes on.
  if (!FGoal.isNull()) {
    // The goal is copied and cleared first, because SelectIDList and ExpandList clear FGoal
    // themselves and may set it again when another folder on the way is still waiting.
    const QByteArray goal = FGoal;
    const bool select = FGoalSelects;
    FGoal.clear();
    if (select)
      SelectIDList(goal);
    else
      ExpandList(goal);
  }
  UpdateWatchedFolders();
}

TShellTreeView::~TShellTreeView() {
  TShellCtrlList::Instance().Remove(this);
  if (FWatcher) FWatcher->Stop();
}

// While Loading is set, the model's flag changes without a refill; the next RefreshTree applies
// it.
void TShellTreeView::SetIncludeHidden(bool include) {
  if (include == FModel->IncludeHidden) return;
  FModel->IncludeHidden = include;
  if (!Loading) RefreshTree();
}

void TShellTreeView::SetShVirtuaItems(TShVirtuaItems items) {
  if (items == FModel->ShVirtuaItems) return;
  FModel->ShVirtuaItems = items;
  if (!Loading) RefreshTree();
}

// Checkboxes change only the painting, so a repaint is enough.
void TShellTreeView::SetCheckboxes(bool on) {
  if (on == FModel->Checkboxes) return;
  FModel->Checkboxes = on;
  viewport()->update();
}

void TShellTreeView::Expanded(const QModelIndex& index) {
  TShellTreeNodeData* node = FModel->Node(index);
  if (!node) return;
  // Qt fetches a node the first time it opens; later openings refresh it.
  const bool fetched = FModel->JustFetched == node;
  FModel->JustFetched = nullptr;
  if (!FFetching && !fetched && node->Populated) {
    FFetching = true;
    FModel->RefreshChildren(node);
    FFetching = false;
  }
  UpdateWatchedFolders();
}

bool TShellTreeView::ShowsAnyOf(const QStringList& folders) const {
  // By the nodes' paths: a folder may be open under Home as well as under
  // Computer, and only the second is the list its path gives.
  std::function<bool(const TShellTreeNodeData*)> walk = [&](const TShellTreeNodeData* n) {
    const QString path = n->Parent() ? n->Item()->GetPath() : ShellRoots::DesktopFolder();
    if (FolderTouched(folders, path)) return true;
    for (const auto& c : n->Children)
      if (walk(c.get())) return true;
    return false;
  };
  return walk(FModel->Root());
}

// Collects the paths of populated nodes only; the walk stops at the first unpopulated node. Nodes
// without a path, outside the file system, are skipped but their children are still walked.
QStringList TShellTreeView::WatchedFolders() const {
  QStringList folders;
  std::function<void(const TShellTreeNodeData*)> walk = [&](const TShellTreeNodeData* n) {
    if (!n->Populated) return;
    const QString path = n->Parent() ? n->Item()->GetPath() : ShellRoots::DesktopFolder();
    if (!path.isEmpty()) folders.append(path);
    for (const auto& c : n->Children) walk(c.get());
  };
  walk(FModel->Root());
  return folders;
}

void TShellTreeView::UpdateWatchedFolders() {
  if (!FWatcher) return;
  const QStringList folders = WatchedFolders();
  FWatcher->SetFolders(&folders);
}

void TShellTreeView::FolderChange() {
  // While a button pressed on a node is still down (a possible drag or deferred menu), a notice is
  // dropped rather than queued, so the tree does not shift under the press.
  if ((FMouseState == 1 || FMouseState == 2) && (QApplication::mouseButtons() & FPressButton)) return;
  RefreshTree();
}

// Nodes that are expanded or already have children are read again and walked. Collapsed childless
// nodes are reset so they are read the next time they are shown. The root is never reset.
void TShellTreeView::RefreshTree() {
  std::function<void(TShellTreeNodeData*)> walk = [&](TShellTreeNodeData* n) {
    const QModelIndex index = FModel->IndexOf(n);
    if (isExpanded(index) || !n->Children.empty()) {
      FModel->RefreshChildren(n);
      // The list of children may change while it is walked: take it as it is now.
      std::vector<TShellTreeNodeData*> children;
      for (const auto& c : n->Children) children.push_back(c.get());
      for (TShellTreeNodeData* c : children) walk(c);
    } else if (n->Parent()) {
      // Read again when the node is next shown.
      n->Attached = false;
      n->Populated = false;
      n->Item()->ResetIcons();
      FModel->NodeChanged(n);
    }
  };
  walk(FModel->Root());
  UpdateWatchedFolders();
}

void TShellTreeView::FireChange() {
  if (OnChange) OnChange(this);
}

void TShellTreeView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTreeView::currentChanged(current, previous);
  // Keeps the selection on the current node even when the current index moved without selecting,
  // e.g. Control with the arrow keys, so the single selection always matches what OnChange
  // reports.
  if (current.isValid() && !selectionModel()->isSelected(current))
    selectionModel()->select(current, QItemSelectionModel::ClearAndSelect);
  if (ChangeDelay > 0)
    FChangeTimer->start(ChangeDelay);
  else
    FireChange();
}

TShellTreeNodeData* TShellTreeView::SelectedNode() const { return FModel->Node(currentIndex()); }

QString TShellTreeView::SelectedPath() const {
  TShellTreeNodeData* n = SelectedNode();
  // Empty for the root (the desktop) and for items that have no path.
  return n && n->Parent() ? n->Item()->GetPath() : QString();
}

QByteArray TShellTreeView::SelectedIDList() const {
  TShellTreeNodeData* n = SelectedNode();
  // Without a current node the desktop's list is returned.
  return n ? n->Item()->GetAbsoluteIDList() : IdList::Desktop();
}

TShellTreeNodeData* TShellTreeView::ExistingNode(const QByteArray& list) const { return FModel->Find(list); }

void TShellTreeView::SelectIDList(const QByteArray& list) {
  // A null list is ignored. An older waiting goal is dropped first, so it cannot override this
  // newer request. Selecting the list already shown does nothing.
  if (list.isNull()) return;
  FGoal.clear();
  const QByteArray selected = SelectedIDList();
  if (SelectedNode() && IdList::Level(selected) == IdList::Level(list) && IdList::Equal(selected, list)) return;
  bool waiting = false;
  // While waiting, the current index goes to the deepest node reached; ChildrenArrived continues
  // from there.
  const QModelIndex index = FModel->IndexOf(OpenNodeFor(list, &waiting));
  if (waiting) {
    // The way there goes through a folder whose disk has not answered yet:
    // go on from there when it does.
    FGoal = list;
    FGoalSelects = true;
  }
  setCurrentIndex(index);
  scrollTo(index);
  UpdateWatchedFolders();
}

// Walks the list's ids from the root, matching children by Kind and Name, and expands each
// intermediate node. For desktop→A→B→C, the ids are [A,B,C]: A and B are expanded and C is
// returned unexpanded. A split failure or a step not found ends the walk with the root as result.
TShellTreeNodeData* TShellTreeView::OpenNodeFor(const QByteArray& list, bool* waiting) {
  QList<TItemId> ids;
  TShellTreeNodeData* found = FModel->Root();
  *waiting = false;
  if (IdList::Split(list, &ids)) {
    TShellTreeNodeData* node = FModel->Root();
    for (qsizetype k = 0; k < ids.size() && node; ++k) {
      auto find = [&]() -> TShellTreeNodeData* {
        for (const auto& c : node->Children)
          if (c->Item()->Id().Kind == ids[k].Kind && c->Item()->Id().Name == ids[k].Name) return c.get();
        return nullptr;
      };
      // An unpopulated node is read first; false means its disk has not answered, so the walk
      // waits here.
      if (!node->Populated && !FModel->RefreshChildren(node)) {
        *waiting = true;
        break;
      }
      TShellTreeNodeData* next = find();
      // A node may outlive its folder until the watcher's next refresh; a
      // folder whose disk does not answer at once counts as there.
      if (next && next->Parent()->Parent()) {
        const QByteArray nextList = next->Item()->GetAbsoluteIDList();
        const std::optional<bool> there = TIoThreads::Global().Ask<bool>(
            [nextList] { return BindFolder(nextList) != nullptr; }, TIoThreads::Grace());
        if (there && !*there) next = nullptr;
      }
      if (!next) {
        // The tree may not know it yet: read the folder again once.
        if (!FModel->RefreshChildren(node)) {
          *waiting = true;
          break;
        }
        next = find();
      }
      // Still not found after the re-read: found stays at the root, though the nodes opened on the
      // way stay expanded.
      if (!next) break;
      if (k + 1 == ids.size()) {
        found = next;
        break;
      }
      FFetching = true;
      // A node that cannot be read yet is still expanded, then the walk waits on it.
      const bool read = next->Populated || FModel->RefreshChildren(next);
      expand(FModel->IndexOf(next));
      FFetching = false;
      node = next;
      if (!read) {
        *waiting = true;
        break;
      }
    }
    // While waiting, the deepest node reached so far.
    if (*waiting) found = node;
  }
  return found;
}

bool TShellTreeView::ExpandPath(const QString& path) {
  // A path that cannot be turned into a list within Grace gives false without touching the tree.
  const QByteArray list = QuickIDListFromPath(path, TIoThreads::Grace());
  if (list.isNull()) return false;
  return ExpandList(list);
}

bool TShellTreeView::ExpandList(const QByteArray& list) {
  FGoal.clear();
  bool waiting = false;
  TShellTreeNodeData* node = OpenNodeFor(list, &waiting);
  // A waiting walk counts as success: the expansion finishes in ChildrenArrived.
  if (waiting) {
    FGoal = list;
    FGoalSelects = false;
    UpdateWatchedFolders();
    return true;
  }
  // Nothing found, which includes a walk that stopped at the root, gives false.
  if (!node || node == FModel->Root()) return false;
  FFetching = true;
  if (!node->Populated) FModel->RefreshChildren(node);
  expand(FModel->IndexOf(node));
  FFetching = false;
  UpdateWatchedFolders();
  return true;
}

QStringList TShellTreeView::ExpandedPaths() const {
  QStringList paths;
  // Descends only into expanded rows, listing their real paths. Expanded nodes without a path are
  // not listed, but their expanded children are.
  std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
    for (int r = 0; r < FModel->rowCount(parent); ++r) {
      const QModelIndex i = FModel->index(r, 0, parent);
      if (!isExpanded(i)) continue;
      TShellTreeNodeData* n = FModel->Node(i);
      const QString p = n && n->Parent() ? n->Item()->GetRealPath() : QString();
      if (!p.isEmpty()) paths.append(p);
      walk(i);
    }
  };
  walk(QModelIndex());
  return paths;
}

bool TShellTreeView::SelectPath(const QString& path) {
  const QByteArray list = QuickIDListFromPath(path, TIoThreads::Grace());
  if (list.isNull()) return false;
  SelectIDList(list);
  return true;
}

// ---------------------------------------------------------------------------
// Renaming

bool TShellTreeView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
  TShellTreeNodeData* n = FModel->Node(index);
  // Renaming is refused for the root, while a mouse press is pending (any FMouseState but 0), and
  // for items the shell does not mark SFGAO_CANRENAME.
  if (!n || !n->Parent() || FMouseState != 0) return false;
  if (!(n->Item()->Attributes(SFGAO_CANRENAME) & SFGAO_CANRENAME)) return false;
  return QTreeView::edit(index, trigger, event);
}

bool TShellTreeView::EditSelected() {
  const QModelIndex index = currentIndex();
  if (!index.isValid()) return false;
  TShellTreeNodeData* n = FModel->Node(index);
  if (!n || !n->Parent() || !(n->Item()->Attributes(SFGAO_CANRENAME) & SFGAO_CANRENAME)) return false;
  scrollTo(index);
  setFocus();
  // This overload goes through the edit override above, so its checks still apply.
  QTreeView::edit(index);
  return true;
}

// Called by the model when an edit is committed; true keeps the typed name on the node.
bool TShellTreeView::RenameNode(TShellTreeNodeData* node, const QString& name) {
  const std::shared_ptr<TShellFolder> folder = node->Item()->GetParentFolder();
  if (!folder) {
    ShowMessage(QStringLiteral("This item cannot be renamed."), TMsgKind::Error);
    return false;
  }
  // Watching stops so the rename is not taken for an outside change; UpdateWatchedFolders, here or
  // in the late callback, starts it again.
  if (FWatcher) FWatcher->SetFolders(nullptr);
  const QByteArray parentList = node->Item()->GetParentIDList();
  TRenameResult r;
  const bool answered =
      RenameOnIoThread(folder, node->Item()->Id(), name, &r, this, [this, parentList](const TRenameResult& r) {
        // A rename that took longer than the grace: the node showed the name
        // typed; its folder read again shows the truth.
        if (r.Ok) RecordRename(r.OldPath, r.NewPath, r.CommentMoved);
        if (TShellTreeNodeData* parent = FModel->Find(parentList)) FModel->RefreshChildren(parent);
        UpdateWatchedFolders();
        if (!r.Ok) ShowMessage(r.Error, TMsgKind::Error);
      });
  // No answer within the grace: the node keeps the typed name for now, and the callback sets
  // things right later.
  if (!answered) return true;
  if (r.Ok) {
    // The item takes its new relative id, and the rename is recorded with RecordRename before the
    // node is rebuilt.
    node->Item()->Renamed(r.NewRelativeId);
    RecordRename(r.OldPath, r.NewPath, r.CommentMoved);
    // The children's lists hold the old name: read them again.
    const QModelIndex index = FModel->IndexOf(node);
    const bool wasExpanded = isExpanded(index);
    // The children are dropped and the node is marked unattached; if it was open, it is read again
    // and reopened under the new name.
    FModel->DeleteChildren(node);
    node->Attached = false;
    node->Text = node->Item()->GetDisplayName();
    FModel->Resort(node);
    FModel->NodeChanged(node);
    if (wasExpanded) {
      FModel->RefreshChildren(node);
      expand(FModel->IndexOf(node));
    }
    // The tree's choice under its new name: the panes it drives follow.
    if (node == SelectedNode()) FireChange();
  }
  UpdateWatchedFolders();
  if (!r.Ok) ShowMessage(r.Error, TMsgKind::Error);
  return r.Ok;
}

// ---------------------------------------------------------------------------
// Keys, mouse and the context menu

bool TShellTreeView::event(QEvent* e) {
  // The tree's keys win over the main window's shortcuts while it has the focus.
  if (e->type() == QEvent::ShortcutOverride && IsPaneKey(static_cast<QKeyEvent*>(e))) {
    // Accepting the override gives the key to keyPressEvent instead of the window's shortcut.
    e->accept();
    return true;
  }
  return QTreeView::event(e);
}

void TShellTreeView::keyPressEvent(QKeyEvent* e) {
  // The user goes elsewhere, so a waiting selection gives way.
  FGoal.clear();  // the user goes elsewhere: a waiting selection gives way
  if (state() != EditingState) {
    TShellTreeNodeData* n = SelectedNode();
    switch (e->key()) {
      case Qt::Key_F2:
        EditSelected();
        return;
      case Qt::Key_F5:
        RefreshTree();
        return;
      case Qt::Key_Z: {
        // Exactly Control means Undo and Control+Shift means Redo; with Alt the key falls through
        // to QTreeView. Watching is off while the operation runs.
        const Qt::KeyboardModifiers m = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        if (m != Qt::ControlModifier && m != (Qt::ControlModifier | Qt::ShiftModifier)) break;
        if (FWatcher) FWatcher->SetFolders(nullptr);
        if (m & Qt::ShiftModifier)
          RedoFileOperation(this);
        else
          UndoFileOperation(this);
        UpdateWatchedFolders();
        return;
      }
      // Shift deletes for good, otherwise the item moves to the Trash. On success the current node
      // moves to the parent before the refresh removes the node. The key is consumed even on the
      // root.
      case Qt::Key_Delete:
        if (n && n->Parent()) {
          TShellIDList items;
          items.SetParentIDList(n->Item()->GetParentIDList());
          items.Add(n->Item()->RelativeID());
          if (ShellInvokeVerb(e->modifiers() & Qt::ShiftModifier ? svDeletePermanently : svMoveToTrash, items, this)) {
            setCurrentIndex(FModel->IndexOf(n->Parent()));
            RefreshTree();
          }
        }
        return;
      default:
        break;
    }
  }
  QTreeView::keyPressEvent(e);
}

// Records the button, point and state of the press. A left press on any node, root included, may
// start a drag. A right press on a non-root node highlights it as the menu target. Right presses
// never reach QTreeView, so the current node does not move.
void TShellTreeView::mousePressEvent(QMouseEvent* e) {
  FGoal.clear();
  const QModelIndex index = indexAt(e->position().toPoint());
  TShellTreeNodeData* n = FModel->Node(index);
  FPressButton = e->button();
  FPressPoint = e->position().toPoint();
  FMouseState = 0;
  if (e->button() == Qt::RightButton) FRightDown = true;
  if (n && e->button() == Qt::LeftButton) {
    FMouseState = 1;
    FPressNode = index;
  } else if (n && n->Parent() && e->button() == Qt::RightButton) {
    FMouseState = 2;
    FPressNode = index;
    SetDropHighlight(index);
  } else {
    FPressNode = QPersistentModelIndex();
    SetDropHighlight(QModelIndex());
  }
  if (e->button() == Qt::RightButton) return;  // the context menu decides
  QTreeView::mousePressEvent(e);
}

void TShellTreeView::mouseMoveEvent(QMouseEvent* e) {
  // Past 5 pixels in either axis a drag starts. Moves are swallowed while a node press is held, so
  // QTreeView's own selection dragging never runs.
  if ((FMouseState == 1 || FMouseState == 2) && (e->buttons() & FPressButton)) {
    const QPoint d = e->position().toPoint() - FPressPoint;
    if (std::abs(d.x()) > 5 || std::abs(d.y()) > 5) StartDrag();
    return;
  }
  QTreeView::mouseMoveEvent(e);
}

void TShellTreeView::mouseReleaseEvent(QMouseEvent* e) {
  QTreeView::mouseReleaseEvent(e);
  if (e->button() == Qt::RightButton) FRightDown = false;
  // State 2 survives the release so a deferred menu still sees its node; ContextMenuAt resets it.
  if (FMouseState != 2) FMouseState = 0;
  if (FMenu.Released(e->button())) ContextMenuAt(FMenu.ViewportPos, FMenu.GlobalPos, false);
}

void TShellTreeView::contextMenuEvent(QContextMenuEvent* e) {
  const bool keyboard = e->reason() == QContextMenuEvent::Keyboard;
  // A mouse menu during a right press on a node is deferred until the release; a keyboard menu
  // shows at once.
  if (!keyboard && FRightDown && FMouseState == 2) return FMenu.Wait(e->pos(), e->globalPos());
  ContextMenuAt(e->pos(), e->globalPos(), keyboard);
}

void TShellTreeView::ContextMenuAt(QPoint viewportPos, QPoint globalPos, bool keyboard) {
  QModelIndex index = keyboard ? currentIndex() : indexAt(viewportPos);
  QPoint at = globalPos;
  // The keyboard menu opens at the centre of the current row rather than at the pointer.
  if (keyboard && index.isValid()) at = viewport()->mapToGlobal(visualRect(index).center());
  TShellTreeNodeData* n = FModel->Node(index);
  // The shell menu is for non-root nodes only. When OnContextPopup returns true, FPopupMenu is
  // shown instead, if one is set.
  if (n && n->Parent() && !(OnContextPopup && OnContextPopup(this, at)) && FShellPopupMenu) {
    ShellContextMenu(n, at);
  } else if (FPopupMenu) {
    FPopupMenu->exec(at);
  }
  SetDropHighlight(QModelIndex());
  FMouseState = 0;
}

int TShellTreeView::ShellContextMenu(TShellTreeNodeData* node, QPoint globalPos) {
  if (!node || !node->Parent() || !FShellPopupMenu) return 0;
  // Watching stops while the menu is open; the persistent index shows whether the node survived
  // whatever the verb did.
  if (FWatcher) FWatcher->SetFolders(nullptr);
  TShellIDList items;
  items.SetParentIDList(node->Item()->GetParentIDList());
  items.Add(node->Item()->RelativeID());
  const QPersistentModelIndex index = FModel->IndexOf(node);
  const int number = FShellPopupMenu->ShellPopup(items, globalPos);
  TShellTreeNodeData* still = FModel->Node(index);
  switch (number) {
    case svMoveToTrash:
    case svDeletePermanently:
    case svRestore:
      // After a delete or restore the selection moves to the parent, but only when the node was
      // the current one.
      if (still && currentIndex() == index) setCurrentIndex(FModel->IndexOf(still->Parent()));
      RefreshTree();
      break;
    case svRename:
      if (still) {
        setCurrentIndex(index);
        EditSelected();
      }
      break;
    case svCut:
      if (still) {
        // A cut node is only marked and repainted; nothing moves until a paste.
        still->Cut = true;
        FModel->NodeChanged(still);
      }
      break;
    default:
      break;
  }
  UpdateWatchedFolders();
  SetDropHighlight(QModelIndex());
  FMouseState = 0;
  return number;
}

// ---------------------------------------------------------------------------
// Dragging out

void TShellTreeView::StartDrag() {
  // The drag takes the button's release.
  FMenu.Waiting = false;
  FRightDown = false;
  TShellTreeNodeData* n = FModel->Node(FPressNode);
  // The root, and nodes without a real path, have neither the attributes nor a path, so they never
  // start a drag.
  const quint32 attributes = n && n->Parent() ? n->Item()->Attributes(SFGAO_CAPABILITYMASK) : 0;
  const QString path = n && n->Parent() ? n->Item()->GetRealPath() : QString();
  if (!(attributes & (SFGAO_CANCOPY | SFGAO_CANMOVE | SFGAO_CANLINK)) || path.isEmpty()) {
    FMouseState = 0;
    return;
  }
  bool canDrag = true;
  const QPoint now = viewport()->mapFromGlobal(QCursor::pos());
  if (OnShBeginDrag) OnShBeginDrag(this, FPressNode, FPressPoint, now.x(), now.y(), canDrag);
  if (!canDrag) {
    FMouseState = 0;
    return;
  }
  TShellIDList items;
  items.SetParentIDList(n->Item()->GetParentIDList());
  items.Add(n->Item()->RelativeID());
  // State 3 during the drag keeps FolderChange and renaming out. A right-button drag is passed on
  // as such.
  FMouseState = 3;
  DragShellItems(this, items, attributes, TShellImageList::Instance().Icon(n->Item()->GetImageIndex()),
                 FPressButton == Qt::RightButton);
  FMouseState = 0;
  SetDropHighlight(QModelIndex());
}

// ---------------------------------------------------------------------------
// Dropping in

void TShellTreeView::SetDropHighlight(const QModelIndex& node) {
  // The view and the delegate keep the same index: the view uses it for drops, the delegate for
  // painting.
  FDropNode = node;
  static_cast<TTreeDelegate*>(itemDelegate())->DropNode = node;
  viewport()->update();
}

bool TShellTreeView::MayExpandWhileDragging(TShellTreeNodeData* node) const {
  if (!node || !node->Parent()) return false;
  // Levels 0 and 1 always open. Deeper nodes open only on the file system and when their volume
  // answers.
  if (node->Item()->GetLevel() <= 1) return true;
  if (!(node->Item()->Attributes(SFGAO_FILESYSTEM) & SFGAO_FILESYSTEM)) return false;
  // A volume that does not answer is left closed, without a message.
  return !FModel->NotAnswering(node);
}

// Counts 50 ms ticks while the pointer stays on one node. After more than 30 ticks (about 1.5 s) a
// node with children opens, and the count starts over. Moving to another node resets the count,
// and the timer stops once no drag is left.
void TShellTreeView::HoverNotice() {
  if (!FDrop.Drag()) {
    FHoverTimer->stop();
    return;
  }
  const QModelIndex index = indexAt(FDragPoint);
  if (!index.isValid()) {
    FHoverNode = QPersistentModelIndex();
    FHoverCount = 0;
    return;
  }
  if (index != FHoverNode) {
    FHoverNode = index;
    FHoverCount = 0;
    return;
  }
  TShellTreeNodeData* n = FModel->Node(index);
  if (++FHoverCount > 30 && n && FModel->hasChildren(index)) {
    FHoverCount = 0;
    if (!isExpanded(index) && MayExpandWhileDragging(n)) expand(index);
  }
}

void TShellTreeView::SetUpDrop() {
  FDrop.Entering = [this](const TShellDragObject& drag, QDragEnterEvent* e, bool& accept) {
    if (OnShDragEnter) OnShDragEnter(this, drag, e->modifiers(), e->position().toPoint(), accept);
  };
  FDrop.Entered = [this] {
    FHoverCount = 0;
    FHoverNode = QPersistentModelIndex();
    FMouseState = 3;
    FHoverTimer->start();
  };
  // Called on each move and on the drop. During the drop itself, hover counting and OnShDragOver
  // are skipped. No node under the point gives an empty list, which means no target.
  FDrop.FolderAt = [this](QPoint pos, Qt::KeyboardModifiers modifiers) -> QByteArray {
    FDragPoint = pos;
    const QModelIndex index = indexAt(pos);
    SetDropHighlight(index);
    TShellTreeNodeData* n = FModel->Node(index);
    if (!n) return {};
    if (!FDrop.Dropping()) {
      HoverNotice();
      if (OnShDragOver && FDrop.Drag()) OnShDragOver(this, *FDrop.Drag(), index, modifiers, pos.x(), pos.y());
    }
    // Only a folder that takes drops, or the desktop, has a drop target.
    return n->Item()->GetAbsoluteIDList();
  };
  FDrop.Dropped = [this](QPoint pos, Qt::KeyboardModifiers modifiers) {
    bool defaultAction = true;
    // Uses FDropNode, which the last FolderAt call set.
    if (OnShDragDrop && FDrop.Drag())
      OnShDragDrop(this, *FDrop.Drag(), FDropNode, modifiers, pos.x(), pos.y(), defaultAction);
    return defaultAction;
  };
  FDrop.Ended = [this] {
    FHoverTimer->stop();
    SetDropHighlight(QModelIndex());
    FMouseState = 0;
  };
}

void TShellTreeView::dragEnterEvent(QDragEnterEvent* e) { FDrop.Enter(e, this); }

void TShellTreeView::dragMoveEvent(QDragMoveEvent* e) { FDrop.Move(e, this); }

void TShellTreeView::dragLeaveEvent(QDragLeaveEvent*) {
  FDrop.Leave();
  if (OnShDragLeave) OnShDragLeave(this);
}

void TShellTreeView::dropEvent(QDropEvent* e) {
  // Whether a drag was in progress is taken before Drop, so OnShDragLeave fires only for a tracked
  // drag. The tree refreshes only when something happened.
  const bool dragged = FDrop.Drag();
  const quint32 effect = FDrop.Drop(e, this);
  if (dragged && OnShDragLeave) OnShDragLeave(this);
  if (effect != DROPEFFECT_NONE) RefreshTree();
}

// ---------------------------------------------------------------------------
// Volumes and settings

void TShellTreeView::DeviceNotice(const TDeviceChangeData& notice) {
  // Kind 1 concerns one known node: its icon and name are renewed. On removal the node is closed,
  // emptied and marked as having children so it can be opened again, and the current node moves to
  // its parent. Kind 2 refreshes the whole tree, sending the current node to the root on removal.
  if (notice.Kind == 1) {
    TShellTreeNodeData* n = ExistingNode(notice.IdList);
    if (!n) return;
    n->Item()->ResetIcons();
    n->Item()->SetDisplayName(notice.Text);
    n->Text = notice.Text;
    FModel->NodeChanged(n);
    if (notice.Event == DBT_DEVICEREMOVECOMPLETE) {
      collapse(FModel->IndexOf(n));
      FModel->DeleteChildren(n);
      n->HasChildrenMark = true;
      if (n->Parent()) setCurrentIndex(FModel->IndexOf(n->Parent()));
    }
  } else if (notice.Kind == 2) {
    if (notice.Event == DBT_DEVICEREMOVECOMPLETE) setCurrentIndex(FModel->index(0, 0));
    RefreshTree();
  }
  UpdateWatchedFolders();
}

void TShellTreeView::changeEvent(QEvent* e) {
  if (e->type() == QEvent::ThemeChange || e->type() == QEvent::StyleChange) {
    // A theme or style change resets the icons of all nodes so they are drawn again in the new
    // look.
    std::function<void(TShellTreeNodeData*)> walk = [&](TShellTreeNodeData* n) {
      n->Item()->ResetIcons();
      for (const auto& c : n->Children) walk(c.get());
    };
    walk(FModel->Root());
    viewport()->update();
  }
  QTreeView::changeEvent(e);
}
