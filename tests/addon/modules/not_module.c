/* A shared library that is no module. Its constructor leaves a mark, so a
 * test can tell whether the program ever loaded it. */
#include <stdio.h>
#include <stdlib.h>

__attribute__((constructor)) static void loaded(void) {
  const char *path = getenv("ZEL_TEST_CTOR_MARK");
  FILE *f = path ? fopen(path, "w") : NULL;
  if (f) fclose(f);
}

__attribute__((visibility("default"))) int some_function(int x) { return x + 1; }
