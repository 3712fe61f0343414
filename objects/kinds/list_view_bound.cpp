/*
 * Puts a shell file list, a location line and three buttons on one panel that browses folders and
 * exchanges command words with related objects. The list reports through callbacks: a folder
 * change sends the folder and, when a related object takes them, all of its paths; selection
 * changes send the selected paths. Received words select items, unselect them or open folders in
 * the list. The record keeps the location line, the home position, the view style and the
 * hidden-items setting as fields 10 to 13. Session state restores the selection and scroll
 * positions once the list has reached the stored folder.
 */
#include "list_view_bound.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QScrollBar>
#include <QKeyEvent>
#include <QListView>
#include <QTableView>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

#include "bound_keeper.h"
#include "command_trace.h"
#include "command_words.h"
#include "paths.h"
#include "prompt_service.h"
#include "file_operations.h"
#include "menu_items.h"
#include "string_list_ex.h"
#include "tree_view_bound.h"
#include "zel_shell_ctrl.h"

namespace {

// An event filter that hands events to a function.
class TFunctionFilter : public QObject {
public:
  // F decides each event on its own; a true result stops the event from reaching the watched
  // object.
  TFunctionFilter(QObject* parent, std::function<bool(QObject*, QEvent*)> f) : QObject(parent), F(std::move(f)) {}
  bool eventFilter(QObject* watched, QEvent* e) override { return F(watched, e); }
  std::function<bool(QObject*, QEvent*)> F;
};

}  // namespace

TListViewBound::TListViewBound(QWidget* mainWindow) : TCustomBound(mainWindow, "TListViewBound") {
  IncKindLevel();
  RecvMask = MBSYS_COMMON | MBFLG_TEST | MBTAR_DIRECTORY | MBTAR_FILE;
  SendMask = RecvMask;
  LocalizePopup();
  FEdit = new QLineEdit(Panel());
  FEdit->setObjectName(QStringLiteral("LocationEdit"));
  FEdit->setText(QStringLiteral("READY"));
  // One filter serves the location line and both list views; Filter tells them apart by the
  // watched object.
  FFilter = new TFunctionFilter(this, [this](QObject* w, QEvent* e) { return Filter(w, e); });
  FEdit->installEventFilter(FFilter);
  // Button 0 toggles the location form, 1 goes up and 2 goes home; SetParentControl and
  // SetButtonImages use the same order.
  static const char* const names[3] = {"DisplayButton", "UpButton", "HomeButton"};
  for (int i = 0; i < 3; ++i) {
    FButtons[i] = new QToolButton(Panel());
    FButtons[i]->setAutoRaise(true);
    FButtons[i]->setObjectName(QString::fromLatin1(names[i]));
  }
  FButtons[0]->setToolTip(tr("Full location or display name"));
  FButtons[1]->setToolTip(tr("Up"));
  FButtons[2]->setToolTip(tr("Home position"));
  FList = new TZelShellListView(Panel());
  FList->setObjectName(QStringLiteral("ShellListView"));
  // A new pane keeps hidden items out of sight (Ctrl+H shows them).
  FList->SetIncludeHidden(false);
  // Both views get the filter so that focus entering either one selects the object.
  for (QWidget* w : {static_cast<QWidget*>(FList->IconView()), static_cast<QWidget*>(FList->ReportView())})
    w->installEventFilter(FFilter);
  FList->OnSelectItem = [this](TZelShellListView*, const QString& path, bool selected) { ItemSelected(path, selected); };
  // While a slow folder is read the location line already names it (its
  // display name asks the disk: that comes with the rows).
  FList->OnListingState = [this](TZelShellListView*) {
    // This only fires while the folder is still loading; once the rows arrive, ListChanged sets
    // the final text.
    if (FList->FileList().Loading()) FEdit->setText(FList->FullLocation());
  };
  FList->OnColumnClick = [this](TZelShellListView*, int column) { ColumnClicked(column); };
  FList->OnNewFolder = [this] { NewFolder(); };
  FList->OnSetHome = [this] { SetHomePosition(); };
  // The list object's paste is the program's own operation, logged when
  // logging is on; the list's watchers bring the new files in.
  FList->OnPaste = [this] {
    PasteFilesFromClipboard(FList->LocationText());
    FList->Repaint();
  };
  // The list's own menu items are added to this object's popup menu.
  AppendMenuItems(PopupMenu(), FList->PlainMenu());
  // Everything stays hidden until SetParentControl places the object.
  for (QWidget* w : {static_cast<QWidget*>(FEdit.data()), static_cast<QWidget*>(FList.data())}) w->hide();
  for (const auto& b : FButtons) b->hide();
}

TListViewBound::~TListViewBound() {
  // The callbacks capture this, so they are cleared before the list is released and none of them
  // can run against an object being destroyed.
  if (FList) {
    FList->OnListChange = nullptr;
    FList->OnSelectItem = nullptr;
    FList->OnListingState = nullptr;
    FList->OnSelectionCountChange = nullptr;
    FList.reset();
  }
}

void TListViewBound::TakeServices(const TObjectServices& services) {
  // Images go to the buttons by index; if there are fewer than three, the remaining buttons get no
  // icon.
  SetButtonImages(services.ButtonImages);
  SetPictureRequest(services.OpenPictureRequest);
  Fast = services.Fast;
}

void TListViewBound::ApplyWindowColors(const TWindowColors& colors) {
  ApplyPaneColors(FList, colors);
  ApplyPaneColors(FEdit, colors);
}

void TListViewBound::MakeLocationHome() {
  // With no folder id there is no location to keep, so the home stays as it was.
  if (FList->FolderIDList().isNull()) return;
  FList->HomePosition = FList->FullLocation();
  FHomeSet = true;
}

// A folder without a path (the Trash, the Desktop's root) by its name, not
// by the id text its location is kept as.
QString TListViewBound::ShownFolder() const {
  const QString location = FList->LocationText();
  // Locations that begin with ":::" are folder id texts and are shown by their display name
  // instead.
  return location.startsWith(QLatin1String(":::")) ? FList->FolderDisplayName() : location;
}

void TListViewBound::SetButtonImages(const QList<QIcon>& images) {
  for (int i = 0; i < 3 && i < images.size(); ++i) FButtons[i]->setIcon(images[i]);
}

void TListViewBound::SetPictureRequest(
    std::function<void(QObject*, const QString&, const QStringList&, const QString&)> request) {
  FList->OnPictureRequest = std::move(request);
}

void TListViewBound::SetParentControl(QWidget* parent) {
  TCustomBound::SetParentControl(parent);
  for (QWidget* w : {static_cast<QWidget*>(FEdit.data()), static_cast<QWidget*>(FList.data())}) w->show();
  for (const auto& b : FButtons) b->show();
  // These two callbacks are set only here, so folder and selection words are sent only once the
  // object has been placed.
  FList->OnListChange = [this](TZelShellListView*) { ListChanged(); };
  FList->OnSelectionCountChange = [this](TZelShellListView*, int selected, int rows) {
    SelectionCountChanged(selected, rows);
  };
  // UniqueConnection stops a second SetParentControl from connecting each button twice.
  connect(FButtons[0], &QToolButton::clicked, this, &TListViewBound::ToggleDisplayForm, Qt::UniqueConnection);
  connect(FButtons[1], &QToolButton::clicked, this, &TListViewBound::GoUpClick, Qt::UniqueConnection);
  connect(FButtons[2], &QToolButton::clicked, this, &TListViewBound::GoHome, Qt::UniqueConnection);
  Arrange();
}

bool TListViewBound::Filter(QObject* watched, QEvent* e) {
  if (watched == FEdit && e->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(e)->key();
    // Return or Enter in the location line goes to EditEnter and is consumed, so the line edit
    // never handles it itself.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      EditEnter();
      return true;
    }
    // A key whose text is a bare newline is swallowed as well.
    if (static_cast<QKeyEvent*>(e)->text() == QLatin1String("\n")) return true;
  }
  // Entering the list selects the object.
  if (e->type() == QEvent::FocusIn && watched != FEdit) Select();
  return false;
}

// ---------------------------------------------------------------------------
// Records and layout

QString TListViewBound::GetRecord() {
  // A list with no home yet takes its current location as home, so every stored record carries a
  // home position.
  if (!FHomeSet) {
    FList->HomePosition = FList->FullLocation();
    FHomeSet = true;
  }
  return ExtendRecord(TCustomBound::GetRecord(), QStringLiteral("ListView"),
                      {FEdit->text(), ContractPath(FList->HomePosition), ViewStyleWord(FList->ViewStyle()),
                       HiddenWord(FList->IncludeHidden())});
}

void TListViewBound::SetRecord(const QString& text) {
  TCustomBound::SetRecord(text);
  TStringListEx fields;
  fields.SetCommaText(text);
  // Set before the list goes anywhere, so that its folder is read once.
  FList->SetIncludeHidden(HiddenFromRecord(fields, 13));
  // The location line gets its stored text before any browsing, and ListChanged may then replace
  // it.
  FEdit->setText(RecordField(fields, 10));
  const QString home = RecordField(fields, 11);
  // The home is kept without a trailing backslash and then split into a folder and a file mask.
  FList->HomePosition = StripTrailingBackslash(home);
  FHomeSet = true;
  const TPathMask split = SplitPathMask(FList->HomePosition);
  QString folder = split.Folder;
  auto notFound = [&] { FEdit->setText(QStringLiteral("NotFound:") + home); };
  // A plain path has to look like a folder; for a "::" name, a known special folder is tried first
  // and then path expansion, and anything else shows NotFound: with the home as it was stored.
  if (!folder.contains(QLatin1String("::"))) {
    if (TShellListView::LooksLikeFolder(folder))
      GoToMasked(folder, split.Mask);
    else
      notFound();
  } else if (CsidlFromName(folder) != CSIDL_NONE) {
    GoToMasked(folder, split.Mask);
  } else if (ExpandPathInPlace(folder) && !folder.isEmpty()) {
    GoToMasked(folder, split.Mask);
  } else {
    notFound();
  }
  TViewStyle style;
  // Field 12 holds the view style; a missing or unknown word keeps the list's current style.
  if (ViewStyleFromWord(fields.Count() > 12 ? fields.Get(12) : QString(), &style)) FList->SetViewStyle(style);
  Arrange();
}

void TListViewBound::Arrange() {
  TCustomBound::Arrange();
  if (!ParentControl()) return;
  TOverallPanel* p = Panel();
  // The panel is enlarged to at least 100 by 100 before laying it out.
  if (p->width() < 100 || p->height() < 100) p->resize(std::max(p->width(), 100), std::max(p->height(), 100));
  const int editHeight = FEdit->sizeHint().height();
  const int widths[3] = {25, 25, 23};  // first, second, third (the third keeps its default width)
  // The line leaves room for three 25-pixel buttons and margins. For a 300-wide panel it is 213
  // wide at x 4, its right edge is 216, and the buttons start at 221: display at 221, home (23
  // wide) at 246 and up at 269.
  const int editWidth = p->width() - 3 * 25 - 12;
  FEdit->setGeometry(4, 4, std::max(10, editWidth), editHeight);
  int x = FEdit->geometry().right() + 1 + 4;
  for (int i : {0, 2, 1}) {
    FButtons[i]->setGeometry(x, 4, widths[i], editHeight);
    x += widths[i];
  }
  // The list fills the panel below the line with 4-pixel margins; its height never goes below 0.
  FList->setGeometry(4, editHeight + 8, p->width() - 8, std::max(0, p->height() - editHeight - 12));
  p->show();
  FList->update();
}

void TListViewBound::ReceiveDroppedFile(const QString& file, const TShellLink*) {
  // Only a dropped folder is opened; dropped files are ignored.
  if (TShellListView::LooksLikeFolder(file)) FList->GoToWithMask(file);
}

// ---------------------------------------------------------------------------
// Location line and buttons

QString TListViewBound::DisplayForm() const {
  // The display form is the folder's name followed by the mask in brackets, such as "Pictures
  // (*.png)".
  return FList->FolderDisplayName() + QStringLiteral(" (") + FList->FileMask() + u')';
}

void TListViewBound::ToggleDisplayForm() {
  const QString full = FList->FullLocation();
  // When the line does not already show the full location it gets it; when it does, it switches to
  // the display form.
  FEdit->setText(FEdit->text() != full ? full : DisplayForm());
}

void TListViewBound::GoHome() {
  // An empty home does nothing.
  if (!FList->HomePosition.isEmpty()) FList->GoToWithMask(FList->HomePosition);
}

void TListViewBound::GoUpClick() {
  QList<TCustomBound*> related;
  // Sources and targets are gathered into one list, with an object that is both counted once.
  for (int i = 0; i < Keeper()->SourceCount(); ++i) related.append(Keeper()->Source(i));
  for (int i = 0; i < Keeper()->TargetCount(); ++i)
    if (!related.contains(Keeper()->Target(i))) related.append(Keeper()->Target(i));
  // A related tree moves up and the list follows it; otherwise the list goes up itself, once.
  bool treeMoved = false;
  for (TCustomBound* o : related) {
    auto* tree = qobject_cast<TTreeViewBound*>(o);
    if (!tree) continue;
    TZelShellTreeView* view = tree->Tree();
    const QModelIndex current = view->currentIndex();
    // A tree whose current item is at the top level has no parent to move to and stays where it
    // is.
    if (current.isValid() && current.parent().isValid()) {
      view->setCurrentIndex(current.parent());
      treeMoved = true;
    }
  }
  // The list goes up by itself only when no related tree moved.
  if (!treeMoved) FList->GoUpFolder();
}

void TListViewBound::GoToMasked(const QString& location, const QString& mask) {
  const QString before = FList->FileMask();
  const QByteArray folder = FList->FolderIDList();
  FList->SetMask(mask);
  FList->GoTo(location);
  // When the mask changed but the folder id stayed the same, Refresh applies the new mask; a move
  // to another folder gets no refresh here.
  if (FList->FileMask() != before && IdList::Equal(folder, FList->FolderIDList())) FList->Refresh();
}

void TListViewBound::EditEnter() {
  const QString text = FEdit->text();
  const TPathMask split = SplitPathMask(text);
  const QString folder = split.Folder;
  // Only a full path beginning with / or a "::" name is accepted; display-form text is refused
  // with a hint to toggle the form first.
  if (!text.startsWith(u'/') && !text.contains(QLatin1String("::"))) {
    ShowMessage(QStringLiteral("Change the displaying name mode first.(push [/.])\r\nIt required full-path."));
    return;
  }
  // A plain path has to look like a folder; its mask is appended again for GoToWithMask.
  if (!text.contains(QLatin1String("::"))) {
    if (TShellListView::LooksLikeFolder(folder))
      FList->GoToWithMask(folder + split.Mask);
    else
      ShowMessage(QStringLiteral("Directory Not Found."));
    return;
  }
  // The "::" forms are tried in order: the ::ZEL32 prefix is expanded, then known special folder
  // names, then ::R: names resolved through ShellFolderPath, then ":::" folder id texts.
  if (folder.contains(QLatin1String("::ZEL32"))) {
    GoToMasked(ExpandZelPrefix(folder), split.Mask);
  } else if (CsidlFromName(folder) != CSIDL_NONE) {
    GoToMasked(folder, split.Mask);
  } else if (text.contains(QLatin1String("::R:"))) {
    GoToMasked(ShellFolderPath(folder), split.Mask);
  } else if (folder.contains(QLatin1String(":::"))) {
    // The location line shows folders outside the file system this way.
    GoToMasked(folder, split.Mask);
  } else {
    ShowMessage(QStringLiteral("Directory Not Found."));
  }
}

void TListViewBound::NewFolder() { AskAndMakeFolder(FList->FolderPath()); }

void TListViewBound::SetHomePosition() {
  FList->HomePosition = FList->FullLocation();
  FHomeSet = true;
  // The home button is enabled only when the home differs from the line's current text.
  FButtons[2]->setEnabled(FList->HomePosition != FEdit->text());
}

// ---------------------------------------------------------------------------
// Commands

bool TListViewBound::Probe(uint32_t word) { return SendCommand(word | MBFLG_TEST, nullptr, 0); }

void TListViewBound::Send(uint32_t word, const QString& text) {
  // The payload holds the text's data only until SendCommand returns.
  TScopedPayload payload(text);
  SendCommand(word, payload.Data(), payload.Size());
}

void TListViewBound::SendBare(uint32_t word) { SendCommand(word, nullptr, 0); }

// The location line follows browsing.
QString TListViewBound::LayoutRecord() { return RecordWithout(10); }

QMap<QString, QString> TListViewBound::SessionState() {
  QStringList names;
  // Only the file names of the selected rows are stored, not their full paths; they are joined to
  // the folder again when restored.
  for (int row : FList->SelectedRows())
    if (TShellFileItem* item = FList->Item(row)) names.append(QFileInfo(item->GetPath()).fileName());
  QMap<QString, QString> state;
  state.insert(QStringLiteral("folder"), FList->LocationText());
  TStringListEx list;
  for (const QString& n : names) list.Add(n);
  state.insert(QStringLiteral("selected"), list.CommaText());
  // Scroll positions are stored only when the list has an item view.
  if (QAbstractItemView* view = FList->ItemView()) {
    state.insert(QStringLiteral("scroll"), QString::number(view->verticalScrollBar()->value()));
    state.insert(QStringLiteral("hscroll"), QString::number(view->horizontalScrollBar()->value()));
  }
  return state;
}

void TListViewBound::RestoreSession(const QMap<QString, QString>& state) {
  // State without a folder is ignored. Otherwise it waits as pending and is tried at once and
  // again each time the list changes, until the list stands in that folder.
  if (state.value(QStringLiteral("folder")).isEmpty()) return;
  FPendingSession = state;
  ApplyPendingSession();
}

bool TListViewBound::ApplyPendingSession() {
  if (FPendingSession.isEmpty() || FList->LocationText() != FPendingSession.value(QStringLiteral("folder"))) return false;
  // The exchange empties the pending state, so a stored session is applied only once.
  const QMap<QString, QString> state = std::exchange(FPendingSession, {});
  QStringList paths;
  const QString folder = FList->LocationText();
  for (const QString& name : SplitCommaText(state.value(QStringLiteral("selected"))))
    if (!name.isEmpty()) paths.append(QDir(folder).filePath(name));
  if (!paths.isEmpty()) {
    FList->SelectSet(&paths);
    // Related panes get the selection back as a click would give it: an
    // image pane shows the chosen picture again, not the one it was given
    // when the project was stored.
    const QList<int> rows = FList->SelectedRows();
    // Only the last selected row is sent on, as though it had just been clicked.
    if (!rows.isEmpty())
      if (TShellFileItem* item = FList->Item(rows.last())) ItemSelected(item->GetPath(), true);
  }
  if (QAbstractItemView* view = FList->ItemView()) {
    // A missing or non-numeric position gives 0.
    view->verticalScrollBar()->setValue(state.value(QStringLiteral("scroll")).toInt());
    view->horizontalScrollBar()->setValue(state.value(QStringLiteral("hscroll")).toInt());
  }
  return true;
}

void TListViewBound::ListChanged() {
  const QString location = FList->FullLocation();
  // Every folder change sends the read-folder word; the folder and all of its paths follow only
  // when a related object answers the probe for all items.
  Send(MBWORD_READ_FOLDER, location);
  if (Probe(MBWORD_ALL_ITEMS)) {
    Send(MBWORD_FOLDER_SHOWN, location);
    Send(MBWORD_ALL_ITEMS, FList->AllPathsText());
  }
  // A line that holds a "::" form gets the new full location; any other text is replaced by the
  // display form.
  FEdit->setText(FEdit->text().contains(QLatin1String("::")) ? location : DisplayForm());
  FButtons[2]->setEnabled(FList->HomePosition != FEdit->text());
  // The list has now reached a new folder, which may be the one a pending session waits for.
  ApplyPendingSession();
}

void TListViewBound::ColumnClicked(int column) {
  if (column == ColComment) return;  // "Comment" does not sort
  // After a sort, related objects that take the item list get the folder, all paths in their new
  // order, and either the selected paths or an unselect-all word.
  if (!Probe(MBWORD_ALL_ITEMS)) return;
  Send(MBWORD_FOLDER_SHOWN, FList->FullLocation());
  Send(MBWORD_ALL_ITEMS, FList->AllPathsText());
  const QString selected = FList->SelectedPathsText();
  if (!selected.isEmpty())
    Send(MBWORD_SOME_ITEMS, selected);
  else
    SendBare(MBSYS_COMMON | MBTAR_DIRECTORY | MBTAR_FILE | MBDAT_BINARY | MBCMD_UNSELALL);
}

void TListViewBound::SelectionCountChanged(int selected, int rows) {
  if (!Probe(MBWORD_SOME_ITEMS)) return;
  Send(MBWORD_FOLDER_SHOWN, FList->FullLocation());
  if (selected > 0) {
    // When every row is selected the complete select-all word is sent, otherwise a partial select:
    // 5 of 5 rows gives the first, 2 of 5 the second.
    const uint32_t all = MBDAT_ENUM | MBDAT_PARTIAL | MBDAT_COMPLETE | MBCMD_SELALL;
    const uint32_t some = MBDAT_ENUM | MBDAT_PARTIAL | MBCMD_SELECT;
    Send(MBSYS_COMMON | MBTAR_DIRECTORY | MBTAR_FILE | MBDAT_TEXT | (selected == rows ? all : some),
         FList->SelectedPathsText());
  } else {
    SendBare(MBSYS_COMMON | MBTAR_DIRECTORY | MBTAR_FILE | MBDAT_BINARY | MBCMD_UNSELALL);
  }
}

void TListViewBound::ItemSelected(const QString& path, bool selected) {
  Send(selected ? MBWORD_SELECT_ITEM : MBWORD_UNSELECT_ITEM, path);
  // A file row also sends a read-file word, so related objects can read the file itself.
  if (FList->RowIsFile(path)) Send(MBWORD_READ_FILE, path);
}

bool TListViewBound::RecvCommand(TCustomBound* sender, uint32_t& word, const char* data, int size) {
  // The base class sees the word first; its result is not used.
  TCustomBound::RecvCommand(sender, word, data, size);
  const TCommandWord w(word);
  const uint32_t command = w.Command();
  if (w.IsProbe()) {
    // A probe is answered only for select or read kinds: true for a directory read, or for a
    // partial or complete text list of files.
    if (!w.SelectsOrReads()) return false;
    const bool read = command == MBCMD_READ && w.Has(MBTAR_DIRECTORY);
    const bool listing = w.Has(MBTAR_FILE | MBDAT_TEXT | MBDAT_ENUM) && (w.IsPartial() || w.IsComplete());
    return read || listing;
  }
  // A word aimed at neither directories nor files is left unhandled.
  if (!w.HasAny(MBTAR_DIRECTORY | MBTAR_FILE)) return false;
  // A word counts as text only if it is marked as text and really carries data.
  const bool text = w.IsText() && data;
  const QString payload = text ? PayloadToText(data) : QString();
  switch (command) {
    case MBCMD_SELECT:
      // A select word that carries no text clears the selection.
      if (!text) {
        FList->ClearSelection();
        return true;
      }
      if (w.IsList() && w.IsPartial()) {
        // The list is split on CRLF; when that gives a single piece, it is split on LF instead.
        QStringList lines = payload.split(QLatin1String("\r\n"));
        if (lines.size() == 1) lines = payload.split(u'\n');
        FList->SelectSet(&lines);
        return true;
      }
      // A list that is not marked partial is refused.
      if (w.IsList()) return false;
      FList->SelectByPath(payload, true, true, true);
      return true;
    case MBCMD_UNSELECT:
      if (!text) return false;
      if (w.IsList()) return true;
      FList->SelectByPath(payload, true, false, true);
      return true;
    case MBCMD_SELALL:
      FList->SelectAll();
      return true;
    case MBCMD_UNSELALL:
      FList->ClearSelection();
      return true;
    case MBCMD_READ:
      // Only a word aimed at directories and not at files opens the payload's folder in the list.
      if (text && w.ToDirectory() && !w.ToFile()) {
        FList->GoToWithMask(payload);
        return true;
      }
      return false;
    default:
      return false;
  }
}
