/*
 * Runs a small web server on a loopback port in its own thread and drives the program's browser
 * add-on against it, so every page the panes load comes from this process. The server listens on a
 * port the kernel picks. It reads each connection up to the end of the headers, answers once and
 * closes it. The test loads a project of two browser modules, a memo pad, a label and a debug
 * pane. It checks that addresses reach every pane after loading, typing, a preferences change and
 * the Addon manager, and that the new home is written to zel32.ini and shown again after a
 * restart.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <QImage>
#include <QThread>

#include "harness.h"

namespace {

// A web server on the loopback interface that serves a few small pages, so
// the test never reaches outside the machine.
class TLoopbackHttp {
public:
  // The zeroed address leaves sin_port at 0, so bind takes any free port and getsockname reads
  // back the one chosen. On any failure the constructor returns early, leaving FPort at 0 and no
  // thread, which the test's ASSERT_GT reports.
  TLoopbackHttp() {
    FSocket = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (FSocket < 0 || bind(FSocket, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(FSocket, 16) != 0 ||
        getsockname(FSocket, reinterpret_cast<sockaddr*>(&a), &n) != 0)
      return;
    FPort = ntohs(a.sin_port);
    // Started only after FPort is set and the socket listens, so Serve never polls a socket that
    // is not ready.
    FThread = std::thread([this] { Serve(); });
  }
  // Serve rechecks FStop at least every 100 ms while idle, so the join ends soon after. The socket
  // is closed only after the join, so the thread never polls a closed descriptor.
  ~TLoopbackHttp() {
    FStop = true;
    if (FThread.joinable()) FThread.join();
    if (FSocket >= 0) close(FSocket);
  }
  int Port() const { return FPort; }
  QString Url(const char* page) const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(FPort).arg(page); }

private:
  void Serve() {
    while (!FStop) {
      pollfd p{FSocket, POLLIN, 0};
      // A timeout or a poll error just loops, which keeps the FStop check running.
      if (poll(&p, 1, 100) <= 0) continue;
      const int c = accept(FSocket, nullptr, nullptr);
      if (c < 0) continue;
      QByteArray request;
      char buf[2048];
      // Only the headers are read. A client that stays silent for 2 s or closes ends the read with
      // whatever came, and that text is still parsed.
      while (!request.contains("\r\n\r\n")) {
        pollfd q{c, POLLIN, 0};
        if (poll(&q, 1, 2000) <= 0) break;
        const ssize_t got = read(c, buf, sizeof buf);
        if (got <= 0) break;
        request.append(buf, int(got));
      }
      // "GET /a.html HTTP/1.1" splits on spaces into the method, the path and the version.
      // value(1) gives an empty array when there is no second field, which leads to the 404
      // branch.
      const QByteArray path = request.split(' ').value(1);
      QByteArray body, status = "200 OK";
      // Exactly seven bytes: a slash, one character and ".html". For example "/c.html" gives the
      // title "Page C". Any other path, "/" included, gets a 404 with an empty body.
      if (path.size() == 7 && path.startsWith('/') && path.endsWith(".html")) {
        const QByteArray name = "Page " + path.mid(1, 1).toUpper();
        body = "<!DOCTYPE html><html><head><title>" + name + "</title></head><body style=\"background:#dde6f0\"><h1>" +
               name + "</h1><p>Served from the loopback interface.</p></body></html>";
      } else {
        status = "404 Not Found";
      }
      // Content-Length is the body's byte count. Connection: close matches the socket being closed
      // after this one reply.
      const QByteArray reply = "HTTP/1.1 " + status + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                               QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
      // write may send only part of the reply, so the loop resumes at the sent offset. It gives up
      // on an error or a zero return.
      for (qsizetype sent = 0; sent < reply.size();) {
        const ssize_t n = write(c, reply.constData() + sent, size_t(reply.size() - sent));
        if (n <= 0) break;
        sent += n;
      }
      close(c);
    }
  }

  int FSocket = -1;
  int FPort = 0;
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

}  // namespace

TEST(Web, BrowserPanesShowTheirHomeFollowEachOtherAndTellRelatedObjects) {
  TLoopbackHttp http;
  ASSERT_GT(http.Port(), 0);
  TE2eWorld w;
  ASSERT_TRUE(w.X().Ok());
  // W1 sends to the second browser W2 and to a memo pad; W2 sends to a label.
  const QByteArray module = ",1100,-,-,::ZEL32/AddOn/WebZMB.zmb,";
  // Each module item ends with the add-on path and then its home URL. The test later looks for
  // that exact pair, with d.html, in zel32.ini. The doubled quotes put C00011's comma-separated
  // list of targets inside its own quoted item.
  const QByteArray project =
      "DEFAULT=\"module,C00011,10,10,480,300,\"\"C00012,C00013\"\"" + module + http.Url("a.html").toUtf8() +
      "\",\"module,C00012,500,10,480,300,C00014" + module + http.Url("b.html").toUtf8() +
      "\",\"memopad,C00013,10,320,480,250,,1100,-,-,False,::ZEL32/memo/web.txt,$80000005,$80000008\""
      ",\"Label,C00014,500,320,480,60,,1100,-,-,LABEL\""
      ",\"debug,C00015,500,390,480,220,,1100,-,-,-,-,-,-,-\"\r\n";
  QProcess* zel = nullptr;
  const QString window = w.StartPlaced(1000, 660, "LoadDefaultAtStart=True\r\nProject=Web\r\n", &zel, project);
  ASSERT_FALSE(window.isEmpty());
  // All five project items must exist before any address can be checked.
  ASSERT_TRUE(WaitFor([&] { return w.Objects().size() == 5; }));
  const auto address = [&w](const QByteArray& id) {
    return w.Ask(QStringLiteral("childtext %1 Edit1").arg(QString::fromLatin1(id)));
  };
  // True only once both panes' address fields and the label hold url, waiting up to 30 s in all.
  const auto everywhere = [&](const QString& url) {
    return WaitFor(
        [&] {
          return address("C00011") == url && address("C00012") == url &&
                 w.Ask(QStringLiteral("text C00014")) == url;
        },
        30000);
  };

  // The stored project shows W1's home; W2 follows it and tells the label;
  // W1's status texts go to the memo pad.
  EXPECT_TRUE(everywhere(http.Url("a.html"))) << address("C00011").toStdString() << " / "
                                              << address("C00012").toStdString() << " / "
                                              << w.Ask(QStringLiteral("text C00014")).toStdString();
  EXPECT_TRUE(WaitFor([&] {
    const QString memo = w.Ask(QStringLiteral("text C00013"));
    return memo.contains("Opening " + http.Url("a.html")) && memo.contains(QLatin1String("Done"));
  }));
  w.Settle();
  w.Screenshot(QStringLiteral("web-home"), window);

  // Typing an address into W1 takes both panes and the label there.
  w.ClickAt(QRect(w.Ask(QStringLiteral("child C00011 Edit1")).section(u' ', 0, 0).toInt(),
                  w.Ask(QStringLiteral("child C00011 Edit1")).section(u' ', 1, 1).toInt(), 20, 10)
                .center());
  // The click before this lands on W1's address field, at the x and y taken from the first two
  // fields of the "child" reply. Ctrl+A selects the old address so the typed one replaces it.
  w.Keys(window, {QStringLiteral("ctrl+a")});
  w.TypeText(http.Url("c.html"));
  w.Keys(window, {QStringLiteral("Return")});
  EXPECT_TRUE(everywhere(http.Url("c.html"))) << address("C00012").toStdString();
  EXPECT_TRUE(WaitFor([&] { return w.Ask(QStringLiteral("text C00013")).contains("Opening " + http.Url("c.html")); }));

  // A new home position through W1's preferences (closed with Enter) is gone
  // to at once and kept in the project.
  const TE2eObject w1 = w.Objects().first();
  // A double click near W1's left edge, at its vertical centre, opens the preferences. The
  // HomePosition control showing up is the sign that they are open.
  w.ClickAt(QPoint(w1.Rect.x() + 2, w1.Rect.center().y()), 2);
  ASSERT_TRUE(WaitFor([&] { return w.Geometry(QStringLiteral("HomePosition")).isValid(); }));
  w.Screenshot(QStringLiteral("web-preferences"), window);
  w.Click(QStringLiteral("HomePosition"));
  w.Keys(window, {QStringLiteral("ctrl+a")});
  w.TypeText(http.Url("d.html"));
  w.Keys(window, {QStringLiteral("Return")});
  EXPECT_TRUE(everywhere(http.Url("d.html")));

  // "Addon" lists the module; a double click on it makes a third browser
  // pane, which shows the start page; the debug pane counts three users.
  const auto libraries = [&w] { return w.Ask(QStringLiteral("childtext C00015 InstanceMemo")); };
  // The debug pane lists each library with its count of users: two modules now, three after the
  // pane is added.
  EXPECT_TRUE(WaitFor([&] { return libraries() == QLatin1String("WebZMB.zmb:2\n"); })) << libraries().toStdString();
  w.ChooseMenu(QStringLiteral("Objects1"), QStringLiteral("Addon1"));
  const QStringList addon = w.WaitForWindows(QStringLiteral("^Addon$"));
  ASSERT_EQ(addon.size(), 1);
  w.Screenshot(QStringLiteral("web-addon-manager"), addon.first());
  const QRect list = w.Geometry(QStringLiteral("ListView1"));
  // A double click in the list, 50 px across and 36 px down from its top-left corner, where the
  // module's row is expected.
  w.ClickAt(list.topLeft() + QPoint(50, 36), 2);
  ASSERT_TRUE(WaitFor([&] { return w.Objects().size() == 6; }));
  const QString third = w.Objects().last().ID;
  EXPECT_EQ(w.Objects().last().Kind, QStringLiteral("Module"));
  // A pane made from the manager starts on the start page built into the add-on, not on a loopback
  // URL.
  EXPECT_TRUE(WaitFor([&] { return address(third.toLatin1()) == QLatin1String("qrc:/webzmb/home.html"); }));
  EXPECT_TRUE(WaitFor([&] { return libraries() == QLatin1String("WebZMB.zmb:3\n"); })) << libraries().toStdString();
  w.Settle();
  w.Screenshot(QStringLiteral("web-added"), window);
  // Alt+F then E leaves through the File menu. The ini file is checked only after the process has
  // exited.
  w.Keys(window, {QStringLiteral("alt+f"), QStringLiteral("e")});
  ASSERT_TRUE(TE2eWorld::WaitExit(zel));
  const QString ini = QString::fromUtf8(w.ReadFile(QStringLiteral("program/zel32.ini")));
  EXPECT_TRUE(ini.contains(QString::fromUtf8(module) + http.Url("d.html"))) << ini.toStdString();

  // After a restart W1 shows the new home.
  zel = w.Start();
  // Six objects show that the pane added through the manager was kept along with the project.
  ASSERT_TRUE(WaitFor([&] { return w.Objects().size() == 6; }, 20000));
  EXPECT_TRUE(WaitFor([&] { return address("C00011") == http.Url("d.html"); }, 30000));
  // The window is found by a title that contains "inherited".
  w.Keys(w.WaitForWindows(QStringLiteral("inherited")).value(0), {QStringLiteral("alt+f"), QStringLiteral("e")});
  EXPECT_TRUE(TE2eWorld::WaitExit(zel));
}
