/*
 * Builds the tree and list panes over the shell views, each with a plain popup menu and a shell
 * popup menu that share one Ctrl+H hidden-files toggle. Both panes navigate through GoTo. GoTo
 * turns a location text into an id list or a path with ResolveLocation and falls back to the
 * desktop when the text leads nowhere. The list also keeps a file mask: GoToWithMask splits a text
 * into folder and mask, and the list's filter callback applies the mask through PassesMask.
 * Selection by path, CR LF path lists and the row-to-path lookups let owners drive the list by
 * file names. Menu commands reach the owner through the On* callbacks. Small helpers turn the
 * hidden flag and the view style into record words and back.
 */
#include "menu_keys.h"
#include "zel_shell_ctrl.h"

#include <QAbstractItemView>
#include <QListView>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QSet>
#include <QTableView>

#include "file_undo.h"
#include "file_mask.h"
#include "localize.h"
#include "paths.h"
#include "prompt_service.h"
#include "data_object.h"
#include "file_operations.h"
#include "shell_list_model.h"
#include "shell_popup_menu.h"
#include "string_list_ex.h"

namespace {

// Ctrl+H over a pane, and its check item "Show &Hidden Files": the items a
// folder hides (dot-files and the names its ".hidden" lists) come and go.
class THiddenToggle : public QObject {
public:
  // One toggle serves several menus and watched widgets through the same getter and setter, so
  // each of them shows and changes a single setting.
  THiddenToggle(QObject* parent, std::function<bool()> get, std::function<void(bool)> set)
      : QObject(parent), FGet(std::move(get)), FSet(std::move(set)) {}

  void AddTo(QMenu* menu) {
    QAction* a = menu->addAction(QStringLiteral("Show &Hidden Files"));
    a->setObjectName(menu->objectName() + QStringLiteral("ShowHidden"));
    a->setCheckable(true);
    ShowKeyInMenu(a, QKeySequence(Qt::CTRL | Qt::Key_H));
    // The check mark is reread from FGet each time the menu opens, because Ctrl+H can change the
    // setting while the menu is closed.
    connect(a, &QAction::triggered, this, [this](bool on) { FSet(on); });
    connect(menu, &QMenu::aboutToShow, a, [this, a] { a->setChecked(FGet()); });
  }

protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::KeyPress) {
      const auto* k = static_cast<QKeyEvent*>(e);
      // The keypad bit is masked off, but any other modifier besides Ctrl (Ctrl+Shift+H, say) lets
      // the key pass. A matching key is consumed by returning true.
      if (k->key() == Qt::Key_H && (k->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
        FSet(!FGet());
        return true;
      }
    }
    return QObject::eventFilter(watched, e);
  }

private:
  std::function<bool()> FGet;
  std::function<void(bool)> FSet;
};

void LocalizeMenu(QMenu* menu) {
  // Without a global localizer the menu keeps the captions it was built with.
  if (GlobalLocalize()) GlobalLocalize()->LocalizeMenu(menu);
}

// Runs a navigation that may fail on a bad location text; false when it did.
template <typename F>
bool Attempt(F go) {
  try {
    // Only std::exception is caught here, and it turns into false; other throws pass through.
    return go();
  } catch (const std::exception&) {
    return false;
  }
}

// Where a location text leads: an id list (":::" bytes, a "::CSIDL" name) or
// a path (a shell-folder name after shellFolderMark, the program folder's
// form when programFolder, any other text as it stands). False for a text
// that leads nowhere.
bool ResolveLocation(const QString& location, QLatin1String shellFolderMark, bool programFolder, QByteArray* list,
                     QString* path) {
  return Attempt([&] {
    // The ":::" test comes first because such a text also contains "::"; an id list is stored only
    // when IdList::IsWellFormed accepts the bytes.
    if (location.contains(QLatin1String(":::"))) {
      bool used = false;
      TextToIdList(location, [&](const QByteArray& bytes) {
        used = IdList::IsWellFormed(bytes);
        if (used) *list = bytes;
      });
      return used;
    }
    if (location.contains(QLatin1String("::CSIDL"))) {
      const int csidl = CsidlFromName(location);
      *list = csidl == CSIDL_NONE ? IdList::Desktop() : SpecialFolderLocation(csidl);
      return !list->isNull();
    }
    // The mark differs by caller: the tree passes ":R:" and the list "::R:". An empty resolved
    // path counts as leading nowhere.
    if (location.contains(shellFolderMark)) {
      *path = ShellFolderPath(location);
      return !path->isEmpty();
    }
    *path = programFolder && location.contains(QLatin1String("::ZEL32")) ? ExpandZelPrefix(location) : location;
    return true;
  });
}

// A pane in a window takes the virtual items before it moves, so that its
// new folder is read once, not twice.
template <typename Pane>
void JoinVirtualItems(Pane* pane) {
  // Panes without a parent widget, or that already carry the virtual bit, are left as they are.
  // Loading is held true only while the bit is added.
  if (!pane->parentWidget() || (pane->ShVirtuaItems() & ShVirtuaBit(itVirtual))) return;
  pane->Loading = true;
  pane->SetShVirtuaItems(pane->ShVirtuaItems() | ShVirtuaBit(itVirtual));
  pane->Loading = false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Tree

TZelShellTreeView::TZelShellTreeView(QWidget* parent) : TShellTreeView(parent) {
  auto* plain = new QMenu(this);
  plain->setObjectName(QStringLiteral("TreePopupMenu"));
  // FHome is the one home action that both menus end up triggering, so OnSetHome runs once per
  // choice.
  FHome = plain->addAction(QStringLiteral("Set&HomePosition"));
  FHome->setObjectName(QStringLiteral("TreeSetHomePosition"));
  connect(FHome, &QAction::triggered, this, [this] {
    if (OnSetHome) OnSetHome();
  });
  LocalizeMenu(plain);
  AddUndoActions(plain, this);
  SetPopupMenu(plain);

  auto* shell = new TShellPopupMenu(this);
  // The tree renames in place, so its menu offers Rename.
  shell->ReadOnly = false;
  FNewFolder = shell->addAction(QStringLiteral("&NewFolder"));
  FNewFolder->setObjectName(QStringLiteral("TreeNewFolder"));
  connect(FNewFolder, &QAction::triggered, this, [this] {
    if (OnNewFolder) OnNewFolder();
  });
  shell->addSeparator();
  QAction* home = shell->addAction(FHome->text());
  home->setObjectName(QStringLiteral("TreeShellSetHomePosition"));
  // The shell menu's entry copies FHome's text and forwards to FHome's trigger instead of calling
  // OnSetHome itself.
  connect(home, &QAction::triggered, FHome, &QAction::trigger);
  LocalizeMenu(shell);
  SetShellPopupMenu(shell);

  auto* hidden = new THiddenToggle(this, [this] { return IncludeHidden(); }, [this](bool on) { SetIncludeHidden(on); });
  // Installed on the tree widget itself, so Ctrl+H works wherever the tree has focus.
  installEventFilter(hidden);
  plain->addSeparator();
  hidden->AddTo(plain);
  shell->addSeparator();
  hidden->AddTo(shell);
}

QString TZelShellTreeView::LocationOfSelection() const {
  const QString path = SelectedPath();
  // A selection inside the file system reports its path; anything else reports its id list as
  // text.
  return path.isEmpty() ? IdListToText(SelectedIDList()) : path;
}

QRect TZelShellTreeView::PlaceOf(const QString& text) {
  // Only expanded nodes are searched, depth first, matching column 0's display text exactly; the
  // first match wins.
  std::function<QModelIndex(const QModelIndex&)> find = [&](const QModelIndex& parent) -> QModelIndex {
    for (int r = 0; r < Model()->rowCount(parent); ++r) {
      const QModelIndex index = Model()->index(r, 0, parent);
      if (index.data().toString() == text) return index;
      if (isExpanded(index)) {
        const QModelIndex inside = find(index);
        if (inside.isValid()) return inside;
      }
    }
    return {};
  };
  const QModelIndex index = find(QModelIndex());
  if (!index.isValid()) return {};
  scrollTo(index);
  const QRect r = visualRect(index);
  // The rectangle is in global coordinates, after scrolling the item into view; an empty rectangle
  // means no visible node has that text.
  return QRect(viewport()->mapToGlobal(r.topLeft()), r.size());
}

void TZelShellTreeView::GoTo(const QString& location) {
  // A location equal to the current selection's text does nothing, including the root and delay
  // settings below.
  if (location == LocationOfSelection()) return;
  JoinVirtualItems(this);
  QByteArray list;
  QString path;
  bool ok = ResolveLocation(location, QLatin1String(":R:"), false, &list, &path);
  if (ok && !list.isNull()) SelectIDList(list);
  else if (ok) ok = Attempt([&] { return SelectPath(path); });
  // Both a text that resolves to nothing and a path SelectPath rejects (or throws on) end on the
  // desktop.
  if (!ok) SelectIDList(IdList::Desktop());
  if (parentWidget()) {
    setRootIsDecorated(false);
    // A tree placed in a window gets no root decoration and a 50 change delay on every GoTo that
    // moves it.
    ChangeDelay = 50;
  }
}

// ---------------------------------------------------------------------------
// List

QString HiddenWord(bool shown) { return shown ? QStringLiteral("True") : QStringLiteral("False"); }

bool HiddenFromRecord(const TStringListEx& fields, int field) {
  // A record too short to hold the field shows hidden items. Only "False", in any case, hides
  // them: "false" gives false, "no" gives true.
  if (fields.Count() <= field) return true;
  return fields.Get(field).compare(QLatin1String("False"), Qt::CaseInsensitive) != 0;
}

QString ViewStyleWord(TViewStyle style) {
  switch (style) {
    // Any style without its own word, including vsReport, is written as "report".
    case vsIcon: return QStringLiteral("icon");
    case vsSmallIcon: return QStringLiteral("small");
    case vsList: return QStringLiteral("list");
    default: return QStringLiteral("report");
  }
}

bool ViewStyleFromWord(const QString& word, TViewStyle* style) {
  // Words match case-sensitively. An unknown word leaves *style untouched and returns false.
  if (word == QLatin1String("report")) *style = vsReport;
  else if (word == QLatin1String("icon")) *style = vsIcon;
  else if (word == QLatin1String("small")) *style = vsSmallIcon;
  else if (word == QLatin1String("list")) *style = vsList;
  else return false;
  return true;
}

TZelShellListView::TZelShellListView(QWidget* parent) : TShellListView(parent) {
  // Every item the shell list offers passes through PassesMask, so FMask decides what rows exist.
  OnShFilter = [this](TShellListView*, TShellFileItem* item, bool& accept) { accept = PassesMask(item); };
  OnShListChange = [this](TShellListView*, TShellFileList*) {
    if (OnListChange) OnListChange(this);
  };
  connect(ReportView()->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
    if (OnColumnClick) OnColumnClick(this, column);
  });
  // Grid lines, whole rows, every column 100 pixels wide.
  ReportView()->setShowGrid(true);
  for (int c = 0; c < TShellListModel::ColumnCount; ++c) ReportView()->horizontalHeader()->resizeSection(c, 100);

  FPlain = new QMenu(this);
  FPlain->setObjectName(QStringLiteral("ListPopupMenu"));
  // The tag in each action's data is what PlainItem looks up; items never looked up carry tag 0.
  auto add = [&](QMenu* menu, const char* caption, int tag, const char* name) {
    QAction* a = menu->addAction(QString::fromLatin1(caption));
    a->setData(tag);
    a->setObjectName(QString::fromLatin1(name));
    return a;
  };
  QAction* copy = add(FPlain, "&CopyToClipboard", TagCopy, "ListCopyToClipboard");
  QAction* cut = add(FPlain, "Cut&ToClipboard", TagCut, "ListCutToClipboard");
  QAction* paste = add(FPlain, "&PasteFromClipboard", TagPaste, "ListPasteFromClipboard");
  ShowKeyInMenu(copy, QKeySequence(Qt::CTRL | Qt::Key_C));
  ShowKeyInMenu(cut, QKeySequence(Qt::CTRL | Qt::Key_X));
  ShowKeyInMenu(paste, QKeySequence(Qt::CTRL | Qt::Key_V));
  connect(copy, &QAction::triggered, this, [this] { CopyToClipboardCommand(false); });
  connect(cut, &QAction::triggered, this, [this] { CopyToClipboardCommand(true); });
  connect(paste, &QAction::triggered, this, [this] { PasteFromClipboard(); });
  FPlain->addSeparator();
  const std::pair<TViewStyle, std::pair<const char*, const char*>> styles[] = {
      {vsIcon, {"Icon(Large)", "ListIconLarge"}},
      {vsSmallIcon, {"Icon(Small)", "ListIconSmall"}},
      {vsList, {"List", "ListList"}},
      {vsReport, {"Report", "ListReport"}}};
  // The four style items take consecutive tags from TagIcon, in the order icon, small, list,
  // report.
  int tag = TagIcon;
  for (const auto& [style, texts] : styles) {
    const TViewStyle s = style;
    connect(add(FPlain, texts.first, tag++, texts.second), &QAction::triggered, this, [this, s] { SetViewStyle(s); });
  }
  auto* hidden = new THiddenToggle(this, [this] { return IncludeHidden(); }, [this](bool on) { SetIncludeHidden(on); });
  // The list watches its icon and report views, which receive the keys; both menus get the check
  // item.
  for (QWidget* view : {static_cast<QWidget*>(IconView()), static_cast<QWidget*>(ReportView())})
    view->installEventFilter(hidden);
  hidden->AddTo(FPlain);
  FPlain->addSeparator();
  connect(add(FPlain, "&NewFolder", 0, "ListNewFolder"), &QAction::triggered, this, [this] {
    if (OnNewFolder) OnNewFolder();
  });
  FPlain->addSeparator();
  connect(add(FPlain, "Set&HomePosition", 0, "ListSetHomePosition"), &QAction::triggered, this, [this] {
    if (OnSetHome) OnSetHome();
  });
  // Copy, cut and paste are enabled again just before each opening of the plain menu.
  connect(FPlain, &QMenu::aboutToShow, this, &TZelShellListView::PlainMenuShows);
  LocalizeMenu(FPlain);
  AddUndoActions(FPlain, this);
  SetPopupMenu(FPlain);

  FShellMenu = new TShellPopupMenu(this);
  FShellMenu->setObjectName(QStringLiteral("ListShellMenu"));
  FShellMenu->ReadOnly = false;
  connect(add(FShellMenu, "&NewFolder", 0, "ListShellNewFolder"), &QAction::triggered, this, [this] {
    if (OnNewFolder) OnNewFolder();
  });
  FShellMenu->addSeparator();
  connect(add(FShellMenu, "Set&HomePosition", 0, "ListShellSetHomePosition"), &QAction::triggered, this, [this] {
    if (OnSetHome) OnSetHome();
  });
  connect(add(FShellMenu, "ShowImage&Viewer", 0, "ListShowImageViewer"), &QAction::triggered, this,
          [this] { ShowImageViewer(); });
  connect(add(FShellMenu, "Edit&Comment", 0, "ListEditComment"), &QAction::triggered, this, [this] { EditComment(); });
  FShellMenu->addSeparator();
  hidden->AddTo(FShellMenu);
  LocalizeMenu(FShellMenu);
  SetShellPopupMenu(FShellMenu);
}

QAction* TZelShellListView::PlainItem(int tag) const {
  // Returns the first action carrying the tag, or null when none does.
  for (QAction* a : FPlain->actions())
    if (a->data().toInt() == tag) return a;
  return nullptr;
}

void TZelShellListView::PlainMenuShows() {
  const bool selection = SelectedCount() > 0;
  if (QAction* a = PlainItem(TagCopy)) a->setEnabled(selection);
  if (QAction* a = PlainItem(TagCut)) a->setEnabled(selection);
  if (QAction* a = PlainItem(TagPaste)) a->setEnabled(ClipboardHasFileDropList());
}

QString TZelShellListView::LocationText() const {
  // An empty text means no folder is shown yet.
  if (FolderIDList().isNull()) return {};
  const QString path = FolderPath();
  return path.isEmpty() ? IdListToText(FolderIDList()) : path;
}

QString TZelShellListView::FullLocation() const {
  const QString location = LocationText();
  return (location.endsWith(u'/') ? location : location + u'/') + FMask;
}

QString TZelShellListView::FolderDisplayName() const {
  const QByteArray folder = FolderIDList();
  QString name = ItemDisplayName(folder);
  if (name.isEmpty()) {
    // When the shell has no display name, the last segment of the location is used instead.
    const QString location = StripTrailingBackslash(LocationText());
    name = location.mid(location.lastIndexOf(u'/') + 1);
  }
  return name;
}

void TZelShellListView::GoTo(const QString& location) {
  if (location == LocationText()) return;
  JoinVirtualItems(this);
  // A path that is no folder leaves the list where it is.
  QByteArray list;
  QString path;
  // A text that resolves to nothing sends the list to the desktop.
  if (!ResolveLocation(location, QLatin1String("::R:"), true, &list, &path)) ShowIDList(IdList::Desktop());
  else if (!list.isNull()) ShowIDList(list);
  else ShowPath(path);
}

// The mask always ends in ';': "*.jpg" becomes "*.jpg;", and "*.jpg;" stays as it is.
void TZelShellListView::SetMask(const QString& mask) { FMask = mask.endsWith(u';') ? mask : mask + u';'; }

void TZelShellListView::GoToWithMask(const QString& text) {
  QString location, mask;
  if (!text.contains(u'*')) {
    mask = QStringLiteral("*.*;");
    location = text;
  } else {
    // The mask is what follows the last delimiter. (Splitting a virtual form
    // at its first one would take "::ZEL32/sub/*.jpg" for "::ZEL32" with the
    // mask "sub/*.jpg".)
    const qsizetype slash = text.lastIndexOf(u'/');
    if (!text.contains(QLatin1String("::"))) {
      location = slash < 0 ? QString() : text.left(slash + 1);
      mask = text.mid(slash + 1);
    } else {
      location = slash < 0 ? text : text.left(slash);
      mask = slash < 0 ? QString() : text.mid(slash + 1);
    }
    if (!mask.endsWith(u';')) mask += u';';
    if (mask == QLatin1String(";")) mask = QStringLiteral("*.*;");
  }
  if (mask != FMask) {
    FMask = mask;
    MaskChanged = true;
  }
  auto same = [](const QString& a, const QString& b) {
    // Texts longer than one character are compared after StripTrailingBackslash; a one-character
    // text such as "/" is compared as it stands.
    return (a.size() > 1 ? StripTrailingBackslash(a) : a) == (b.size() > 1 ? StripTrailingBackslash(b) : b);
  };
  const QByteArray before = FolderIDList();
  if (!same(location, LocationText())) GoTo(location);
  // The same folder by another text: only the mask may have changed.
  if (MaskChanged && IdList::Equal(before, FolderIDList())) Refresh();
  MaskChanged = false;
}

bool TZelShellListView::PassesMask(TShellFileItem* item) const {
  const TFileMask mask(FMask);
  // Folders always pass, so the mask never hides a way down into a folder; files match by display
  // name.
  if (mask.MatchesAll() || item->IsFolder()) return true;
  return mask.Matches(item->GetDisplayName());
}

QString TZelShellListView::RowPath(int row) const {
  TShellFileItem* item = Item(row);
  return item ? item->GetPath() : QString();
}

int TZelShellListView::RowOfPath(const QString& path) const {
  // An exact, case-sensitive match over every row; an empty path or no match gives -1.
  if (path.isEmpty()) return -1;
  for (int r = 0; r < Count(); ++r)
    if (RowPath(r) == path) return r;
  return -1;
}

void TZelShellListView::SelectByPath(const QString& path, bool goToFolder, bool selected, bool makeVisible) {
  if (goToFolder) {
    // With goToFolder the list first moves to the path's parent folder; a path whose row is then
    // missing changes nothing.
    const QString folder = QFileInfo(path).absolutePath();
    if (folder != LocationText()) GoTo(folder);
  }
  const int row = RowOfPath(path);
  if (row >= 0) SelectRow(row, selected, makeVisible);
}

void TZelShellListView::SelectSet(const QStringList* paths) {
  if (!paths) {
    ClearSelection();
    return;
  }
  QSet<QString> wanted;
  // Paths are lowercased on both sides, so the match ignores case; a null list only clears the
  // selection.
  for (const QString& p : *paths) wanted.insert(p.toLower());
  // The whole reselection runs between BeginSelUpdate and EndSelUpdate.
  BeginSelUpdate();
  SetAllRowsSelected(false);
  for (int r = 0; r < Count(); ++r)
    if (wanted.contains(RowPath(r).toLower())) SetRowSelected(r, true);
  EndSelUpdate();
}

QRect TZelShellListView::PlaceOf(const QString& text) {
  for (int r = 0; r < Count(); ++r) {
    // The first row whose display name equals the text is scrolled into view; its rectangle is
    // returned in global coordinates, or an empty one when no row matches.
    if (Item(r)->GetDisplayName() != text) continue;
    MakeVisible(r);
    const QRect rect = ItemView()->visualRect(Model()->index(r, 0));
    return QRect(ItemView()->viewport()->mapToGlobal(rect.topLeft()), rect.size());
  }
  return {};
}

QString TZelShellListView::SelectedPathsText() const {
  QStringList lines;
  for (int r : SelectedRows()) lines.append(RowPath(r));
  // CR LF joined, the form the thumbnail object's PayloadLines splits again.
  return lines.join(QLatin1String("\r\n"));
}

QString TZelShellListView::AllPathsText() const {
  QStringList lines;
  lines.reserve(Count());
  for (int r = 0; r < Count(); ++r) lines.append(RowPath(r));
  return lines.join(QLatin1String("\r\n"));
}

bool TZelShellListView::RowIsFile(const QString& path) const {
  const int row = RowOfPath(path);
  TShellFileItem* item = row >= 0 ? Item(row) : nullptr;
  // With no row, or its file data not loaded yet, the answer comes from LooksLikeFile on the text;
  // otherwise a directory or system attribute means it is no file.
  if (!item || !item->FileDataLoaded()) return LooksLikeFile(path);
  const quint32 attributes = item->FileData().Attributes;
  return !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_SYSTEM));
}

void TZelShellListView::SelectItem(TShellFileItem* item, bool selected) {
  if (item) {
    const QString path = item->GetPath();
    FCurrentFile = selected ? path : QString();
    // Each selected path is remembered once, so a later group change can report it again.
    if (selected && !FRemembered.contains(path)) FRemembered.append(path);
    if (OnSelectItem) OnSelectItem(this, path, selected);
    return;
  }
  // Many rows at once: the rows reported before say where they stand now.
  FCurrentFile.clear();
  // A null item means many rows changed at once. Every remembered path still listed is reported
  // with its current state, paths gone from the list are dropped, and the memory starts empty.
  const QStringList remembered = FRemembered;
  FRemembered.clear();
  for (const QString& path : remembered) {
    const int row = RowOfPath(path);
    if (row >= 0 && OnSelectItem) OnSelectItem(this, path, RowSelected(row));
  }
}

void TZelShellListView::SelectionChanged() {
  // The owner hears the selected count against the total row count, then marks listeners are told.
  if (OnSelectionCountChange) OnSelectionCountChange(this, SelectedCount(), Count());
  NotifyMarksChanged();
}

QStringList TZelShellListView::PictureFileList() const {
  QStringList all;
  all.reserve(Count());
  // Every row's path in row order, with no filter applied.
  for (int r = 0; r < Count(); ++r) all.append(RowPath(r));
  return all;
}

bool TZelShellListView::IsMarked(const QString& path) const {
  const int row = RowOfPath(path);
  return row >= 0 && RowSelected(row);
}

void TZelShellListView::SetMarked(const QString& path, bool marked) { SelectByPath(path, false, marked, true); }

void TZelShellListView::GoUpFolder() {
  const QByteArray folder = FolderIDList();
  if (folder.isNull()) return;
  const QString path = FolderPath();
  if (path.isEmpty()) {
    // A folder outside the file system: its parent in the namespace.
    ShowIDList(IdList::Level(folder) <= 1 ? IdList::Desktop() : IdList::ParentOf(folder));
    return;
  }
  // A volume's root goes to the desktop, anything else to its parent folder.
  if (ItemType(folder) == itRootDrive || path == QLatin1String("/") || IdList::Level(folder) <= 1) {
    ShowIDList(IdList::Desktop());
    return;
  }
  const QString parent = QFileInfo(StripTrailingBackslash(path)).absolutePath();
  GoToWithMask((parent.endsWith(u'/') ? parent : parent + u'/') + FMask);
}

void TZelShellListView::CopyToClipboardCommand(bool cut) {
  QStringList paths;
  for (int r : SelectedRows()) {
    const QString p = Item(r)->GetRealPath();
    // Rows without a real path are skipped; when none are left the clipboard is not touched.
    if (!p.isEmpty()) paths.append(p);
  }
  if (!paths.isEmpty()) CopyFilesToClipboard(paths, cut ? DROPEFFECT_MOVE : DROPEFFECT_COPY);
}

void TZelShellListView::PasteFromClipboard() {
  if (OnPaste) {
    // An owner's OnPaste replaces the shell list's own paste entirely.
    OnPaste();
    return;
  }
  TShellListView::PasteFromClipboard();
}

void TZelShellListView::ShowImageViewer() {
  // OpenPicture takes precedence; otherwise OnPictureRequest gets the current file, every row's
  // path and the word "IMAGE".
  if (OpenPicture)
    RequestPicture(this, FCurrentFile);
  else if (OnPictureRequest)
    OnPictureRequest(this, FCurrentFile, PictureFileList(), QStringLiteral("IMAGE"));
}

void TZelShellListView::EditComment() {
  // With no current file, or a cancelled prompt, nothing is written.
  if (FCurrentFile.isEmpty()) return;
  QString comment = InfoText().Read(FCurrentFile);
  if (!Prompts().InputQuery(QStringLiteral("Edit Information"), QStringLiteral("Comment"), comment, QString())) return;
  QString error;
  if (!InfoText().Write(FCurrentFile, comment, &error)) {
    // A failed write with no error text stays silent; the list refreshes only after a successful
    // write.
    if (!error.isEmpty()) ShowMessage(error, TMsgKind::Error);
    return;
  }
  Refresh();
}
