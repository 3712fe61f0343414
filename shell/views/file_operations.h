#pragma once

#include <functional>

#include <QDateTime>
#include <QString>
#include <QStringList>

// The program's file operations as its panes call them: one routine for
// every copy, move, delete and rename, with the optional log FILEOP.LOG,
// the clipboard form of copied and cut files, and the answer to a drop.

// Whether every operation is logged (the LoggingFileOperation setting; the
// main window keeps it current).
void SetLoggingFileOperation(bool on);
bool LoggingFileOperation();
// The main window's Copy/Move/Cancel question: sets 1 copy, 2 move, 3 cancel,
// or leaves its argument alone when it does not ask.
void SetConfirmFileOperation(std::function<void(int& result)> question);

// Runs operation (FO_MOVE, FO_COPY, FO_DELETE, FO_RENAME) over sources with
// progress and questions, deleting to the trash; then, when logging is on,
// appends one line per source to FILEOP.LOG beside the program, whatever the
// result. -1 for an empty list (nothing logged); otherwise the engine's result.
int ExecuteFileOperation(const QStringList& sources, const QString& destination, int operation);

// Appends one FILEOP.LOG line per source, in order, to log: the routine
// behind ExecuteFileOperation's log and any other that writes one (the
// command-line tool). A line that cannot be written is lost quietly.
void AppendFileOperationLog(const QString& log, const QStringList& sources, const QString& destination, int operation);

// "MOVE", "COPY", "DELETE", "RENAME", "unknown".
QString FileOperationLogWord(int operation);
// One line of FILEOP.LOG, CR LF included.
QString FileOperationLogLine(const QDateTime& when, int operation, const QString& source, const QString& destination);
QString FileOperationLogFile();

// Puts files on the clipboard: effect 1 copies, 2 cuts (moves when pasted).
void CopyFilesToClipboard(const QStringList& paths, quint32 effect);
// Whether the clipboard holds a file list (from here or another file manager).
bool ClipboardHasFileDropList();
// Pastes the clipboard's files into destination: moved when they were cut,
// copied otherwise (also when nothing says which). -1 when the clipboard
// holds no files; otherwise ExecuteFileOperation's result.
int PasteFilesFromClipboard(const QString& destination);

// The operation a drop of files leads to: the main window's question when it
// asks (copy, move, or none for cancel), else the drag's own effect (move,
// copy; a link leads to none). 0 for none.
int DropFileOperation(quint32 dropEffect);
