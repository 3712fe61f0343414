#pragma once

#include <functional>
#include <memory>

#include <QMenu>
#include <QPoint>
#include <QStringList>

#include "custom_thumbnail_panel.h"
#include "folder_change_notification.h"
#include "picture_source_pane.h"

class TDropTarget;

// The thumbnail sheet of the thumbnail object: a thumbnail panel that knows
// its thumbnails are files. It opens them in the image viewer or their
// program, copies, cuts, pastes, deletes, drags them out, takes files
// dropped on it, and follows its folder as it changes.
class TThumbnailPanel : public TCustomThumbnailPanel, public TPictureSourcePane {
  Q_OBJECT
  Q_INTERFACES(TPictureSourcePane)
public:
  explicit TThumbnailPanel(QWidget* parent = nullptr, std::unique_ptr<TThumbnailKeeper> keeper = nullptr);
  ~TThumbnailPanel() override;

  // Context menu items with tags.
  enum : int {
    TagOpenFolder = 101,
    TagCopyName = 102,
    TagForceUpdate = 103,
    TagCopy = 104,
    TagCut = 105,
    TagPaste = 106,
    TagDelete = 107,
    TagHidden = 108,
  };

  bool Destroying = false;
  Qt::KeyboardModifiers LastShift;
  QPoint DragStart;
  int DragState = 0;  // 0 idle, 1 armed, 2 dragging from this panel
  int DragThreshold = 10;
  // The folder watcher's interval (tests shorten it).
  int WatcherIntervalMs = TFolderChangeNotification::DefaultIntervalMs;
  // How long changing folders waits for the old watcher to end.
  static constexpr int WatcherEndMs = 200;

  QMenu* PopupMenu() const { return FPopupMenu.get(); }
  TFolderChangeNotification* Watcher() const { return FWatcher.get(); }
  QAction* MenuItem(int Tag) const;

  // Asked what to do with dropped files, the answer preset to 0: 1 copy,
  // 2 move, 3 cancel; left at 0 to keep the drag's own effect. The main
  // window's Copy/Move/Cancel question.
  std::function<void(int& Answer)> ConfirmDrop;

  // Whether a mouse move from Start to Now is a drag: the sums of the
  // coordinates differ by more than Threshold.
  static bool BeyondDragThreshold(QPoint Start, QPoint Now, int Threshold);

  // Appends a separator and a copy of every item of menu (when it has any).
  void AppendMenu(QMenu* menu);
  // Enables the items for the current selection and clipboard.
  void PrepareMenu();

  void SetDirectory(const QString& Spec) override;
  void SetFileList(const QStringList* Paths) override;

  void StartWatcher();
  void StopWatcher();

  // The menu's actions.
  void ShowPicture();
  void ExecRelation();
  void OpenFolder();
  void CopyNameToClipboard();
  void CopyToClipboard(int Effect);
  void PasteFromClipboard();
  void DeleteFiles();

  // Files dropped with an effect (DROPEFFECT_COPY or DROPEFFECT_MOVE): asks
  // ConfirmDrop, then copies or moves them into the folder. Returns the
  // effect that was carried out (DROPEFFECT_NONE when nothing was done).
  quint32 DropFiles(const QStringList& Paths, quint32 Effect);
  // Whether a drag offering these files may drop here: not when the first
  // lies in this sheet's own folder.
  bool AcceptsDrag(const QStringList& Paths) const;
  // Where the cell of the thumbnail with this file name is shown (sheet
  // coordinates); invalid when it is not in view.
  QRect PlaceOf(const QString& FileName);

  // The image viewer's questions.
  QStringList PictureFileList() const override;
  bool IsMarked(const QString& Path) const override;
  void SetMarked(const QString& Path, bool Marked) override;

protected:
  bool event(QEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void NotifyChanges(const QList<TThumbnail>& Changed) override;

  // Runs the drag of these files out of the sheet until it ends; the effect
  // the target carried out.
  virtual quint32 RunDrag(const QStringList& Paths);

private:
  void RunFileOperation(const QStringList& Paths, const QString& Destination, int Operation);
  QAction* AddItem(const QString& Caption, int Tag, std::function<void()> Click);

  std::unique_ptr<QMenu> FPopupMenu;
  std::unique_ptr<TFolderChangeNotification> FWatcher;
  TDropTarget* FDropTarget = nullptr;
  bool FRefuseDrag = false;
};
