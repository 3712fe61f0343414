#include "shell_tree_model.h"

#include <algorithm>

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QPalette>
#include <QIcon>
#include <QSet>
#include <QTimer>

#include "io_threads.h"
#include "lock_guard.h"
#include "shell_image_list.h"

// ---------------------------------------------------------------------------
// Nodes

TShellTreeNodeData::TShellTreeNodeData(TShellTreeModel* model, TShellTreeNodeData* parent,
                                       std::unique_ptr<TShellFolderItem> item)
    : FModel(model), FParent(parent), FItem(std::move(item)) {
  Text = FItem->GetDisplayName();
}

int TShellTreeNodeData::Row() const {
  if (!FParent) return 0;
  const auto& siblings = FParent->Children;
  for (size_t i = 0; i < siblings.size(); ++i)
    if (siblings[i].get() == this) return int(i);
  return -1;
}

int TShellTreeNodeData::AbsoluteIndex() const {
  // Position in the tree's order: the root first, then depth first.
  int index = 0;
  std::function<bool(const TShellTreeNodeData*)> walk = [&](const TShellTreeNodeData* n) {
    if (n == this) return true;
    ++index;
    for (const auto& c : n->Children)
      if (walk(c.get())) return true;
    return false;
  };
  return walk(FModel->Root()) ? index : -1;
}

void TShellTreeNodeData::Attach() {
  if (Attached) return;
  Attached = true;
  FItem->AttachNode(this);
}

// ---------------------------------------------------------------------------
// Model

TShellTreeModel::TShellTreeModel(QObject* parent) : QAbstractItemModel(parent) {
  FPoll = new QTimer(this);
  FPoll->setInterval(50);
  connect(FPoll, &QTimer::timeout, this, &TShellTreeModel::PollReadings);
  FRoot = std::make_unique<TShellTreeNodeData>(
      this, nullptr, std::make_unique<TShellFolderItem>(IdList::Desktop(), IdList::Desktop()));
  FRoot->Text = FRoot->Item()->GetDisplayName();
  FRoot->HasChildrenMark = true;
  FRoot->Attached = true;
}

TShellTreeModel::~TShellTreeModel() = default;

TShellTreeNodeData* TShellTreeModel::Node(const QModelIndex& index) const {
  return index.isValid() ? static_cast<TShellTreeNodeData*>(index.internalPointer()) : nullptr;
}

QModelIndex TShellTreeModel::IndexOf(const TShellTreeNodeData* node) const {
  if (!node) return {};
  const int row = node->Row();
  return row < 0 ? QModelIndex() : createIndex(row, 0, const_cast<TShellTreeNodeData*>(node));
}

QModelIndex TShellTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (column != 0 || row < 0) return {};
  if (!parent.isValid()) return row == 0 ? createIndex(0, 0, FRoot.get()) : QModelIndex();
  TShellTreeNodeData* p = Node(parent);
  if (!p || row >= int(p->Children.size())) return {};
  return createIndex(row, 0, p->Children[size_t(row)].get());
}

QModelIndex TShellTreeModel::parent(const QModelIndex& index) const {
  TShellTreeNodeData* n = Node(index);
  return n && n->Parent() ? IndexOf(n->Parent()) : QModelIndex();
}

int TShellTreeModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return 1;
  TShellTreeNodeData* p = Node(parent);
  return p ? int(p->Children.size()) : 0;
}

bool TShellTreeModel::hasChildren(const QModelIndex& parent) const {
  if (!parent.isValid()) return true;
  TShellTreeNodeData* p = Node(parent);
  if (!p) return false;
  p->Attach();
  return !p->Children.empty() || (!p->Populated && p->HasChildrenMark);
}

bool TShellTreeModel::canFetchMore(const QModelIndex& parent) const {
  TShellTreeNodeData* p = Node(parent);
  if (!p) return false;
  p->Attach();
  return !p->Populated && p->HasChildrenMark;
}

void TShellTreeModel::fetchMore(const QModelIndex& parent) {
  if (TShellTreeNodeData* p = Node(parent)) {
    RefreshChildren(p);
    JustFetched = p;
  }
}

QVariant TShellTreeModel::data(const QModelIndex& index, int role) const {
  TShellTreeNodeData* n = Node(index);
  if (!n) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return n->Text;
    case Qt::DecorationRole: {
      QIcon icon = TShellImageList::Instance().Icon(n->Item()->GetImageIndex());
      if (n->Cut) return QIcon(icon.pixmap(16, 16, QIcon::Disabled));
      return icon;
    }
    case OpenIconRole:
      return TShellImageList::Instance().Icon(n->Item()->GetSelectedIndex());
    case Qt::ForegroundRole:
      return n->Cut ? QVariant(QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text)) : QVariant();
    case Qt::CheckStateRole:
      return Checkboxes ? QVariant(int(n->Check)) : QVariant();
    case NodeRole:
      return QVariant::fromValue(static_cast<void*>(n));
    case DiskStateRole:
      return NotAnswering(n) ? 2 : n->Reading ? 1 : 0;
    default:
      return {};
  }
}

bool TShellTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  TShellTreeNodeData* n = Node(index);
  if (!n) return false;
  if (role == Qt::CheckStateRole && Checkboxes) {
    n->Check = Qt::CheckState(value.toInt());
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
  }
  if (role != Qt::EditRole || !n->Parent()) return false;
  const QString name = value.toString();
  if (name.isEmpty() || name == n->Text || !OnRename) return false;
  return OnRename(n, name);
}

Qt::ItemFlags TShellTreeModel::flags(const QModelIndex& index) const {
  TShellTreeNodeData* n = Node(index);
  if (!n) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
  if (n->Parent()) f |= Qt::ItemIsEditable;
  if (Checkboxes) f |= Qt::ItemIsUserCheckable;
  return f;
}

std::unique_ptr<TShellTreeNodeData> TShellTreeModel::MakeNode(TShellTreeNodeData* parent, const QByteArray& relativeId,
                                                              const TItemDetails& details,
                                                              std::shared_ptr<TShellFolder> folder) {
  const QByteArray absolute = IdList::Concat(parent->Item()->GetAbsoluteIDList(), relativeId);
  auto item = std::make_unique<TShellFolderItem>(relativeId, absolute);
  item->SetDetails(details, std::move(folder));
  return std::make_unique<TShellTreeNodeData>(this, parent, std::move(item));
}

// One reading of a node's sub-folders on an I/O thread: the children in the
// folder's order, each with the details showing it needs. The names come
// first, with details guessed from the listing, then each child's details
// as its disk gives them, so that a slow disk shows its folders at once.
struct TTreeReadingChild {
  QByteArray RelativeId;
  TItemDetails Details;
};
struct TTreeReading : THandOver {
  using TChild = TTreeReadingChild;
  std::shared_ptr<TShellFolder> Folder;  // null when the folder could not be bound
  std::vector<TChild> Children;          // complete once finished
  // Before that, both with TIoThreads::HandOverMutex():
  bool Named = false;           // the names are in Names (taken once)
  std::vector<TChild> Names;    // every child, details guessed where they ask the disk
  std::vector<TChild> Described;  // details read since the last look
};

namespace {

// The details of a child whose own disk may not answer (a volume, a mount
// point): asked on a thread of their own for a moment, guessed otherwise.
TItemDetails BoundedDetails(const std::shared_ptr<TShellFolder>& folder, const TItemId& child, const QString& icon) {
  const std::optional<TItemDetails> d = TIoThreads::Global().AskOne<TItemDetails>(
      QStringLiteral("details ") + folder->ChildRealPath(child),
      [folder, child] { return TItemDetails::Read(*folder, child); }, TIoThreads::MountAnswerMs);
  if (d) return *d;
  TItemDetails guess;
  guess.DisplayName = folder->DisplayName(child, SHGDN_INFOLDER);
  guess.IconName = guess.OpenIconName = icon;
  guess.Attributes = SFGAO_FOLDER | SFGAO_FILESYSTEM | SFGAO_HASSUBFOLDER;
  guess.Answered = false;
  return guess;
}

void ReadChildren(std::shared_ptr<TTreeReading>& mine, const QByteArray& list, bool includeHidden,
                  TShVirtuaItems virtuaItems) {
  TTreeReading& reading = *mine;
  const std::shared_ptr<TShellFolder> folder = BindFolder(list);
  std::vector<TTreeReading::TChild> fresh;
  if (folder) {
    const int level = IdList::Level(list);
    const TShItemIDType type = level == 1 ? ItemType(list) : itUnknown;
    std::vector<QByteArray> ids;
    const quint32 flags = SHCONTF_FOLDERS | (includeHidden ? quint32(SHCONTF_INCLUDEHIDDEN) : 0u);
    folder->Enumerate(flags, [&](TEnumItem&& e) {
      // The virtual-item rule, for the desktop and the folders just below it.
      // Volumes are listed only when they are folders: no need to ask their disks.
      if ((level == 0 || level == 1) && e.Id.Kind != TIdKind::Volume && e.Id.Kind != TIdKind::NetMount) {
        const TShItemIDType t = ItemType(IdList::Concat(list, e.RelativeId));
        if (level == 0) {
          if (t == itVirtual) return;
          if (t == itBitBucket && !(virtuaItems & ShVirtuaBit(itBitBucket))) return;
          if (t == itNetWork && !(virtuaItems & ShVirtuaBit(itNetWork))) return;
        } else if (type == itMyComputer && !(virtuaItems & ShVirtuaBit(itVirtual)) && t == itVirtual) {
          return;
        } else if (type == itNetWork && !(virtuaItems & ShVirtuaBit(itNetWork))) {
          return;
        }
      }
      ids.push_back(e.RelativeId);
    });
    std::sort(ids.begin(), ids.end(),
              [&](const QByteArray& a, const QByteArray& b) { return CompareIds(folder.get(), 0, a, b) < 0; });
    // Each volume is a disk of its own, and so is a folder something is
    // mounted on: one that does not answer must not hold the others.
    QSet<QString> mountPoints;
    if (!folder->Path().isEmpty())
      for (const TMountEntry& m : ReadMountTable(ShellRoots::MountTable())) mountPoints.insert(m.MountPoint);
    // The names at once: a folder of the file system shows as a folder that
    // may hold others until its own details say; the others (the desktop's
    // items, volumes with their time limit) are read here as before.
    std::vector<size_t> later;
    for (const QByteArray& id : ids) {
      TItemId child;
      IdList::First(id, &child);
      TTreeReading::TChild c{id, {}};
      if (child.Kind == TIdKind::Folder && !folder->Path().isEmpty()) {
        c.Details.DisplayName = folder->DisplayName(child, SHGDN_INFOLDER);
        c.Details.IconName = QStringLiteral("folder");
        c.Details.OpenIconName = QStringLiteral("folder-open\nfolder");
        c.Details.Attributes = SFGAO_FOLDER | SFGAO_FILESYSTEM | SFGAO_HASSUBFOLDER;
        later.push_back(fresh.size());
      } else if (child.Kind == TIdKind::Volume || child.Kind == TIdKind::NetMount) {
        c.Details = BoundedDetails(folder, child, QStringLiteral("drive-harddisk"));
      } else {
        c.Details = TItemDetails::Read(*folder, child);
      }
      fresh.push_back(std::move(c));
    }
    if (!later.empty()) {
      TLockGuard lock(TIoThreads::HandOverMutex());
      reading.Folder = folder;
      reading.Names = fresh;
      reading.Named = true;
    }
    // Then each folder's own details, told one by one.
    for (size_t at : later) {
      TTreeReading::TChild& c = fresh[at];
      TItemId child;
      IdList::First(c.RelativeId, &child);
      if (mountPoints.contains(folder->ChildRealPath(child)))
        c.Details = BoundedDetails(folder, child, QStringLiteral("folder-remote\nfolder"));
      else
        c.Details = TItemDetails::Read(*folder, child);
      TLockGuard lock(TIoThreads::HandOverMutex());
      reading.Described.push_back(c);
    }
  }
  {
    TLockGuard lock(TIoThreads::HandOverMutex());
    reading.Folder = folder;
    reading.Children = std::move(fresh);
  }
  THandOver::Finish(mine);
}

}  // namespace

bool TShellTreeModel::RefreshChildren(TShellTreeNodeData* node) {
  const QByteArray list = node->Item()->GetAbsoluteIDList();
  auto pending = FPending.find(list);
  if (pending != FPending.end()) {
    // Already asked: read once more when that answer is in.
    pending->Again = true;
    return false;
  }
  auto reading = std::make_shared<TTreeReading>();
  TIoThreads::Global().Post([reading, list, hidden = IncludeHidden, items = ShVirtuaItems]() mutable {
    ReadChildren(reading, list, hidden, items);
  });
  if (reading->Await(TIoThreads::Grace())) {
    MergeChildren(node, reading->Children, reading->Folder);
    return true;
  }
  TPendingReading p;
  p.Reading = reading;
  p.Since.start();
  FPending.insert(list, p);
  node->Reading = true;
  NodeChanged(node);
  if (!FPoll->isActive()) FPoll->start();
  return false;
}

bool TShellTreeModel::NotAnswering(const TShellTreeNodeData* node) const {
  if (!node) return false;
  if (!node->Item()->Answered()) return true;
  if (!node->Reading) return false;
  const auto p = FPending.constFind(node->Item()->GetAbsoluteIDList());
  return p != FPending.cend() && p->Since.elapsed() >= NotRespondingMs;
}

void TShellTreeModel::PollReadings() {
  std::vector<QByteArray> finished;
  for (auto p = FPending.begin(); p != FPending.end(); ++p) {
    if (p->Reading->IsFinished()) {
      finished.push_back(p.key());
      continue;
    }
    TakeNamesAndDetails(p.key(), *p);
    if (!p->Told && p->Since.elapsed() >= NotRespondingMs) {
      p->Told = true;
      if (TShellTreeNodeData* n = Find(p.key())) NodeChanged(n);
    }
  }
  for (const QByteArray& list : finished) {
    const TPendingReading p = FPending.take(list);
    TShellTreeNodeData* n = Find(list);
    if (!n) continue;  // the node went away meanwhile: the answer is dropped
    n->Reading = false;
    // The reading is finished: nothing writes it any more.
    MergeChildren(n, p.Reading->Children, p.Reading->Folder);
    if (p.Again) RefreshChildren(n);
    emit ChildrenArrived(list);
  }
  if (FPending.isEmpty()) FPoll->stop();
}

TShellTreeNodeData* TShellTreeModel::Find(const QByteArray& list) const {
  QList<TItemId> ids;
  if (!IdList::Split(list, &ids)) return nullptr;
  TShellTreeNodeData* node = FRoot.get();
  for (const TItemId& id : ids) {
    TShellTreeNodeData* next = nullptr;
    for (const auto& c : node->Children)
      if (c->Item()->Id().Kind == id.Kind && c->Item()->Id().Name == id.Name) next = c.get();
    if (!next) return nullptr;
    node = next;
  }
  return node;
}

namespace {
// What tells a node's children apart: their kind and name.
QByteArray ChildKey(const TItemId& id) { return QByteArray(1, char(id.Kind)) + id.Name; }
}  // namespace

void TShellTreeModel::TakeNamesAndDetails(const QByteArray& list, TPendingReading& pending) {
  TTreeReading& reading = *pending.Reading;
  std::vector<TTreeReading::TChild> names, described;
  std::shared_ptr<TShellFolder> folder;
  {
    TLockGuard lock(TIoThreads::HandOverMutex());
    if (reading.Named && !pending.Named) {
      names = std::move(reading.Names);
      reading.Names.clear();
      folder = reading.Folder;
      pending.Named = true;
    }
    described.swap(reading.Described);
  }
  TShellTreeNodeData* node = Find(list);
  if (!node) return;
  if (pending.Named && !names.empty()) {
    // The node is read: what is left are its children's details.
    node->Reading = false;
    pending.Since.restart();
    pending.Told = false;
    MergeChildren(node, names, folder);
    emit ChildrenArrived(list);
  }
  if (described.empty()) return;
  pending.Since.restart();
  // Found by their keys: a folder of thousands of folders is told in many
  // batches, and a search through the children for each would grow with
  // the square of them.
  QHash<QByteArray, TShellTreeNodeData*> children;
  children.reserve(qsizetype(node->Children.size()));
  for (const auto& child : node->Children) children.insert(ChildKey(child->Item()->Id()), child.get());
  for (const TTreeReading::TChild& c : described) {
    TItemId id;
    IdList::First(c.RelativeId, &id);
    TShellTreeNodeData* child = children.value(ChildKey(id));
    if (!child) continue;
    child->Item()->SetDetails(c.Details, nullptr);
    child->Text = c.Details.DisplayName;
    child->Attached = false;  // its expand mark as its details say
    NodeChanged(child);
  }
}

void TShellTreeModel::MergeChildren(TShellTreeNodeData* node, const std::vector<TTreeReading::TChild>& fresh,
                                    const std::shared_ptr<TShellFolder>& folder) {
  const QModelIndex parentIndex = IndexOf(node);
  node->Populated = true;
  QHash<QByteArray, size_t> wanted;
  for (size_t j = 0; j < fresh.size(); ++j) {
    TItemId id;
    IdList::First(fresh[j].RelativeId, &id);
    wanted.insert(ChildKey(id), j);
  }
  // Gone ones first, in runs.
  for (size_t i = node->Children.size(); i-- > 0;) {
    if (wanted.contains(ChildKey(node->Children[i]->Item()->Id()))) continue;
    size_t first = i;
    while (first > 0 && !wanted.contains(ChildKey(node->Children[first - 1]->Item()->Id()))) --first;
    beginRemoveRows(parentIndex, int(first), int(i));
    node->Children.erase(node->Children.begin() + qsizetype(first), node->Children.begin() + qsizetype(i) + 1);
    endRemoveRows();
    i = first;
  }
  // Then the staying ones take their new details, and new ones come in
  // where the folder's order puts them.
  size_t i = 0;
  for (size_t j = 0; j < fresh.size(); ++j) {
    TItemId id;
    IdList::First(fresh[j].RelativeId, &id);
    size_t at = i;
    while (at < node->Children.size() && ChildKey(node->Children[at]->Item()->Id()) != ChildKey(id)) ++at;
    if (at < node->Children.size()) {
      if (at != i) {
        // Its place in the order changed (renamed elsewhere to the same id cannot be; a new collation can).
        beginMoveRows(parentIndex, int(at), int(at), parentIndex, int(i));
        auto moved = std::move(node->Children[at]);
        node->Children.erase(node->Children.begin() + qsizetype(at));
        node->Children.insert(node->Children.begin() + qsizetype(i), std::move(moved));
        endMoveRows();
      }
      TShellTreeNodeData* kept = node->Children[i].get();
      kept->Item()->SetDetails(fresh[j].Details, folder);
      kept->Text = fresh[j].Details.DisplayName;
      kept->Attached = false;
      NodeChanged(kept);
    } else {
      beginInsertRows(parentIndex, int(i), int(i));
      auto made = MakeNode(node, fresh[j].RelativeId, fresh[j].Details, folder);
      node->Children.insert(node->Children.begin() + qsizetype(i), std::move(made));
      endInsertRows();
    }
    ++i;
  }
  // A node left without children loses its expand button.
  node->HasChildrenMark = !node->Children.empty();
  emit dataChanged(parentIndex, parentIndex);
}

void TShellTreeModel::DeleteChildren(TShellTreeNodeData* node) {
  if (node->Children.empty()) {
    node->Populated = false;
    return;
  }
  beginRemoveRows(IndexOf(node), 0, int(node->Children.size()) - 1);
  node->Children.clear();
  node->Populated = false;
  endRemoveRows();
}

void TShellTreeModel::NodeChanged(TShellTreeNodeData* node) {
  const QModelIndex index = IndexOf(node);
  emit dataChanged(index, index);
}

void TShellTreeModel::Resort(TShellTreeNodeData* node) {
  TShellTreeNodeData* parent = node->Parent();
  if (!parent) return;
  const std::shared_ptr<TShellFolder> folder = BindFolder(parent->Item()->GetAbsoluteIDList());
  if (!folder) return;
  const int from = node->Row();
  int to = 0;
  for (const auto& sibling : parent->Children) {
    if (sibling.get() == node) continue;
    if (CompareIds(folder.get(), 0, sibling->Item()->RelativeID(), node->Item()->RelativeID()) < 0) ++to;
  }
  if (to == from) return;
  // Qt counts the destination before the move.
  beginMoveRows(IndexOf(parent), from, from, IndexOf(parent), to > from ? to + 1 : to);
  auto moved = std::move(parent->Children[size_t(from)]);
  parent->Children.erase(parent->Children.begin() + from);
  parent->Children.insert(parent->Children.begin() + to, std::move(moved));
  endMoveRows();
}
