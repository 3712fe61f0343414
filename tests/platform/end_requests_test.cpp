#include <gtest/gtest.h>

#include <signal.h>

#include <QList>

#include "end_requests.h"
#include "eventually.h"

namespace {

sighandler_t HandlerOf(int signalNumber) {
  struct sigaction now = {};
  sigaction(signalNumber, nullptr, &now);
  return now.sa_handler;
}

}  // namespace

// Each end the session asks for by signal is told once on this thread; the
// same signal again would end the program as before (its handler is gone);
// one its starter ignored (nohup) stays ignored; and everything is as it was
// once the watcher goes.
TEST(EndRequests, EachSignalIsToldOnceAndOnlyOnce) {
  signal(SIGHUP, SIG_IGN);
  {
    TEndRequests ending;
    ASSERT_TRUE(ending.Listening());
    QList<int> told;
    QObject::connect(&ending, &TEndRequests::Requested, [&](int s) { told.append(s); });
    EXPECT_EQ(HandlerOf(SIGHUP), SIG_IGN);
    for (int s : {SIGTERM, SIGINT}) {
      EXPECT_NE(HandlerOf(s), SIG_DFL) << s;
      ASSERT_EQ(raise(s), 0);
      EXPECT_TRUE(Eventually([&] { return told.contains(s); })) << s;
      EXPECT_EQ(HandlerOf(s), SIG_DFL) << s;
    }
    EXPECT_EQ(told, (QList<int>{SIGTERM, SIGINT}));
    // A second watcher in the same process takes nothing.
    TEndRequests second;
    EXPECT_FALSE(second.Listening());
  }
  EXPECT_EQ(HandlerOf(SIGHUP), SIG_IGN);
  signal(SIGHUP, SIG_DFL);
  TEndRequests again;
  EXPECT_TRUE(again.Listening());
  EXPECT_NE(HandlerOf(SIGTERM), SIG_DFL);
}
