/*
 * Builds and runs a preferences form inside a host panel. Each item (a name, a kind and a value,
 * given to AddItem or as "name:kind=value" entries) gets a control from its kind's maker, and
 * every edit is written back as a "name=value" line of Items, with OnChange told. Items, FInitial
 * and FControls grow together, so a line's index names its control and its value at opening;
 * Cancel writes FInitial back. Controls stack downward through NextTop and are stretched or kept
 * at the right edge by Relayout whenever the host resizes, with OK, Cancel and a header on the
 * bottom line. Close clears it all, deletes the panel and can give the host back the bounds it had
 * before the form grew it.
 */
#include "prefence_edit.h"

#include <memory>

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QStyle>

#include "custom_bound.h"
#include "overall_panel.h"
#include "prompt_service.h"

// Sizes the box to its caption only while auto size is on; turning it off leaves the current size.
void TCheckBoxEx::SetAutoSize(bool on) {
  if (FAutoSize == on) return;
  FAutoSize = on;
  if (!on) return;
  const QFontMetrics fm(font());
  // The indicator's room comes from the style; the caption's from the font.
  const int indicator = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this) +
                        style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, this);
  // The indicator's room is at least 16 pixels; with a 13 pixel indicator and a 4 pixel spacing it
  // is 13+4+4 = 21, added to the caption's advance.
  const int w = fm.horizontalAdvance(text()) + qMax(16, indicator + 4);
  const int h = qMax(fm.height(), sizeHint().height());
  // Right to left, the box grows leftward: its right edge stays and the new left is right - w + 1.
  if (layoutDirection() == Qt::RightToLeft) {
    const int right = geometry().right();
    setGeometry(right - w + 1, y(), w, h);
  } else {
    resize(w, h);
  }
}

namespace {

// Watches the host (to keep the form filling it) and the form (to lay out
// controls that follow its right edge), and the edit fields' key and mouse.
class TEditorFilter : public QObject {
public:
  // Wraps a function as an event filter; returning true consumes the event, false passes it on.
  explicit TEditorFilter(std::function<bool(QObject*, QEvent*)> f) : F(std::move(f)) {}
  bool eventFilter(QObject* o, QEvent* e) override { return F(o, e); }
  std::function<bool(QObject*, QEvent*)> F;
};

}  // namespace

TPrefenceEdit::TPrefenceEdit(TCustomBound* owner, TOverallPanel* host) : Owner(owner), Host(host) {}

TPrefenceEdit::~TPrefenceEdit() {
  // Only an open form has anything to tear down.
  if (EditorPanel) Close();
}

QString TPrefenceEdit::NameOf(int line) const { return Items.Names(line); }

// The room a full width control gets: the panel's width less a scroll bar's extent and a frame.
int TPrefenceEdit::ControlWidth() const {
  const QStyle* s = EditorPanel->style();
  return EditorPanel->width() - s->pixelMetric(QStyle::PM_ScrollBarExtent) -
         s->pixelMetric(QStyle::PM_DefaultFrameWidth);
}

QLabel* TPrefenceEdit::AddLabel(const QString& text) {
  auto* label = new QLabel(text, EditorPanel);
  label->setGeometry(8, NextTop, ControlWidth(), label->sizeHint().height());
  EditorPanel->RouteMouse(label);
  label->show();
  // Labels stretch with the form; their gap to the right edge is taken now, from the geometry just
  // set.
  Track(label, true, false);
  NextTop += label->height() + 4;
  return label;
}

void TPrefenceEdit::Track(QWidget* w, bool stretch, bool keepRight) {
  // The gap from the widget's right side to the panel's right edge, kept by Relayout at every
  // later width.
  const int gap = EditorPanel->width() - (w->x() + w->width());
  FTracked.append({w, stretch, keepRight, gap});
}

void TPrefenceEdit::Relayout() {
  if (!EditorPanel) return;
  // The panel fills the host inside its bevel, so it follows each host resize.
  const int inset = Host->BevelWidth();
  EditorPanel->setGeometry(Host->rect().adjusted(inset, inset, -inset, -inset));
  const int w = EditorPanel->width();
  for (const TTracked& t : FTracked) {
    // Tracked widgets are guarded pointers; deleted ones are skipped.
    if (!t.Widget) continue;
    if (t.KeepRight)
      t.Widget->move(w - t.RightGap - t.Widget->width(), t.Widget->y());
    else if (t.Stretch)
      t.Widget->resize(qMax(10, w - t.RightGap - t.Widget->x()), t.Widget->height());
  }
  if (Header) {
    const int b = EditorPanel->BevelWidth();
    const int h = Header->sizeHint().height();
    // The header takes the bottom line, inside the panel's bevel, across the whole width.
    Header->setGeometry(b, EditorPanel->height() - b - h, w - 2 * b, h);
    // The buttons share the header's line, within the 24 pixels kept for it.
    int x = b + 4;
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(FOk.data()), static_cast<QAbstractButton*>(FCancel.data())}) {
      if (!button) continue;
      // The buttons are 2 pixels taller than the header's text, kept between 18 and 22: a 15 pixel
      // header gives 18, 17 gives 19, 25 gives 22.
      const int bh = std::min(22, std::max(h + 2, 18));
      button->setGeometry(x, EditorPanel->height() - b - bh - 1, button->sizeHint().width(), bh);
      button->raise();
      x += button->width() + 4;
    }
    // The header's text right of them, shortened from the left (the ID
    // stays) where the form is narrow.
    const QString full = Header->property("fullText").toString();
    // What is left right of the buttons, less the label's margins and indent; never below zero, so
    // a narrow form shows only the elided tail.
    const int room = qMax(0, (w - b) - x - 4 - 2 * Header->margin() - Header->indent() - 2);
    Header->setText(Header->fontMetrics().elidedText(full, Qt::ElideLeft, room));
  }
}

void TPrefenceEdit::Changed() {
  if (OnChange) OnChange(this);
}

// Lines outside Items are ignored; an empty value is stored as TStringListEx::EmptyMarker so the
// line keeps a value.
void TPrefenceEdit::Store(int line, const QString& value, bool notify) {
  if (line < 0 || line >= Items.Count()) return;
  Items.Put(line, NameOf(line) + u'=' + (value.isEmpty() ? TStringListEx::EmptyMarker : value));
  if (notify) Changed();
}

// The kinds of item the form knows, each with the maker of its control; an
// unknown kind adds nothing.
const std::pair<QLatin1String, TPrefenceEdit::TMaker> TPrefenceEdit::kMakers[] = {
    {QLatin1String("CheckBox"), &TPrefenceEdit::MakeCheckBox},
    {QLatin1String("EditText"), &TPrefenceEdit::MakeEditText},
    {QLatin1String("Integer"), &TPrefenceEdit::MakeInteger},
    {QLatin1String("ComboBox"), &TPrefenceEdit::MakeComboBox},
    {QLatin1String("FileDialog"), &TPrefenceEdit::MakeFileDialog},
    {QLatin1String("PictureDialog"), &TPrefenceEdit::MakeFileDialog},
    {QLatin1String("TextLines"), &TPrefenceEdit::MakeTextLines},
    {QLatin1String("InformationText"), &TPrefenceEdit::MakeInformationText},
};

// The first item leaves the top 24 pixels free; KeepBoundsWhenSmall puts its RestoreBounds box
// there.
QWidget* TPrefenceEdit::AddItem(const QString& name, const QString& kind, const QString& value) {
  if (NextTop == 0) NextTop = 24;
  if (!EditorPanel) OpenPanel();
  QWidget* result = nullptr;
  // The item's line is the next line of Items; makers that call AddLine add exactly that line.
  const TItem item{name, kind, value, Items.Count()};
  for (const auto& [known, make] : kMakers)
    if (kind == known) {
      result = (this->*make)(item);
      break;
    }
  // Checked before the host grows, so the bounds it saves are the small ones.
  KeepBoundsWhenSmall();
  // The host is made at least 200 wide and tall enough for all controls plus the 24 pixel header
  // line.
  Host->resize(qMax(200, Host->width()), qMax(NextTop + 24, Host->height()));
  Relayout();
  return result;
}

void TPrefenceEdit::OpenPanel() {
  EditorPanel = new TOverallPanel(Host);
  EditorPanel->setObjectName(QStringLiteral("EditorPanel"));
  EditorPanel->setPalette(QApplication::palette());
  EditorPanel->setFont(QApplication::font());
  EditorPanel->SetBevelInner(TOverallPanel::TBevel::Lowered);
  EditorPanel->SetBevelOuter(TOverallPanel::TBevel::Raised);
  // The panel passes the host's mouse handlers on, so pressing and dragging on the form acts as on
  // the host.
  EditorPanel->OnMouseDown = Host->OnMouseDown;
  EditorPanel->OnMouseMove = Host->OnMouseMove;
  EditorPanel->OnMouseUp = Host->OnMouseUp;
  EditorPanel->OnDblClick = [this](QWidget*) { Owner->PrefenceOpen(EditorPanel); };
  const int inset = Host->BevelWidth();
  EditorPanel->setGeometry(Host->rect().adjusted(inset, inset, -inset, -inset));
  EditorPanel->show();
  auto* filter = new TEditorFilter([this](QObject* o, QEvent* e) {
    // Only the host's resizes are used; the filter never consumes events.
    if (o == Host && e->type() == QEvent::Resize) Relayout();
    return false;
  });
  filter->setParent(EditorPanel);
  FFilter = filter;
  Host->installEventFilter(filter);
  // Keys that no control of the form takes come to the form: Enter applies
  // what is typed and closes it, Escape closes it as Edit does.
  auto* keys = new TEditorFilter([this](QObject*, QEvent* e) {
    if (e->type() != QEvent::KeyPress || !IsOpen()) return false;
    const int key = static_cast<QKeyEvent*>(e)->key();
    if (key == Qt::Key_Escape) {
      Owner->PrefenceClose();
      return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      CloseAfterEvent();
      return true;
    }
    return false;
  });
  keys->setParent(EditorPanel);
  EditorPanel->installEventFilter(keys);
  // The header is made only once; a later OpenPanel keeps it.
  if (!Header) {
    Header = AddLabel(QStringLiteral("- ") + Owner->Kind + QStringLiteral(" : ") + Owner->ID + QStringLiteral(" - "));
    Header->setObjectName(QStringLiteral("Header"));
    Header->setProperty("fullText", Header->text());
    Header->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // AddLabel tracked the header and moved NextTop down; both are undone because Relayout places
    // the header on the bottom line itself.
    FTracked.removeLast();
    NextTop -= Header->height() + 4;
  }
  // OK and Cancel at the left of the header's line, as small as the line.
  const auto button = [this](const QString& text, const char* name, const QString& tip) {
    auto* b = new QToolButton(EditorPanel);
    b->setText(text);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(tip);
    // No focus, so Enter and Escape keep reaching the fields and the form's key filter.
    b->setFocusPolicy(Qt::NoFocus);
    b->show();
    return b;
  };
  FOk = button(QStringLiteral("OK"), "PrefenceOK", QStringLiteral("Close the preferences, keeping the changes (Enter)"));
  FCancel = button(QStringLiteral("Cancel"), "PrefenceCancel",
                   QStringLiteral("Give back the values the preferences had when they opened, and close"));
  // Both connections have the panel as context, so they end when the panel is deleted.
  QObject::connect(FOk, &QAbstractButton::clicked, EditorPanel, [this] { CloseAfterEvent(); });
  QObject::connect(FCancel, &QAbstractButton::clicked, EditorPanel, [this] { CancelChanges(); });
  Relayout();
}

void TPrefenceEdit::AddLine(const TItem& item, QWidget* control) {
  Items.Add(item.Name + u'=' + item.Value);
  // The line as first stored is what Cancel gives back.
  FInitial.append(Items.Get(Items.Count() - 1));
  FControls.append(control);
  NextTop += control->height() + 4;
}

QLineEdit* TPrefenceEdit::AddEditField(const TItem& item, bool readOnly) {
  AddLabel(item.Name);
  auto* edit = new QLineEdit(item.Value, EditorPanel);
  edit->setObjectName(item.Name);
  edit->setGeometry(8, NextTop, ControlWidth(), edit->sizeHint().height());
  edit->setReadOnly(readOnly);
  edit->show();
  const int line = item.Line;
  // Every keystroke is stored and notified at once.
  QObject::connect(edit, &QLineEdit::textChanged, EditorPanel, [this, line](const QString& t) { Store(line, t); });
  QObject::connect(edit, &QLineEdit::returnPressed, EditorPanel, [this, line, edit] {
    Store(line, edit->text());
    CloseAfterEvent();
  });
  auto* filter = new TEditorFilter([this](QObject*, QEvent* e) {
    // A press in a field clears the host's popup menu.
    if (e->type() == QEvent::MouseButtonPress) Host->SetPopupMenu(nullptr);
    return false;
  });
  filter->setParent(edit);
  edit->installEventFilter(filter);
  return edit;
}

// A "..." button at the field's right; the field makes room for it.
QPushButton* TPrefenceEdit::AddDialogButton(QLineEdit* edit, const QString& tip) {
  const QStyle* s = EditorPanel->style();
  auto* button = new QPushButton(QStringLiteral("..."), EditorPanel);
  button->setToolTip(tip);
  const int x = EditorPanel->width() - 25 - s->pixelMetric(QStyle::PM_ScrollBarExtent) -
                s->pixelMetric(QStyle::PM_DefaultFrameWidth);
  button->setGeometry(x, NextTop, 25, edit->height());
  button->show();
  edit->resize(qMax(10, x - 4 - edit->x()), edit->height());
  Track(button, false, true);
  // The field is tracked to stretch up to the button: its right gap is the button's room plus 4.
  FTracked.append({edit, true, false, EditorPanel->width() - x + 4});
  return button;
}

QWidget* TPrefenceEdit::MakeCheckBox(const TItem& item) {
  auto* box = new TCheckBoxEx(item.Name, EditorPanel);
  box->setObjectName(item.Name);
  box->move(8, NextTop);
  // Any case of "true" checks the box; the value written back is always lower case.
  box->setChecked(item.Value.toLower() == QLatin1String("true"));
  box->SetAutoSize(true);
  box->show();
  CloseOnDoubleClick(box);
  // clicked fires only on the user's action, so the setChecked above stores nothing.
  QObject::connect(box, &QCheckBox::clicked, EditorPanel, [this, line = item.Line](bool on) {
    Store(line, on ? QStringLiteral("true") : QStringLiteral("false"));
  });
  AddLine(item, box);
  return box;
}

QWidget* TPrefenceEdit::MakeEditText(const TItem& item) {
  QLineEdit* edit = AddEditField(item, false);
  Track(edit, true, false);
  AddLine(item, edit);
  return edit;
}

QWidget* TPrefenceEdit::MakeInteger(const TItem& item) {
  QLineEdit* edit = AddEditField(item, false);
  // The field shows the value as a number, 0 when it is not one.
  edit->setText(QString::number(StrToIntDef(item.Value, 0)));
  // Drops the plain storing connection that AddEditField made with the panel as receiver; the
  // returnPressed one stays.
  QObject::disconnect(edit, &QLineEdit::textChanged, EditorPanel, nullptr);
  QObject::connect(edit, &QLineEdit::textChanged, EditorPanel, [this, line = item.Line, edit](const QString& t) {
    qint32 n = 0;
    if (!TryStrToInt(t, n)) {
      const QSignalBlocker block(edit);
      edit->setText(QStringLiteral("0"));
      return;
    }
    // Stores the number's decimal form, not the typed text.
    Store(line, QString::number(n));
  });
  Track(edit, true, false);
  AddLine(item, edit);
  return edit;
}

QWidget* TPrefenceEdit::MakeComboBox(const TItem& item) {
  AddLabel(item.Name);
  auto* combo = new QComboBox(EditorPanel);
  combo->setObjectName(item.Name);
  combo->setEditable(true);
  combo->setInsertPolicy(QComboBox::NoInsert);
  combo->setEditText(item.Value);
  combo->setGeometry(8, NextTop, ControlWidth(), combo->sizeHint().height());
  combo->show();
  QObject::connect(combo, &QComboBox::currentTextChanged, EditorPanel,
                   [this, line = item.Line](const QString& t) { Store(line, t); });
  Track(combo, true, false);
  AddLine(item, combo);
  return combo;
}

// FileDialog and PictureDialog: a field with a button that asks for a file.
QWidget* TPrefenceEdit::MakeFileDialog(const TItem& item) {
  const bool picture = item.Kind == QLatin1String("PictureDialog");
  QLineEdit* edit = AddEditField(item, false);
  QPushButton* button =
      AddDialogButton(edit, picture ? QStringLiteral("Choose a picture") : QStringLiteral("Choose a file"));
  // A picture dialog gets no filter; a file dialog uses FileFilter as given when the item is made.
  const QString filter = picture ? QString() : FileFilter;
  QObject::connect(button, &QPushButton::clicked, EditorPanel, [this, line = item.Line, edit, filter, picture] {
    // The dialog runs its own event loop: the form may be gone when it returns.
    const QPointer<QLineEdit> field(edit);
    const QString chosen =
        Prompts().OpenFileName(NameOf(line), picture ? QString() : QtFileFilter(filter), edit->text(), picture);
    if (chosen.isEmpty() || !field) return;
    // Setting the text stores it and notifies through the field's textChanged connection.
    field->setText(chosen);
  });
  AddLine(item, edit);
  return edit;
}

// Lines kept in one value ("\n" between them), edited in a window of their own.
QWidget* TPrefenceEdit::MakeTextLines(const TItem& item) {
  QLineEdit* edit = AddEditField(item, true);
  QPushButton* button = AddDialogButton(edit, QStringLiteral("Edit the lines in a window of their own"));
  QObject::connect(button, &QPushButton::clicked, EditorPanel, [this, line = item.Line, edit] {
    const QPointer<QLineEdit> field(edit);
    // The stored value, without its "name=" prefix.
    QString text = Items.Get(line).mid(NameOf(line).size() + 1);
    // Stored as one line with literal \n and \t; the editor gets real line breaks and tabs, e.g.
    // "a\nb" becomes "a", CR LF, "b".
    text.replace(QLatin1String("\\n"), QLatin1String("\r\n"));
    text.replace(QLatin1String("\\t"), QLatin1String("\t"));
    if (!Prompts().EditTextLines(NameOf(line), text) || !field) return;
    // Back again: each CR becomes \n and the LF after it is dropped, so "a", CR LF, "b" is stored
    // as "a\nb".
    text.replace(u'\r', QLatin1String("\\n"));
    text.remove(u'\n');
    text.replace(u'\t', QLatin1String("\\t"));
    // Stored without notifying; setting the read-only field's text then stores it again and
    // notifies, through textChanged, when the text differs.
    Store(line, text, false);
    edit->setText(text);
  });
  AddLine(item, edit);
  return edit;
}

// A label only: no line in Items and no control in FControls, so line indexes stay aligned.
QWidget* TPrefenceEdit::MakeInformationText(const TItem& item) { return AddLabel(item.Value); }

// A panel too small for the form grows, and a "RestoreBounds" box (checked)
// offers to give it its size back when the form closes.
void TPrefenceEdit::KeepBoundsWhenSmall() {
  // Bounds are saved once per opening, and only when the host is narrower than 200 or shorter than
  // the form needs.
  if (BoundsSaved || (Host->width() >= 200 && Host->height() >= NextTop + 24)) return;
  SavedLeft = Host->x();
  SavedTop = Host->y();
  SavedWidth = Host->width();
  SavedHeight = Host->height();
  BoundsSaved = true;
  auto* restore = new TCheckBoxEx(QStringLiteral("RestoreBounds"), EditorPanel);
  restore->setObjectName(QStringLiteral("RestoreBounds"));
  restore->move(8, 4);
  restore->setChecked(true);
  restore->SetAutoSize(true);
  restore->show();
  CloseOnDoubleClick(restore);
  // The box gets its own line after the item just made, so Close can read it by name.
  const int restoreLine = Items.Count();
  Items.Add(QStringLiteral("RestoreBounds=true"));
  FInitial.append(QStringLiteral("RestoreBounds=true"));
  FControls.append(restore);
  QObject::connect(restore, &QCheckBox::clicked, EditorPanel, [this, restoreLine](bool on) {
    Store(restoreLine, on ? QStringLiteral("true") : QStringLiteral("false"));
  });
}

void TPrefenceEdit::CancelChanges() {
  if (!IsOpen()) return;
  bool changed = false;
  // Only lines present at opening are compared; every changed one is put back, and OnChange is
  // told once.
  for (int i = 0; i < Items.Count() && i < FInitial.size(); ++i)
    if (Items.Get(i) != FInitial[i]) {
      Items.Put(i, FInitial[i]);
      changed = true;
    }
  if (changed) Changed();
  CloseAfterEvent();
}

void TPrefenceEdit::CloseAfterEvent() {
  Host->PostClosePrefence();
}

// A double click closes the form wherever it lands but in a text: on a
// check box too (the form's top left corner is often "RestoreBounds").
void TPrefenceEdit::CloseOnDoubleClick(QWidget* control) {
  auto* filter = new TEditorFilter([this](QObject*, QEvent* e) {
    if (e->type() != QEvent::MouseButtonDblClick) return false;
    Owner->PrefenceOpen(EditorPanel);
    return true;
  });
  filter->setParent(control);
  control->installEventFilter(filter);
}

void TPrefenceEdit::AddItemsFromText(const QString& text) {
  // Entries look like "Width:Integer=10": name Width, kind Integer, value 10. One without ':' or
  // '=', or with '=' before ':', is skipped; the value may hold further ':' or '='.
  for (const QString& entry : SplitCommaText(text)) {
    const qsizetype colon = entry.indexOf(u':');
    const qsizetype eq = entry.indexOf(u'=');
    if (colon < 0 || eq < 0 || eq < colon) continue;
    AddItem(entry.left(colon), entry.mid(colon + 1, eq - colon - 1), entry.mid(eq + 1));
  }
}

QString TPrefenceEdit::GetValue(const QString& name) const {
  const QString v = Items.Values(name);
  // A value equal to the name itself is returned as empty.
  return v == name ? QString() : v;
}

void TPrefenceEdit::SetValue(const QString& name, const QString& value) { Items.SetValue(name, value); }

QWidget* TPrefenceEdit::Control(const QString& name) const {
  const int i = Items.IndexOfName(name);
  // FControls follows Items line by line, so a name's line index finds its control.
  return i >= 0 && i < FControls.size() ? FControls[i].data() : nullptr;
}

void TPrefenceEdit::Close() {
  Closing = true;
  // Read before Items is cleared below.
  const bool restore = Items.Values(QStringLiteral("RestoreBounds")).toLower() == QLatin1String("true");
  Items.Clear();
  FInitial.clear();
  FControls.clear();
  FTracked.clear();
  // The host's resize filter is removed before the panel that owns it is deleted.
  if (FFilter) Host->removeEventFilter(FFilter);
  FFilter = nullptr;
  // The header is a child of the form and goes with it.
  EditorPanel.reset();
  if (restore && BoundsSaved) {
    Host->setGeometry(SavedLeft, SavedTop, SavedWidth, SavedHeight);
    // The host's old bounds are set again and the owner arranges for them.
    Owner->Arrange();
  }
  BoundsSaved = false;
  // The next AddItem starts a fresh form at the top.
  NextTop = 0;
  Closing = false;
}

// Turns "Text|*.txt;*.log|All|*.*" into "Text (*.txt *.log);;All (*.*)"; a description already
// holding "(" stays as it is, and an unpaired last part is dropped.
QString QtFileFilter(const QString& pairs) {
  const QStringList parts = pairs.split(u'|');
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    const QString desc = parts[i], pattern = QString(parts[i + 1]).replace(u';', u' ');
    out << (desc.contains(u'(') ? desc : desc + QStringLiteral(" (") + pattern + u')');
  }
  return out.join(QStringLiteral(";;"));
}
