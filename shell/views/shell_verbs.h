#pragma once

#include <QByteArray>
#include <QKeySequence>
#include <functional>

#include <QString>
#include <QStringList>

class QWidget;
class TShellIDList;

// The shell's part of a context menu: the program's own verb table, with
// fixed numbers so that the views can react to what ran.
enum TShellVerb : int {
  svOpen = 1,
  svOpenWith = 2,
  svPaste = 17,
  svMoveToTrash = 18,
  svRename = 19,
  svProperties = 20,
  svCut = 25,
  svCopy = 26,
  svCopyLocation = 27,
  svDeletePermanently = 28,
  svRestore = 29,     // trashed items back where they were
  svEmptyTrash = 30,  // the Trash itself
};

QString ShellVerbCaption(int verb);
// The key of the file panes that does what a verb does (shown in the menu);
// empty when none does.
QKeySequence ShellVerbKey(int verb);
// The verbs offered for the items of a list, in menu order (0 stands for a
// separator). canRename: the caller can rename in place (a menu that is not
// read-only).
QList<int> ShellVerbsFor(const TShellIDList& items, bool canRename);

// Opens an item the way a double click does: a folder is not opened here
// (the views enter it); a program or a launcher asks first whether to run it
// or open it; anything else opens with the user's default application.
// False when nothing was started.
bool ShellOpenItem(const QString& path, QWidget* owner);

// The program's own viewer for the files it reads (pictures), set by the
// main window: "Open" uses it when the desktop registers no application for
// the file's type, and "Open With..." always offers it for such files.
struct TOwnViewer {
  QString Name;                                                    // what "Open With..." shows
  std::function<bool(const QString& path)> CanOpen;                // by the file's name, no I/O
  std::function<void(const QString& path, QWidget* owner)> Open;
};
void SetOwnViewer(TOwnViewer viewer);
const TOwnViewer& OwnViewer();
// The application id "Open With..." gives the program's own viewer.
inline constexpr const char* OwnViewerId = "zel32-own-viewer";

// Asks, then deletes for good everything in the user's trashes (the home
// trash and the volumes' trashes of the user). True when the user agreed:
// the trashes are read off the interface thread and the deleting follows.
bool EmptyTrash(QWidget* owner);

// Runs a verb on the items (Rename is the caller's). True when it ran; false
// when it failed or the user cancelled it.
bool ShellInvokeVerb(int verb, const TShellIDList& items, QWidget* owner, const QString& appId = QString());
