#pragma once

#include <functional>

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QStringList>

#include "data_object.h"

class QMimeData;
class QWidget;

// A drop target for the program's own panes: it accepts data offering one
// of its formats and lets handlers see and change the effect. Registered on
// a widget, it turns the widget's drag events into these calls.
class TDropTarget : public QObject {
  Q_OBJECT
public:
  // data, key state, the effect (which the handler may change), the point.
  using THandler = std::function<void(const QMimeData* data, quint32 keyState, quint32& effect, const QPoint& pt)>;

  explicit TDropTarget(const QList<TFormatEtc>& accepted, QObject* parent = nullptr);

  THandler OnDragEnter, OnDragOver, OnDrop;

  HRESULT DragEnter(const QMimeData* data, quint32 keyState, const QPoint& pt, quint32* effect);
  HRESULT DragOver(quint32 keyState, const QPoint& pt, quint32* effect);
  HRESULT DragLeave();
  HRESULT Drop(const QMimeData* data, quint32 keyState, const QPoint& pt, quint32* effect);
  // The data of the drag in progress (from drag enter to drag leave or drop).
  const QMimeData* Data() const { return FData; }

  void Register(QWidget* widget);
  void Revoke();

  // Without Control: move; Control and Shift: link; Control alone: copy.
  // The effects the source allows are not consulted.
  static quint32 EffectFromKeyState(quint32 keyState);
  static quint32 KeyState(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);
  static Qt::DropAction ToDropAction(quint32 effect);
  static quint32 FromDropActions(Qt::DropActions actions);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QList<TFormatEtc> FAccepted;
  QPointer<QMimeData> FData;
  QPointer<QWidget> FWidget;
};

// What a drag source answers while its drag runs.
class TDropSource {
public:
  // Drop when the left button is up, else cancel when Escape was pressed, else go on.
  static HRESULT QueryContinueDrag(bool escapePressed, quint32 keyState);
  static HRESULT GiveFeedback(quint32 effect);
  // Runs a drag with data (which the drag takes over) until it ends; the
  // effect the target performed, DROPEFFECT_NONE when cancelled.
  static quint32 DoDragDrop(QObject* source, QMimeData* data, quint32 allowedEffects);
};

// What the shell panes hand to their drag events: the data of the drag, the
// dragged files' paths and their id lists.
class TShellDragObject {
public:
  // Raises "Invalid Paramater." without data.
  explicit TShellDragObject(const QMimeData* data);

  const QMimeData* DataObject() const { return FData; }
  QStringList& Strings() { return FStrings; }
  TShellIDList2& IDList() { return FIDList; }

private:
  QPointer<QMimeData> FData;
  QStringList FStrings;
  TShellIDList2 FIDList;
};
