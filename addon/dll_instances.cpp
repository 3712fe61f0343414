#include "dll_instances.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

TDLLInstances& DLLInstances() {
  static TDLLInstances instances;
  return instances;
}

TDLLInstances::~TDLLInstances() { FreeAll(); }

void TDLLInstances::FreeAll() {
  while (!FItems.empty()) {
    FItems.back()->Handle->unload();
    FItems.pop_back();
  }
}

TDLLInstance* TDLLInstances::Find(TLibraryHandle handle) const {
  for (const auto& item : FItems)
    if (item->Handle.get() == handle) return item.get();
  return nullptr;
}

TLibraryHandle TDLLInstances::Acquire(const QString& fileName) {
  for (const auto& item : FItems)
    if (item->FileName == fileName) {
      ++item->RefCount;
      return item->Handle.get();
    }
  auto library = std::make_unique<QLibrary>(fileName);
  // Every symbol resolved now: a library with a missing dependency fails to
  // load here instead of in the middle of a call.
  library->setLoadHints(QLibrary::ResolveAllSymbolsHint);
  if (BeforeLoad) BeforeLoad();
  if (!library->load()) return nullptr;
  // Libraries still loaded at exit are freed while Qt's own list of
  // libraries still exists, not after it is gone.
  static const bool cleanupRegistered = [] {
    qAddPostRoutine([] { DLLInstances().FreeAll(); });
    return true;
  }();
  Q_UNUSED(cleanupRegistered);
  auto item = std::make_unique<TDLLInstance>();
  item->FileName = fileName;
  item->Handle = std::move(library);
  item->RefCount = 1;
  FItems.push_back(std::move(item));
  return FItems.back()->Handle.get();
}

void TDLLInstances::ReleaseHandle(TLibraryHandle handle) {
  TDLLInstance* item = Find(handle);
  if (!item) return;
  --item->RefCount;
  if (item->RefCount <= 0 && item->Busy == 0 && item->WhenIdle.empty()) Free(handle);
}

QString TDLLInstances::Describe() const {
  QString text;
  for (const auto& item : FItems)
    if (item->RefCount > 0)
      text += QFileInfo(item->FileName).fileName() + u':' + QString::number(item->RefCount) + QStringLiteral("\r\n");
  return text.isEmpty() ? QStringLiteral("NONE") : text;
}

int TDLLInstances::Count() const {
  int n = 0;
  for (const auto& item : FItems) n += item->RefCount > 0 ? 1 : 0;
  return n;
}

void TDLLInstances::Enter(TLibraryHandle handle) {
  if (TDLLInstance* item = Find(handle)) ++item->Busy;
}

void TDLLInstances::Leave(TLibraryHandle handle) {
  TDLLInstance* item = Find(handle);
  if (!item) return;
  --item->Busy;
  if (item->Busy == 0 && (!item->WhenIdle.empty() || item->RefCount <= 0)) ScheduleSettle(handle);
}

void TDLLInstances::RunWhenIdle(TLibraryHandle handle, std::function<void()> work) {
  TDLLInstance* item = Find(handle);
  if (!item) return;
  if (item->Busy > 0 || !item->WhenIdle.empty()) {
    item->WhenIdle.push_back(std::move(work));
    return;
  }
  ++item->Busy;
  work();
  if ((item = Find(handle))) --item->Busy;
}

// A call that ends may still return into the library's code (a module that
// sent a word from its own event handler goes on running after the word was
// delivered), so waiting work runs from the event loop, not from here.
void TDLLInstances::ScheduleSettle(TLibraryHandle handle) {
  TDLLInstance* item = Find(handle);
  if (!item || item->SettleScheduled) return;
  item->SettleScheduled = true;
  if (!QCoreApplication::instance()) {
    Settle(handle);
    return;
  }
  QMetaObject::invokeMethod(QCoreApplication::instance(), [this, handle] { Settle(handle); }, Qt::QueuedConnection);
}

void TDLLInstances::Settle(TLibraryHandle handle) {
  TDLLInstance* item = Find(handle);
  if (!item) return;
  item->SettleScheduled = false;
  while (item && item->Busy == 0 && !item->WhenIdle.empty()) {
    std::function<void()> work = std::move(item->WhenIdle.front());
    item->WhenIdle.erase(item->WhenIdle.begin());
    ++item->Busy;
    work();
    if ((item = Find(handle))) --item->Busy;
  }
  if (item && item->Busy == 0 && item->WhenIdle.empty() && item->RefCount <= 0) Free(handle);
}

void TDLLInstances::Free(TLibraryHandle handle) {
  for (auto it = FItems.begin(); it != FItems.end(); ++it) {
    if ((*it)->Handle.get() != handle) continue;
    std::unique_ptr<TDLLInstance> item = std::move(*it);
    FItems.erase(it);
    // Objects the library asked to delete later still need its code.
    if (QCoreApplication::instance()) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    item->Handle->unload();
    return;
  }
}
