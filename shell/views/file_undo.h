#pragma once

#include <QString>

#include "undo_journal.h"

class QKeyEvent;
class QMenu;
class QWidget;

// Undo and Redo of the program's file operations, on the one history
// (TUndoJournal). Every step runs through the file-operation engine, with
// its progress window and questions, and is itself not written into the
// history:
//
//   copy        the copies go to the Trash
//   move        the items are moved back (a folder gone meanwhile is made)
//   rename      the old name comes back, and the comment with it
//   new folder  it goes to the Trash
//   trash       the items are restored from the Trash
//   restore     the items go to the Trash again
//
// An item that changed since the operation is asked about, showing which
// and how; undo never deletes anything for good. What could not be undone
// (an error, a cancel, an item left) stays in the history and is reported.

// Opens the history's file (TUndoJournal::Open) and records every operation
// the engine runs from now on. message: why a history was set aside.
void StartUndoHistory(const QString& file, QString* message = nullptr);
// Stops recording and closes the file (after its last write).
void StopUndoHistory();

// The menu texts: "Undo Copy of "a.txt"", "Cannot Undo Delete Permanently
// of "b"" (a permanent deletion on top), "Redo ..."; "Undo" and "Redo" when
// there is nothing.
QString UndoCaption();
QString RedoCaption();

// Control+Z undoes, Control+Shift+Z redoes.
bool IsUndoKey(const QKeyEvent* e);
bool IsRedoKey(const QKeyEvent* e);

// Undoes or redoes the top of the history (owner: the pane asking). True
// when everything of it was done; a report of what was not is shown.
bool UndoFileOperation(QWidget* owner);
bool RedoFileOperation(QWidget* owner);

// The work behind them, without the report: what was done goes to the other
// side of the history, what was not stays. report says what was not done
// (empty when all was).
bool UndoTop(QString* report);
bool RedoTop(QString* report);

// Appends "Undo ..." and "Redo ..." to a menu; their texts and states follow
// the history each time the menu opens.
void AddUndoActions(QMenu* menu, QWidget* owner);
// Brings those items of a menu up to date (for menus whose items are shown
// in another menu).
void RefreshUndoActions(QMenu* menu);

// What the panes do themselves (not through the engine) goes into the
// history here: a rename in place (commentMoved: the file's comment went
// along) and a new folder.
void RecordRename(const QString& from, const QString& to, bool commentMoved);
void RecordNewFolder(const QString& path);
