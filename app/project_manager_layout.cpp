// The layout of the project window: fitting the objects to the window with
// their reference bounds, full screen, the hidden menu bar, and refits when
// the window's size changes.

#include <QAction>
#include <QCursor>
#include <QKeyEvent>
#include <QMenuBar>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>

#include "bound_relater.h"
#include "custom_bound.h"
#include "grid_scroll_box.h"
#include "localize.h"
#include "project_manager.h"
#include "window_fit.h"
#include "prompt_service.h"

namespace {

// The thin window border the fit leaves on each side.
constexpr int kBorder = 1;

}  // namespace

void TProjectManager::InitReferencePoints() {
  FDesignChanged = false;
  for (TCustomBound* o : FObjects->Items()) {
    o->StoreReferenceBounds(true);
    o->Arrange();
  }
}

void TProjectManager::RestoreClick() {
  for (TCustomBound* o : FObjects->Items()) {
    if (o->ReferenceValid)
      o->Panel()->setGeometry(o->ReferenceLeft, o->ReferenceTop, o->ReferenceWidth, o->ReferenceHeight);
    o->Arrange();
  }
}

void TProjectManager::FitObjectsToWindow(bool loading) {
  if (FObjects->Count() == 0) return;
  if (IsChecked("Expert1") && !loading) {
    for (TCustomBound* o : FObjects->Items()) o->Arrange();
    return;
  }
  if (!IsChecked("Expert1") && FDesignChanged) {
    const TMsgResult r = ShowMessage(
        Translate(QStringLiteral(
            "MSGID_PM002:In order to make the object added newly follow change of window size,\\nit is necessary to "
            "save the relative position information on all objects.\\nPlease push \"OK\", in order to save relative "
            "position information with \"InitReferencePoints\" and to permit resizing.\\nPlease push \"CANCEL\", "
            "when you cancel resizing.")),
        TMsgKind::Confirmation, TMsgButtons::OkCancel);
    if (r == TMsgResult::Ok) {
      InitReferencePoints();
    } else {
      if (IsChecked("FitToWindow1")) FitToWindowClick();
      return;
    }
  }
  // Every fit starts again from the reference bounds, so fits never drift.
  const QList<TCustomBound*> objects = FObjects->Items();
  QList<QRect> frames;
  for (TCustomBound* o : objects) {
    TOverallPanel* p = o->Panel();
    p->hide();
    if (o->ReferenceValid) p->setGeometry(o->ReferenceLeft, o->ReferenceTop, o->ReferenceWidth, o->ReferenceHeight);
    frames.append(p->geometry());
  }
  const QList<QRect> fitted = FitFramesToWindow(frames, FScrollBox->viewport()->width() - 2 * kBorder,
                                                FScrollBox->viewport()->height() - 2 * kBorder, FScrollBox->GridSize());
  for (int i = 0; i < objects.size(); ++i) {
    TCustomBound* o = objects[i];
    o->Panel()->setGeometry(fitted[i]);
    if (IsChecked("FitToGrid1"))
      o->SnapToGrid();
    else
      o->Arrange();
  }
}

void TProjectManager::FitToWindowClick() {
  Toggle("FitToWindow1");
  UpdateAnchorFollowing();
  if (IsChecked("FitToWindow1")) FitObjectsToWindow(false);
  Item("Restore1")->setEnabled(!IsChecked("FitToWindow1"));
}

void TProjectManager::FullScreenClick() {
  Toggle("FullScreen1");
  FShowHandlerAttached = false;
  if (IsChecked("FullScreen1")) {
    FSavedBounds = QRect(pos(), size());
    showFullScreen();
  } else {
    showNormal();
    move(FSavedBounds.topLeft());
    resize(FSavedBounds.size());
  }
  FShowHandlerAttached = true;
  FitObjectsToWindow(false);
  // The window system applies the new size later: fit again when it comes.
  FFullScreenRefit = true;
}

void TProjectManager::keyPressEvent(QKeyEvent* event) {
  // Escape leaves full screen (F11 switches it either way).
  if (event->key() == Qt::Key_Escape && IsChecked("FullScreen1")) {
    FullScreenClick();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

void TProjectManager::HideMenuClick() {
  Toggle("HideMenu1");
  if (IsChecked("HideMenu1")) {
    menuBar()->hide();
    FMenuRecall->start();
  } else {
    menuBar()->show();
  }
}

void TProjectManager::MenuRecallTick() {
  const QPoint p = centralWidget() ? centralWidget()->mapFromGlobal(QCursor::pos()) : mapFromGlobal(QCursor::pos());
  if (p.y() >= 1 && p.y() <= 23 && menuBar()->isHidden()) {
    menuBar()->show();
    FMenuRecall->stop();
    Item("HideMenu1")->setChecked(false);
  }
}

void TProjectManager::changeEvent(QEvent* event) {
  // Maximizing, restoring and the like refit at their resize.
  if (event->type() == QEvent::WindowStateChange) FPendingRefit = true;
  QMainWindow::changeEvent(event);
}

void TProjectManager::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  const QSize old = event->oldSize();
  if (FAskingResize || !old.isValid() || old == event->size()) return;
  if (!ResizeAllowed()) {
    // A window system without size hints may resize anyway: put it back.
    QTimer::singleShot(0, this, [this, old] {
      if (!ResizeAllowed() && size() != old) resize(old);
    });
    return;
  }
  if (!IsChecked("Expert1") && IsChecked("FitToWindow1") && FDesignChanged) {
    // Ask once the resize event is over; a refusal puts the old size back.
    FAskingResize = true;
    QTimer::singleShot(0, this, [this, old] {
      const TMsgResult r = ShowMessage(
          Translate(QStringLiteral(
              "MSGID_PM003:Currently mode is following change of window size.\\nIn order to make the object added "
              "newly follow change of window size,\\nit is necessary to save the relative position information on "
              "all objects. \\nPlease push O.K., in order to save relative position information with "
              "\"InitReferencePoints\" and to permit resizing.\\nPlease push \"CANCEL\", when you cancel "
              "resizing.")),
          TMsgKind::Confirmation, TMsgButtons::OkCancel);
      if (r == TMsgResult::Ok) {
        InitReferencePoints();
        FitObjectsToWindow(false);
      } else {
        resize(old);
      }
      FAskingResize = false;
    });
    return;
  }
  if ((FPendingRefit && IsChecked("FitToWindow1")) || FFullScreenRefit) FitObjectsToWindow(false);
  FPendingRefit = false;
  FFullScreenRefit = false;
  FResizeEnd->start();
}

void TProjectManager::ResizeEnded() {
  if (IsChecked("FitToWindow1")) FitObjectsToWindow(false);
}
