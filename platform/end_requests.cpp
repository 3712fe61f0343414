#include "end_requests.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <QSocketNotifier>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The write end of the pipe, for the handler; -1 while nobody listens.
volatile sig_atomic_t GWriteEnd = -1;

// Only what is safe in a signal handler: the signal's number goes down the
// pipe, and the handler is gone again (SA_RESETHAND) for a second one.
void Handler(int signalNumber) {
  const int saved = errno;
  const int fd = GWriteEnd;
  if (fd >= 0) {
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
  }
  errno = saved;
}

}  // namespace

TEndRequests::TEndRequests(QObject* parent) : QObject(parent) {
  if (GWriteEnd >= 0 || ::pipe2(FPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  GWriteEnd = FPipe[1];
  FNotifier = new QSocketNotifier(FPipe[0], QSocketNotifier::Read, this);
  connect(FNotifier, &QSocketNotifier::activated, this, [this] {
    unsigned char byte;
    while (::read(FPipe[0], &byte, 1) == 1) emit Requested(byte);
  });
  struct sigaction action = {};
  action.sa_handler = Handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  for (int s : kSignals) {
    // A signal ignored by whoever started the program (nohup) stays ignored.
    struct sigaction old = {};
    if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(s, &action, nullptr);
  }
}

TEndRequests::~TEndRequests() {
  if (!FNotifier) return;
  for (int s : kSignals) {
    struct sigaction now = {};
    if (::sigaction(s, nullptr, &now) == 0 && now.sa_handler == Handler) ::signal(s, SIG_DFL);
  }
  GWriteEnd = -1;
  ::close(FPipe[0]);
  ::close(FPipe[1]);
}
