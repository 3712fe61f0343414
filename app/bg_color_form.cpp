/*
 * Runs the colour-scheme dialog, which shows the fixed default scheme, a custom scheme the user
 * edits with four colour buttons and a border box, and a table of named schemes read from
 * colors.txt. The constructor builds the widgets, then LoadSchemes fills the table and records
 * which file lines gave rows. Picking a row copies its colours into FCustom and repaints the
 * custom preview through ShowCustom. When the dialog closes with OK, done calls SaveSchemes, which
 * writes back the unchanged non-scheme lines, the kept scheme lines and the newly added rows.
 * ResultScheme then gives the default or the custom scheme, whichever radio button is checked.
 */
#include "bg_color_form.h"

#include <QCheckBox>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include "localize.h"
#include "prompt_service.h"
#include "string_list_ex.h"

namespace {

// Where a row keeps its five value texts (on its "Name" item).
constexpr int kValuesRole = Qt::UserRole + 1;
// The index of the colors.txt line a row was read from; -1 for a new row.
constexpr int kSourceLineRole = Qt::UserRole + 2;
// Positions of the five colour-scheme texts inside a row's kValuesRole list, in colors.txt field
// order after the name.
enum : int { kMainFG, kClientFG, kMainBG, kClientBG, kBorder };

// Builds a scheme from a row's five value texts; a missing or unreadable colour text reads as
// black, and a missing border text goes through IsTrueWord as an empty string.
TWindowColors SchemeFromTexts(const QStringList& v) {
  TWindowColors s;
  s.MainText = SchemeTextColor(v.value(kMainFG));
  s.ClientText = SchemeTextColor(v.value(kClientFG));
  s.MainBackground = SchemeTextColor(v.value(kMainBG));
  s.ClientBackground = SchemeTextColor(v.value(kClientBG));
  s.Border = IsTrueWord(v.value(kBorder));
  return s;
}

// The "Main" and "Client" cells show "abc123" in the row's colours.
class TSchemeCellDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // Column 0 paints normally; the other two columns have empty items and draw a sample from the
  // colours stored on the row's Name item.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (index.column() == 0) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    // Only the Name item holds the values, so the cell reads them from column 0 of its own row.
    const QStringList v = index.siblingAtColumn(0).data(kValuesRole).toStringList();
    const bool main = index.column() == 1;
    const QColor bg = ColorToQColor(SchemeTextColor(v.value(main ? kMainBG : kClientBG)));
    const QColor fg = ColorToQColor(SchemeTextColor(v.value(main ? kMainFG : kClientFG)));
    // The 2 pixels cut from the right keep neighbouring samples apart; the text is then set 1
    // pixel in from the left edge.
    const QRect cell = option.rect.adjusted(0, 0, -2, 0);
    // save/restore keep the pen and font changes from leaking into the painting of later cells.
    painter->save();
    painter->fillRect(cell, bg);
    painter->setPen(fg);
    painter->setFont(option.font);
    painter->drawText(cell.adjusted(1, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("abc123"));
    painter->restore();
  }
};

// Auto-default is off, so Enter does not press whichever button last had focus.
QPushButton* Button(QWidget* parent, const char* name, const QString& caption) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QLatin1String(name));
  b->setAutoDefault(false);
  return b;
}

// The preview field is read-only and takes no focus, so it only shows the client colours.
QLineEdit* ClientArea(QWidget* parent, const char* name) {
  auto* e = new QLineEdit(QStringLiteral("Client Area"), parent);
  e->setObjectName(QLatin1String(name));
  e->setReadOnly(true);
  e->setFocusPolicy(Qt::NoFocus);
  return e;
}

}  // namespace

// Drops the first character of ColorToText's text; SchemeTextColor puts a '$' back in front before
// parsing, so the two round-trip.
QString SchemeColorText(TColor c) { return ColorToText(c).mid(1); }

// Any text TextToColor rejects, an empty one included, gives clBlack instead of failing.
TColor SchemeTextColor(const QString& text) {
  TColor c;
  return TextToColor(u'$' + text, c) ? c : clBlack;
}

TBgColorForm::TBgColorForm(const QString& programFolder, const TWindowColors& current, QWidget* parent)
    : QDialog(parent), FProgramFolder(programFolder) {
  setObjectName(QStringLiteral("BgColorForm"));
  setWindowTitle(QStringLiteral("Color Prefences"));

  rbDefault = new QRadioButton(QStringLiteral("Default"), this);
  rbDefault->setObjectName(QStringLiteral("rbDefault"));
  rbCustom = new QRadioButton(QStringLiteral("Custom"), this);
  rbCustom->setObjectName(QStringLiteral("rbCustom"));

  const TWindowColors d = DefaultColorScheme();
  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameShape(QFrame::Panel);
  Panel1->setFrameShadow(QFrame::Raised);
  Panel1->setMinimumSize(160, 64);
  // Panel1 and Edit1 always show the default scheme; Panel2 and Edit2 show FCustom through
  // ShowCustom.
  SetWidgetColors(Panel1, d.MainBackground, d.MainText);
  Edit1 = ClientArea(Panel1, "Edit1");
  SetWidgetColors(Edit1, d.ClientBackground, d.ClientText);
  (new QVBoxLayout(Panel1))->addWidget(Edit1);

  Panel2 = new QFrame(this);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  Panel2->setFrameShape(QFrame::Panel);
  Panel2->setFrameShadow(QFrame::Raised);
  Panel2->setMinimumSize(160, 64);
  Edit2 = ClientArea(Panel2, "Edit2");
  (new QVBoxLayout(Panel2))->addWidget(Edit2);

  btnFG = Button(this, "btnFG", QStringLiteral("FG"));
  btnBG = Button(this, "btnBG", QStringLiteral("BG"));
  btnCLFG = Button(this, "btnCLFG", QStringLiteral("CLFG"));
  btnCLBG = Button(this, "btnCLBG", QStringLiteral("CLBG"));
  cbBorder = new QCheckBox(QStringLiteral("Border"), this);
  cbBorder->setObjectName(QStringLiteral("cbBorder"));

  ListView1 = new QTableWidget(0, 3, this);
  ListView1->setObjectName(QStringLiteral("ListView1"));
  ListView1->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Main"), QStringLiteral("Client")});
  ListView1->horizontalHeaderItem(1)->setTextAlignment(Qt::AlignCenter);
  ListView1->horizontalHeaderItem(2)->setTextAlignment(Qt::AlignCenter);
  ListView1->setColumnWidth(0, 125);
  ListView1->setColumnWidth(1, 75);
  ListView1->setColumnWidth(2, 75);
  ListView1->horizontalHeader()->setStretchLastSection(false);
  ListView1->verticalHeader()->hide();
  ListView1->setShowGrid(true);
  ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
  ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The table takes ownership of the delegate as its parent.
  ListView1->setItemDelegate(new TSchemeCellDelegate(ListView1));
  // Clicks are caught on the viewport, because that widget, not the table itself, receives the
  // mouse events.
  ListView1->viewport()->installEventFilter(this);
  // Wide enough for the three fixed columns: 125 + 75 + 75 = 275, plus both frame edges and 20
  // more pixels.
  ListView1->setMinimumSize(125 + 75 + 75 + 2 * ListView1->frameWidth() + 20, 140);

  Edit3 = new QLineEdit(QStringLiteral("My Color"), this);
  Edit3->setObjectName(QStringLiteral("Edit3"));
  btnAdd = Button(this, "btnAdd", QStringLiteral("Add"));
  btnDelete = Button(this, "btnDelete", QStringLiteral("Delete"));
  btnDelete->setEnabled(false);
  btnOK = Button(this, "btnOK", QStringLiteral("OK"));
  btnCancel = Button(this, "btnCancel", QStringLiteral("CANCEL"));
  btnFG->setToolTip(tr("Text colour of the main window"));
  btnBG->setToolTip(tr("Background colour of the main window"));
  btnCLFG->setToolTip(tr("Text colour inside the panes"));
  btnCLBG->setToolTip(tr("Background colour inside the panes"));
  btnAdd->setToolTip(tr("Keep these colours as a scheme under the name typed beside"));
  btnDelete->setToolTip(tr("Remove the chosen scheme"));
  btnOK->setToolTip(tr("Use the chosen colours and save the schemes (Enter)"));
  btnCancel->setToolTip(tr("Close without changing anything (Escape)"));

  auto* schemes = new QGridLayout;
  schemes->addWidget(rbDefault, 0, 0);
  schemes->addWidget(rbCustom, 0, 1);
  schemes->addWidget(Panel1, 1, 0);
  schemes->addWidget(Panel2, 1, 1);
  auto* custom = new QHBoxLayout;
  for (QWidget* w : {static_cast<QWidget*>(btnFG), static_cast<QWidget*>(btnBG), static_cast<QWidget*>(btnCLFG),
                     static_cast<QWidget*>(btnCLBG), static_cast<QWidget*>(cbBorder)})
    custom->addWidget(w);
  schemes->addLayout(custom, 2, 0, 1, 2);
  auto* naming = new QHBoxLayout;
  naming->addWidget(Edit3, 1);
  naming->addWidget(btnAdd);
  naming->addWidget(btnDelete);
  auto* closing = new QHBoxLayout;
  closing->addStretch(1);
  closing->addWidget(btnOK);
  closing->addWidget(btnCancel);
  auto* all = new QVBoxLayout(this);
  all->addLayout(schemes);
  all->addWidget(ListView1, 1);
  all->addLayout(naming);
  all->addLayout(closing);

  connect(btnFG, &QPushButton::clicked, this, &TBgColorForm::FGClick);
  connect(btnBG, &QPushButton::clicked, this, &TBgColorForm::BGClick);
  connect(btnCLFG, &QPushButton::clicked, this, &TBgColorForm::CLFGClick);
  connect(btnCLBG, &QPushButton::clicked, this, &TBgColorForm::CLBGClick);
  connect(cbBorder, &QCheckBox::clicked, this, &TBgColorForm::BorderClick);
  connect(btnAdd, &QPushButton::clicked, this, &TBgColorForm::AddClick);
  connect(btnDelete, &QPushButton::clicked, this, &TBgColorForm::DeleteClick);
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  // The schemes are loaded before FCustom is set; loading does not touch FCustom.
  LoadSchemes();
  FCustom = current;
  ShowCustom();
  // Default is checked first, and Custom replaces it only when the current scheme differs from the
  // default, because radio buttons with the same parent exclude each other.
  rbDefault->setChecked(true);
  if (!(current == DefaultColorScheme())) rbCustom->setChecked(true);
}

TBgColorForm::~TBgColorForm() = default;

// On Cancel, values is left as it came in.
bool TBgColorForm::Open(const QString& programFolder, TWindowColors& values, QWidget* parent) {
  TBgColorForm form(programFolder, values, parent);
  if (form.exec() != QDialog::Accepted) return false;
  values = form.ResultScheme();
  return true;
}

QString TBgColorForm::ColorsFile() const { return FProgramFolder + QStringLiteral("/colors.txt"); }

TWindowColors TBgColorForm::ResultScheme() const {
  // While Default is checked, edits made to FCustom are not returned.
  return rbDefault->isChecked() ? DefaultColorScheme() : FCustom;
}

// Only Accepted saves; Cancel, Escape and closing the window all reach done with Rejected.
void TBgColorForm::done(int result) {
  if (result == QDialog::Accepted) SaveSchemes();
  QDialog::done(result);
}

void TBgColorForm::LoadSchemes() {
  TStringListEx lines;
  // A missing or unreadable file leaves the table empty and FFileLines empty.
  if (!QFileInfo::exists(ColorsFile()) || !lines.LoadFromFile(ColorsFile())) return;
  // FFileLines keeps every line so that SaveSchemes can write back the lines it does not turn into
  // rows.
  FFileLines = lines.Lines();
  for (int i = 0; i < lines.Count(); ++i) {
    // Comments, empty and short lines give no row; they stay in the file.
    const QString line = lines.Get(i).trimmed();
    if (line.startsWith(u'#') || line.startsWith(u';')) continue;
    // The untrimmed line is split; only the comment test uses the trimmed text.
    const QStringList fields = SplitCommaText(lines.Get(i));
    // A line with 7 fields, such as name,a,b,c,d,True,x, gives a row from its first 6; the seventh
    // stays only in FFileLines and survives a save while the row is kept.
    if (fields.size() >= 6) AddRow(fields.mid(0, 6), i);
  }
  // AddRow marks the list changed, so this undoes that for rows that only came from the file.
  FListChanged = false;
}

// The file keeps every line it had that is not a deleted scheme, as it was
// (comments, short lines, further fields); new schemes follow at its end.
void TBgColorForm::SaveSchemes() {
  // With the table empty nothing is written, even after every scheme was deleted.
  if (RowCount() == 0 || !FListChanged) return;
  QSet<int> kept, schemes;
  QStringList added;
  for (int r = 0; r < RowCount(); ++r) {
    const int source = ListView1->item(r, 0)->data(kSourceLineRole).toInt();
    if (source >= 0)
      kept.insert(source);
    else
      added << JoinCommaText(Row(r));
  }
  // schemes holds every line that gave a row; a line is dropped only when it is in schemes but not
  // in kept, which means its row was deleted.
  for (int r : FSchemeLines) schemes.insert(r);
  TStringListEx lines;
  for (int i = 0; i < FFileLines.size(); ++i)
    if (!schemes.contains(i) || kept.contains(i)) lines.Add(FFileLines[i]);
  for (const QString& line : added) lines.Add(line);
  QString why;
  if (!lines.SaveToFile(ColorsFile(), &why))
    ShowMessage(Translate(QStringLiteral("MSGID_PM107:The colour schemes could not be saved.")), why);
}

void TBgColorForm::AddRow(const QStringList& fields, int sourceLine) {
  FListChanged = true;
  // Only file rows are recorded; new rows carry -1 and are written from their texts.
  if (sourceLine >= 0) FSchemeLines.append(sourceLine);
  const int r = ListView1->rowCount();
  ListView1->insertRow(r);
  auto* name = new QTableWidgetItem(fields.value(0));
  // The five texts after the name go on the Name item; cells 1 and 2 get empty items for the
  // delegate to paint over.
  name->setData(kValuesRole, fields.mid(1, 5));
  name->setData(kSourceLineRole, sourceLine);
  ListView1->setItem(r, 0, name);
  ListView1->setItem(r, 1, new QTableWidgetItem);
  ListView1->setItem(r, 2, new QTableWidgetItem);
}

int TBgColorForm::RowCount() const { return ListView1->rowCount(); }

QStringList TBgColorForm::Row(int row) const {
  const QTableWidgetItem* name = ListView1->item(row, 0);
  // A row index with no item gives an empty list.
  if (!name) return {};
  return QStringList{name->text()} + name->data(kValuesRole).toStringList();
}

int TBgColorForm::SelectedRow() const {
  const QModelIndexList rows = ListView1->selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}

void TBgColorForm::ShowCustom() {
  SetWidgetColors(Panel2, FCustom.MainBackground, FCustom.MainText);
  SetWidgetColors(Edit2, FCustom.ClientBackground, FCustom.ClientText);
  // The Custom radio button itself is tinted with the custom main colours.
  SetWidgetColors(rbCustom, FCustom.MainBackground, FCustom.MainText);
  Edit2->setFrame(FCustom.Border);
  cbBorder->setChecked(FCustom.Border);
  rbCustom->update();
}

// value refers into FCustom, so whatever the prompt leaves there is shown at once, and Custom
// becomes the chosen scheme.
void TBgColorForm::ChooseCustomColor(TColor& value) {
  Prompts().ChooseColor(value);
  ShowCustom();
  rbCustom->setChecked(true);
}

void TBgColorForm::FGClick() { ChooseCustomColor(FCustom.MainText); }
void TBgColorForm::BGClick() { ChooseCustomColor(FCustom.MainBackground); }
void TBgColorForm::CLFGClick() { ChooseCustomColor(FCustom.ClientText); }
void TBgColorForm::CLBGClick() { ChooseCustomColor(FCustom.ClientBackground); }

void TBgColorForm::BorderClick() {
  // Reads the box after Qt has toggled it on the click.
  FCustom.Border = cbBorder->isChecked();
  ShowCustom();
  rbCustom->setChecked(true);
}

void TBgColorForm::AddClick() {
  // A line break in the name would split its line in colors.txt.
  QString name = Edit3->text();
  for (QChar& c : name)
    if (c == u'\r' || c == u'\n') c = u' ';
  // The field order matches kMainFG through kBorder; the name is not checked against existing
  // rows, so the same name can appear twice.
  AddRow({name, SchemeColorText(FCustom.MainText), SchemeColorText(FCustom.ClientText), SchemeColorText(FCustom.MainBackground),
          SchemeColorText(FCustom.ClientBackground), TrueFalseWord(FCustom.Border)});
}

void TBgColorForm::DeleteClick() {
  const int r = SelectedRow();
  if (r >= 0) {
    // The row's source line stays in FSchemeLines but leaves kept, so SaveSchemes drops that line.
    ListView1->removeRow(r);
    FListChanged = true;
  }
  // After the removal another row may be selected, so the button state is taken again.
  btnDelete->setEnabled(SelectedRow() >= 0);
}

void TBgColorForm::ListViewClick() {
  const int r = SelectedRow();
  btnDelete->setEnabled(r >= 0);
  if (r >= 0) {
    // Drops the name and reads the five colour texts into FCustom.
    FCustom = SchemeFromTexts(Row(r).mid(1));
    ShowCustom();
  }
  // Custom is checked even when the click selected no row.
  rbCustom->setChecked(true);
}

bool TBgColorForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ListView1->viewport() && event->type() == QEvent::MouseButtonRelease) {
    // After the view has handled the press, so the selection is the new one.
    ListViewClick();
  }
  // The event is passed on, so the table still handles the click itself.
  return QDialog::eventFilter(watched, event);
}
