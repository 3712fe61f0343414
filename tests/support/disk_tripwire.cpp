/*
 * Puts same-named wrappers in front of the C library's path calls, such as stat, open, rename and
 * inotify_add_watch, and each wrapper forwards to the next definition found through dlsym. While a
 * TDiskTripwire is alive, each such call made by the thread that built it is turned into an
 * absolute path, and calls whose path lies in its folder are recorded for Calls(). The armed flag,
 * folder, thread and list are globals shared by all wrappers, so only one tripwire is meaningful
 * at a time. Under ThreadSanitizer nothing is intercepted and Works() reports false.
 */
#undef _FORTIFY_SOURCE
#include "disk_tripwire.h"

#if !defined(__SANITIZE_THREAD__)

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// Stored last by the constructor and cleared first by the destructor, with release/acquire
// ordering, so a thread that sees it true also sees the folder and thread written before.
std::atomic<bool> GArmed{false};
pthread_t GThread;
// The folder as local 8-bit bytes, cut to 4095 bytes by snprintf; GFolderLength caches its length
// for the prefix test in Under.
char GFolder[4096];
size_t GFolderLength = 0;
std::mutex GCallsLock;  // guards GCalls
QStringList* GCalls = nullptr;
// Per thread, so any intercepted call made while Check is resolving a path returns at once instead
// of recursing.
thread_local bool GInside = false;  // a caught call's own lookups are not caught again

template <class F>
F Next(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// Prefix plus boundary: with folder /tmp/a, both /tmp/a and /tmp/a/x match, but /tmp/ab does not,
// since its next character is neither the end nor '/'.
bool Under(const char* path) {
  return std::strncmp(path, GFolder, GFolderLength) == 0 &&
         (path[GFolderLength] == '\0' || path[GFolderLength] == '/');
}

// Notes a call of the armed thread into the folder; dir is the descriptor a
// relative path starts from.
void Check(const char* call, int dir, const char* path) {
  if (!GArmed.load(std::memory_order_acquire) || !path || GInside || !pthread_equal(pthread_self(), GThread)) return;
  GInside = true;
  char full[8192];
  if (path[0] == '/') {
    std::snprintf(full, sizeof full, "%s", path);
  } else {
    char link[64], base[4096];
    ssize_t n = -1;
    // A relative path starts at the current directory for AT_FDCWD; otherwise the link text of
    // /proc/self/fd/N gives the directory's path.
    if (dir == AT_FDCWD) {
      n = ::getcwd(base, sizeof base) ? ssize_t(std::strlen(base)) : -1;
    } else {
      std::snprintf(link, sizeof link, "/proc/self/fd/%d", dir);
      static const auto realReadlink = Next<ssize_t (*)(const char*, char*, size_t)>("readlink");
      n = realReadlink(link, base, sizeof base - 1);
    }
    // When the base directory cannot be found, the call is not recorded.
    if (n < 0) {
      GInside = false;
      return;
    }
    // readlink does not end its text with a zero, so one is written; for getcwd n is the string's
    // own length, so this changes nothing.
    base[n] = '\0';
    std::snprintf(full, sizeof full, "%s/%s", base, path);
  }
  if (Under(full)) {
    std::lock_guard<std::mutex> lock(GCallsLock);
    // At most 20 calls are kept; the path is decoded with the same local 8-bit codec the folder
    // was encoded with.
    if (GCalls && GCalls->size() < 20) GCalls->append(QString::fromLatin1(call) + u' ' + QString::fromLocal8Bit(full));
  }
  GInside = false;
}

}  // namespace

TDiskTripwire::TDiskTripwire(const QString& folder) {
  const QByteArray f = folder.toLocal8Bit();
  std::snprintf(GFolder, sizeof GFolder, "%s", f.constData());
  GFolderLength = std::strlen(GFolder);
  GThread = pthread_self();
  {
    std::lock_guard<std::mutex> lock(GCallsLock);
    GCalls = new QStringList;
  }
  GArmed.store(true, std::memory_order_release);
}

// Disarms before freeing the list; a Check already past the armed test still takes the lock and
// finds GCalls null.
TDiskTripwire::~TDiskTripwire() {
  GArmed.store(false, std::memory_order_release);
  std::lock_guard<std::mutex> lock(GCallsLock);
  delete GCalls;
  GCalls = nullptr;
}

QStringList TDiskTripwire::Calls() const {
  std::lock_guard<std::mutex> lock(GCallsLock);
  return GCalls ? *GCalls : QStringList();
}

bool TDiskTripwire::Works() { return true; }

// The calls, in front of the C library's.
extern "C" {

// Each wrapper records its name, the directory a relative path starts from and the path, then
// looks up the real function once and forwards the arguments unchanged. Only the first path is
// checked, so rename and renameat2 are recorded by their source alone.
#define ZEL_PATH_CALL(ret, name, params, args, dir, path)   \
  ret name params {                                         \
    Check(#name, dir, path);                                \
    static const auto real = Next<ret(*) params>(#name);    \
    return real args;                                       \
  }

// inotify_add_watch's descriptor is an inotify instance, not a directory, so like the calls
// without a directory argument it resolves against AT_FDCWD.
ZEL_PATH_CALL(int, stat, (const char* p, struct stat* s), (p, s), AT_FDCWD, p)
ZEL_PATH_CALL(int, lstat, (const char* p, struct stat* s), (p, s), AT_FDCWD, p)
ZEL_PATH_CALL(int, stat64, (const char* p, struct stat64* s), (p, s), AT_FDCWD, p)
ZEL_PATH_CALL(int, lstat64, (const char* p, struct stat64* s), (p, s), AT_FDCWD, p)
ZEL_PATH_CALL(int, fstatat, (int d, const char* p, struct stat* s, int f), (d, p, s, f), d, p)
ZEL_PATH_CALL(int, fstatat64, (int d, const char* p, struct stat64* s, int f), (d, p, s, f), d, p)
ZEL_PATH_CALL(int, statx, (int d, const char* p, int f, unsigned m, struct statx* s), (d, p, f, m, s), d, p)
ZEL_PATH_CALL(DIR*, opendir, (const char* p), (p), AT_FDCWD, p)
ZEL_PATH_CALL(int, access, (const char* p, int m), (p, m), AT_FDCWD, p)
ZEL_PATH_CALL(int, faccessat, (int d, const char* p, int m, int f), (d, p, m, f), d, p)
ZEL_PATH_CALL(ssize_t, readlink, (const char* p, char* b, size_t n), (p, b, n), AT_FDCWD, p)
ZEL_PATH_CALL(int, inotify_add_watch, (int fd, const char* p, uint32_t m), (fd, p, m), AT_FDCWD, p)
ZEL_PATH_CALL(int, statfs, (const char* p, struct statfs* s), (p, s), AT_FDCWD, p)
ZEL_PATH_CALL(int, statfs64, (const char* p, struct statfs64* s), (p, s), AT_FDCWD, p)
ZEL_PATH_CALL(int, statvfs, (const char* p, struct statvfs* s), (p, s), AT_FDCWD, p)
ZEL_PATH_CALL(int, statvfs64, (const char* p, struct statvfs64* s), (p, s), AT_FDCWD, p)
ZEL_PATH_CALL(int, rename, (const char* p, const char* q), (p, q), AT_FDCWD, p)
ZEL_PATH_CALL(int, renameat2, (int d, const char* p, int e, const char* q, unsigned f), (d, p, e, q, f), d, p)
ZEL_PATH_CALL(int, unlink, (const char* p), (p), AT_FDCWD, p)
ZEL_PATH_CALL(int, mkdir, (const char* p, mode_t m), (p, m), AT_FDCWD, p)

// The open calls take a mode only when they create.
#define ZEL_OPEN_CALL(name, params, dir, args)                        \
  int name params {                                                   \
    mode_t mode = 0;                                                  \
    if (flags & (O_CREAT | O_TMPFILE)) {                              \
      va_list a;                                                      \
      va_start(a, flags);                                             \
      mode = mode_t(va_arg(a, int));                                  \
      va_end(a);                                                      \
    }                                                                 \
    Check(#name, dir, p);                                             \
    static const auto real = Next<int(*) params>(#name);              \
    return real args;                                                 \
  }
ZEL_OPEN_CALL(open, (const char* p, int flags, ...), AT_FDCWD, (p, flags, mode))
ZEL_OPEN_CALL(open64, (const char* p, int flags, ...), AT_FDCWD, (p, flags, mode))
ZEL_OPEN_CALL(openat, (int d, const char* p, int flags, ...), d, (d, p, flags, mode))
ZEL_OPEN_CALL(openat64, (int d, const char* p, int flags, ...), d, (d, p, flags, mode))

}  // extern "C"

#else

// Without interception the tripwire records nothing, and Works() returning false lets a test tell
// that apart from a clean run.
TDiskTripwire::TDiskTripwire(const QString&) {}
TDiskTripwire::~TDiskTripwire() = default;
QStringList TDiskTripwire::Calls() const { return {}; }
bool TDiskTripwire::Works() { return false; }

#endif
