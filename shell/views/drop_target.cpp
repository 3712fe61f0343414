/*
 * Turns Qt drag events on a registered widget into HRESULT-style drag calls, and the answers back
 * into Qt drop actions. Acceptance is decided once at drag enter from the offered formats. After
 * that, every step takes its effect from the key state, and the handlers may change it.
 * TDropSource runs an outgoing QDrag with the allowed effects turned into Qt actions.
 * TShellDragObject gathers the dragged paths and their id lists from the data.
 */
#include "drop_target.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QWidget>

#include "errors.h"
#include "localize.h"

TDropTarget::TDropTarget(const QList<TFormatEtc>& accepted, QObject* parent) : QObject(parent), FAccepted(accepted) {}

quint32 TDropTarget::EffectFromKeyState(quint32 keyState) {
  // No keys or Shift alone give move, Control gives copy, and Control with Shift gives link.
  if (!(keyState & MK_CONTROL)) return DROPEFFECT_MOVE;
  return (keyState & MK_SHIFT) ? DROPEFFECT_LINK : DROPEFFECT_COPY;
}

quint32 TDropTarget::KeyState(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
  quint32 k = 0;
  if (buttons & Qt::LeftButton) k |= MK_LBUTTON;
  if (buttons & Qt::RightButton) k |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton) k |= MK_MBUTTON;
  if (modifiers & Qt::ShiftModifier) k |= MK_SHIFT;
  if (modifiers & Qt::ControlModifier) k |= MK_CONTROL;
  if (modifiers & Qt::AltModifier) k |= MK_ALT;
  return k;
}

Qt::DropAction TDropTarget::ToDropAction(quint32 effect) {
  // When several bits are set, move wins over copy, and copy over link.
  if (effect & DROPEFFECT_MOVE) return Qt::MoveAction;
  if (effect & DROPEFFECT_COPY) return Qt::CopyAction;
  if (effect & DROPEFFECT_LINK) return Qt::LinkAction;
  return Qt::IgnoreAction;
}

quint32 TDropTarget::FromDropActions(Qt::DropActions actions) {
  quint32 e = 0;
  if (actions & Qt::CopyAction) e |= DROPEFFECT_COPY;
  if (actions & Qt::MoveAction) e |= DROPEFFECT_MOVE;
  if (actions & Qt::LinkAction) e |= DROPEFFECT_LINK;
  return e;
}

HRESULT TDropTarget::DragEnter(const QMimeData* data, quint32 keyState, const QPoint& pt, quint32* effect) {
  if (!effect) return E_INVALIDARG;
  // Cleared first so that data from an earlier drag is never kept.
  FData = nullptr;
  // The first accepted format the data offers decides.
  for (const TFormatEtc& f : FAccepted) {
    if (OffersFormat(data, f.cfFormat)) {
      // FData is a QPointer, so if the data is destroyed mid-drag the later calls answer no
      // effect.
      FData = const_cast<QMimeData*>(data);
      break;
    }
  }
  if (!FData) {
    *effect = DROPEFFECT_NONE;
    return S_OK;
  }
  *effect = EffectFromKeyState(keyState);
  if (OnDragEnter) OnDragEnter(FData, keyState, *effect, pt);
  return S_OK;
}

HRESULT TDropTarget::DragOver(quint32 keyState, const QPoint& pt, quint32* effect) {
  if (!effect) return E_INVALIDARG;
  if (!FData) {
    *effect = DROPEFFECT_NONE;
    return S_OK;
  }
  *effect = EffectFromKeyState(keyState);
  if (OnDragOver) OnDragOver(FData, keyState, *effect, pt);
  return S_OK;
}

HRESULT TDropTarget::DragLeave() {
  FData = nullptr;
  return S_OK;
}

HRESULT TDropTarget::Drop(const QMimeData* data, quint32 keyState, const QPoint& pt, quint32* effect) {
  if (!effect) return E_INVALIDARG;
  if (!FData) {
    *effect = DROPEFFECT_NONE;
    return S_OK;
  }
  *effect = EffectFromKeyState(keyState);
  // The drop's own data is preferred; clearing FData afterwards makes the next drag decide
  // acceptance again.
  if (OnDrop) OnDrop(data ? data : FData.data(), keyState, *effect, pt);
  FData = nullptr;
  return S_OK;
}

void TDropTarget::Register(QWidget* widget) {
  // Any earlier widget is released first; a null widget only unregisters.
  Revoke();
  FWidget = widget;
  if (!widget) return;
  widget->setAcceptDrops(true);
  widget->installEventFilter(this);
}

void TDropTarget::Revoke() {
  if (FWidget) {
    FWidget->removeEventFilter(this);
    FWidget->setAcceptDrops(false);
  }
  FWidget = nullptr;
  FData = nullptr;
}

namespace {

// Tells the drag (or the drop) the effect the target chose.
void Answer(QDropEvent* e, quint32 effect) {
  if (effect == DROPEFFECT_NONE) {
    e->ignore();
  } else {
    e->setDropAction(TDropTarget::ToDropAction(effect));
    e->accept();
  }
}

}  // namespace

bool TDropTarget::eventFilter(QObject* watched, QEvent* event) {
  if (watched != FWidget) return false;
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both event types.
      auto* e = static_cast<QDragMoveEvent*>(event);
      quint32 effect = DROPEFFECT_NONE;
      const quint32 keys = KeyState(e->modifiers(), e->buttons());
      if (event->type() == QEvent::DragEnter)
        DragEnter(e->mimeData(), keys, e->position().toPoint(), &effect);
      else
        DragOver(keys, e->position().toPoint(), &effect);
      Answer(e, effect);
      // Returning true keeps the widget's own drag handlers from seeing the event.
      return true;
    }
    case QEvent::DragLeave:
      DragLeave();
      return true;
    case QEvent::Drop: {
      auto* e = static_cast<QDropEvent*>(event);
      quint32 effect = DROPEFFECT_NONE;
      Drop(e->mimeData(), KeyState(e->modifiers(), e->buttons()), e->position().toPoint(), &effect);
      Answer(e, effect);
      return true;
    }
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------

HRESULT TDropSource::QueryContinueDrag(bool escapePressed, quint32 keyState) {
  // The button is checked first, so releasing it drops even when Escape was pressed.
  if (!(keyState & MK_LBUTTON)) return DRAGDROP_S_DROP;
  if (escapePressed) return DRAGDROP_S_CANCEL;
  return S_OK;
}

HRESULT TDropSource::GiveFeedback(quint32) { return DRAGDROP_S_USEDEFAULTCURSORS; }

quint32 TDropSource::DoDragDrop(QObject* source, QMimeData* data, quint32 allowedEffects) {
  QDrag* drag = new QDrag(source);
  drag->setMimeData(data);
  Qt::DropActions actions;
  if (allowedEffects & DROPEFFECT_COPY) actions |= Qt::CopyAction;
  if (allowedEffects & DROPEFFECT_MOVE) actions |= Qt::MoveAction;
  if (allowedEffects & DROPEFFECT_LINK) actions |= Qt::LinkAction;
  // exec blocks until the drag ends; a cancelled drag gives IgnoreAction, which converts to no
  // effect bits.
  const Qt::DropAction done = drag->exec(actions, Qt::IgnoreAction);
  return TDropTarget::FromDropActions(done);
}

// ---------------------------------------------------------------------------

TShellDragObject::TShellDragObject(const QMimeData* data) : FData(const_cast<QMimeData*>(data)) {
  if (!data) throw EZelError(Translate(QStringLiteral("Invalid Paramater.")));
  FStrings = ReadFileDropList(data);
  // The id list array is used when it is present and parses; otherwise the lists are rebuilt from
  // the paths.
  if (!data->hasFormat(MimeTypes::ShellIdListArray) ||
      !ParseShellIdListArray(data->data(MimeTypes::ShellIdListArray), &FIDList)) {
    // Files from elsewhere: their lists, relative to the root.
    FIDList.Clear();
    FIDList.SetParentIDList(IdList::Desktop());
    for (const QString& p : FStrings) {
      const QByteArray list = IDListFromPath(p);
      // Paths without an id list are skipped, so FIDList can hold fewer entries than FStrings.
      if (!list.isNull()) FIDList.Add(list);
    }
  }
}
