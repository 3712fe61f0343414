#pragma once

#include <functional>

// Runs fn on the interface thread (the application's), from any thread,
// after whatever that thread is doing now: how an I/O thread hands its
// result back. Calls run in the order they were posted. fn is never run when
// the application ends first.
void RunOnInterfaceThread(std::function<void()> fn);
