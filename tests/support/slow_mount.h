#pragma once

#include <sys/types.h>

#include <QString>

// A folder of the test's own shown through zel-testfs at a mount point:
// every call on it answers after a delay, or not at all while it hangs, as
// a slow network share or one whose server is gone. Tests run as root.
class TSlowMount {
public:
  TSlowMount(const QString& backing, const QString& mountPoint, int delayMs, bool hang = false);
  // Kills the file system (calls still waiting fail) and unmounts it.
  ~TSlowMount();
  TSlowMount(const TSlowMount&) = delete;
  TSlowMount& operator=(const TSlowMount&) = delete;

  // Whether the mount came up (false where FUSE is not available).
  bool Mounted() const { return FMounted; }
  QString Path() const { return FMountPoint; }
  // From now on no call is answered / every waiting call is answered.
  void Hang();
  void Release();

  static bool IsMountPoint(const QString& path);

private:
  QString FMountPoint;
  pid_t FPid = -1;
  bool FMounted = false;
};
