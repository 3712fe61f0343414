#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>

#include "eventually.h"

// An object on the project window as the program reports it.
struct TE2eObject {
  QString Kind, ID;
  QRect Rect;  // global coordinates of its panel
};

// Polls until the condition holds or timeoutMs have gone by; a look asks the
// program or another process, so they come a tenth of a second apart.
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 10000) {
  return Eventually(condition, timeoutMs, 100);
}

// A JPEG photo of one colour; its folder is made first.
void MakePhoto(const QString& path, QColor colour, QSize size = QSize(320, 240));
// "x y w h" as the test channel tells a rectangle; an empty one for anything else.
QRect ParseRect(const QString& text);

// A private X server for one test.
class TXvfb {
public:
  TXvfb();
  ~TXvfb();
  bool Ok() const { return FPid > 0 && !FDisplay.isEmpty(); }
  QString Display() const { return FDisplay; }

private:
  qint64 FPid = -1;
  qint64 FWindowManager = -1;  // openbox on the display
  QString FDisplay;
};

// A program folder with its own copy of zel32, a home, a runtime folder and a
// temporary folder, and the means to run the program and drive it.
class TE2eWorld {
public:
  TE2eWorld();
  ~TE2eWorld();

  const TXvfb& X() const { return FX; }
  QString Root() const { return FDir.path(); }
  QString ProgramFolder() const { return Root() + QStringLiteral("/program"); }
  QString Home() const { return Root() + QStringLiteral("/home"); }
  QString Temp() const { return Root() + QStringLiteral("/tmp"); }
  QString Runtime() const { return Root() + QStringLiteral("/run"); }
  QProcessEnvironment Env() const;

  void WriteFile(const QString& relative, const QByteArray& content) const;
  QByteArray ReadFile(const QString& relative) const;

  // Starts zel32 from the program folder. The process belongs to the world.
  QProcess* Start(const QStringList& arguments = {});
  // Writes a data file whose settings place the window at 0,0 in the given
  // size (plus any further setting lines, and project lines), starts zel32
  // and waits for its window; the window's id, empty when none came.
  QString StartPlaced(int width, int height, const QByteArray& moreSettings = {}, QProcess** process = nullptr,
                      const QByteArray& projects = {});
  // Runs a helper command on the test's display; its standard output.
  QString Run(const QString& program, const QStringList& args, int timeoutMs = 20000, int* exitCode = nullptr) const;
  QString Xdotool(const QStringList& args, int* exitCode = nullptr) const;
  // The absolute geometry of an X window (xwininfo); invalid when it is gone.
  QRect WindowGeometry(const QString& window) const;
  // The visible top-level windows whose title matches the pattern.
  QStringList WaitForWindows(const QString& titlePattern, int timeoutMs = 20000) const;
  QStringList Windows(const QString& titlePattern) const;
  // Asks a window to close as a window manager does (WM_DELETE_WINDOW).
  void CloseWindow(const QString& window) const;
  // The title of a window.
  QString Title(const QString& window) const;
  // Focuses a window and types keys (xdotool key names).
  void Keys(const QString& window, const QStringList& keys) const;
  // Saves a screenshot in the e2e output folder and returns its path.
  QString Screenshot(const QString& name, const QString& window = QString()) const;
  // Asks the running program (its test control channel) and returns the answer.
  QString Ask(const QString& command) const;
  // Where pane `id` shows the item `text`, in screen coordinates, once it
  // does (an invalid rectangle if it does not within ten seconds).
  QRect Place(const QString& id, const QString& text) const;
  // Returns once the running program has handled the input sent to it so far
  // (and what that input posted); at once when no program answers.
  void Settle() const;
  // The objects of the open project, in list order.
  QList<TE2eObject> Objects() const;
  // Field i of an object's record (records here hold no quoted fields before it).
  QString RecordField(const QString& id, int i) const;
  // The global rectangle of a named menu item, widget or object panel.
  QRect Geometry(const QString& name) const;
  // Clicks (button 1 unless told) at a global point, or the centre of a named thing.
  void ClickAt(QPoint p, int repeat = 1, int button = 1) const;
  void Click(const QString& name, int repeat = 1) const;
  // Presses (button 1 unless told) at one point, moves in steps and releases at another.
  void DragMouse(QPoint from, QPoint to, int button = 1) const;
  void TypeText(const QString& text) const;
  // Chooses a main-menu item with the mouse: opens the menu, clicks the item.
  void ChooseMenu(const QString& menu, const QString& item) const;
  QString SocketName() const { return Root() + QStringLiteral("/automation.sock"); }

  // What a person sees and does, through X alone.
  // Presses keys (xdotool names) into whatever window has the keyboard focus.
  void Press(const QStringList& keys) const;
  // The managed windows from the bottom to the top (_NET_CLIENT_LIST_STACKING),
  // as decimal ids like xdotool's.
  QStringList Stacking() const;
  QString ActiveWindow() const;
  // Waits for a window whose title matches to be mapped, the topmost one and
  // the one with the keyboard focus; its id, empty when none came.
  QString WaitForFront(const QString& titlePattern, int timeoutMs = 10000) const;
  // A screenshot of the whole screen as `import -window root` takes it,
  // saved in the e2e output folder.
  QImage ImportScreen(const QString& name) const;
  // A window in a screenshot is drawn: its area holds more than a handful of
  // colours (not black, not an empty frame).
  static bool Drawn(const QImage& screen, const QRect& area, int colours = 5);
  // Takes a screenshot and checks the window is drawn and on top; the reason
  // when it is not.
  QString CheckInFront(const QString& window, const QString& shotName) const;
  // The X clipboard as another program reads it (xclip); target a MIME type.
  QString Clipboard(const QString& target = QStringLiteral("UTF8_STRING")) const;
  // The picture on the X clipboard as another program reads it (xclip, as
  // PNG); null when there is none.
  QImage ClipboardImage() const;
  // The original paths of what the freedesktop trash holds (trash-list).
  QStringList TrashList() const;

  // Waits for a started process to end; false on timeout.
  static bool WaitExit(QProcess* p, int timeoutMs = 20000);

private:
  QTemporaryDir FDir;
  TXvfb FX;
  QList<QProcess*> FProcesses;
};
