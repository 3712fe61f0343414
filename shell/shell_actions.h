#pragma once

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
