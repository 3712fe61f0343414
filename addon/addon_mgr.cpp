/*
 * Lists every *.zmb file in the AddOn folder under the program folder in a one-row-per-file table
 * and lets the user pick one. FillList loads each file through one TBoundModule and copies its
 * texts into a TAddOnItem, whose SubItems order follows the TAddOnItem enum. ChooseModule resets
 * FChoice, fills the list, runs the dialog modally and returns the chosen row's file path only
 * when that row is Ready, then empties the list. Activating a row sets FChoice and accepts, or
 * beeps and warns for a module that is not ready. A context menu opens a read-only details window.
 */
#include "addon_mgr.h"

#include <QCloseEvent>
#include <QDir>
#include <QFontDatabase>
#include <QHeaderView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QVBoxLayout>

#include "bound_module.h"
#include "colors.h"
#include "command_words.h"
#include "environment.h"
#include "prompt_service.h"

bool TAddOnItem::Ready() const {
  // The size test guards the Status index (9). A file whose load threw keeps an empty SubItems
  // list and so is never Ready.
  return SubItems.size() >= 10 && SubItems[Status] == QLatin1String("O.K.");
}

TAddOnMgr::TAddOnMgr(QWidget* mainWindow) : QDialog(mainWindow) {
  setObjectName(QStringLiteral("AddOnMgr"));
  setWindowTitle(QStringLiteral("Addon"));
  resize(375, 300);
  // Four columns only: caption, version, information and spec. The other sub-items appear only in
  // the details window.
  ListView1 = new QTableWidget(0, 4, this);
  ListView1->setObjectName(QStringLiteral("ListView1"));
  ListView1->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("ver."), QStringLiteral("Information"),
                                        QStringLiteral("spec.")});
  ListView1->setShowGrid(true);
  ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
  ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListView1->verticalHeader()->hide();
  ListView1->setWordWrap(false);
  QHeaderView* header = ListView1->horizontalHeader();
  header->setMinimumSectionSize(40);
  header->resizeSection(0, 100);
  header->resizeSection(1, 40);
  header->resizeSection(3, 75);
  header->setSectionResizeMode(2, QHeaderView::Stretch);
  ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(ListView1);

  PopupMenu1 = new QMenu(this);
  Details1 = PopupMenu1->addAction(QStringLiteral("Details"));
  Details1->setObjectName(QStringLiteral("Details1"));
  connect(Details1, &QAction::triggered, this, &TAddOnMgr::Details1Click);
  connect(ListView1, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    // The menu opens only over a current row, though Details1Click checks the row again.
    if (ListView1->currentRow() >= 0) PopupMenu1->popup(ListView1->viewport()->mapToGlobal(p));
  });
  // A double click, or Enter on the selected row.
  connect(ListView1, &QAbstractItemView::activated, this, &TAddOnMgr::ListView1DblClick);
}

void TAddOnMgr::closeEvent(QCloseEvent* e) {
  // The window is only hidden; it lives as long as the main window.
  hide();
  // Ignoring the event keeps the dialog alive. reject() still ends exec() in ChooseModule, which
  // then returns empty unless a ready row was activated.
  e->ignore();
  reject();
}

QString TAddOnMgr::ChooseModule() {
  // Reset so that closing without activating a row yields no choice.
  FChoice = -1;
  FillList();
  if (parentWidget()) move(parentWidget()->geometry().center() - rect().center());
  exec();
  QString path;
  // ListView1DblClick sets FChoice before it checks readiness, so a not-ready row can be chosen
  // and must be refused here.
  if (FChoice >= 0 && FChoice < FItems.size() && FItems[FChoice].Ready())
    path = FItems[FChoice].SubItems[TAddOnItem::FilePath];
  ClearList();
  return path;
}

void TAddOnMgr::FillList() {
  ClearList();
  // One wrapper is reused for every file: each Load unloads the previous library, and this
  // object's destruction at the end of the method unloads the last one.
  TBoundModule module;
  const QDir folder(Environment::ProgramFolder() + QStringLiteral("/AddOn"));
  const QStringList files = folder.entryList({QStringLiteral("*.zmb")},
                                             QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
  for (const QString& file : files) {
    TAddOnItem item;
    const QString path = folder.filePath(file);
    // Stays the full path when Load throws, so the row still names its file while its SubItems
    // stay empty.
    item.Caption = path;
    try {
      module.Load(path);
      const bool ok = module.Status == QLatin1String("O.K.");
      item.Caption = (ok ? QStringLiteral("o ") : QStringLiteral("x ")) + module.ModuleName;
      // This order must match the TAddOnItem enum, since Ready, the table, the warning and
      // DetailsText all read by those indexes.
      item.SubItems = {module.Version,
                       module.Information,
                       module.SpecText,
                       path,
                       CommandText(module.SendReaction),
                       CommandText(module.RecvReaction),
                       module.Holder,
                       module.Location,
                       module.Manual,
                       module.Status,
                       module.ModuleName};
    } catch (...) {
    }
    // Failed files are listed too, drawn in the not-ready colors.
    FItems.append(item);
  }

  ListView1->setRowCount(int(FItems.size()));
  for (int row = 0; row < FItems.size(); ++row) {
    const TAddOnItem& item = FItems[row];
    // A ready row uses the window colors; any other row is dark blue on light blue.
    const auto [text, back] = ItemColors(item);
    // value() yields an empty string for items whose SubItems list is empty.
    const QString cells[] = {item.Caption, item.SubItems.value(TAddOnItem::Version),
                             item.SubItems.value(TAddOnItem::Information), item.SubItems.value(TAddOnItem::SpecText)};
    for (int column = 0; column < 4; ++column) {
      auto* cell = new QTableWidgetItem(cells[column]);
      cell->setForeground(text);
      cell->setBackground(back);
      ListView1->setItem(row, column, cell);
    }
  }
  // Selecting the first row lets Enter or the menu act at once.
  if (!FItems.isEmpty()) ListView1->setCurrentCell(0, 0);
}

void TAddOnMgr::ClearList() {
  FItems.clear();
  ListView1->setRowCount(0);
}

std::pair<QColor, QColor> TAddOnMgr::ItemColors(const TAddOnItem& item) {
  if (item.Ready()) return {ColorToQColor(clWindowText), ColorToQColor(clWindow)};
  return {QColor(0x00, 0x00, 0x70), QColor(0xD0, 0xD0, 0xFF)};
}

void TAddOnMgr::ListView1DblClick() {
  const int row = ListView1->currentRow();
  if (row < 0 || row >= FItems.size()) return;
  // Recorded even for a not-ready row; ChooseModule refuses it by checking Ready.
  FChoice = row;
  const TAddOnItem& item = FItems[row];
  if (!item.Ready()) {
    Prompts().Beep();
    // For an item whose load threw, the caption is the path, so it stands in for the missing
    // FilePath.
    ShowMessage(item.Caption + QStringLiteral("\r\n") + item.SubItems.value(TAddOnItem::FilePath, item.Caption) +
                    QStringLiteral("\r\n") + item.SubItems.value(TAddOnItem::Status),
                TMsgKind::Warning);
    return;
  }
  // accept() ends the exec() running in ChooseModule, which then reads FChoice.
  hide();
  accept();
}

QString TAddOnMgr::DetailsText(const TAddOnItem& item) {
  const auto sub = [&item](int i) { return item.SubItems.value(i); };
  const std::pair<const char*, int> lines[] = {
      {"STATUS       : ", TAddOnItem::Status},      {"MODULE NAME  : ", TAddOnItem::ModuleName},
      {"VERSION      : ", TAddOnItem::Version},     {"INFORMATION  : ", TAddOnItem::Information},
      {"SPECIFICATION: ", TAddOnItem::SpecText},    {"SEND REACTION: ", TAddOnItem::SendReaction},
      {"RECV REACTION: ", TAddOnItem::RecvReaction}, {"COPYRIGHT    : ", TAddOnItem::Holder},
      {"LOCATION     : ", TAddOnItem::Location},    {"MANUAL       : ", TAddOnItem::Manual}};
  QString text;
  // Each entry yields a padded label plus its sub-item and CRLF, for example "STATUS       :
  // O.K.\r\n". A missing sub-item leaves the label alone.
  for (const auto& [label, index] : lines) text += QLatin1String(label) + sub(index) + QStringLiteral("\r\n");
  return text;
}

void TAddOnMgr::Details1Click() {
  const int row = ListView1->currentRow();
  if (row < 0 || row >= FItems.size()) return;
  // Stack dialog: it and the memo it owns are destroyed when exec() returns.
  QDialog details(PromptParent() ? PromptParent() : parentWidget());
  details.setObjectName(QStringLiteral("AddOnDetails"));
  details.setWindowTitle(FItems[row].Caption + QStringLiteral(" details."));
  auto* memo = new QPlainTextEdit(&details);
  memo->setObjectName(QStringLiteral("DetailsMemo"));
  memo->setReadOnly(true);
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  memo->setPlainText(DetailsText(FItems[row]));
  auto* layout = new QVBoxLayout(&details);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(memo);
  details.resize(520, 300);
  // Centered over whichever parent was chosen. When there is none, it stays where the window
  // system puts it.
  if (QWidget* over = details.parentWidget()) details.move(over->geometry().center() - details.rect().center());
  details.exec();
}
