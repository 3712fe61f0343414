// Questions of file operations come up in front of the window the work came
// from, drawn, with the keyboard focus, and belong to that window.
#include <gtest/gtest.h>

#include <QFileInfo>

#include "harness.h"

namespace {

QString TransientFor(const TE2eWorld& w, const QString& window) {
  const QString out = w.Run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("WM_TRANSIENT_FOR")});
  const qsizetype hash = out.indexOf(u'#');
  return hash < 0 ? QString() : QString::number(out.mid(hash + 1).trimmed().toULongLong(nullptr, 16));
}

}  // namespace

TEST(Questions, ComeUpInFrontOfTheirWindowWithTheFocus) {
  TE2eWorld w;
  ASSERT_TRUE(w.X().Ok());
  const QString src = w.Home() + QStringLiteral("/src"), dst = w.Home() + QStringLiteral("/dst");
  w.WriteFile(QStringLiteral("home/src/x.txt"), "new x\n");
  w.WriteFile(QStringLiteral("home/src/y.txt"), "new y\n");
  w.WriteFile(QStringLiteral("home/src/z.txt"), "z\n");
  w.WriteFile(QStringLiteral("home/dst/x.txt"), "old x\n");
  w.WriteFile(QStringLiteral("home/dst/y.txt"), "old y\n");
  const QByteArray projects = "DEFAULT=\"listview,C00001,8,8,420,400,,1100,-,-,," + src.toUtf8() +
                              ",report\",\"listview,C00002,440,8,420,400,,1100,-,-,," + dst.toUtf8() + ",report\"\r\n";
  QProcess* zel = nullptr;
  const QString window = w.StartPlaced(1000, 700, "LoadDefaultAtStart=True\r\n", &zel, projects);
  ASSERT_FALSE(window.isEmpty());
  ASSERT_TRUE(WaitFor([&] { return w.Objects().size() == 2; }, 20000));
  const QString main = w.WaitForWindows(QStringLiteral("inherited")).value(0, window);
  const QPoint emptyOfB = w.Objects()[1].Rect.bottomRight() - QPoint(60, 60);

  const auto answerInFront = [&](const QString& title, const QString& shot, bool confirmation = false) {
    const QString box = w.WaitForFront(title);
    ASSERT_FALSE(box.isEmpty()) << title.toStdString() << " is not in front; the stack: "
                                << w.Stacking().join(u' ').toStdString() << ", active " << w.ActiveWindow().toStdString();
    EXPECT_EQ(w.CheckInFront(box, shot), QString());
    EXPECT_EQ(TransientFor(w, box), main) << "the question belongs to no window";
    // The work waits for the answer: its progress window must not come up
    // over the question meanwhile (it would sit there at 0 %).
    const bool progress =
        WaitFor([&] { return !w.Windows(QStringLiteral("^(Copying|Moving|Deleting)$")).isEmpty(); }, 1500);
    EXPECT_EQ(w.Stacking().value(w.Stacking().size() - 1), box) << "the question went under another window";
    // Before a confirmation nothing is done: no progress shows behind it.
    if (confirmation) {
      EXPECT_FALSE(progress) << "a progress window behind the confirmation";
    }
    w.Press({QStringLiteral("Return")});
  };

  // A copy onto an existing file: "Item exists" in front; Enter replaces.
  w.ClickAt(w.Place(QStringLiteral("C00001"), QStringLiteral("x.txt")).center());
  w.Press({QStringLiteral("ctrl+c")});
  w.ClickAt(emptyOfB);
  w.Press({QStringLiteral("ctrl+v")});
  answerInFront(QStringLiteral("^Item exists$"), QStringLiteral("questions-paste-conflict"));
  EXPECT_TRUE(WaitFor([&] { return w.ReadFile(QStringLiteral("home/dst/x.txt")) == "new x\n"; }));

  // A move by drag and drop onto an existing file: the same.
  w.DragMouse(w.Place(QStringLiteral("C00001"), QStringLiteral("y.txt")).center(), emptyOfB);
  answerInFront(QStringLiteral("^Item exists$"), QStringLiteral("questions-drop-conflict"));
  EXPECT_TRUE(WaitFor([&] { return w.ReadFile(QStringLiteral("home/dst/y.txt")) == "new y\n"; }));
  EXPECT_TRUE(WaitFor([&] { return !QFileInfo::exists(src + QStringLiteral("/y.txt")); }));

  // "Move to Trash" from the context menu asks in front too.
  w.ClickAt(w.Place(QStringLiteral("C00001"), QStringLiteral("z.txt")).center(), 1, 3);
  QRect verb;
  ASSERT_TRUE(WaitFor([&] { return (verb = w.Geometry(QStringLiteral("ShellVerb18"))).isValid(); }));
  w.ClickAt(verb.center());
  answerInFront(QStringLiteral("^Delete$"), QStringLiteral("questions-trash"), true);
  EXPECT_TRUE(WaitFor([&] { return w.TrashList().contains(src + QStringLiteral("/z.txt")); }));

  w.Press({QStringLiteral("ctrl+q")});
  EXPECT_TRUE(TE2eWorld::WaitExit(zel));
}
