#pragma once

#include <QString>
#include <QStringList>

// Catches file-system calls of the interface thread into one folder (a slow
// share's mount point): while armed, every path-based call the test program
// makes there (its own code, Qt's and the C library's callers alike: stat,
// statx, open, opendir, access, readlink, inotify_add_watch, statfs,
// rename, unlink, mkdir...) on
// the thread that armed it is noted. A new call on the wrong thread then
// fails a test whatever the disk's speed that day. The calls are caught by
// defining them in the test program, in front of the C library; under
// ThreadSanitizer, whose own interceptors stand there, nothing is caught.
class TDiskTripwire {
public:
  explicit TDiskTripwire(const QString& folder);
  ~TDiskTripwire();
  TDiskTripwire(const TDiskTripwire&) = delete;
  TDiskTripwire& operator=(const TDiskTripwire&) = delete;

  // "call path" for each call caught so far, the first 20.
  QStringList Calls() const;
  // False where calls cannot be caught (ThreadSanitizer builds).
  static bool Works();
};
