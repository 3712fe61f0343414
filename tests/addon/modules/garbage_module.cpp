// A module that answers with garbage: no texts at all, an endless
// description, and exceptions from the calls that take data. With
// THROW_ON_SPEC it throws already when asked for its version; with
// REFUSE_PREPARE it never makes an instance.
#include <stdexcept>
#include <string>

#include "zel_addon.h"

namespace {
uint32_t prepared = 0;
}

ZEL_ADDON_EXPORT uint32_t stdGetModuleSpec(void) {
#ifdef THROW_ON_SPEC
  throw std::runtime_error("no version today");
#endif
  return ZEL_ADDON_SPEC;
}

ZEL_ADDON_EXPORT const char* stdGetModuleInfo(int32_t index) {
  static const std::string endless(2 * 1024 * 1024, 'x');
  return index == 2 ? endless.c_str() : nullptr;
}

ZEL_ADDON_EXPORT uint32_t stdPrepare(uint32_t instance) {
  prepared = instance;
#ifdef REFUSE_PREPARE
  return 0x100;  // only the low byte counts: false
#else
  return 0x101;
#endif
}
ZEL_ADDON_EXPORT void stdRelease(uint32_t) {}
ZEL_ADDON_EXPORT void stdParentChange(uint32_t, uint32_t) {}
ZEL_ADDON_EXPORT void stdSetDataString(uint32_t, const char*) { throw std::runtime_error("bad data"); }
ZEL_ADDON_EXPORT const char* stdGetDataString(uint32_t) { return nullptr; }
ZEL_ADDON_EXPORT uint32_t stdRecvCommand(uint32_t, uint32_t, const char*, uint32_t) {
  throw std::logic_error("cannot take words");
}
ZEL_ADDON_EXPORT void stdSetPtrSendCommand(uint32_t, TZelSendCommand, void*) {}
ZEL_ADDON_EXPORT const char* stdPrefenceOpen(uint32_t) { return nullptr; }
ZEL_ADDON_EXPORT void stdPrefenceChanged(uint32_t, const char*) { throw 42; }
ZEL_ADDON_EXPORT void stdPrefenceClose(uint32_t, const char*) { throw 42; }
