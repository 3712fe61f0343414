#pragma once

#include <functional>

#include <QPointer>
#include <QStringList>

#include "picture_source_pane.h"
#include "shell_list_view.h"
#include "shell_tree_view.h"

class QAction;
class QMenu;
class TShellPopupMenu;
class TStringListEx;

// The program's folder tree: home position, location texts with virtual
// paths ("::CSIDL_", "::R:", ":::"), the program's menus.
class TZelShellTreeView : public TShellTreeView {
  Q_OBJECT
public:
  explicit TZelShellTreeView(QWidget* parent = nullptr);

  QString HomePosition;

  // Goes to a location text; an unusable one selects the desktop.
  void GoTo(const QString& location);
  // The selection's path, or the ":::" form of its list when it has none.
  QString LocationOfSelection() const;
  // Where the first shown node with this text is on the screen (scrolled
  // into view); an invalid rectangle when no open node has it.
  QRect PlaceOf(const QString& text);

  // Tags of the program's own items.
  QAction* NewFolderItem() const { return FNewFolder; }
  QAction* HomeItem() const { return FHome; }
  // The handlers the owning object gives the items.
  std::function<void()> OnNewFolder, OnSetHome;

private:
  QAction* FNewFolder = nullptr;
  QAction* FHome = nullptr;
};

// The program's folder list: location line texts with virtual paths, the
// file mask, home position, selection tracking, the clipboard commands, the
// comment editor and the hand-off to the image viewer, whose marks are the
// list's selection.
class TZelShellListView : public TShellListView, public TPictureSourcePane {
  Q_OBJECT
  Q_INTERFACES(TPictureSourcePane)
public:
  explicit TZelShellListView(QWidget* parent = nullptr);

  // Tags of the plain popup menu.
  enum : int {
    TagCopy = 101,
    TagCut = 102,
    TagPaste = 103,
    TagIcon = 201,
    TagSmallIcon = 202,
    TagList = 203,
    TagReport = 204,
  };

  bool MaskChanged = false;
  QString HomePosition;  // location and mask
  QString FileMask() const { return FMask; }
  // The file last selected ("current file"); empty after a deselection.
  QString CurrentFile() const { return FCurrentFile; }

  // Callbacks set by the owning object.
  std::function<void(QObject* sender, const QString& file, const QStringList& files, const QString& kind)>
      OnPictureRequest;
  std::function<void(TZelShellListView* sender)> OnListChange;
  std::function<void(TZelShellListView* sender, const QString& path, bool selected)> OnSelectItem;
  // A listing began, ended or stopped answering.
  std::function<void(TZelShellListView* sender)> OnListingState;
  void ListingStateChanged() override {
    TShellListView::ListingStateChanged();
    if (OnListingState) OnListingState(this);
  }
  std::function<void(TZelShellListView* sender, int column)> OnColumnClick;
  std::function<void(TZelShellListView* sender, int selected, int rows)> OnSelectionCountChange;
  // The handlers of "&NewFolder" and "Set&HomePosition" (the object's).
  std::function<void()> OnNewFolder, OnSetHome;
  // Pasting with the list object's clipboard command (logged).
  std::function<void()> OnPaste;

  // The folder's path, or the ":::" form of its list when it has none.
  QString LocationText() const;
  // The location text, a delimiter and the mask.
  QString FullLocation() const;
  // The folder's display name (for the location line's display form).
  QString FolderDisplayName() const;
  // Goes to a location text; an unusable one shows the desktop, a path that
  // is no folder is ignored.
  void GoTo(const QString& location);
  void SetMask(const QString& mask);
  void GoToWithMask(const QString& text);
  // Whether a row passes the mask: folders always do.
  bool PassesMask(TShellFileItem* item) const;

  // Up: a volume's root to the desktop, a folder to its parent folder, a
  // folder outside the file system to its parent in the namespace.
  void GoUpFolder();

  QString RowPath(int row) const;
  int RowOfPath(const QString& path) const;
  // Whether path is a regular file: from its row's data when it is a row
  // of the list (no disk asked), from a quick look otherwise.
  bool RowIsFile(const QString& path) const;
  void SelectByPath(const QString& path, bool goToFolder, bool selected, bool makeVisible);
  // Selects exactly the rows whose paths are listed (without regard to case); none with no list.
  void SelectSet(const QStringList* paths);
  // Where the row with this display name is on the screen (scrolled into
  // view); an invalid rectangle when there is none.
  QRect PlaceOf(const QString& text);
  // Full paths joined one per line (CR LF).
  QString SelectedPathsText() const;
  QString AllPathsText() const;

  QMenu* PlainMenu() const { return FPlain; }
  TShellPopupMenu* ShellMenu() const { return FShellMenu; }
  QAction* PlainItem(int tag) const;

  // The image viewer's view of the list: its files and their marks.
  QStringList PictureFileList() const override;
  bool IsMarked(const QString& path) const override;
  void SetMarked(const QString& path, bool marked) override;

  // The menu commands.
  void CopyToClipboardCommand(bool cut);
  void ShowImageViewer();
  void EditComment();

protected:
  void SelectItem(TShellFileItem* item, bool selected) override;
  void SelectionChanged() override;
  void RowsReplaced() override { FRemembered.clear(); }
  void GoUp() override { GoUpFolder(); }
  void CopyToClipboard(bool cut) override { CopyToClipboardCommand(cut); }
  void PasteFromClipboard() override;

private:
  void PlainMenuShows();

  QString FMask = QStringLiteral("*.*;");
  QString FCurrentFile;
  QStringList FRemembered;  // paths of rows reported selected since the last "all rows" change
  QMenu* FPlain = nullptr;
  TShellPopupMenu* FShellMenu = nullptr;
};

// The style words of the list's record.
QString ViewStyleWord(TViewStyle style);
bool ViewStyleFromWord(const QString& word, TViewStyle* style);
// Whether a list or tree shows hidden items, as its record keeps it: "True"
// or "False". A record from before the field has hidden items shown, as
// they were then.
QString HiddenWord(bool shown);
bool HiddenFromRecord(const TStringListEx& fields, int field);
