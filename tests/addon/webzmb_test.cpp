#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QToolButton>
#include <QWebEngineHistory>
#include <QWebEngineView>

#include "bound_module.h"
#include "command_words.h"
#include "eventually.h"
#include "stack_list.h"

namespace {

// Chromium refuses to run as root with its sandbox.
[[maybe_unused]] const bool kNoSandbox = qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");

bool WaitFor(const std::function<bool()>& condition, int ms = 20000) {
  return Eventually(
      [&] {
        // Outside a running event loop, widgets let go of with deleteLater wait for this.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return condition();
      },
      ms);
}

// The module's frame and its controls, found by name: its classes are its own.
QWidget* FrameOf(QWidget* host) { return host->findChild<QWidget*>(QStringLiteral("MainFrame")); }
template <typename T>
T* Control(QWidget* frame, const char* name) {
  return frame ? frame->findChild<T*>(QLatin1String(name)) : nullptr;
}

struct TWord {
  uint32_t Word;
  QString Text;
};

}  // namespace

TEST(StackList, KeepsOnlyTheLastStringAsItsOwnCopy) {
  TStackList list;
  QByteArray source("first");
  const char* first = list.Keep(source);
  source[0] = 'X';
  EXPECT_STREQ(first, "first");
  const char* second = list.Keep(QStringLiteral("zweite \u00FC"));
  EXPECT_STREQ(second, "zweite \xC3\xBC");
  for (int i = 0; i < 100; ++i) list.Keep(QString::number(i));
  EXPECT_EQ(list.Count(), 1);
}

TEST(WebZMB, AnswersTheInterfaceWithoutAnInstance) {
  TBoundModule m;
  m.Load(QStringLiteral(ZEL_WEBZMB));
  ASSERT_EQ(m.Status, QStringLiteral("O.K."));
  const QStringList texts{m.ModuleName, m.Version, m.Information, m.Holder, m.Location, m.Manual};
  EXPECT_EQ(texts, (QStringList{"Internet Browser", "1.2", QStringLiteral("インターネットブラウザーコントロール"),
                                "QUORVANE", "https://quorvane.example/deskloom/",
                                "https://quorvane.example/deskloom/"}));
  EXPECT_EQ(m.SendReaction, 0x21800000u);
  EXPECT_EQ(m.RecvReaction, 0x21800000u);
  const auto info = [&m](int i) { return ModuleText(m.stdGetModuleInfo(i), 4096); };
  EXPECT_EQ(info(6), QStringLiteral("\tMBFLG_TEST \tMBDAT_BINARY \r\n"));
  EXPECT_EQ(info(7), CommandText(0x21800000));
  EXPECT_EQ(info(8), QStringLiteral("Invalid Index"));
  EXPECT_EQ(info(-1), QStringLiteral("Invalid Index"));
  // Windows without an instance: nothing, null or false.
  EXPECT_EQ(m.stdGetDataString(4242), nullptr);
  EXPECT_EQ(m.stdPrefenceOpen(4242), nullptr);
  EXPECT_EQ(m.stdRecvCommand(4242, 0x20808034, "x", 2), 0u);
  m.stdParentChange(4242, 4343);
  EXPECT_EQ(m.stdGetDataString(4343), nullptr);
  m.stdRelease(4242);
  // A window id the program does not know makes no instance.
  EXPECT_EQ(m.stdPrepare(0x7FFFFFF0u) & 0xFF, 0u);
}

TEST(WebZMB, InstancesLiveOnTheirPanelsBrowseAndKeepTheirHomes) {
  QWidget a, b, c;
  for (QWidget* w : {&a, &b, &c}) {
    w->resize(400, 300);
    w->show();
  }
  TBoundModule one, two;
  one.Load(QStringLiteral(ZEL_WEBZMB));
  two.Load(QStringLiteral(ZEL_WEBZMB));
  QList<TWord> words;
  one.OnSend = [&words](uint32_t word, const char* data, int) {
    words.append({word, QString::fromUtf8(data)});
    return true;
  };
  one.Prepare(uint32_t(a.winId()));
  two.Prepare(uint32_t(b.winId()));
  ASSERT_TRUE(one.Prepared && two.Prepared);
  QWidget* frame = FrameOf(&a);
  ASSERT_TRUE(frame);
  auto* edit = Control<QLineEdit>(frame, "Edit1");
  auto* back = Control<QToolButton>(frame, "SpeedButton2");
  auto* web = Control<QWebEngineView>(frame, "FWeb");
  ASSERT_TRUE(edit && back && web);
  QWidget* panel = frame->parentWidget();
  EXPECT_EQ(panel->geometry(), QRect(4, 4, 392, 292));
  a.resize(500, 320);
  EXPECT_EQ(panel->geometry(), QRect(4, 4, 492, 312));
  EXPECT_EQ(one.PrefenceOpen(), QStringLiteral("HomePosition:EditText=qrc:/webzmb/home.html"));

  // A new pane shows the start page shipped inside the module.
  ASSERT_TRUE(WaitFor([&] { return !words.isEmpty() && words.last().Word == 0x20808034u; }));
  EXPECT_EQ(words.last().Text, QStringLiteral("qrc:/webzmb/home.html"));
  EXPECT_EQ(edit->text(), QStringLiteral("qrc:/webzmb/home.html"));
  EXPECT_EQ(web->title(), QStringLiteral("Internet Browser"));
  EXPECT_TRUE(std::any_of(words.begin(), words.end(), [](const TWord& w) {
    return w.Word == 0x2080800Au && w.Text == QLatin1String("Done");
  }));

  // The home position comes from the record and from the preferences; the
  // preference text is comma text, so an address is cut at a blank.
  one.SetDataString(QStringLiteral("http://127.0.0.1:9/first"));
  EXPECT_EQ(one.GetDataString(), QStringLiteral("http://127.0.0.1:9/first"));
  ASSERT_FALSE(web->history()->canGoBack());
  back->click();  // no history: the button goes off
  ASSERT_FALSE(back->isEnabled());
  one.PrefenceClose(QStringLiteral("Relation=\r\nModule=x\r\nHomePosition=http://127.0.0.1:9/first"));
  EXPECT_FALSE(back->isEnabled()) << "the same home went home again";
  one.PrefenceClose(QStringLiteral("Relation=\r\nModule=x\r\nHomePosition=http://127.0.0.1:9/a b"));
  EXPECT_EQ(one.GetDataString(), QStringLiteral("http://127.0.0.1:9/a"));
  EXPECT_TRUE(back->isEnabled());
  one.PrefenceChanged(QStringLiteral("HomePosition=http://ignored/"));
  EXPECT_EQ(one.GetDataString(), QStringLiteral("http://127.0.0.1:9/a"));

  // The second pane is untouched, moves to a new window with its home, and
  // goes away alone.
  EXPECT_EQ(two.GetDataString(), QStringLiteral("qrc:/webzmb/home.html"));
  two.SetDataString(QStringLiteral("http://127.0.0.1:9/second"));
  two.ParentChange(uint32_t(c.winId()));
  EXPECT_EQ(two.GetDataString(), QStringLiteral("http://127.0.0.1:9/second"));
  ASSERT_TRUE(WaitFor([&] { return !FrameOf(&b) && FrameOf(&c); }));
  two.Unload();
  ASSERT_TRUE(WaitFor([&] { return !FrameOf(&c); }));
  EXPECT_EQ(FrameOf(&a), frame);
  EXPECT_EQ(one.GetDataString(), QStringLiteral("http://127.0.0.1:9/a"));
}
