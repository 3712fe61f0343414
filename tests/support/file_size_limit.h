#pragma once

#include <csignal>
#include <sys/resource.h>

// A full disk without mounting anything: while it lives, writes that would
// take any file of the process beyond the limit fail with EFBIG (the signal
// that would end the process is ignored meanwhile).
class TFileSizeLimit {
public:
  explicit TFileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &FSaved);
    FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tight = FSaved;
    tight.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &tight);
  }
  ~TFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &FSaved);
    std::signal(SIGXFSZ, FOldHandler);
  }
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
  struct rlimit FSaved;
  void (*FOldHandler)(int);
};
