/*
 * Builds the Pipeline window and wires its controls. The list shows a viewer surface's filter
 * pipeline as rows of filter, parameters and cost, and the line below edits one row. The combo at
 * the top stores and loads named pipelines. Rows are read from the filters' pipeline lines: a
 * filter keyword starts a row, and the lines after it become its parameters. Applying writes the
 * rows back as comma text, validates them and redraws the surface; Add, Modify, Delete, drops and
 * the arrows apply at once while Auto Apply is checked. The arrows act only after a double click
 * has picked a Name=Value token.
 */
#include "pipeline_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "colors.h"
#include "graphics_filters.h"
#include "object_draw.h"
#include "report_list.h"
#include "string_list_ex.h"

namespace {

// SetEditEnabled hands this to ColorToQColor, with the window's palette, to colour the text of the
// disabled parameter line.
constexpr TColor clInactiveCaptionText = 0x80000013;

// Gives the filter's cost with a "ms." suffix, so a cost of 12 reads "12ms.".
QString CostText(const TCustomGraphicsFilter* f) { return QString::number(f->Cost()) + QStringLiteral("ms."); }

QPushButton* Button(QWidget* owner, const char* name, const QString& caption) {
  auto* b = new QPushButton(caption, owner);
  b->setObjectName(QLatin1String(name));
  b->setAutoDefault(false);
  return b;
}

}  // namespace

// --- Parameter line and arrows --------------------------------------------------

void TParamEdit::SelectWordAt(int Position) {
  // Walks outward from the position to the nearest blanks on each side. In "Radius=3, Amount=2",
  // position 3 selects "Radius=3," with its comma. A position past either end is clamped first. On
  // a blank that follows a word, the word before it is selected. Between two blanks the selection
  // is empty.
  const QString t = text();
  int start = std::clamp(Position, 0, int(t.size()));
  int end = start;
  while (start > 0 && !t[start - 1].isSpace()) --start;
  while (end < t.size() && !t[end].isSpace()) ++end;
  setSelection(start, end - start);
}

void TParamEdit::mouseDoubleClickEvent(QMouseEvent* event) {
  // Only the left button gets the blank-bounded selection. The selection is made before
  // DoubleClicked is emitted because EditDoubleClicked reads it.
  if (event->button() != Qt::LeftButton) return QLineEdit::mouseDoubleClickEvent(event);
  SelectWordAt(cursorPositionAt(event->position().toPoint()));
  emit DoubleClicked();
}

TUpDown::TUpDown(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Makes the up button (+1) first and the down button (-1) below it. With auto repeat, holding a
  // button emits Stepped again and again.
  for (int direction : {1, -1}) {
    auto* b = new QToolButton(this);
    b->setObjectName(direction > 0 ? QStringLiteral("Up") : QStringLiteral("Down"));
    b->setToolTip(direction > 0 ? tr("Raise the number under the cursor") : tr("Lower the number under the cursor"));
    b->setArrowType(direction > 0 ? Qt::UpArrow : Qt::DownArrow);
    b->setAutoRepeat(true);
    b->setFixedSize(18, 11);
    connect(b, &QToolButton::clicked, this, [this, direction] { emit Stepped(direction); });
    layout->addWidget(b);
  }
}

// --- The window ---------------------------------------------------------------

TPipelineForm::TPipelineForm(QWidget* MainWindow)
    : QWidget(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint), FMainWindow(MainWindow) {
  setObjectName(QStringLiteral("PipelineForm"));
  setWindowTitle(QStringLiteral("Pipeline"));
  // Keeps this window out of Qt's decision that the last window has closed.
  setAttribute(Qt::WA_QuitOnClose, false);
  resize(460, 360);

  Button6 = Button(this, "Button6", QStringLiteral("Save"));
  Button7 = Button(this, "Button7", QStringLiteral("Delete"));
  Button6->setEnabled(false);
  Button7->setEnabled(false);
  ComboBox2 = new QComboBox(this);
  ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
  ComboBox2->setEditable(true);
  ComboBox2->setInsertPolicy(QComboBox::NoInsert);
  ComboBox2->setMinimumWidth(160);

  ListView1 = new QTreeWidget(this);
  ListView1->setObjectName(QStringLiteral("ListView1"));
  ListView1->setColumnCount(3);
  ListView1->setHeaderLabels({QStringLiteral("Filter"), QStringLiteral("Params"), QStringLiteral("Cost")});
  ListView1->setRootIsDecorated(false);
  ListView1->setUniformRowHeights(true);
  ListView1->setAllColumnsShowFocus(true);
  ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
  ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Rows can be dragged within the list, but the viewport's event filter takes every drop and
  // moves the row itself.
  ListView1->setDragDropMode(QAbstractItemView::InternalMove);
  ListView1->setDragEnabled(true);
  ListView1->setAcceptDrops(true);
  ListView1->setDropIndicatorShown(true);
  ListView1->setItemDelegate(new TGridLineDelegate(ListView1));
  ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
  QHeaderView* header = ListView1->header();
  header->setStretchLastSection(false);
  header->setSectionResizeMode(0, QHeaderView::Interactive);
  header->setSectionResizeMode(1, QHeaderView::Stretch);
  header->setSectionResizeMode(2, QHeaderView::ResizeToContents);
  header->setSectionsClickable(true);
  ListView1->setColumnWidth(0, 100);
  // Lets eventFilter see drops on the list before the view handles them.
  ListView1->viewport()->installEventFilter(this);
  PopupMenu1 = new QMenu(this);
  QAction* popDelete = PopupMenu1->addAction(QStringLiteral("Delete"));
  popDelete->setObjectName(QStringLiteral("PopDelete1"));

  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox1->setMinimumContentsLength(14);
  Edit1 = new TParamEdit(this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  UpDown1 = new TUpDown(this);
  UpDown1->setObjectName(QStringLiteral("UpDown1"));
  UpDown1->setEnabled(false);
  CheckBox1 = new QCheckBox(QStringLiteral("Auto Apply"), this);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  CheckBox1->setChecked(true);

  Button1 = Button(this, "Button1", QStringLiteral("Add"));
  Button2 = Button(this, "Button2", QStringLiteral("Modify"));
  Button5 = Button(this, "Button5", QStringLiteral("Delete"));
  Button3 = Button(this, "Button3", QStringLiteral("Apply"));
  Button4 = Button(this, "Button4", QStringLiteral("Close"));
  Button2->setEnabled(false);
  Button5->setEnabled(false);
  Button3->setEnabled(false);
  Button6->setToolTip(tr("Save the pipeline under the name typed beside, in pipeline.txt"));
  Button7->setToolTip(tr("Remove the named pipeline from pipeline.txt"));
  Button1->setToolTip(tr("Add the chosen filter, with the parameters typed, at the end of the pipeline"));
  Button2->setToolTip(tr("Give the selected filter the parameters typed"));
  Button5->setToolTip(tr("Remove the selected filter from the pipeline"));
  Button3->setToolTip(tr("Show the picture through the pipeline now"));
  Button4->setToolTip(tr("Close this window (Escape)"));

  StatusBar1 = new QLabel(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setFrameShape(QFrame::StyledPanel);
  StatusBar1->setFrameShadow(QFrame::Sunken);

  auto* top = new QHBoxLayout;
  top->addStretch();
  top->addWidget(Button6);
  top->addWidget(Button7);
  top->addWidget(ComboBox2);
  auto* edit = new QHBoxLayout;
  edit->addWidget(ComboBox1);
  edit->addWidget(Edit1, 1);
  edit->addWidget(UpDown1);
  edit->addWidget(CheckBox1);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {Button1, Button2, Button5, Button3}) buttons->addWidget(b);
  buttons->addStretch();
  buttons->addWidget(Button4);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 0);
  layout->addLayout(top);
  layout->addWidget(ListView1, 1);
  layout->addLayout(edit);
  layout->addLayout(buttons);
  layout->addWidget(StatusBar1);

  connect(ComboBox2, &QComboBox::currentTextChanged, this, &TPipelineForm::NameChosen);
  connect(ComboBox2, &QComboBox::activated, this, &TPipelineForm::NameComboClicked);
  ComboBox2->installEventFilter(this);
  // Clicks land on the editable combo's line edit as well as on the combo, so both are watched to
  // keep the Delete button current.
  ComboBox2->lineEdit()->installEventFilter(this);
  connect(Button6, &QPushButton::clicked, this, &TPipelineForm::SaveClick);
  connect(Button7, &QPushButton::clicked, this, &TPipelineForm::DeleteNameClick);
  connect(ListView1, &QTreeWidget::itemSelectionChanged, this, &TPipelineForm::RowSelected);
  connect(ListView1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu1->popup(ListView1->viewport()->mapToGlobal(at)); });
  connect(popDelete, &QAction::triggered, this, &TPipelineForm::DeleteClick);
  // Clicking the Cost header rebuilds the rows from the pipeline as it stands.
  connect(header, &QHeaderView::sectionClicked, this, [this](int section) {
    if (section == 2) FillFromPipeline();
  });
  connect(ComboBox1, &QComboBox::activated, this, &TPipelineForm::FilterChosen);
  connect(Edit1, &TParamEdit::DoubleClicked, this, &TPipelineForm::EditDoubleClicked);
  connect(UpDown1, &TUpDown::Stepped, this, &TPipelineForm::Step);
  connect(CheckBox1, &QCheckBox::toggled, this, &TPipelineForm::AutoApplyToggled);
  connect(Button1, &QPushButton::clicked, this, &TPipelineForm::AddClick);
  connect(Button2, &QPushButton::clicked, this, &TPipelineForm::ModifyClick);
  connect(Button5, &QPushButton::clicked, this, &TPipelineForm::DeleteClick);
  connect(Button3, &QPushButton::clicked, this, &TPipelineForm::ApplyClick);
  connect(Button4, &QPushButton::clicked, this, &QWidget::hide);

  SetEditEnabled(false);
  // The named pipelines, once.
  FNamed.Load();
  // Blocked so that filling the names does not fire NameChosen and apply a pipeline. The index and
  // text are then cleared so that no name shows.
  const QSignalBlocker quiet(ComboBox2);
  ComboBox2->addItems(FNamed.Names());
  ComboBox2->setCurrentIndex(-1);
  ComboBox2->setEditText(QString());
}

// Null when no surface was given or the surface has been destroyed, because FSurface is a
// QPointer.
TGraphicsFilters* TPipelineForm::Filters() const { return FSurface ? &FSurface->Visuals().Filters() : nullptr; }

void TPipelineForm::SetStatus(const QString& Text) { StatusBar1->setText(Text); }
QString TPipelineForm::StatusText() const { return StatusBar1->text(); }

QStringList TPipelineForm::Rows() const {
  QStringList out;
  for (int r = 0; r < ListView1->topLevelItemCount(); ++r) {
    const QTreeWidgetItem* item = ListView1->topLevelItem(r);
    out << item->text(0) + u'|' + item->text(1) + u'|' + item->text(2);
  }
  return out;
}

QTreeWidgetItem* TPipelineForm::AddRow(const QString& Filter, const QString& Params, const QString& Cost) {
  // Without an editable flag, text changes come only from the code.
  auto* item = new QTreeWidgetItem(ListView1, {Filter, Params, Cost});
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
  return item;
}

void TPipelineForm::OpenFor(TCustomObjectDraw* Surface) {
  // Only the first opening is centred on the main window; later openings keep wherever the window
  // was left.
  if (!FPlaced && FMainWindow) {
    FPlaced = true;
    move(FMainWindow->frameGeometry().center() - QPoint(width() / 2, height() / 2));
  }
  show();
  raise();
  activateWindow();
  SetEditEnabled(false);
  Edit1->clear();
  ListView1->clear();
  ComboBox1->clear();
  // A null surface leaves the window empty and FSurface as it was.
  if (!Surface) return;
  FSurface = Surface;
  // Each item's data is its index among the filters, so FilterChosen and RowSelected can fetch the
  // filter even when keywords look alike in another case.
  for (int i = 0; i < Filters()->FilterCount(); ++i) ComboBox1->addItem(Filters()->GetFilter(i)->Keyword(), i);
  ComboBox1->setCurrentIndex(-1);
  FillFromPipeline();
}

// Groups the lines after each filter keyword into that row's parameters. The lines "Blur",
// "Radius=3", "Amount=2", "Gray" give "Blur | Radius=3, Amount=2" and "Gray" with empty
// parameters.
void TPipelineForm::FillFromPipeline() {
  ListView1->clear();
  const TGraphicsFilters* filters = Filters();
  if (!filters) return;
  QTreeWidgetItem* last = nullptr;
  for (const QString& entry : filters->Pipeline().Lines()) {
    if (const TCustomGraphicsFilter* f = filters->FindFilter(entry)) {
      last = AddRow(entry, QString(), CostText(f));
    } else if (last) {
      // Entries before the first filter belong to none and are dropped.
      const QString params = last->text(1);
      last->setText(1, params.isEmpty() ? entry : params + QStringLiteral(", ") + entry);
    }
  }
}

// Updates the texts of the rows in place instead of rebuilding them.
void TPipelineForm::RefreshFromFilters() {
  const TGraphicsFilters* filters = Filters();
  if (!filters) return;
  // A filter used twice is one instance: its parameters are those of its
  // last use. Each row's own are the ones the pipeline holds after its
  // entry (applying wrote them back validated), taken in order.
  QList<QPair<QString, QString>> entries;
  for (const QString& entry : filters->Pipeline().Lines()) {
    if (filters->FindFilter(entry))
      entries.append({entry, QString()});
    else if (!entries.isEmpty())
      entries.last().second += (entries.last().second.isEmpty() ? QString() : QStringLiteral(", ")) + entry;
  }
  // Filter rows are paired with the grouped entries by position, and the count advances on every
  // filter row. A row whose name differs from its entry, ignoring case, shows the filter's current
  // parameter text. So do rows past the end of the entries and rows whose own parameters are
  // empty. Rows whose name is no filter keep their texts.
  qsizetype next = 0;
  for (int r = 0; r < ListView1->topLevelItemCount(); ++r) {
    QTreeWidgetItem* item = ListView1->topLevelItem(r);
    if (const TCustomGraphicsFilter* f = filters->FindFilter(item->text(0))) {
      const bool matched =
          next < entries.size() && entries.at(next).first.compare(item->text(0), Qt::CaseInsensitive) == 0;
      const QString own = matched ? entries.at(next).second : QString();
      ++next;
      item->setText(1, own.isEmpty() ? f->GetParamText() : own);
      item->setText(2, CostText(f));
    }
  }
}

void TPipelineForm::RefreshCosts() {
  // While the parameter line is enabled, a row is being edited. Rebuilding would drop the rows and
  // their selection, so only the texts are refreshed.
  if (Edit1->isEnabled())
    RefreshFromFilters();
  else
    FillFromPipeline();
}

// Turns rows "Blur | Radius=3, Amount=2" and "Gray" into "Blur,Radius=3, Amount=2,Gray". Empty
// parameters add nothing.
QString TPipelineForm::RowsText() const {
  QStringList parts;
  for (int r = 0; r < ListView1->topLevelItemCount(); ++r) {
    const QTreeWidgetItem* item = ListView1->topLevelItem(r);
    parts << item->text(0);
    if (!item->text(1).isEmpty()) parts << item->text(1);
  }
  return parts.join(u',');
}

void TPipelineForm::ApplyClick() {
  TGraphicsFilters* filters = Filters();
  if (!filters) return;
  filters->SetPipelineText(RowsText());
  QString message;
  // The status becomes "OK" or the validation message. An exception from the redraw then replaces
  // it.
  SetStatus(filters->Validate(message) ? QStringLiteral("OK") : message);
  try {
    // FSurface is non-null here, since Filters returned a value.
    FSurface->Redraw();
  } catch (const std::exception& e) {
    SetStatus(QString::fromUtf8(e.what()));
  }
}

void TPipelineForm::AutoApply() {
  if (CheckBox1->isChecked()) ApplyClick();
}

void TPipelineForm::FilterChosen(int Index) {
  const TGraphicsFilters* filters = Filters();
  if (!filters || Index < 0) return;
  const TCustomGraphicsFilter* f = filters->GetFilter(ComboBox1->itemData(Index).toInt());
  // A filter without default parameters leaves the line disabled and empty.
  SetEditEnabled(!f->DefaultParams().isEmpty());
  Edit1->setText(f->DefaultParams());
}

void TPipelineForm::AddClick() {
  if (ComboBox1->currentIndex() < 0) return;
  // The cost reads "-" until the next refresh after a run.
  AddRow(ComboBox1->currentText(), Edit1->text(), QStringLiteral("-"));
  AutoApply();
}

void TPipelineForm::ModifyClick() {
  const QList<QTreeWidgetItem*> selected = ListView1->selectedItems();
  if (selected.isEmpty()) return;
  // Without a chosen filter the row stays as it was, but the pipeline is still applied.
  if (ComboBox1->currentIndex() >= 0) {
    QTreeWidgetItem* item = selected.first();
    item->setText(0, ComboBox1->currentText());
    item->setText(1, Edit1->text());
    item->setText(2, QStringLiteral("-"));
  }
  AutoApply();
}

void TPipelineForm::DeleteClick() {
  const QList<QTreeWidgetItem*> selected = ListView1->selectedItems();
  if (selected.isEmpty()) return;
  delete selected.first();
  AutoApply();
}

void TPipelineForm::RowSelected() {
  // Both buttons are disabled first, so they are enabled only when a row is selected.
  Button2->setEnabled(false);
  Button5->setEnabled(false);
  const QList<QTreeWidgetItem*> selected = ListView1->selectedItems();
  if (selected.isEmpty()) {
    ComboBox1->setCurrentIndex(-1);
    Edit1->clear();
    SetEditEnabled(false);
    return;
  }
  Button2->setEnabled(true);
  Button5->setEnabled(true);
  const QTreeWidgetItem* item = selected.first();
  const int index = ComboBox1->findText(item->text(0), Qt::MatchFixedString);  // without regard to case
  // When the row's name is not among the filters, the combo and the line keep what they held.
  if (index < 0 || !Filters()) return;
  ComboBox1->setCurrentIndex(index);
  SetEditEnabled(!Filters()->GetFilter(ComboBox1->itemData(index).toInt())->DefaultParams().isEmpty());
  Edit1->setText(item->text(1));
}

void TPipelineForm::MoveRow(int from, int onto) {
  if (MoveReportRow(ListView1, from, onto)) AutoApply();
}

void TPipelineForm::SetEditEnabled(bool Enabled) {
  Edit1->setEnabled(Enabled);
  QPalette p = Edit1->palette();
  const QPalette normal = palette();
  // The disabled colours are set on every call, so the line also looks disabled when Edit1 is
  // replaced or the palette changes.
  p.setColor(QPalette::Disabled, QPalette::Base, ColorToQColor(clBtnFace, normal));
  p.setColor(QPalette::Disabled, QPalette::Text, ColorToQColor(clInactiveCaptionText, normal));
  Edit1->setPalette(p);
  // Enabling the line leaves the arrows as they are; only EditDoubleClicked turns them on.
  if (!Enabled) UpDown1->setEnabled(false);
}

void TPipelineForm::EditDoubleClicked() {
  QString t = Edit1->selectedText();
  // A token needs a "=" after at least one character. Otherwise the token is forgotten and Step
  // does nothing.
  if (t.isEmpty() || t.indexOf(u'=', 1) < 0) {
    FToken.clear();
    return;
  }
  const qsizetype comma = t.indexOf(u',');
  // Drops the trailing comma that SelectWordAt includes, so "Radius=3," becomes "Radius=3".
  if (comma >= 0) t.truncate(comma);
  FToken = t;
  UpDown1->setEnabled(true);
}

void TPipelineForm::Step(int Direction) {
  if (FToken.isEmpty()) return;
  const qsizetype eq = FToken.indexOf(u'=');
  // The token is split at its first "=".
  const QString name = FToken.left(eq), value = FToken.mid(eq + 1);
  qint32 v = 0;
  // "Radius=3" stepped up becomes "Radius=4". A value that is not an integer, as in "Mode=abc",
  // becomes "Mode=0".
  const qint32 stepped = TryStrToInt(value, v) ? v + Direction : 0;
  const QString token = name + u'=' + QString::number(stepped);
  QString text = Edit1->text();
  // Every match of the old token is replaced, ignoring case.
  text.replace(FToken, token, Qt::CaseInsensitive);
  Edit1->setText(text);
  // Kept as the new token so the next step finds it in the text.
  FToken = token;
  // Writes the changed line into the selected row, and ModifyClick applies it.
  if (CheckBox1->isChecked()) ModifyClick();
}

// Apply is needed only while changes are not applied by themselves.
void TPipelineForm::AutoApplyToggled() { Button3->setEnabled(!CheckBox1->isChecked()); }

// Runs on every text change, typing included. Only a stored name with a surface present loads,
// fills and applies its pipeline.
void TPipelineForm::NameChosen(const QString& Name) {
  if (FNamed.Contains(Name) && Filters()) {
    Filters()->SetPipelineText(FNamed.PipelineText(Name));
    FillFromPipeline();
    ApplyClick();
  }
  // Enabled for any text; SaveClick refuses names it cannot store.
  Button6->setEnabled(true);
}

void TPipelineForm::NameComboClicked() {
  const int i = ComboBox2->currentIndex();
  // Delete is enabled only while the text shown is exactly the item at the current index, which is
  // a stored name unedited.
  Button7->setEnabled(i >= 0 && ComboBox2->itemText(i) == ComboBox2->currentText());
}

void TPipelineForm::SaveClick() {
  const QString name = ComboBox2->currentText();
  // The name ends at the first "=" of its line, and a line break would
  // split it: such a name could never be read back as saved.
  if (name.isEmpty() || name.contains(u'=') || name.contains(u'\n') || name.contains(u'\r')) {
    SetStatus(QStringLiteral("A pipeline name may not be empty nor contain \"=\"."));
    return;
  }
  // Saves the filters' pipeline text, which is what was last applied, not the rows. With no
  // surface, the rows are saved instead.
  const QString text = Filters() ? Filters()->PipelineText() : RowsText();
  // A copy is kept so that a failed write leaves the named pipelines as they were on disk.
  const TNamedPipelines before = FNamed;
  // Store tells whether the name was new. Only a new name gets a combo item.
  const bool added = FNamed.Store(name, text);
  if (!FNamed.Save()) {
    FNamed = before;
    SetStatus(TNamedPipelines::SaveFailMessage());
    return;
  }
  if (added) {
    // Blocked so that choosing the new item does not reload and reapply it.
    const QSignalBlocker quiet(ComboBox2);
    ComboBox2->addItem(name);
    ComboBox2->setCurrentIndex(ComboBox2->count() - 1);
  }
}

void TPipelineForm::DeleteNameClick() {
  // Removed from the named pipelines even when the text matches no combo item.
  FNamed.Remove(ComboBox2->currentText());
  const int i = ComboBox2->currentIndex();
  if (i >= 0 && ComboBox2->itemText(i) == ComboBox2->currentText()) {
    // Taking the item away must not choose (and apply) another one.
    const QSignalBlocker quiet(ComboBox2);
    ComboBox2->removeItem(i);
    ComboBox2->setCurrentIndex(-1);
    ComboBox2->setEditText(QString());
  }
  Button7->setEnabled(false);
}

bool TPipelineForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ListView1->viewport() && event->type() == QEvent::Drop) {
    if (DropReportRow(ListView1, static_cast<QDropEvent*>(event))) AutoApply();
    // Every drop on the list is consumed, so the view's own internal move never runs as well.
    // DropReportRow moves the row, and the pipeline applies only if it did.
    return true;
  }
  if ((watched == ComboBox2 || watched == ComboBox2->lineEdit()) && event->type() == QEvent::MouseButtonRelease)
    NameComboClicked();
  return QWidget::eventFilter(watched, event);
}
