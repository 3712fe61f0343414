/*
 * Implements the base of the project's placed objects. Each owns a panel that the user moves and
 * sizes by dragging its body, its corners or the corner grips, plus a popup menu, a preference
 * form and a TBoundKeeper holding its relations. GetRecord and SetRecord turn position, size,
 * relations and anchors into comma text and back, clamping what files say. SendCommand offers a
 * command word to the relation targets in turn until one accepts, tracing each step, and
 * RecvCommand is the base receiver. New IDs are drawn at random, skipping those registered through
 * RegisterUsedIDs.
 */
#include "custom_bound.h"

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRandomGenerator>

#include "bound_keeper.h"
#include "bound_relater.h"
#include "colors.h"
#include "command_trace.h"
#include "command_words.h"
#include "errors.h"
#include "localize.h"
#include "paths.h"
#include "prefence_edit.h"
#include "prompt_service.h"
#include "string_list_ex.h"

namespace {

// Records come from files people edit; keep what they say within bounds a
// window system can show.
constexpr int kMaxCoordinate = 32000;

// Drops the first character and a trailing "Bound", so "TCustomBound" gives "Custom".
QString KindFromClassName(QString name) {
  name.remove(0, 1);
  if (name.endsWith(QLatin1String("Bound"))) name.chop(5);
  return name;
}

// A missing field or text that TryStrToInt refuses throws EConvertError, which aborts the whole
// SetRecord.
int FieldInt(const TStringListEx& fields, int i) {
  if (i >= fields.Count()) throw EConvertError(QStringLiteral("The record has no field %1").arg(i));
  qint32 v;
  if (!TryStrToInt(fields.Get(i), v))
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(fields.Get(i)));
  return v;
}

QString Field(const TStringListEx& fields, int i) {
  if (i >= fields.Count()) throw EConvertError(QStringLiteral("The record has no field %1").arg(i));
  return fields.Get(i);
}

}  // namespace

// Swaps the base record's keyword for the kind's own and appends the kind's fields after the base
// ones. An empty base record gets no keyword, only the extra fields.
QString TCustomBound::ExtendRecord(const QString& baseRecord, const QString& keyword, const QStringList& extra) {
  TStringListEx fields;
  fields.SetCommaText(baseRecord);
  if (fields.Count() > 0) fields.Put(0, keyword);
  for (const QString& f : extra) fields.Add(f);
  return fields.CommaText();
}

QString TCustomBound::RecordField(const TStringListEx& fields, int i) { return Field(fields, i); }

// One set for the whole process, filled only by RegisterUsedIDs; NewObjectID reads it but adds
// nothing to it.
QSet<QString>& UsedIDs() {
  static QSet<QString> ids;
  return ids;
}

// The ID is "C" and a five-digit zero-padded number from 0 to 32766, e.g. 42 gives "C00042". The
// draw is repeated while the ID is registered.
QString NewObjectID() {
  QString id;
  do {
    const int n = int(QRandomGenerator::global()->bounded(32767));
    id = QStringLiteral("C%1").arg(n, 5, 10, QLatin1Char('0'));
  } while (UsedIDs().contains(id));
  return id;
}

// Run over a loaded list so that IDs made afterwards do not repeat those already in the project.
void RegisterUsedIDs(const TBoundRelater& objects) {
  for (int i = 0; i < objects.Count(); ++i)
    UsedIDs().insert(objects.Item(i)->ID);
}

TCustomBound::TCustomBound(QWidget* mainWindow, const char* className) {
  // With both masks zero, CanRelate refuses this object until a kind sets masks of its own.
  RecvMask = 0;
  SendMask = 0;
  GridSize = 4;
  FKeeper = std::make_unique<TBoundKeeper>(this);
  ID = NewObjectID();
  Kind = KindFromClassName(QLatin1String(className));

  FPanel = new TOverallPanel;
  FPanel->setObjectName(ID);
  FPanel->resize(200, 200);
  FPopupMenu = new QMenu(mainWindow);
  AddMenuItem(QStringLiteral("Top"), TagTop);
  AddMenuItem(QStringLiteral("Bottom"), TagBottom);
  FPopupMenu->addSeparator();
  QAction* edit = FPopupMenu->addAction(QStringLiteral("Edit"));
  edit->setData(TagEdit);
  connect(edit, &QAction::triggered, this, [this, edit] { PrefenceOpen(edit); });
  FPanel->SetPopupMenu(FPopupMenu);

  // A fresh panel lands at a random offset of 0 to 49 pixels on each axis.
  FPanel->move(int(QRandomGenerator::global()->bounded(50)), int(QRandomGenerator::global()->bounded(50)));

  FPrefence = std::make_unique<TPrefenceEdit>(this, FPanel);
  FPrefence->OnChange = [this](TPrefenceEdit*) { PrefenceChanged(nullptr); };
  // The starting bounds become the reference; SetRecord overwrites them with the loaded ones.
  StoreReferenceBounds(true);
}

void TCustomBound::ApplyWindowColors(const TWindowColors& colors) {
  SetWidgetColors(Panel(), colors.MainBackground, colors.MainText);
}

// Parts are released in a fixed order: the preference form before the panel it was made on, and
// the keeper last. The keeper's destructor unlinks this object from every partner.
TCustomBound::~TCustomBound() {
  FPrefence.reset();
  FPopupMenu.reset();
  FPanel.reset();
  FKeeper.reset();
}

// The tag is kept in the action's data, where MenuClick reads it back to tell Top from Bottom.
QAction* TCustomBound::AddMenuItem(const QString& caption, int tag) {
  QAction* a = FPopupMenu->addAction(caption);
  a->setData(tag);
  connect(a, &QAction::triggered, this, [this, a] { MenuClick(a); });
  return a;
}

void TCustomBound::LocalizePopup() {
  if (GlobalLocalize()) GlobalLocalize()->LocalizeMenu(FPopupMenu);
}

// Enter in a field closes the form without PrefenceClose; the kind's closing
// steps run all the same, so a value confirmed with Enter is never lost.
void TCustomBound::DestroyPrefence() {
  if (FPrefence->IsOpen()) PrefenceClose();
  FPrefence->Close();
}

// Moving the panel to another parent hides it and resets it to 200 x 200. The parent's size
// becomes the baseline that ApplyParentAnchors measures resizes from. The panel shows again only
// through Arrange, which runs here only when KindLevel is 0.
void TCustomBound::SetParentControl(QWidget* parent) {
  if (FParentControl) FParentControl->removeEventFilter(this);
  FParentControl = parent;
  FPanel->hide();
  FPanel->resize(200, 200);
  FPanel->setParent(parent);
  FPanel->OnMouseDown = [this](QWidget* s, QMouseEvent* e) { PanelMouseDown(s, e); };
  FPanel->OnMouseMove = [this](QWidget* s, QMouseEvent* e) { PanelMouseMove(s, e); };
  FPanel->OnMouseUp = [this](QWidget* s, QMouseEvent* e) { PanelMouseUp(s, e); };
  FPanel->OnClosePrefence = [this](TOverallPanel*) { DestroyPrefence(); };
  // The panel takes its colour and font from its parent.
  FPanel->setPalette(QPalette());
  FPanel->setFont(QFont());
  if (parent) {
    FLastParentSize = parent->size();
    parent->installEventFilter(this);
  }
  if (KindLevel == 0) Arrange();
}

bool TCustomBound::eventFilter(QObject* watched, QEvent* e) {
  // The grips are placed through a queued call, so they move once the resize or the new child has
  // been dealt with, and PlaceGrips raises them above that child.
  if (watched == FParentControl && e->type() == QEvent::Resize) ApplyParentAnchors();
  // The grips stay in the corners and over what the kind puts on its panel.
  if (watched == FPanel && FGripsShown && (e->type() == QEvent::Resize || e->type() == QEvent::ChildAdded))
    QMetaObject::invokeMethod(this, [this] { PlaceGrips(); }, Qt::QueuedConnection);
  return QObject::eventFilter(watched, e);
}

// Edges anchored to the parent's right and bottom follow it when it resizes.
void TCustomBound::ApplyParentAnchors() {
  // Only called for a resize of FParentControl. The baseline is updated even when nothing moves,
  // so growth while FollowAnchors is off is never applied later.
  const QSize now = FParentControl->size();
  const int dw = now.width() - FLastParentSize.width(), dh = now.height() - FLastParentSize.height();
  FLastParentSize = now;
  if (!FPanel || !FollowAnchors || (dw == 0 && dh == 0)) return;
  QRect r = FPanel->geometry();
  // When the parent grows 30 pixels wider, a panel anchored left and right grows 30 wider (never
  // below 20), while one anchored only right moves 30 to the right (never left of 0).
  if (AnchorRight) {
    if (AnchorLeft)
      r.setWidth(qMax(20, r.width() + dw));
    else
      r.moveLeft(qMax(0, r.left() + dw));
  }
  if (AnchorBottom) {
    if (AnchorTop)
      r.setHeight(qMax(20, r.height() + dh));
    else
      r.moveTop(qMax(0, r.top() + dh));
  }
  if (r != FPanel->geometry()) {
    FPanel->setGeometry(r);
    Arrange();
  }
}

// One character per anchor in the order left, top, right, bottom: left and top alone give "1100".
QString TCustomBound::AnchorText() const {
  QString s;
  for (bool a : {AnchorLeft, AnchorTop, AnchorRight, AnchorBottom}) s += a ? u'1' : u'0';
  return s;
}

// Fields: keyword, ID, x, y, width, height, relation text, anchors, padded with "-" to ten fields.
QString TCustomBound::GetRecord() {
  TStringListEx fields;
  fields.Add(QStringLiteral("Custom"));
  fields.Add(ID);
  fields.Add(QString::number(FPanel->x()));
  fields.Add(QString::number(FPanel->y()));
  fields.Add(QString::number(FPanel->width()));
  fields.Add(QString::number(FPanel->height()));
  fields.Add(FKeeper->GetRelationText());
  fields.Add(AnchorText());
  while (fields.Count() < 10) fields.Add(QStringLiteral("-"));
  return fields.CommaText();
}

// Empty text changes nothing. A record shorter than eight fields throws from Field or FieldInt
// after the earlier fields were already applied.
void TCustomBound::SetRecord(const QString& text) {
  TStringListEx fields;
  fields.SetCommaText(text);
  if (fields.Count() == 0) return;
  ID = Field(fields, 1);
  FPanel->setObjectName(ID);
  // The position is clamped to 0..32000 and the size to 20..32000, so a width of -5 is read as 20.
  FPanel->move(qBound(0, FieldInt(fields, 2), kMaxCoordinate), FPanel->y());
  FPanel->move(FPanel->x(), qBound(0, FieldInt(fields, 3), kMaxCoordinate));
  FPanel->resize(qBound(20, FieldInt(fields, 4), kMaxCoordinate), FPanel->height());
  FPanel->resize(FPanel->width(), qBound(20, FieldInt(fields, 5), kMaxCoordinate));
  // Stored as pending text while relations are unresolved, and applied at the next
  // ResolveRelations.
  FKeeper->SetRelationText(Field(fields, 6));
  const QString anchors = Field(fields, 7);
  // A short anchor field, such as the "-" padding, means anchored left and top only.
  if (anchors.size() < 4) {
    AnchorLeft = AnchorTop = true;
    AnchorRight = AnchorBottom = false;
  } else {
    AnchorLeft = anchors[0] == u'1';
    AnchorTop = anchors[1] == u'1';
    AnchorRight = anchors[2] == u'1';
    AnchorBottom = anchors[3] == u'1';
  }
  Arrange();
  StoreReferenceBounds(true);
}

// A corner grip of a selected pane: drags size the pane as its corner zone does.
class TBoundGrip : public QWidget {
public:
  // Zones are numbered as in DragZone: 2 top left, 3 bottom left, 4 top right, 5 bottom right.
  TBoundGrip(TCustomBound* owner, uint8_t zone) : QWidget(owner->Panel()), FOwner(owner), FZone(zone) {
    setObjectName(QStringLiteral("Grip%1").arg(zone));
    setFixedSize(TCustomBound::GripSize, TCustomBound::GripSize);
    setCursor(zone == 2 || zone == 5 ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
    setToolTip(QStringLiteral("Drag to size the object"));
    hide();
  }
  uint8_t Zone() const { return FZone; }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Highlight));
    p.setPen(palette().color(QPalette::HighlightedText));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
  // Pressing a grip starts a sizing drag directly, without selecting the object as a press on the
  // panel does.
  void mousePressEvent(QMouseEvent* e) override {
    if (FOwner->Locked || e->button() != Qt::LeftButton) return;
    FOwner->DragMode = FZone;
    FOwner->LastCursor = e->globalPosition().toPoint();
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    // The event is rebuilt in panel coordinates and handed to the panel's own handler, so sizing
    // follows the same rules as a drag on the panel's corner.
    QMouseEvent moved(QEvent::MouseMove, mapTo(FOwner->Panel(), e->position().toPoint()), e->globalPosition(),
                      e->button(), e->buttons(), e->modifiers());
    FOwner->PanelMouseMove(FOwner->Panel(), &moved);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    QMouseEvent released(QEvent::MouseButtonRelease, mapTo(FOwner->Panel(), e->position().toPoint()),
                         e->globalPosition(), e->button(), e->buttons(), e->modifiers());
    FOwner->PanelMouseUp(FOwner->Panel(), &released);
  }

private:
  TCustomBound* FOwner;
  uint8_t FZone;
};

// Grips are created on the first call that shows them and never for a locked object. The panel
// filter installed then repositions them on every later resize.
void TCustomBound::ShowGrips(bool on) {
  on = on && !Locked;
  if (!FGrips[0]) {
    if (!on) return;
    for (uint8_t zone = 2; zone <= 5; ++zone) FGrips[zone - 2] = new TBoundGrip(this, zone);
    FPanel->installEventFilter(this);
  }
  FGripsShown = on;
  PlaceGrips();
  for (QWidget* g : FGrips) g->setVisible(on);
}

void TCustomBound::PlaceGrips() {
  if (!FGrips[0] || !FGripsShown) return;
  const int w = FPanel->width(), h = FPanel->height(), s = GripSize;
  // FGrips[i] is zone i + 2, so this order of corners has to match the zones.
  const QPoint corners[4] = {{0, 0}, {0, h - s}, {w - s, 0}, {w - s, h - s}};  // zones 2, 3, 4, 5
  for (int i = 0; i < 4; ++i) {
    FGrips[i]->move(corners[i]);
    FGrips[i]->raise();
  }
}

// Only the 10-pixel corner squares, edges excluded, select a sizing zone. For a 200 x 200 panel
// the point (195, 195) gives 5, and everything else gives 1, which moves the panel.
uint8_t TCustomBound::DragZone(int x, int y) const {
  const int w = FPanel->width(), h = FPanel->height();
  const bool left = 0 < x && x < 10, right = w - 10 < x && x < w;
  const bool top = 0 < y && y < 10, bottom = h - 10 < y && y < h;
  if (left && top) return 2;
  if (left && bottom) return 3;
  if (right && top) return 4;
  if (right && bottom) return 5;
  return 1;
}

void TCustomBound::PanelMouseDown(QWidget* sender, QMouseEvent* e) {
  // A click on the frame takes the keys away from the pane's content, so that
  // Delete then means the object.
  FPanel->setFocus(Qt::MouseFocusReason);
  // Focus is taken even while locked; only the drag and the selection are skipped.
  if (Locked) return;
  FPanel->SetPopupMenu(FPopupMenu);
  // A left press selects the object and starts a drag from the zone under the cursor; any other
  // press ends one.
  if (e->buttons() & Qt::LeftButton) {
    Select();
    const QPoint p = e->position().toPoint();
    DragMode = DragZone(p.x(), p.y());
    LastCursor = e->globalPosition().toPoint();
  } else {
    DragMode = 0;
  }
}

void TCustomBound::PanelMouseMove(QWidget* sender, QMouseEvent* e) {
  if (Locked) return;
  // A move without the left button ends a drag whose release never arrived.
  if (!(e->buttons() & Qt::LeftButton)) DragMode = 0;
  if (Dynamic) {
    const QPoint p = e->position().toPoint();
    switch (DragZone(p.x(), p.y())) {
      case 2:
      case 5: FPanel->setCursor(Qt::SizeFDiagCursor); break;
      case 3:
      case 4: FPanel->setCursor(Qt::SizeBDiagCursor); break;
      default: FPanel->setCursor(Qt::SizeAllCursor); break;
    }
  }
  if (DragMode == 0) return;
  const QPoint now = e->globalPosition().toPoint();
  // Deltas come from global positions, so the panel moving under the cursor does not distort them.
  const int dx = now.x() - LastCursor.x(), dy = now.y() - LastCursor.y();
  int l = FPanel->x(), t = FPanel->y(), w = FPanel->width(), h = FPanel->height();
  // Each corner moves its own edges: zone 2 moves the left and top edges and shrinks by the same
  // amount, while zone 5 with dx 10 and dy -4 grows 10 wider and 4 shorter.
  switch (DragMode) {
    case 1: l += dx; t += dy; break;
    case 2: l += dx; t += dy; w -= dx; h -= dy; break;
    case 3: l += dx; w -= dx; h += dy; break;
    case 4: t += dy; w += dx; h -= dy; break;
    case 5: w += dx; h += dy; break;
    default: break;
  }
  // The position stays at 0 or more and the size at 20 or more on each axis.
  FPanel->setGeometry(qMax(0, l), qMax(0, t), qMax(20, w), qMax(20, h));
  LastCursor = now;
}

void TCustomBound::PanelMouseUp(QWidget* sender, QMouseEvent* e) {
  // Snapping and Arrange follow only a real drag, not a plain click.
  if (DragMode != 0) {
    if (FitToGrid) SnapToGrid();
    Arrange();
  }
  DragMode = 0;
}

// The record with one field blanked: RecordWithout(6) gives the record without its relations.
QString TCustomBound::RecordWithout(int field) {
  TStringListEx fields;
  fields.SetCommaText(GetRecord());
  if (fields.Count() > field) fields.Put(field, QString());
  return fields.CommaText();
}

void TCustomBound::Select() {
  if (OnSelect) OnSelect(this);
  QPalette p = FPanel->palette();
  p.setColor(QPalette::Window, ColorToQColor(clBtnShadow));
  FPanel->setPalette(p);
}

void TCustomBound::SnapToGrid() {
  const int g = GridSize;
  // Rounds to the nearest multiple of the grid, halves downwards, and leaves the value alone for a
  // grid of 0 or less. With a grid of 4, 6 becomes 4 and 7 becomes 8.
  auto snap = [g](int v) {
    if (g <= 0) return v;
    const int r = v % g;
    if (r == 0) return v;
    return r <= g / 2 ? v - r : v + g - r;
  };
  // The panel then sits inside the grid lines: with a grid of 4 and lines of 1, x 6, y 10, width
  // 101 and height 50 become 5, 9, 99 and 47.
  const int l = snap(FPanel->x()) + GridLineWidth, t = snap(FPanel->y()) + GridLineWidth;
  const int w = snap(FPanel->width()) - GridLineWidth, h = snap(FPanel->height()) - GridLineWidth;
  FPanel->setGeometry(l, t, w, h);
  Arrange();
}

void TCustomBound::SetDynamic(bool b) {
  Dynamic = b;
  if (!b) FPanel->unsetCursor();
}

// Without force, the first bounds stored stay; force overwrites them.
void TCustomBound::StoreReferenceBounds(bool force) {
  if (!force && ReferenceValid) return;
  ReferenceLeft = FPanel->x();
  ReferenceTop = FPanel->y();
  ReferenceWidth = FPanel->width();
  ReferenceHeight = FPanel->height();
  ReferenceValid = true;
}

// Turning grid fitting on, or changing the grid while it is on, snaps at once.
void TCustomBound::SetFitToGrid(bool b) {
  FitToGrid = b;
  if (b) SnapToGrid();
}

void TCustomBound::SetGridSize(int n) {
  GridSize = n;
  if (FitToGrid) SnapToGrid();
}

void TCustomBound::SetGridLineWidth(int n) {
  GridLineWidth = n;
  if (FitToGrid) SnapToGrid();
}

void TCustomBound::SetBevels(bool b) {
  Bevels = b;
  FPanel->SetBevelInner(TOverallPanel::TBevel::None);
  FPanel->SetBevelOuter(b ? TOverallPanel::TBevel::Raised : TOverallPanel::TBevel::None);
}

void TCustomBound::ResolveRelations() { FKeeper->ResolveRelations(); }

bool TCustomBound::CanRelate(const TCustomBound* target) const { return ::CanRelate(this, target); }

// A null sender reads as tag 0 and does nothing; Edit has its own handler.
void TCustomBound::MenuClick(QAction* sender) {
  const int tag = sender ? sender->data().toInt() : 0;
  if (tag == TagTop) {
    FPanel->BringToTop();
    if (OnTop) OnTop(this);
  } else if (tag == TagBottom) {
    FPanel->SendToBottom();
    if (OnBottom) OnBottom(this);
  }
}

// The last non-empty segment of ShownFolder, so "/home/pics/" gives "pics"; the folder itself when
// there is no such segment.
QString TCustomBound::Subject() const {
  const QString folder = ShownFolder();
  const QString name = folder.section(u'/', -1, -1, QString::SectionSkipEmpty);
  return name.isEmpty() ? folder : name;
}

// One line per entry, e.g. C00042 Custom "pics", or "ID: no such object" for an ID not in the
// list. Blank entries are skipped.
QString TCustomBound::RelationNames(const QString& relationText) const {
  QStringList lines;
  for (const QString& id : SplitCommaText(relationText)) {
    if (id.trimmed().isEmpty()) continue;
    const TCustomBound* o = FKeeper->FindByID(id.trimmed());
    if (!o) {
      lines << id + QStringLiteral(": no such object");
      continue;
    }
    const QString subject = o->Subject();
    lines << id + u' ' + o->Kind + (subject.isEmpty() ? QString() : QStringLiteral(" \"") + subject + u'"');
  }
  return lines.join(u'\n');
}

void TCustomBound::PrefenceOpen(QObject* sender) {
  // Opening an open form closes it instead, so Edit toggles the form.
  if (FPrefence->IsOpen()) {
    PrefenceClose();
    return;
  }
  auto* relation = qobject_cast<QComboBox*>(
      FPrefence->AddItem(QStringLiteral("Relation"), QStringLiteral("ComboBox"), FKeeper->GetRelationText()));
  if (relation) {
    // Items are added with signals blocked so that OnChange does not run while the form is being
    // built. The typed text is restored afterwards, since adding to the list can change it.
    const QSignalBlocker block(relation);
    const QString text = relation->currentText();
    relation->addItems(SplitCommaText(FKeeper->GetCandidateText()));
    relation->setEditText(text);
  }
  // The IDs alone say little: each related object by kind and subject.
  FRelationNames = nullptr;
  if (const QString names = RelationNames(FKeeper->GetRelationText()); !names.isEmpty())
    FRelationNames = qobject_cast<QLabel*>(FPrefence->AddItem(QStringLiteral("RelationNames"), QStringLiteral("InformationText"), names));
  // Anchor check boxes are offered only to expert users.
  if (Expert) {
    const std::pair<const char*, bool> anchors[] = {
        {"AnchorLeft", AnchorLeft}, {"AnchorTop", AnchorTop}, {"AnchorRight", AnchorRight}, {"AnchorBottom", AnchorBottom}};
    for (const auto& [name, on] : anchors)
      FPrefence->AddItem(QLatin1String(name), QStringLiteral("CheckBox"), TrueFalseWord(on));
  }
}

void TCustomBound::PrefenceChanged(QObject* sender) {
  // Relations named in the field are added, and targets the text no longer names stay.
  FKeeper->SetRelationText(FPrefence->GetValue(QStringLiteral("Relation")));
  if (FRelationNames) FRelationNames->setText(RelationNames(FPrefence->GetValue(QStringLiteral("Relation"))));
  if (Expert) {
    auto read = [this](const char* name, bool& anchor) {
      const QString v = FPrefence->GetValue(QLatin1String(name));
      // An empty value leaves the anchor as it was; any text other than "true", in any letter
      // case, clears it.
      if (!v.isEmpty()) anchor = v.toLower() == QLatin1String("true");
    };
    read("AnchorLeft", AnchorLeft);
    read("AnchorTop", AnchorTop);
    read("AnchorRight", AnchorRight);
    read("AnchorBottom", AnchorBottom);
  }
  // This applies relation text still pending and drops relations to objects that are gone.
  ResolveRelations();
}

void TCustomBound::PrefenceClose() {
  FPrefence->MarkClosing();
  FPanel->PostClosePrefence();
}

// Without a parent the panel stays hidden; with one it is shown at 20 x 20 or more.
void TCustomBound::Arrange() {
  if (!FParentControl) return;
  FPanel->show();
  if (FPanel->width() < 20 || FPanel->height() < 20)
    FPanel->resize(qMax(20, FPanel->width()), qMax(20, FPanel->height()));
}

bool TCustomBound::SendCommand(uint32_t word, const char* data, int size) {
  bool accepted = false;
  // Relations may change while receivers run; deliver to the targets as they were.
  QList<QPointer<TCustomBound>> targets;
  // A snapshot of guarded pointers, so a target deleted by an earlier receiver is skipped rather
  // than called.
  for (int i = 0; i < FKeeper->TargetCount(); ++i) targets.append(FKeeper->Target(i));
  // A receiver may even delete this object; the trace needs only its names.
  const QPointer<TCustomBound> self(this);
  const QString kind = Kind, id = ID;
  for (const QPointer<TCustomBound>& target : targets) {
    TraceCommand(kind, id, QStringLiteral("SEND"), CommandText(word));
    // Each target gets its own copy of the word, so a revision by one receiver does not reach the
    // next; the trace shows the revised word.
    uint32_t w = word;
    try {
      // After the first acceptance the remaining targets are not called, but each still gets its
      // SEND and RET SUCCESS trace lines.
      if (!accepted && target && self) accepted = target->RecvCommand(this, w, data, size);
      TraceCommand(kind, id, accepted ? QStringLiteral("RET SUCCESS of") : QStringLiteral("RET FAIL of"),
                   CommandText(w));
    } catch (...) {
      // A receiver's exception is only traced and the loop goes on; an exception thrown by that
      // trace is swallowed.
      try {
        TraceCommand(kind, id, QStringLiteral("RET EXCEPTION of"), CommandText(w));
      } catch (...) {
      }
    }
  }
  return accepted;
}

bool TCustomBound::RecvCommand(TCustomBound* sender, uint32_t& word, const char* data, int size) {
  TraceCommand(Kind, ID, QStringLiteral("RECEIVE"), CommandText(word));
  // Routing bits survive only where RecvMask also holds them, and all other bits pass unchanged.
  // Routing bits 0110 with mask bits 0010 leave 0010. The base receiver always accepts.
  const uint32_t revised = (word & RecvMask & MBMASK_ROUTING) | (word & ~MBMASK_ROUTING);
  if (revised != word) {
    word = revised;
    TraceCommand(Kind, ID, QStringLiteral("REVISED"), CommandText(word));
  }
  return true;
}

QString TCustomBound::ContractPath(const QString& path) const {
  if (DynamicPath) {
    QString value = path;
    // For a dynamic path the user edits the text. When InputQuery answers false the path is
    // returned as given.
    if (!Prompts().InputQuery(QStringLiteral("DynamicPath"), QStringLiteral("ID"), value, path)) return path;
    return value;
  }
  return ContractVirtualPath(path);
}

QString TCustomBound::ExpandPath(const QString& path) const { return ExpandVirtualPath(path); }

// Expands the path in place and answers whether that changed it.
bool TCustomBound::ExpandPathInPlace(QString& path) const {
  const QString expanded = ExpandPath(path);
  const bool changed = expanded != path;
  path = expanded;
  return changed;
}
