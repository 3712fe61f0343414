/*
 * Runs the panes' copy, move, delete and rename requests through RunFileOperation with
 * FOF_ALLOWUNDO, then appends one line per source to FILEOP.LOG in the program folder when logging
 * is on. Two function-local statics hold the shared state: the logging switch and the
 * Copy/Move/Cancel callback, each written by its setter. The clipboard helpers put a
 * TClipboardFiles object on the system clipboard, and on paste read back its drop list and
 * preferred effect to pick move or copy. DropFileOperation asks the callback first and falls back
 * to the drag's effect bits.
 */
#include "file_operations.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "data_object.h"
#include "environment.h"
#include "file_name.h"
#include "file_operation.h"
#include "file_operation_dialog.h"
#include "safe_file.h"

namespace {

// A function-local static exists on first use, whatever order the program's statics are built in.
bool& Logging() {
  static bool on = false;
  return on;
}

// Stays empty until SetConfirmFileOperation is called, and then DropFileOperation asks nothing.
std::function<void(int&)>& ConfirmQuestion() {
  static std::function<void(int&)> question;
  return question;
}

}  // namespace

void SetLoggingFileOperation(bool on) { Logging() = on; }
bool LoggingFileOperation() { return Logging(); }
void SetConfirmFileOperation(std::function<void(int&)> question) { ConfirmQuestion() = std::move(question); }

QString FileOperationLogWord(int operation) {
  switch (operation) {
    case FO_MOVE: return QStringLiteral("MOVE");
    case FO_COPY: return QStringLiteral("COPY");
    case FO_DELETE: return QStringLiteral("DELETE");
    case FO_RENAME: return QStringLiteral("RENAME");
    default: return QStringLiteral("unknown");
  }
}

QString FileOperationLogLine(const QDateTime& when, int operation, const QString& source, const QString& destination) {
  return u'[' + when.toString(QStringLiteral("yyyy/MM/dd. HH:mm:ss")) + QLatin1String("]   ") +
         FileOperationLogWord(operation) + QString(10, u' ') + source + QLatin1String("  - to -  ") + destination +
         QLatin1String("\r\n");
}

QString FileOperationLogFile() { return Environment::ProgramFolder() + QLatin1String("/FILEOP.LOG"); }

void AppendFileOperationLog(const QString& log, const QStringList& sources, const QString& destination, int operation) {
  // A line that cannot be written is lost; the operation's result stands.
  for (const QString& source : sources) {
    // Each line reads the clock anew, so the lines of one call can carry different seconds.
    const QString line = FileOperationLogLine(QDateTime::currentDateTime(), operation, source, destination);
    // Paths as their bytes, also where a name is not UTF-8.
    bool ok = false;
    const QByteArray bytes = FileName::Encode(line, &ok);
    SafeFile::AppendLine(log, ok ? bytes : line.toUtf8());
  }
}

int ExecuteFileOperation(const QStringList& sources, const QString& destination, int operation) {
  if (sources.isEmpty()) return -1;
  const int result = RunFileOperation(operation, sources, destination, FOF_ALLOWUNDO);
  if (LoggingFileOperation()) AppendFileOperationLog(FileOperationLogFile(), sources, destination, operation);
  return result;
}

void CopyFilesToClipboard(const QStringList& paths, quint32 effect) {
  if (paths.isEmpty() || !QGuiApplication::clipboard()) return;
  // QClipboard takes ownership of the new mime data, so it is not deleted here.
  QGuiApplication::clipboard()->setMimeData(new TClipboardFiles(paths, effect));
}

bool ClipboardHasFileDropList() {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  return clipboard && OffersFormat(clipboard->mimeData(), CF_HDROP);
}

int PasteFilesFromClipboard(const QString& destination) {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
  const quint32 effect = PreferredDropEffect(data);
  const QStringList files = ReadFileDropList(data);
  if (files.isEmpty()) return -1;
  // Without a word on the effect, files are copied: nothing is lost at their source.
  return ExecuteFileOperation(files, destination, effect == DROPEFFECT_MOVE ? FO_MOVE : FO_COPY);
}

int DropFileOperation(quint32 dropEffect) {
  int answer = 0;
  // answer stays 0 when there is no callback or the callback leaves it alone, and then the drag's
  // effect decides.
  if (ConfirmQuestion()) ConfirmQuestion()(answer);
  switch (answer) {
    case 1: return FO_COPY;
    case 2: return FO_MOVE;
    case 3: return 0;
    default: break;
  }
  // Move is tested first, so an effect with both the move and the copy bit set leads to FO_MOVE.
  if (dropEffect & DROPEFFECT_MOVE) return FO_MOVE;
  if (dropEffect & DROPEFFECT_COPY) return FO_COPY;
  return 0;
}
