/*
 * Keeps the flag for right-button drags and pastes the clipboard's files into a folder, moving
 * them when the preferred drop effect is move and copying them otherwise.
 */
#include "shell_actions.h"

#include <QApplication>
#include <QClipboard>

#include "data_object.h"
#include "file_operation.h"
#include "file_operation_dialog.h"

namespace {
bool gRightButtonDrag = false;
}  // namespace

bool RightButtonDrag() { return gRightButtonDrag; }
void SetRightButtonDrag(bool right) { gRightButtonDrag = right; }

bool ShellPasteInto(const QString& folder) {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  const QStringList files = ReadFileDropList(data);
  if (files.isEmpty() || folder.isEmpty()) return false;
  const int operation = PreferredDropEffect(data) == DROPEFFECT_MOVE ? FO_MOVE : FO_COPY;
  return RunFileOperation(operation, files, folder, FOF_ALLOWUNDO) == 0;
}
