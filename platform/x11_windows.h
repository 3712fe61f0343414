#pragma once

#include <cstdint>
#include <functional>

#include <QSize>
#include <QString>

// Other programs' windows on X11: finding a process's window, what lies under
// the pointer, and the program behind a window. Everything answers "none"
// when the program does not run on X11 (Wayland, offscreen).
namespace X11 {

bool Available();
// The first visible top-level window of a process, from the top of the
// stacking order; 0 when it has none.
uint32_t FindProcessWindow(qint64 pid);
// The window's outer size, its border included; empty when it is gone.
QSize OuterSize(uint32_t window);
void UnmapWindow(uint32_t window);
// Whether a window manager holds the window in a frame of its own (its parent
// is not the root window).
bool InWindowManagerFrame(uint32_t window);
// Asks the window manager to let go of a top-level window (ICCCM 4.1.4: the
// window is unmapped and a synthetic UnmapNotify sent to the root): it then
// takes its frame away and hands the window back to the root, so that another
// program may make it its child without the manager moving it back.
void Withdraw(uint32_t window);
// The top-level window under the pointer, followed through its owners to the
// last one; 0 over the bare desktop.
uint32_t WindowUnderPointer();
// The process that owns a window, by _NET_WM_PID; -1 when unknown.
qint64 WindowProcess(uint32_t window);
// The executable of a process; empty when it cannot be read.
QString ProcessProgram(qint64 pid);
// An interned atom of that name; 0 without X11.
uint32_t InternAtom(const QString& name);
// A round trip to the X server: every event the server generated before it
// has reached this program's queue when it returns.
void Sync();

}  // namespace X11

// The F11 hot key, without modifier keys (Caps Lock and Num Lock do not
// matter), grabbed on the root window. One owner holds it at a time.
namespace TX11HotKey {
bool Register(const void* owner, std::function<void()> pressed);
void Unregister(const void* owner);
}  // namespace TX11HotKey
