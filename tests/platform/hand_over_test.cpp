#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include "eventually.h"
#include "hand_over.h"

namespace {
// Reads every event of the application before its receiver does, as the
// file operation's input guard does.
class TTypeReader : public QObject {
public:
  int Seen = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::None) ++Seen;
    return false;
  }
};
}  // namespace

// Calls from two threads run on the interface thread, each thread's in the
// order it posted them, also while a filter reads every event first (under
// ThreadSanitizer a call that rode in an event of the posting thread was
// seen as a race with the filter), and a call posting another runs it later.
TEST(HandOver, CallsReachTheInterfaceThreadInOrder) {
  TTypeReader reader;
  qApp->installEventFilter(&reader);
  const Qt::HANDLE ui = QThread::currentThreadId();
  constexpr int kCalls = 500;
  std::vector<int> ran[2];
  bool wrongThread = false, nestedRan = false;
  auto post = [&](int who) {
    for (int i = 0; i < kCalls; ++i)
      RunOnInterfaceThread([&, who, i] {
        wrongThread |= QThread::currentThreadId() != ui;
        ran[who].push_back(i);
      });
  };
  // The calls run while the threads still post.
  std::thread a(post, 0), b(post, 1);
  RunOnInterfaceThread([&] { RunOnInterfaceThread([&] { nestedRan = true; }); });
  EXPECT_TRUE(Eventually([&] { return nestedRan && ran[0].size() == kCalls && ran[1].size() == kCalls; }));
  a.join();
  b.join();
  qApp->removeEventFilter(&reader);
  EXPECT_FALSE(wrongThread);
  for (const auto& calls : ran)
    for (int i = 0; i < int(calls.size()); ++i) ASSERT_EQ(calls[size_t(i)], i);
  EXPECT_GT(reader.Seen, 0);
}
