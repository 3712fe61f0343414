#pragma once

#include <functional>

// Runs fn on the interface thread (the application's), from any thread,
// after whatever that thread is doing now: how an I/O thread hands its
// result back. The hand-over goes through Qt's event queue, which (Qt from
// Debian is not built for ThreadSanitizer) the checker cannot see into; it
// is told. fn is dropped when the application ends first.
void RunOnInterfaceThread(std::function<void()> fn);
