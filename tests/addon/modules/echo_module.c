/* A module in plain C that only exchanges command words. It echoes text
 * words back through the program's callback and keeps a data string and a
 * "Greeting" preference per instance. With ZEL_TEST_LOG set it notes what
 * happens in that file, so tests can see it even after it is unloaded.
 * When it is loaded (its constructor runs) it appends a line to the file
 * ZEL_TEST_MODULE_LOADED and copies the file ZEL_TEST_SNAPSHOT_FROM to
 * ZEL_TEST_SNAPSHOT_TO, so a test sees what was on the disk at that moment. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zel_addon.h"

#ifndef SPEC
#define SPEC ZEL_ADDON_SPEC
#endif

enum { MAX_INSTANCES = 8 };

struct instance {
  uint32_t id;
  char *data;
  char greeting[64];
  TZelSendCommand callback;
  void *context;
};

static struct instance instances[MAX_INSTANCES];
static int in_callback;
static TZelSendCommand stale_callback;
static void *stale_context;
static char returned[512];

static void note(const char *what, uint32_t id) {
  const char *path = getenv("ZEL_TEST_LOG");
  FILE *f = path ? fopen(path, "a") : NULL;
  if (!f) return;
  fprintf(f, "%s %u busy=%d\n", what, id, in_callback);
  fclose(f);
}

__attribute__((constructor)) static void loaded(void) {
  const char *mark = getenv("ZEL_TEST_MODULE_LOADED");
  FILE *f = mark ? fopen(mark, "a") : NULL;
  if (f) {
    fputs("loaded\n", f);
    fclose(f);
  }
  const char *from = getenv("ZEL_TEST_SNAPSHOT_FROM"), *to = getenv("ZEL_TEST_SNAPSHOT_TO");
  FILE *in = from && to ? fopen(from, "rb") : NULL;
  FILE *out = in ? fopen(to, "wb") : NULL;
  if (out) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, in)) > 0) fwrite(buffer, 1, n, out);
    fclose(out);
  }
  if (in) fclose(in);
}

static struct instance *find(uint32_t id) {
  for (int i = 0; i < MAX_INSTANCES; ++i)
    if (instances[i].id == id && id != 0) return &instances[i];
  return NULL;
}

static const char *keep(const char *text) {
  snprintf(returned, sizeof returned, "%s", text);
  return returned;
}

ZEL_ADDON_EXPORT uint32_t stdGetModuleSpec(void) { return SPEC; }

ZEL_ADDON_EXPORT const char *stdGetModuleInfo(int32_t index) {
  static const char *const info[] = {"C Echo", "0.3", "Echoes text words", "Deskloom tests", "nowhere", "none"};
  return index >= 0 && index < 6 ? keep(info[index]) : NULL;
}

ZEL_ADDON_EXPORT uint32_t stdGetSendReactionType(void) { return 0x21800000u; }
ZEL_ADDON_EXPORT uint32_t stdGetRecvReactionType(void) { return 0x21800000u; }

ZEL_ADDON_EXPORT uint32_t stdPrepare(uint32_t id) {
  if (find(id)) return 1;
  for (int i = 0; i < MAX_INSTANCES; ++i)
    if (instances[i].id == 0) {
      memset(&instances[i], 0, sizeof instances[i]);
      instances[i].id = id;
      strcpy(instances[i].greeting, "hello");
      note("prepare", id);
      return 1;
    }
  return 0;
}

ZEL_ADDON_EXPORT void stdRelease(uint32_t id) {
  struct instance *in = find(id);
  if (!in) return;
  note("release", id);
  stale_callback = in->callback;
  stale_context = in->context;
  free(in->data);
  memset(in, 0, sizeof *in);
}

ZEL_ADDON_EXPORT void stdParentChange(uint32_t old_id, uint32_t new_id) {
  struct instance *in = find(old_id);
  if (in) in->id = new_id;
}

ZEL_ADDON_EXPORT void stdSetDataString(uint32_t id, const char *text) {
  struct instance *in = find(id);
  if (!in) return;
  free(in->data);
  in->data = strdup(text ? text : "");
}

ZEL_ADDON_EXPORT const char *stdGetDataString(uint32_t id) {
  struct instance *in = find(id);
  return in && in->data ? keep(in->data) : NULL;
}

ZEL_ADDON_EXPORT uint32_t stdRecvCommand(uint32_t id, uint32_t word, const char *data, uint32_t size) {
  struct instance *in = find(id);
  char echo[300];
  uint32_t result;
  if (!in || !in->callback) return 0;
  switch (word & 0xFFu) {
    case 0x34: /* update: echo the text as a status word */
      snprintf(echo, sizeof echo, "echo:%s", data ? data : "");
      return in->callback(in->context, id, 0x2080800Au, echo, (uint32_t)strlen(echo) + 1);
    case 0x35: /* close: echo, and note whether this instance survived the delivery */
      in_callback = 1;
      result = in->callback(in->context, id, 0x2080800Au, "closing", 8);
      in_callback = 0;
      note(find(id) ? "after-callback alive" : "after-callback released", id);
      return result;
    case 0x61: /* notice: call an earlier instance's callback, which is dead by now */
      result = stale_callback ? stale_callback(stale_context, id, 0x2080800Au, "stale", 6) : 99;
      note(result == 0 ? "stale refused" : "stale delivered", id);
      return result;
    case 0x73: /* paste: a payload whose size is smaller than its text */
      return in->callback(in->context, id, 0x2080800Au, "truncated-here", 10);
    default: (void)size; return 0;
  }
}

ZEL_ADDON_EXPORT void stdSetPtrSendCommand(uint32_t id, TZelSendCommand callback, void *context) {
  struct instance *in = find(id);
  if (!in) return;
  in->callback = callback;
  in->context = context;
}

ZEL_ADDON_EXPORT const char *stdPrefenceOpen(uint32_t id) {
  struct instance *in = find(id);
  if (!in) return NULL;
  snprintf(returned, sizeof returned, "Greeting:EditText=%s,Note:EditText=", in->greeting);
  return returned;
}

ZEL_ADDON_EXPORT void stdPrefenceChanged(uint32_t id, const char *text) { (void)id; (void)text; }

#ifndef NO_PREFENCE_CLOSE
/* Takes the "Greeting" line and keeps it as the data string too. */
ZEL_ADDON_EXPORT void stdPrefenceClose(uint32_t id, const char *text) {
  struct instance *in = find(id);
  const char *at = text ? strstr(text, "Greeting=") : NULL;
  size_t n;
  if (!in || !at) return;
  at += 9;
  n = strcspn(at, "\r\n");
  if (n >= sizeof in->greeting) n = sizeof in->greeting - 1;
  memcpy(in->greeting, at, n);
  in->greeting[n] = 0;
  free(in->data);
  in->data = strdup(in->greeting);
}
#endif
