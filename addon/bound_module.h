#pragma once

#include <cstdint>
#include <functional>

#include <QString>

#include "dll_instances.h"
#include "zel_addon.h"

// The host side of one module instance: loads and checks a module file,
// starts, moves and releases its instance, forwards the exports and receives
// the module's words through the program's callback.
class TBoundModule {
public:
  TBoundModule();
  ~TBoundModule();
  TBoundModule(const TBoundModule&) = delete;
  TBoundModule& operator=(const TBoundModule&) = delete;

  uint32_t Spec = 0;
  QString FileName;
  bool Prepared = false;
  TLibraryHandle Library = nullptr;
  uint32_t Instance = 0;

  TStdGetModuleSpec stdGetModuleSpec = nullptr;
  TStdGetModuleInfo stdGetModuleInfo = nullptr;
  TStdPrepare stdPrepare = nullptr;
  TStdParentChange stdParentChange = nullptr;
  TStdRelease stdRelease = nullptr;
  TStdSetDataString stdSetDataString = nullptr;
  TStdGetDataString stdGetDataString = nullptr;
  TStdGetReactionType stdGetSendReactionType = nullptr;
  TStdGetReactionType stdGetRecvReactionType = nullptr;
  TStdRecvCommand stdRecvCommand = nullptr;
  TStdSetPtrSendCommand stdSetPtrSendCommand = nullptr;
  TStdPrefenceOpen stdPrefenceOpen = nullptr;
  TStdPrefenceText stdPrefenceChanged = nullptr;
  TStdPrefenceText stdPrefenceClose = nullptr;

  QString ModuleName;
  QString Version = QStringLiteral("unknown");
  QString Information = QStringLiteral("unknown");
  QString SpecText = QStringLiteral("00000000");
  uint32_t SendReaction = 0, RecvReaction = 0;
  // Where the module's words go: the module object's SendCommand.
  std::function<bool(uint32_t word, const char* data, int size)> OnSend;
  QString Holder = QStringLiteral("unknown");
  QString Location = QStringLiteral("unknown");
  QString Manual = QStringLiteral("unknown");
  QString Status = QStringLiteral("NOT READY.");

  void Load(const QString& fileName);
  void Prepare(uint32_t instance);
  void ParentChange(uint32_t newInstance);
  void Unload();

  QString GetDataString();
  void SetDataString(const QString& text);
  bool RecvCommand(uint32_t word, const char* data, int size);
  QString PrefenceOpen();
  void PrefenceChanged(const QString& text);
  void PrefenceClose(const QString& text);

  // The context this wrapper hands to its module with the callback. It is
  // never an address: a context outliving its wrapper finds nothing.
  void* Context() const { return FContext; }
  // The program's callback, as modules receive it.
  static uint32_t HostSendCommand(void* context, uint32_t instance, uint32_t word, const char* data,
                                  uint32_t size);

private:
  void ClearExports();
  void SendPrefenceText(TStdPrefenceText send, const QString& text);
  void* FContext;
};

// A module's texts, copied at once: a null pointer reads as empty, and an
// unterminated or huge text is cut at limit bytes.
QString ModuleText(const char* text, size_t limit);
