/*
 * The Projects dialog: a two-column list of project names and object counts filled from the data
 * file's project section. Rows can be renamed in place, deleted and reordered by dragging, and
 * none of this touches the section until Apply. Each row keeps the name it has in the section
 * beside its edited text, so Apply can find the row's records under the old name and write them
 * back under the new one, in list order. Fill (also "&Undo") rebuilds the list from the section,
 * and AddMissingRows adds lines stored meanwhile without dropping the edits.
 */
#include "projects_form.h"

#include <memory>

#include <QApplication>
#include <QDropEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "data_file_manager.h"
#include "environment.h"
#include "localize.h"
#include "report_list.h"
#include "string_list_ex.h"

namespace {

// Name of the row's line in the section as last filled or applied; Apply looks the records up
// under it, and double-click reports it.
constexpr int kStoredNameRole = Qt::UserRole + 1;
// Last edited name without "=", restored when an edit brings one in.
constexpr int kLastNameRole = Qt::UserRole + 2;

// Keeps the grid lines but opens no editor, so the Objects column cannot be edited.
class TReadOnlyDelegate : public TGridLineDelegate {
public:
  using TGridLineDelegate::TGridLineDelegate;
  QWidget* createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const override { return nullptr; }
};

}  // namespace

TForm2::TForm2(QWidget* mainWindow) : QDialog(mainWindow) {
  setObjectName(QStringLiteral("Form2"));
  setWindowTitle(QStringLiteral("Projects"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setModal(false);
  resize(399, 370);

  MainMenu = new QMenuBar(this);
  Undo1 = MainMenu->addAction(QStringLiteral("&Undo"));
  Undo1->setObjectName(QStringLiteral("Undo1"));
  Delete1 = MainMenu->addAction(QStringLiteral("&Delete"));
  Delete1->setObjectName(QStringLiteral("Delete1"));
  PopupMenu1 = new QMenu(this);
  PopDelete1 = PopupMenu1->addAction(QStringLiteral("&Delete"));
  PopDelete1->setObjectName(QStringLiteral("PopDelete1"));

  ListView1 = new QTreeWidget(this);
  ListView1->setObjectName(QStringLiteral("ListView1"));
  ListView1->setColumnCount(2);
  ListView1->setHeaderLabels({QStringLiteral("Projects"), QStringLiteral("Objects")});
  ListView1->setColumnWidth(0, 200);
  ListView1->setColumnWidth(1, 100);
  ListView1->setRootIsDecorated(false);
  ListView1->setUniformRowHeights(true);
  ListView1->setAllColumnsShowFocus(true);
  ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
  ListView1->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  ListView1->setDragDropMode(QAbstractItemView::InternalMove);
  ListView1->setDragEnabled(true);
  ListView1->setAcceptDrops(true);
  ListView1->setDropIndicatorShown(true);
  ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
  // Grid-line delegate for the whole list; column 1 gets the read-only one below.
  ListView1->setItemDelegate(new TGridLineDelegate(ListView1));
  ListView1->viewport()->installEventFilter(this);

  OkButton = new QPushButton(QStringLiteral("OK"), this);
  CancelButton = new QPushButton(QStringLiteral("CANCEL"), this);
  ApplyButton = new QPushButton(QStringLiteral("APPLY"), this);
  OkButton->setToolTip(tr("Keep the changes to the projects and close"));
  CancelButton->setToolTip(tr("Close without changing the projects (Escape)"));
  ApplyButton->setToolTip(tr("Keep the changes to the projects and save them now"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OkButton);
  buttons->addWidget(CancelButton);
  buttons->addWidget(ApplyButton);
  auto* layout = new QVBoxLayout(this);
  layout->setMenuBar(MainMenu);
  layout->addWidget(ListView1);
  layout->addLayout(buttons);

  // Undo refills from the section, dropping every rename, delete and move made since the last
  // Apply.
  connect(Undo1, &QAction::triggered, this, &TForm2::Fill);
  connect(Delete1, &QAction::triggered, this, &TForm2::DeleteSelected);
  connect(PopDelete1, &QAction::triggered, this, &TForm2::DeleteSelected);
  connect(ListView1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { PopupMenu1->popup(ListView1->viewport()->mapToGlobal(p)); });
  connect(ApplyButton, &QPushButton::clicked, this, &TForm2::Apply);
  // OK applies first; CANCEL only closes, and the next Open refills the list anyway.
  connect(OkButton, &QPushButton::clicked, this, [this] {
    Apply();
    close();
  });
  connect(CancelButton, &QPushButton::clicked, this, &QWidget::close);
  // Only names are edited, and a name never holds "=" (it would end the name early).
  ListView1->setItemDelegateForColumn(1, new TReadOnlyDelegate(ListView1));
  connect(ListView1, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
    if (column != 0) return;
    if (item->text(0).contains(u'=')) {
      QApplication::beep();
      // Setting the text emits itemChanged again, and that pass, seeing no "=", stores the same
      // name back into kLastNameRole.
      item->setText(0, item->data(0, kLastNameRole).toString());
    } else {
      item->setData(0, kLastNameRole, item->text(0));
    }
  });
  connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
    // The stored name, not the edited text, so an unapplied rename still reports the name the
    // section holds.
    if (FOnDoubleClick) FOnDoubleClick(item->data(0, kStoredNameRole).toString());
  });

  // A localizer of its own, only for these menus.
  const TLocalize localize(Environment::ProgramFolder());
  localize.LocalizeMenu(MainMenu);
  localize.LocalizeMenu(PopupMenu1);
}

void TForm2::Open(TDataFileManager* dataFile, std::function<void(const QString&)> onDoubleClick) {
  FDataFile = dataFile;
  FOnDoubleClick = std::move(onDoubleClick);
  // Centres the dialog over the main window's frame.
  if (parentWidget()) move(parentWidget()->frameGeometry().center() - rect().center());
  show();
  raise();
  Fill();
}

void TForm2::Fill() {
  ListView1->clear();
  if (!FDataFile) return;
  const auto section = FDataFile->GetProjectSection();
  for (int i = 0; i < section->Count(); ++i) {
    const QString line = section->Get(i);
    const qsizetype eq = line.indexOf(u'=');
    // A line with no "=" becomes a row with an empty name whose records are the whole line.
    const QString name = eq < 0 ? QString() : line.left(eq);
    AddRow(name, eq < 0 ? line : line.mid(eq + 1));
  }
  // Each read of the section ends by passing nullptr back, as AddMissingRows does; only Apply
  // passes a section of its own.
  FDataFile->SetProjectSection(nullptr);
}

void TForm2::AddMissingRows() {
  if (!FDataFile) return;
  QStringList listed;
  // Lower-cased to match names the way the section lookup does, without regard to case.
  for (int r = 0; r < ListView1->topLevelItemCount(); ++r) listed << StoredName(r).toLower();
  const auto section = FDataFile->GetProjectSection();
  for (int i = 0; i < section->Count(); ++i) {
    const QString line = section->Get(i);
    const qsizetype eq = line.indexOf(u'=');
    // A row renamed but not yet applied still counts under its stored name, so its line is not
    // added a second time.
    if (eq <= 0 || listed.contains(line.left(eq).toLower())) continue;
    AddRow(line.left(eq), line.mid(eq + 1));
  }
  FDataFile->SetProjectSection(nullptr);
}

void TForm2::AddRow(const QString& name, const QString& records) {
  // Objects column: the number of comma-text entries in the records.
  auto* item = new QTreeWidgetItem(ListView1, {name, QString::number(SplitCommaText(records).size())});
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemIsDragEnabled);
  item->setData(0, kStoredNameRole, name);
  item->setData(0, kLastNameRole, name);
}

// Builds a new section from the rows alone, in their order: lines of deleted rows are left out,
// and so are lines stored since the last Fill that no row shows.
void TForm2::Apply() {
  if (!FDataFile) return;
  const auto section = FDataFile->GetProjectSection();
  auto fresh = std::make_unique<TStringListEx>();
  for (int r = 0; r < ListView1->topLevelItemCount(); ++r) {
    QTreeWidgetItem* item = ListView1->topLevelItem(r);
    // A row whose stored name has no line in the section is skipped and gets no line in the new
    // section.
    const int i = section->IndexOfName(item->data(0, kStoredNameRole).toString());
    if (i < 0) continue;
    const QString line = section->Get(i);
    // Keeps everything after the first "=" of the old line; with no "=" indexOf gives -1 and the
    // whole line is kept.
    fresh->Add(item->text(0) + u'=' + line.mid(line.indexOf(u'=') + 1));
    // The row now lives under its new name, so a second Apply finds the renamed line.
    item->setData(0, kStoredNameRole, item->text(0));
  }
  FDataFile->SetProjectSection(std::move(fresh));
  if (OnApplied) OnApplied();
}

void TForm2::DeleteSelected() {
  const QList<QTreeWidgetItem*> selected = ListView1->selectedItems();
  for (QTreeWidgetItem* item : selected)
    std::unique_ptr<QTreeWidgetItem>(ListView1->takeTopLevelItem(ListView1->indexOfTopLevelItem(item)));
}

void TForm2::MoveRow(int from, int onto) { MoveReportRow(ListView1, from, onto); }

bool TForm2::eventFilter(QObject* watched, QEvent* event) {
  // Drops are handled here and consumed, so the tree's own internal move never runs.
  if (watched == ListView1->viewport() && event->type() == QEvent::Drop) {
    DropReportRow(ListView1, static_cast<QDropEvent*>(event));
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

QStringList TForm2::Names() const {
  QStringList out;
  for (int r = 0; r < ListView1->topLevelItemCount(); ++r) out << ListView1->topLevelItem(r)->text(0);
  return out;
}

QStringList TForm2::Counts() const {
  QStringList out;
  for (int r = 0; r < ListView1->topLevelItemCount(); ++r) out << ListView1->topLevelItem(r)->text(1);
  return out;
}

// No bounds check: row must be a valid top-level index.
QString TForm2::StoredName(int row) const {
  return ListView1->topLevelItem(row)->data(0, kStoredNameRole).toString();
}
