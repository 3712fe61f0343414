#pragma once

#include <cstdio>
#include <cstdlib>

// A broken invariant ends the run at once, with a message, as a crash would:
// both libFuzzer and the corpus run report it.
#define FUZZ_CHECK(condition)                                                        \
  do {                                                                               \
    if (!(condition)) {                                                              \
      std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                  \
    }                                                                                \
  } while (false)
