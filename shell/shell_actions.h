#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>

class QMimeData;
class QWidget;

// The file work behind the shell's verbs and drops: copies, moves, links,
// trashing and deleting through the file-operation engine, with its
// progress and questions. None of it is logged: the log is for the list
// object's own clipboard commands.

// What a drop or a paste does with its files.
enum class TDropAction { None, Copy, Move, Link };

// The files a drag's data names; none when it names no local files.
QStringList DraggedPaths(const QMimeData* data);
// What dropping paths into a folder does with these keys: a plain drop moves
// within one file system and copies across them; Control copies, Shift
// moves, Control with Shift links. None for no folder, a folder dropped
// into itself, or files dropped where they already are.
TDropAction DropActionFor(const QStringList& paths, const QString& folder, Qt::KeyboardModifiers keys);
// The menu a drop with the right button shows (Move, Copy, Link Here,
// Cancel), the suggested action as its default; None when cancelled.
TDropAction AskDropAction(TDropAction suggested, QWidget* parent, QPoint globalPos);
Qt::DropAction ToQtDropAction(TDropAction action);

// Whether the drag in progress was started with the right button by one of
// the program's own views: the drop then asks what to do.
bool RightButtonDrag();
void SetRightButtonDrag(bool right);

// Puts files on the clipboard for another copy or move (cut), in every form
// the desktop's file managers read.
void ShellFilesToClipboard(const QStringList& paths, bool cut);
// Whether the clipboard holds files to paste.
bool ClipboardHasFiles();
// The files on the clipboard and whether they were cut.
QStringList ClipboardFiles(bool* cut = nullptr);
// Pastes the clipboard's files into the folder (moving them when they were cut).
bool ShellPasteInto(const QString& folder, QWidget* owner);
// Copies, moves or links files into a folder.
bool ShellTransfer(TDropAction action, const QStringList& paths, const QString& folder, QWidget* owner);
// Moves files to the trash after asking; files that cannot go there are
// offered for deleting for good.
bool ShellTrash(const QStringList& paths, QWidget* owner);
// Deletes files for good after asking.
bool ShellDeletePermanently(const QStringList& paths, QWidget* owner);
