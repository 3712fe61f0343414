#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QAbstractItemModel>
#include <QElapsedTimer>
#include <QHash>

#include "shell_items.h"

class QTimer;
class TShellTreeModel;
struct TTreeReading;
struct TTreeReadingChild;

// One node of the folder tree: its item, its children and what it shows.
class TShellTreeNodeData : public TShellTreeNode {
public:
  TShellTreeNodeData(TShellTreeModel* model, TShellTreeNodeData* parent, std::unique_ptr<TShellFolderItem> item);

  int AbsoluteIndex() const override;
  void SetHasChildren(bool children) override { HasChildrenMark = children; }
  void SetOverlayIndex(int index) override { Overlay = index; }

  TShellFolderItem* Item() const { return FItem.get(); }
  TShellTreeNodeData* Parent() const { return FParent; }
  int Row() const;
  // Attaches the node to its item the first time it is shown: that reads the
  // has-sub-folder mark and the overlay, which cost a look at the disk.
  void Attach();

  std::vector<std::unique_ptr<TShellTreeNodeData>> Children;
  QString Text;
  bool HasChildrenMark = false;
  bool Attached = false;
  bool Populated = false;
  // Its children are being read on an I/O thread.
  bool Reading = false;
  bool Cut = false;
  int Overlay = -1;
  Qt::CheckState Check = Qt::Unchecked;

private:
  TShellTreeModel* FModel;
  TShellTreeNodeData* FParent;
  std::unique_ptr<TShellFolderItem> FItem;
};

// The lazily filled model of the namespace: one root, the desktop; the
// children of a node are enumerated when it is expanded and merged into the
// existing nodes whenever it is refreshed.
class TShellTreeModel : public QAbstractItemModel {
  Q_OBJECT
public:
  // DiskStateRole: 0 answered, 1 its children are being read, 2 its disk does not answer.
  enum TRole { OpenIconRole = Qt::UserRole + 1, NodeRole, DiskStateRole };

  explicit TShellTreeModel(QObject* parent = nullptr);
  ~TShellTreeModel() override;

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& index) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override { return 1; }
  bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  TShellTreeNodeData* Root() const { return FRoot.get(); }
  TShellTreeNodeData* Node(const QModelIndex& index) const;
  QModelIndex IndexOf(const TShellTreeNodeData* node) const;
  // Reads a node's sub-folders on an I/O thread and merges them into its
  // children: equal ones stay (with fresh details), new ones are inserted in
  // order, gone ones deleted. Waits the listing grace for the answer; true
  // when it came and is merged. A later answer is merged when it comes, and
  // ChildrenArrived tells so; a node that went away meanwhile drops it.
  bool RefreshChildren(TShellTreeNodeData* node);
  // Whether a node's disk has not answered for NotRespondingMs (or did not
  // answer what the node is).
  bool NotAnswering(const TShellTreeNodeData* node) const;
  // The node of an absolute list among the nodes there are; null when none.
  TShellTreeNodeData* Find(const QByteArray& absoluteIdList) const;
  static constexpr int NotRespondingMs = 3000;
  void DeleteChildren(TShellTreeNodeData* node);
  // The node's text or icons changed.
  void NodeChanged(TShellTreeNodeData* node);
  // Moves a node among its siblings to where the folder's order puts it.
  void Resort(TShellTreeNodeData* node);

  bool IncludeHidden = true;
  TShVirtuaItems ShVirtuaItems = DefaultShVirtuaItems;
  bool Checkboxes = false;
  std::function<bool(TShellTreeNodeData* node, const QString& name)> OnRename;
  // The node Qt just fetched on its first opening (that opening needs no refresh).
  TShellTreeNodeData* JustFetched = nullptr;

signals:
  void ChildrenArrived(const QByteArray& absoluteIdList);

private:
  struct TPendingReading {
    std::shared_ptr<TTreeReading> Reading;
    QElapsedTimer Since;
    bool Again = false;  // asked again meanwhile
    bool Told = false;   // the node shows that its disk does not answer
    bool Named = false;  // its children are shown, their details follow
  };
  std::unique_ptr<TShellTreeNodeData> MakeNode(TShellTreeNodeData* parent, const QByteArray& relativeId,
                                               const TItemDetails& details, std::shared_ptr<TShellFolder> folder);
  void MergeChildren(TShellTreeNodeData* node, const std::vector<TTreeReadingChild>& fresh,
                     const std::shared_ptr<TShellFolder>& folder);
  // A reading still running: its names, once there, and the details read since.
  void TakeNamesAndDetails(const QByteArray& list, TPendingReading& pending);
  void PollReadings();
  std::unique_ptr<TShellTreeNodeData> FRoot;
  QHash<QByteArray, TPendingReading> FPending;  // by the node's absolute list
  QTimer* FPoll;
};
