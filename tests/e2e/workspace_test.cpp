// A new user's workspace comes back after a restart, with what they had
// selected and opened; leaving a changed layout asks first.
#include <gtest/gtest.h>

#include <signal.h>

#include <functional>

#include <QDir>
#include <QFileInfo>

#include "harness.h"

namespace {

QRect Place(const TE2eWorld& w, const QString& id, const QString& text, int timeoutMs = 10000) {
  QRect r;
  WaitFor([&] { return (r = ParseRect(w.Ask(QStringLiteral("place ") + id + u' ' + text))).isValid(); }, timeoutMs);
  return r;
}

// The program started and its window in front, with its menus alive (they
// come alive once the start is over); empty when it did not come.
QString StartAndWaitForMenus(TE2eWorld& w, QProcess*& zel) {
  zel = w.Start();
  const QString window = w.WaitForFront(QStringLiteral("^Deskloom$"), 20000);
  if (window.isEmpty()) return {};
  const bool alive = WaitFor([&] {
    w.Click(QStringLiteral("Objects1"));
    if (w.Geometry(QStringLiteral("TreeView1")).isValid()) return true;
    w.Press({QStringLiteral("Escape")});
    return false;
  });
  w.Press({QStringLiteral("Escape")});
  return alive ? window : QString();
}

}  // namespace

TEST(Workspace, ComesBackAfterARestartAndAChangedLayoutIsNotDroppedSilently) {
  TE2eWorld w;
  ASSERT_TRUE(w.X().Ok());
  const QString work = w.Home() + QStringLiteral("/work");
  for (const char* f : {"a.txt", "b.txt", "c.txt"}) w.WriteFile(QStringLiteral("home/work/") + QLatin1String(f), "x\n");
  QDir().mkpath(work + QStringLiteral("/inner/deep"));

  // A first start: no data file yet.
  QProcess* zel = nullptr;
  QString window = StartAndWaitForMenus(w, zel);
  ASSERT_FALSE(window.isEmpty());
  w.ChooseMenu(QStringLiteral("Objects1"), QStringLiteral("TreeView1"));
  w.ChooseMenu(QStringLiteral("Objects1"), QStringLiteral("mnuAddListView1"));
  ASSERT_EQ(w.Objects().size(), 2);
  const QString tree = w.Objects()[0].ID, list = w.Objects()[1].ID;

  // The list goes to the folder typed into its location line.
  w.ClickAt(ParseRect(w.Ask(QStringLiteral("child ") + list + QStringLiteral(" LocationEdit"))).center());
  w.Press({QStringLiteral("ctrl+a")});
  w.TypeText(work + u'/');
  w.Press({QStringLiteral("Return")});
  w.ClickAt(Place(w, list, QStringLiteral("b.txt")).center());
  // The tree: Home opened, "work" chosen and opened.
  w.ClickAt(Place(w, tree, QStringLiteral("Home")).center(), 2);
  w.ClickAt(Place(w, tree, QStringLiteral("work")).center());
  w.Press({QStringLiteral("Right")});
  ASSERT_TRUE(Place(w, tree, QStringLiteral("inner")).isValid());

  // Saved as a project with Ctrl+S; the name is asked in front.
  w.ClickAt(w.Geometry(QStringLiteral("GridScrollBox")).bottomRight() - QPoint(20, 20));
  w.Press({QStringLiteral("ctrl+s")});
  const QString ask = w.WaitForFront(QStringLiteral("^Project$"));
  ASSERT_FALSE(ask.isEmpty());
  EXPECT_EQ(w.CheckInFront(ask, QStringLiteral("workspace-save-name")), QString());
  w.Press({QStringLiteral("ctrl+a")});
  w.TypeText(QStringLiteral("Photos"));
  w.Press({QStringLiteral("Return")});
  EXPECT_TRUE(WaitFor([&] { return w.Title(window) == QStringLiteral("Photos"); }));
  w.Press({QStringLiteral("ctrl+q")});
  ASSERT_TRUE(TE2eWorld::WaitExit(zel));
  EXPECT_TRUE(w.ReadFile(QStringLiteral("program/zel32.ini")).contains("LoadDefaultAtStart=True"));
  EXPECT_TRUE(QFileInfo::exists(w.ProgramFolder() + QStringLiteral("/zel32.session")));

  // Started again: the workspace is back, the list's selection and the
  // tree's open folder with it.
  zel = w.Start();
  window = w.WaitForWindows(QStringLiteral("^Photos \\(inherited\\)$")).value(0);
  ASSERT_FALSE(window.isEmpty()) << "no workspace came back";
  ASSERT_TRUE(WaitFor([&] { return w.Objects().size() == 2; }));
  EXPECT_TRUE(WaitFor([&] { return w.Ask(QStringLiteral("selected ") + list) == work + QStringLiteral("/b.txt"); }))
      << w.Ask(QStringLiteral("selected ") + list).toStdString();
  EXPECT_TRUE(Place(w, tree, QStringLiteral("inner"), 5000).isValid()) << "the tree's open folder is closed";
  w.ImportScreen(QStringLiteral("workspace-back"));

  // A label added, then another project chosen: Save / Discard / Cancel.
  w.ChooseMenu(QStringLiteral("Objects1"), QStringLiteral("mnuAddLabel1"));
  ASSERT_EQ(w.Objects().size(), 3);
  const auto chooseProject = [&](const QString& answer) {
    w.ChooseMenu(QStringLiteral("Projects1"), QStringLiteral("Project:Photos"));
    const QString box = w.WaitForFront(QStringLiteral("^Project$"));
    ASSERT_FALSE(box.isEmpty()) << "no question before the changed layout is left";
    EXPECT_EQ(w.CheckInFront(box, QStringLiteral("workspace-leave-") + answer), QString());
    w.Click(answer);
  };
  chooseProject(QStringLiteral("Choice2"));  // Cancel: the layout stays
  EXPECT_EQ(w.Objects().size(), 3);
  chooseProject(QStringLiteral("Choice1"));  // Discard: the project opens as saved
  EXPECT_TRUE(WaitFor([&] { return w.Objects().size() == 2; }));
  EXPECT_TRUE(WaitFor([&] { return w.Title(window) == QStringLiteral("Photos"); }));

  // Browsing alone is no change to save: switching asks nothing.
  w.ClickAt(Place(w, list, QStringLiteral("inner")).center(), 2);
  EXPECT_TRUE(WaitFor([&] { return w.Ask(QStringLiteral("location ") + list) == work + QStringLiteral("/inner"); }));
  w.ChooseMenu(QStringLiteral("Projects1"), QStringLiteral("Project:Photos"));
  EXPECT_TRUE(WaitFor([&] { return w.Ask(QStringLiteral("location ") + list) == work; }));
  EXPECT_TRUE(w.Windows(QStringLiteral("^Project$")).isEmpty());
  w.Press({QStringLiteral("ctrl+q")});
  EXPECT_TRUE(TE2eWorld::WaitExit(zel));
}

// A logout or a shutdown ends the program with SIGTERM, a closed terminal
// with SIGHUP: the workspace is stored as when the window is closed, and
// comes back on the folder the tree showed, in the maximised window.
TEST(Workspace, ComesBackAfterTheSessionEndedTheProgram) {
  TE2eWorld w;
  ASSERT_TRUE(w.X().Ok());
  const QString work = w.Home() + QStringLiteral("/work");
  QDir().mkpath(work + QStringLiteral("/inner"));
  QProcess* zel = nullptr;
  QString window = StartAndWaitForMenus(w, zel);
  ASSERT_FALSE(window.isEmpty());
  w.ChooseMenu(QStringLiteral("Objects1"), QStringLiteral("TreeView1"));
  ASSERT_EQ(w.Objects().size(), 1);
  const QString tree = w.Objects()[0].ID;
  w.ClickAt(Place(w, tree, QStringLiteral("Home")).center(), 2);
  w.ClickAt(Place(w, tree, QStringLiteral("work")).center());
  ASSERT_TRUE(WaitFor([&] { return w.Ask(QStringLiteral("location ") + tree) == work; }));
  // Maximised as a person does it: a double click on the title bar.
  const QRect normal = w.WindowGeometry(window);
  w.ClickAt(QPoint(normal.center().x(), normal.top() - 8), 2);
  const QSize screen(1280, 1024);
  const auto maximised = [&](const QString& id) {
    return WaitFor([&] {
      const QRect r = w.WindowGeometry(id);
      return r.width() == screen.width() && r.height() > screen.height() - 60;
    });
  };
  ASSERT_TRUE(maximised(window)) << "the title bar's double click did not maximise";

  const struct {
    const char* Name;
    std::function<void(QProcess*)> End;
    QString Folder;  // where the tree is when the program is ended
  } ends[] = {
      {"SIGTERM", [](QProcess* p) { p->terminate(); }, work},
      {"SIGHUP", [](QProcess* p) { ::kill(pid_t(p->processId()), SIGHUP); }, work + QStringLiteral("/inner")},
  };
  for (const auto& end : ends) {
    SCOPED_TRACE(end.Name);
    if (end.Folder != w.Ask(QStringLiteral("location ") + tree)) {
      // Opened from its parent, which the tree shows chosen.
      w.ClickAt(Place(w, tree, QFileInfo(QFileInfo(end.Folder).path()).fileName()).center());
      w.Press({QStringLiteral("Right")});
      w.ClickAt(Place(w, tree, QFileInfo(end.Folder).fileName()).center());
      ASSERT_TRUE(WaitFor([&] { return w.Ask(QStringLiteral("location ") + tree) == end.Folder; }));
    }
    end.End(zel);
    ASSERT_TRUE(TE2eWorld::WaitExit(zel));
    EXPECT_EQ(zel->exitStatus(), QProcess::NormalExit);
    zel = w.Start();
    window = w.WaitForWindows(QStringLiteral("^Deskloom \\(inherited\\)$")).value(0);
    ASSERT_FALSE(window.isEmpty()) << "no workspace came back";
    ASSERT_TRUE(WaitFor([&] { return w.Objects().size() == 1; }));
    EXPECT_TRUE(WaitFor([&] { return w.Ask(QStringLiteral("location ") + tree) == end.Folder; }))
        << w.Ask(QStringLiteral("location ") + tree).toStdString();
    EXPECT_TRUE(maximised(window)) << "the window came back at " << w.WindowGeometry(window).width() << " x "
                                   << w.WindowGeometry(window).height();
  }
  w.ImportScreen(QStringLiteral("workspace-after-session-end"));
  w.Press({QStringLiteral("ctrl+q")});
  EXPECT_TRUE(TE2eWorld::WaitExit(zel));
}
