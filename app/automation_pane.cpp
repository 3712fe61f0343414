/*
 * Provides a folder-backed file list that serves as a picture source for the image viewer, and the
 * placeable object that hosts it. Each row shows a file name while keeping the file's full path in
 * its item data, and the picture-source methods match against that path; a selected row counts as
 * marked. The hosting object keeps the folder in its record and lays the list out inside its
 * panel.
 */
#include "automation_pane.h"

#include <QDir>
#include <QMenu>

#include "object_registry.h"
#include "string_list_ex.h"

TTestPaneList::TTestPaneList(QWidget* parent) : QListWidget(parent) {
  setObjectName(QStringLiteral("TestPaneList"));
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setContextMenuPolicy(Qt::CustomContextMenu);
  // Every selection change, whether from the user or from SetMarked, is reported as a change of
  // marks.
  connect(this, &QListWidget::itemSelectionChanged, this, [this] { NotifyMarksChanged(); });
  connect(this, &QListWidget::itemDoubleClicked, this, [this] { ShowImageViewer(); });
  // The menu is built anew on each request, and its action is named ShowImageViewer1 so the
  // automation geometry query can find it while the menu is open.
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    QAction* show = menu.addAction(QStringLiteral("ShowImage&Viewer"));
    show->setObjectName(QStringLiteral("ShowImageViewer1"));
    connect(show, &QAction::triggered, this, &TTestPaneList::ShowImageViewer);
    menu.exec(viewport()->mapToGlobal(at));
  });
}

void TTestPaneList::SetFolder(const QString& Folder) {
  FFolder = Folder;
  // Old rows are cleared before refilling; a missing folder leaves the list empty, and only files
  // are listed, sorted by name.
  clear();
  const QDir dir(Folder);
  for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
    auto* item = new QListWidgetItem(name, this);
    item->setData(Qt::UserRole, dir.filePath(name));
  }
}

QStringList TTestPaneList::PictureFileList() const {
  QStringList files;
  for (int i = 0; i < count(); ++i) files << item(i)->data(Qt::UserRole).toString();
  return files;
}

// Linear search by full path that returns the first match, or nullptr for a path not listed.
QListWidgetItem* TTestPaneList::ItemOf(const QString& Path) const {
  for (int i = 0; i < count(); ++i)
    if (item(i)->data(Qt::UserRole).toString() == Path) return item(i);
  return nullptr;
}

bool TTestPaneList::IsMarked(const QString& Path) const {
  const QListWidgetItem* i = ItemOf(Path);
  return i && i->isSelected();
}

void TTestPaneList::SetMarked(const QString& Path, bool Marked) {
  if (QListWidgetItem* i = ItemOf(Path)) {
    i->setSelected(Marked);
    // An unknown path is ignored; a known one is also scrolled into view.
    scrollToItem(i);
  }
}

void TTestPaneList::ShowImageViewer() {
  // Uses the current row, not the whole selection; with no current row nothing opens.
  if (QListWidgetItem* i = currentItem()) RequestPicture(this, i->data(Qt::UserRole).toString());
}

TTestPaneBound::TTestPaneBound(QWidget* mainWindow) : TCustomBound(mainWindow, "TTestPaneBound") {
  IncKindLevel();
  RecvMask = 0;
  SendMask = 0;
  FList = new TTestPaneList(Panel());
}

void TTestPaneBound::SetParentControl(QWidget* parent) {
  TCustomBound::SetParentControl(parent);
  Arrange();
}

void TTestPaneBound::Arrange() {
  TCustomBound::Arrange();
  // Leaves a 4-pixel margin and never goes below 1x1: a 100x50 panel gives a 92x42 list at 4,4.
  FList->setGeometry(4, 4, std::max(1, Panel()->width() - 8), std::max(1, Panel()->height() - 8));
}

QString TTestPaneBound::GetRecord() {
  return ExtendRecord(TCustomBound::GetRecord(), QStringLiteral("TestPane"), {FList->Folder()});
}

void TTestPaneBound::SetRecord(const QString& text) {
  TCustomBound::SetRecord(text);
  TStringListEx fields;
  fields.SetCommaText(text);
  // The folder comes back from field 10 of the comma-separated record, and the list is refilled
  // from it before being laid out again.
  FList->SetFolder(RecordField(fields, 10));
  Arrange();
}

void TTestPaneBound::TakeServices(const TObjectServices& services) {
  FList->OpenPicture = services.OpenPictureRequest;
}

void TTestPaneBound::Register() {
  // The factory makes one new test pane object for each call under the kind name testpane.
  RegisterBoundKind(QStringLiteral("testpane"), [](QWidget* w) { return std::make_unique<TTestPaneBound>(w); });
}
