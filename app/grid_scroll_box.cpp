/*
 * TGridScrollBox is a scroll area whose single content widget, TGridHost, holds the panes as
 * direct children. The host draws an optional grid and, while it has no child widgets, a hint
 * text. It watches every child widget it gains and sets its own minimum size to the area they
 * cover, so the scroll area offers scroll bars once panes reach past the visible part.
 */
#include "grid_scroll_box.h"

#include <QChildEvent>
#include <QMouseEvent>
#include <QPainter>

#include "localize.h"

TGridHost::TGridHost(TGridScrollBox* owner) : FOwner(owner) {
  setObjectName(QStringLiteral("GridHost"));
  setAutoFillBackground(true);
}

// Counts hidden child widgets too, so a hidden pane still suppresses the hint.
bool TGridHost::IsEmpty() const { return findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty(); }

QString TGridHost::Hint() {
  return Translate(QStringLiteral(
      "MSGID_PM108:Add panes from the Objects menu,\\nor drop folders, pictures and programs here\\n"
      "(with Application > Create Object by Drop)."));
}

void TGridHost::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (FOwner->ShowGrid()) {
    const int lw = FOwner->GridLineWidth();
    p.setPen(QPen(Qt::black, lw > 0 ? lw : 1));
    const int step = FOwner->GridSize(), w = width(), h = height();
    // Lines run every GridSize pixels from the top-left corner; the last column and row of pixels
    // are left out of the loop range.
    for (int x = 0; x < w - 1; x += step) p.drawLine(x, 0, x, h - 1);
    for (int y = 0; y < h - 1; y += step) p.drawLine(0, y, w - 1, y);
  }
  // An empty project says how to fill it.
  if (IsEmpty()) {
    p.setPen(palette().color(QPalette::Disabled, QPalette::WindowText));
    p.drawText(rect().adjusted(16, 16, -16, -16), Qt::AlignCenter | Qt::TextWordWrap, Hint());
  }
}

void TGridHost::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    // Keys go to the project window, no longer to the pane last used.
    setFocus(Qt::MouseFocusReason);
    emit Clicked();
  }
  QWidget::mousePressEvent(event);
}

void TGridHost::childEvent(QChildEvent* event) {
  if (event->child()->isWidgetType()) {
    // The filter makes moves, resizes, shows and hides of each pane refit the host.
    if (event->added()) event->child()->installEventFilter(this);
    FitChildren();
    update();  // the hint comes and goes
  }
  QWidget::childEvent(event);
}

bool TGridHost::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide: FitChildren(); break;
    default: break;
  }
  // The event is passed on, so the panes still receive it.
  return QWidget::eventFilter(watched, event);
}

void TGridHost::FitChildren() {
  QRect all;
  for (QObject* o : children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (w && !w->isHidden() && !w->isWindow()) all |= w->geometry();
  }
  // Example: one pane at (10,20) sized 100x50 gives right 109 and bottom 69, so a minimum of
  // 110x70; with no visible panes the empty rectangle gives 0x0.
  setMinimumSize(qMax(0, all.right() + 1), qMax(0, all.bottom() + 1));
}

TGridScrollBox::TGridScrollBox(QWidget* parent) : QScrollArea(parent), FHost(new TGridHost(this)) {
  setObjectName(QStringLiteral("GridScrollBox"));
  setFrameShape(QFrame::NoFrame);
  // Resizable, the host fills the viewport but never shrinks below its minimum size, which is what
  // makes the area scroll.
  setWidgetResizable(true);
  setWidget(FHost);
  // Clicks on the host are passed on as the scroll box's own Clicked signal.
  connect(FHost, &TGridHost::Clicked, this, &TGridScrollBox::Clicked);
}

void TGridScrollBox::SetShowGrid(bool on) {
  FShowGrid = on;
  FHost->update();
}
