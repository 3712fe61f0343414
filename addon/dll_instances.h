#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QString>

class QLibrary;

// A loaded add-on library; the handle the program passes around.
using TLibraryHandle = QLibrary*;

// One loaded library, shared by every module object that uses its file.
struct TDLLInstance {
  QString FileName;
  std::unique_ptr<QLibrary> Handle;
  int RefCount = 0;
  // Calls into the library (or from it into the program) now on the stack.
  int Busy = 0;
  // Work that must wait until no code of the library is running, such as
  // releasing an instance while that instance is sending a word.
  std::vector<std::function<void()>> WhenIdle;
  bool SettleScheduled = false;
};

// The program-wide list of loaded add-on libraries. A library stays loaded
// while any module object uses it; it is freed when the last one releases it,
// and never while its code is running.
class TDLLInstances {
public:
  TDLLInstances() = default;
  ~TDLLInstances();
  TDLLInstances(const TDLLInstances&) = delete;
  TDLLInstances& operator=(const TDLLInstances&) = delete;

  // The handle of the library at fileName, loaded now or shared with earlier
  // users; null when it cannot be loaded.
  TLibraryHandle Acquire(const QString& fileName);
  // One user less; at none the library is freed (once it is idle).
  void ReleaseHandle(TLibraryHandle handle);
  // "NONE", or one line per library: its file name, ":", its number of users.
  QString Describe() const;
  int Count() const;
  // Whether the library is still loaded (also while waiting to be freed).
  bool IsLoaded(TLibraryHandle handle) const { return Find(handle) != nullptr; }

  // Frees every library, in use or not: at exit.
  void FreeAll();

  // Runs just before a library is loaded (not when one already loaded is
  // shared): a module runs inside the program, and one that crashes takes
  // it down, so the program writes what it has stored first.
  std::function<void()> BeforeLoad;

  // Brackets a call into the library, or a callback out of it.
  void Enter(TLibraryHandle handle);
  void Leave(TLibraryHandle handle);
  // Runs work now when the library is idle, else from the event loop once
  // no call into it is left.
  void RunWhenIdle(TLibraryHandle handle, std::function<void()> work);

private:
  TDLLInstance* Find(TLibraryHandle handle) const;
  void ScheduleSettle(TLibraryHandle handle);
  void Settle(TLibraryHandle handle);
  void Free(TLibraryHandle handle);

  std::vector<std::unique_ptr<TDLLInstance>> FItems;
};

TDLLInstances& DLLInstances();

// Keeps a library's code mapped for the scope of a call.
class TLibraryCall {
public:
  explicit TLibraryCall(TLibraryHandle handle) : FHandle(handle) {
    if (FHandle) DLLInstances().Enter(FHandle);
  }
  ~TLibraryCall() {
    if (FHandle) DLLInstances().Leave(FHandle);
  }
  TLibraryCall(const TLibraryCall&) = delete;
  TLibraryCall& operator=(const TLibraryCall&) = delete;

private:
  TLibraryHandle FHandle;
};
