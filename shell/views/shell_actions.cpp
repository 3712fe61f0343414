#include "shell_actions.h"

#include <QKeyEvent>

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QIcon>

#include "data_object.h"
#include "file_operation.h"
#include "file_operation_dialog.h"

namespace {
bool gRightButtonDrag = false;
}  // namespace

bool RightButtonDrag() { return gRightButtonDrag; }
void SetRightButtonDrag(bool right) { gRightButtonDrag = right; }

void DragShellItems(QWidget* source, const TShellIDList& items, quint32 attributes, const QIcon& icon,
                    bool rightButton) {
  Qt::DropActions actions;
  if (attributes & SFGAO_CANCOPY) actions |= Qt::CopyAction;
  if (attributes & SFGAO_CANMOVE) actions |= Qt::MoveAction;
  if (attributes & SFGAO_CANLINK) actions |= Qt::LinkAction;
  auto* drag = new QDrag(source);
  drag->setMimeData(new TShellItemsDataObject(items));
  if (!icon.isNull()) drag->setPixmap(icon.pixmap(32, 32));
  SetRightButtonDrag(rightButton);
  drag->exec(actions, Qt::MoveAction);
  SetRightButtonDrag(false);
}

bool ShellPasteInto(const QString& folder) {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  const QStringList files = ReadFileDropList(data);
  if (files.isEmpty() || folder.isEmpty()) return false;
  const int operation = PreferredDropEffect(data) == DROPEFFECT_MOVE ? FO_MOVE : FO_COPY;
  return RunFileOperation(operation, files, folder, FOF_ALLOWUNDO) == 0;
}

bool IsPaneKey(const QKeyEvent* e) {
  const Qt::KeyboardModifiers m = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  switch (e->key()) {
    case Qt::Key_Delete:
      return m == Qt::NoModifier || m == Qt::ShiftModifier;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Backspace:
    case Qt::Key_Escape:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_F2:
    case Qt::Key_F5:
    case Qt::Key_Menu:
      return !(m & Qt::ControlModifier) && !(m & Qt::AltModifier);
    case Qt::Key_A:
    case Qt::Key_C:
    case Qt::Key_X:
    case Qt::Key_V:
      return m == Qt::ControlModifier;
    case Qt::Key_Z:  // undo, and with Shift redo
      return m == Qt::ControlModifier || m == (Qt::ControlModifier | Qt::ShiftModifier);
    default:
      return false;
  }
}
