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

#include "grid_scroll_box.h"
#include "localize.h"
#include "project_manager.h"
#include "object_placement.h"
#include "prompt_service.h"

void TProjectManager::InitReferencePoints() { FPlacement->InitReferencePoints(); }

void TProjectManager::RestoreClick() { FPlacement->RestoreReferenceBounds(); }

void TProjectManager::FitObjectsToWindow(bool loading) {
  if (FPlacement->Count() == 0) return;
  if (IsChecked("Expert1") && !loading) {
    FPlacement->ArrangeAll();
    return;
  }
  if (!IsChecked("Expert1") && FPlacement->DesignChanged()) {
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
  FPlacement->FitToWindow(IsChecked("FitToGrid1"));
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
    // The window's own area: its frame is gone in full screen, so a frame
    // position given back then lands a title bar's height higher.
    FSavedBounds = geometry();
    FSavedMaximized = isMaximized();
    showFullScreen();
  } else if (FSavedMaximized) {
    // A maximised window comes back maximised; its normal place stays the
    // one it had before it was maximised.
    showMaximized();
  } else {
    showNormal();
    setGeometry(FSavedBounds);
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
  if (!IsChecked("Expert1") && IsChecked("FitToWindow1") && FPlacement->DesignChanged()) {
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
