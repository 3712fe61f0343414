// zel-testfs BACKING MOUNTPOINT [--delay-ms N] [--hang]
//
// A file system for tests of slow and dead disks: it shows the folder
// BACKING at MOUNTPOINT and answers every call after N milliseconds (an
// overloaded network share), or not at all while it hangs (a server that is
// gone). SIGUSR1 starts hanging, SIGUSR2 stops it and answers what waited.
// Killing the process leaves the calls that wait failing with ENOTCONN.
#define FUSE_USE_VERSION 35
#include <fuse3/fuse.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

std::string Backing;
int DelayMs = 0;
std::atomic<bool> Hanging{false};
std::mutex HangMutex;
std::condition_variable HangEnd;

std::string Real(const char* path) { return Backing + path; }

// Every call passes here first.
void Answer() {
  if (DelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(DelayMs));
  std::unique_lock<std::mutex> lock(HangMutex);
  HangEnd.wait(lock, [] { return !Hanging.load(); });
}

int Result(int r) { return r < 0 ? -errno : r; }

int GetAttr(const char* path, struct stat* st, fuse_file_info*) {
  Answer();
  return Result(::lstat(Real(path).c_str(), st));
}

int ReadLink(const char* path, char* buf, size_t size) {
  Answer();
  const ssize_t n = ::readlink(Real(path).c_str(), buf, size - 1);
  if (n < 0) return -errno;
  buf[n] = '\0';
  return 0;
}

// A buffer's worth of entries a call, from the offset-th on, so that a large
// folder is read in several calls, each answered late, as a share sends it.
int ReadDir(const char* path, void* buf, fuse_fill_dir_t fill, off_t offset, fuse_file_info*, fuse_readdir_flags) {
  Answer();
  DIR* dir = ::opendir(Real(path).c_str());
  if (!dir) return -errno;
  off_t index = 0;
  while (dirent* e = ::readdir(dir)) {
    if (index++ < offset) continue;
    struct stat st {};
    st.st_ino = e->d_ino;
    st.st_mode = mode_t(e->d_type) << 12;
    if (fill(buf, e->d_name, &st, index, fuse_fill_dir_flags(0))) break;
  }
  ::closedir(dir);
  return 0;
}

int Open(const char* path, fuse_file_info* fi) {
  Answer();
  const int fd = ::open(Real(path).c_str(), fi->flags);
  if (fd < 0) return -errno;
  fi->fh = uint64_t(fd);
  return 0;
}

int Create(const char* path, mode_t mode, fuse_file_info* fi) {
  Answer();
  const int fd = ::open(Real(path).c_str(), fi->flags | O_CREAT, mode);
  if (fd < 0) return -errno;
  fi->fh = uint64_t(fd);
  return 0;
}

int Read(const char*, char* buf, size_t size, off_t offset, fuse_file_info* fi) {
  Answer();
  return Result(int(::pread(int(fi->fh), buf, size, offset)));
}

int Write(const char*, const char* buf, size_t size, off_t offset, fuse_file_info* fi) {
  Answer();
  return Result(int(::pwrite(int(fi->fh), buf, size, offset)));
}

int Release(const char*, fuse_file_info* fi) {
  ::close(int(fi->fh));
  return 0;
}

int StatFs(const char* path, struct statvfs* st) {
  Answer();
  return Result(::statvfs(Real(path).c_str(), st));
}

int Unlink(const char* path) { Answer(); return Result(::unlink(Real(path).c_str())); }
int MkDir(const char* path, mode_t mode) { Answer(); return Result(::mkdir(Real(path).c_str(), mode)); }
int RmDir(const char* path) { Answer(); return Result(::rmdir(Real(path).c_str())); }
int Rename(const char* from, const char* to, unsigned int flags) {
  Answer();
  return Result(::renameat2(AT_FDCWD, Real(from).c_str(), AT_FDCWD, Real(to).c_str(), flags));
}
int Chmod(const char* path, mode_t mode, fuse_file_info*) { Answer(); return Result(::chmod(Real(path).c_str(), mode)); }
int Truncate(const char* path, off_t size, fuse_file_info*) {
  Answer();
  return Result(::truncate(Real(path).c_str(), size));
}
int Utimens(const char* path, const timespec tv[2], fuse_file_info*) {
  Answer();
  return Result(::utimensat(AT_FDCWD, Real(path).c_str(), tv, AT_SYMLINK_NOFOLLOW));
}

void* Init(fuse_conn_info*, fuse_config* cfg) {
  // Every call reaches the daemon: nothing is answered from the kernel's
  // caches, as on a network share whose files others change.
  cfg->entry_timeout = 0;
  cfg->attr_timeout = 0;
  cfg->negative_timeout = 0;
  cfg->use_ino = 1;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: zel-testfs BACKING MOUNTPOINT [--delay-ms N] [--hang]\n");
    return 2;
  }
  char resolved[PATH_MAX];
  if (!::realpath(argv[1], resolved)) {
    std::perror(argv[1]);
    return 1;
  }
  Backing = resolved;
  for (int i = 3; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--delay-ms") && i + 1 < argc) DelayMs = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--hang")) Hanging = true;
  }
  // The two signals are taken by one thread of their own, in the order
  // they came (a pending SIGUSR1 before a SIGUSR2): blocked everywhere else
  // before any other thread starts. With handlers, a hang and its release
  // sent just after could run on two threads at once, and the hang could win
  // for good.
  sigset_t hangSignals;
  sigemptyset(&hangSignals);
  sigaddset(&hangSignals, SIGUSR1);
  sigaddset(&hangSignals, SIGUSR2);
  if (::pthread_sigmask(SIG_BLOCK, &hangSignals, nullptr) != 0) return 1;
  std::thread([hangSignals] {
    for (;;) {
      int signal = 0;
      if (::sigwait(&hangSignals, &signal) != 0) continue;
      std::lock_guard<std::mutex> lock(HangMutex);
      Hanging = signal == SIGUSR1;
      HangEnd.notify_all();
    }
  }).detach();

  static fuse_operations ops{};
  ops.getattr = GetAttr;
  ops.readlink = ReadLink;
  ops.readdir = ReadDir;
  ops.open = Open;
  ops.create = Create;
  ops.read = Read;
  ops.write = Write;
  ops.release = Release;
  ops.statfs = StatFs;
  ops.unlink = Unlink;
  ops.mkdir = MkDir;
  ops.rmdir = RmDir;
  ops.rename = Rename;
  ops.chmod = Chmod;
  ops.truncate = Truncate;
  ops.utimens = Utimens;
  ops.init = Init;
  // Foreground, many threads, others may look in (the program under test may
  // run as another user in some tests).
  char* args[] = {argv[0], argv[2], const_cast<char*>("-f"), const_cast<char*>("-o"),
                  const_cast<char*>("allow_other,default_permissions,fsname=zel-testfs,subtype=zeltest")};
  return fuse_main(5, args, &ops, nullptr);
}
