#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include <QDeadlineTimer>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QWaitCondition>

#include "lock_guard.h"

// Threads for calls that wait on a disk: listing a folder, reading a file's
// data, adding a watch. A disk may answer late or never (a network share
// whose server is gone), so a job may block its thread for good: another
// thread is started whenever every thread is busy, up to a limit, and idle
// threads end after a while. The threads are never joined; at exit the
// process ends them wherever they hang. Hand-overs go through a QMutex of
// the pool's own, so ThreadSanitizer sees them.
class TIoThreads {
public:
  // The program's one set of I/O threads, never destroyed.
  static TIoThreads& Global();

  // Runs job on an I/O thread: an idle one, or a new one.
  void Post(std::function<void()> job);

  // Runs ask on an I/O thread and waits at most ms for its answer: none
  // when the disk did not answer in time (the call goes on, its answer is
  // dropped). For a quick look that must not hold the interface thread.
  template <class T>
  std::optional<T> Ask(std::function<T()> ask, int ms);

  // Like Ask, for questions to one disk that may be dead: while an earlier
  // question of the same key still waits for its answer, no second one is
  // posted and the answer is none at once. So a dead disk holds one thread
  // however often it is asked, never all of them.
  template <class T>
  std::optional<T> AskOne(const QString& key, std::function<T()> ask, int ms);

  // How long the interface thread waits for an answer before it lets it
  // come later (a local disk answers within it, so a folder or picture shows
  // as one change): 30 ms, or ZEL32_LISTING_GRACE_MS; tests of slow disks set 0.
  static int Grace();
  static void SetGrace(int ms);

  // The mutex under which an I/O thread hands a result to the thread that
  // waits for it or polls it (Ask, a folder's reading, a picture, a
  // rename): the flag that says it is there, and the condition, are read and
  // written under it. The I/O thread lets go of its share of the result
  // while it still holds the mutex, and the other side reads the result only
  // after it saw the flag under it; so whichever side frees the result, the
  // other side's accesses came before, also in ThreadSanitizer's eyes (it
  // does not follow the reference count of a shared_ptr here). It outlives
  // every result, so no result holds a mutex of its own that another thread
  // might still be in when it is freed.
  static QMutex& HandOverMutex();

  // Threads now running (busy or idle), for tests.
  int ThreadCount();

  // How long a look at one mount (a volume, its trash) may take before the
  // mount is shown as not answering.
  static constexpr int MountAnswerMs = 500;
  static constexpr int MaxThreads = 64;
  static constexpr int IdleMs = 30000;

private:
  TIoThreads() = default;
  static void MakeGlobals();
  static void StartAfreshInChild();
  void Work();

  QMutex FMutex;
  QWaitCondition FWake;
  std::deque<std::function<void()>> FJobs;
  int FThreads = 0;
  int FIdle = 0;
  QSet<QString> FAsking;  // keys of AskOne questions not answered yet
};

// What an I/O thread hands over (a folder's reading, a picture, a watch
// opened): the job's own struct derives from it. Finished and Done go with
// TIoThreads::HandOverMutex; the rest is written before Finish and read
// only after the other side saw Finished.
struct THandOver {
  QWaitCondition Done;
  bool Finished = false;

  // Thread side: the result is there. Lets go of the job's share while it
  // holds the mutex (see HandOverMutex).
  template <class T>
  static void Finish(std::shared_ptr<T>& mine) {
    TLockGuard lock(TIoThreads::HandOverMutex());
    mine->Finished = true;
    mine->Done.wakeAll();
    mine.reset();
  }
  // Waits at most ms for it; whether it is there.
  bool Await(int ms) {
    const QDeadlineTimer deadline(ms);
    TLockGuard lock(TIoThreads::HandOverMutex());
    while (!Finished && !deadline.hasExpired()) lock.Wait(Done, ulong(std::max<qint64>(1, deadline.remainingTime())));
    return Finished;
  }
  bool IsFinished() {
    TLockGuard lock(TIoThreads::HandOverMutex());
    return Finished;
  }
};

// An answer of an I/O thread that the asker may take later: the drop target
// under a drag, asked once when the pointer reaches a folder and looked at
// again on every move until it is there.
template <class T>
class TLateAnswer {
public:
  TLateAnswer() = default;
  // Posts ask and waits at most ms for it (a local disk answers within the grace).
  TLateAnswer(std::function<T()> ask, int ms) : FState(std::make_shared<TState>()) {
    TIoThreads::Global().Post([state = FState, ask = std::move(ask)]() mutable {
      state->Value = ask();
      THandOver::Finish(state);
    });
    FState->Await(ms);
  }
  bool Asked() const { return bool(FState); }
  // Whether the answer is there; nothing asked counts as not there.
  bool Ready() const { return FState && FState->IsFinished(); }
  // Only once Ready.
  const T& Value() const { return FState->Value; }

private:
  struct TState : THandOver {
    T Value{};
  };
  std::shared_ptr<TState> FState;
};

template <class T>
std::optional<T> TIoThreads::Ask(std::function<T()> ask, int ms) {
  struct TAnswer {
    QWaitCondition Ready;
    std::optional<T> Value;
  };
  auto answer = std::make_shared<TAnswer>();
  Post([answer, ask = std::move(ask)]() mutable {
    T value = ask();
    TLockGuard lock(HandOverMutex());
    answer->Value = std::move(value);
    answer->Ready.wakeAll();
    answer.reset();  // under the mutex: see HandOverMutex
  });
  const QDeadlineTimer deadline(ms);
  TLockGuard lock(HandOverMutex());
  while (!answer->Value && !deadline.hasExpired())
    lock.Wait(answer->Ready, ulong(std::max<qint64>(1, deadline.remainingTime())));
  return answer->Value;
}

template <class T>
std::optional<T> TIoThreads::AskOne(const QString& key, std::function<T()> ask, int ms) {
  {
    TLockGuard lock(FMutex);
    if (FAsking.contains(key)) return std::nullopt;
    FAsking.insert(key);
  }
  return Ask<T>(
      [this, key, ask = std::move(ask)] {
        T value = ask();
        TLockGuard lock(FMutex);
        FAsking.remove(key);
        return value;
      },
      ms);
}
