/*
 * Starts the program with a stored project holding one Slave pane that runs xclock at 280 x 180,
 * and checks that the clock's window is placed inside the pane at that size and belongs to a
 * process whose executable is /usr/bin/xclock. After unlocking the project, dragging the pane must
 * carry the clock along. With the preferences open, F11 puts the program under the pointer into
 * TargetPath: "Error" over the program's own window, or the path of a second, separate xclock over
 * that one. Deleting the object, once confirmed, must end the clock's process and remove its
 * window.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QThread>

#include "harness.h"

namespace {

// Takes the first id xdotool prints for a visible window whose name matches exactly, since the
// name is anchored with ^ and $; the result is empty when no window matches.
QString ClockWindow(const TE2eWorld& w, const QString& name) {
  return w.Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                    QStringLiteral("^") + name + QStringLiteral("$")})
      .section(u'\n', 0, 0);
}

// Reads the pid that xdotool reports for the window; output that does not parse gives 0, which the
// ASSERT_GT below rejects.
qint64 WindowPid(const TE2eWorld& w, const QString& window) {
  return w.Xdotool({QStringLiteral("getwindowpid"), window}).trimmed().toLongLong();
}

// A process counts as gone when its /proc stat file cannot be opened, or when the state after the
// command name's closing parenthesis is Z, a zombie not yet reaped.
bool ProcessGone(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  return !stat.open(QIODevice::ReadOnly) || stat.readAll().contains(") Z ");
}

}  // namespace

TEST(Slave, CapturesARealProgramMovesWithItAndEndsItWhenDeleted) {
  TE2eWorld w;
  ASSERT_TRUE(w.X().Ok());
  QProcess* zel = nullptr;
  // A stored project whose slave runs xclock at 280 x 180.
  const QString window = w.StartPlaced(
      1000, 700, "LoadDefaultAtStart=True\r\nProject=Clock\r\n", &zel,
      "DEFAULT=\"Slave,C00001,40,30,300,240,,1100,-,-,/usr/bin/xclock,280,180\"\r\n");
  ASSERT_FALSE(window.isEmpty());
  ASSERT_TRUE(WaitFor([&] { return w.Objects().size() == 1; }));
  const TE2eObject slave = w.Objects().first();
  EXPECT_EQ(slave.Kind, QStringLiteral("Slave"));

  // The clock sits inside the pane at the wanted size, 4 pixels in.
  QString clock;
  ASSERT_TRUE(WaitFor([&] {
    clock = ClockWindow(w, QStringLiteral("xclock"));
    return !clock.isEmpty() && w.WindowGeometry(clock).topLeft() == slave.Rect.topLeft() + QPoint(5, 5);
  })) << "clock at " << w.WindowGeometry(clock).x() << "," << w.WindowGeometry(clock).y();
  EXPECT_EQ(w.WindowGeometry(clock).size(), QSize(280, 180));
  const qint64 pid = WindowPid(w, clock);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget(), QStringLiteral("/usr/bin/xclock"));
  w.Settle();
  const QImage shot(w.Screenshot(QStringLiteral("slave-captured"), window));
  ASSERT_FALSE(shot.isNull());

  // Dragging the pane by its margin below the clock takes the clock along
  // (once the loaded project is unlocked).
  w.ChooseMenu(QStringLiteral("App1"), QStringLiteral("Locked1"));
  // A point on the pane's margin below the clock, so the press lands on the pane itself and not
  // inside the captured clock window.
  const QPoint grip(slave.Rect.x() + 40, slave.Rect.bottom() - 20);
  w.DragMouse(grip, grip + QPoint(250, 120));
  const QRect moved = w.Objects().first().Rect;
  EXPECT_EQ(moved.topLeft(), slave.Rect.topLeft() + QPoint(250, 120));
  EXPECT_TRUE(WaitFor([&] { return w.WindowGeometry(clock).topLeft() == moved.topLeft() + QPoint(5, 5); }));

  // F11 while the preferences are open names the program under the pointer:
  // another program, or "Error" over Deskloom itself.
  QProcess other;
  other.setProcessEnvironment(w.Env());
  // The second clock's 120 x 120 square at 1120,800 has its centre at 1180,860, the point used for
  // F11 below.
  other.start(QStringLiteral("xclock"), {QStringLiteral("-name"), QStringLiteral("otherclock"),
                                         QStringLiteral("-geometry"), QStringLiteral("120x120+1120+800")});
  QString otherWindow;
  ASSERT_TRUE(WaitFor([&] { return !(otherWindow = ClockWindow(w, QStringLiteral("otherclock"))).isEmpty(); }));
  w.ClickAt(QPoint(moved.x() + 40, moved.bottom() - 20), 2);
  ASSERT_TRUE(w.Geometry(QStringLiteral("TargetPath")).isValid());
  w.Screenshot(QStringLiteral("slave-preferences"), window);
  const auto f11At = [&](QPoint p) {
    w.Xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())});
    w.Xdotool({QStringLiteral("key"), QStringLiteral("F11")});
  };
  const auto targetIs = [&](const QString& path) {
    return WaitFor([&] { return w.Ask(QStringLiteral("prefs C00001")).contains("TargetPath=" + path + "\n"); }, 5000);
  };
  // This point is expected to lie over the program's own window, which F11 reports as "Error".
  f11At(QPoint(500, 600));
  EXPECT_TRUE(targetIs(QStringLiteral("Error"))) << w.Ask(QStringLiteral("prefs C00001")).toStdString();
  f11At(QPoint(1180, 860));
  EXPECT_TRUE(targetIs(QStringLiteral("/usr/bin/xclock"))) << w.Ask(QStringLiteral("prefs C00001")).toStdString();
  // Enter in the field closes the form; the same program keeps running.
  w.Click(QStringLiteral("TargetPath"));
  w.Keys(window, {QStringLiteral("Return")});
  ASSERT_TRUE(WaitFor([&] { return !w.Geometry(QStringLiteral("TargetPath")).isValid(); }));
  // An unchanged pid shows that closing the form kept the captured program running and did not
  // start it again.
  EXPECT_EQ(WindowPid(w, clock), pid);
  other.kill();
  other.waitForFinished();

  // Deleting the object ends the program and its window.
  w.ClickAt(QPoint(moved.x() + 40, moved.bottom() - 20));
  w.ChooseMenu(QStringLiteral("Objects1"), QStringLiteral("Delete1"));
  // Deleting an object asks first.
  const QString question = w.WaitForFront(QStringLiteral("^Confirm$"));
  ASSERT_FALSE(question.isEmpty());
  w.Press({QStringLiteral("Return")});
  EXPECT_TRUE(WaitFor([&] { return w.Objects().isEmpty(); }));
  // ProcessGone also accepts a zombie, so this passes once the clock has exited, even before its
  // parent reaps it.
  EXPECT_TRUE(WaitFor([&] { return ProcessGone(pid); }, 5000));
  EXPECT_FALSE(w.WindowGeometry(clock).isValid());
  w.Keys(window, {QStringLiteral("alt+f"), QStringLiteral("e")});
  EXPECT_TRUE(TE2eWorld::WaitExit(zel));
}
