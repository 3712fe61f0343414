// The add-on check over any bytes: it reads only within them, at any
// alignment, and lists names only of a file it can read whole.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "module_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray image(reinterpret_cast<const char*>(data), qsizetype(size));
  const TModuleFileExports exports = ReadModuleExports(image);
  FUZZ_CHECK(exports.Kind == TModuleFileExports::Listed || exports.Functions.isEmpty());
  return 0;
}
