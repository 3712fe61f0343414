/*
 * Runs the program under test on a private virtual X display with a stacking window manager,
 * drives it with X tools, and reads back what it shows. TXvfb owns the display server and window
 * manager processes and stops both when destroyed. TE2eWorld builds a fresh tree of folders
 * holding a copy of the program, starts it with Env() pointing at that display, those folders and
 * a local-socket name, and keeps every started process until its destructor kills them. Input goes
 * through xdotool, and after each step Settle() asks the program over the socket to finish pending
 * work. Ask, Objects, Place, Geometry and Settle only get answers once a started program is
 * listening on the socket.
 */
#include <gtest/gtest.h>

#include "harness.h"

#include <csignal>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLocalSocket>
#include <QRect>
#include <QSet>
#include <QThread>

TXvfb::TXvfb() {
  // Xvfb is given -displayfd, so it picks a free display number and writes it, ended by a newline,
  // to this pipe instead of the test guessing a free one.
  int fds[2];
  if (pipe(fds) != 0) return;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
           "-noreset", static_cast<char*>(nullptr));
    // _exit, not exit, so a failed exec in the forked copy runs none of the parent's atexit
    // handlers or test state.
    _exit(127);
  }
  // The parent's write end must be closed, or read would never see end of file if Xvfb died before
  // writing its number.
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return;
  }
  FPid = pid;
  char buf[32] = {};
  ssize_t n = 0, got;
  // Reads until a newline, end of file or 31 bytes; "99\n" trims to "99" and gives the display
  // ":99".
  while (n < ssize_t(sizeof buf) - 1 && (got = read(fds[0], buf + n, sizeof buf - 1 - n)) > 0) {
    n += got;
    if (memchr(buf, '\n', size_t(n))) break;
  }
  close(fds[0]);
  const QByteArray number = QByteArray(buf, int(n)).trimmed();
  // No number means Xvfb ended early; FDisplay stays empty and no window manager is started.
  if (number.isEmpty()) return;
  FDisplay = QStringLiteral(":") + QString::fromLatin1(number);

  // A real stacking window manager, as on a person's desktop.
  const pid_t wm = fork();
  // DISPLAY is set in the child before exec so openbox connects to this server and not to the
  // caller's.
  if (wm == 0) {
    setenv("DISPLAY", FDisplay.toLocal8Bit().constData(), 1);
    execlp("openbox", "openbox", "--sm-disable", "--config-file", "/etc/xdg/openbox/rc.xml",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  FWindowManager = wm;
  // Managed once it has put its check window on the root.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), FDisplay);
  // Polls until the root window carries _NET_SUPPORTING_WM_CHECK, i.e. the manager is running;
  // each attempt waits at most 5 s for xprop.
  WaitFor([&] {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    p.waitForFinished(5000);
    return p.readAllStandardOutput().contains("window id");
  });
}

// Stops the window manager before the server and reaps each with waitpid so neither is left as a
// zombie.
TXvfb::~TXvfb() {
  if (FWindowManager > 0) {
    kill(pid_t(FWindowManager), SIGTERM);
    int status;
    waitpid(pid_t(FWindowManager), &status, 0);
  }
  if (FPid > 0) {
    kill(pid_t(FPid), SIGTERM);
    int status;
    waitpid(pid_t(FPid), &status, 0);
  }
}

TE2eWorld::TE2eWorld() {
  for (const QString& f : {ProgramFolder(), Home(), Temp(), Runtime()}) QDir().mkpath(f);
  // XDG_RUNTIME_DIR must be owned by the user with mode 0700, so group and other bits are dropped.
  QFile::setPermissions(Runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // ZEL32_E2E_BINARY runs the tests against another build (an older one, to
  // see a test fail before its fix).
  const QString binary = qEnvironmentVariableIsSet("ZEL32_E2E_BINARY") ? qEnvironmentVariable("ZEL32_E2E_BINARY")
                                                                        : QStringLiteral(ZEL32_BINARY);
  QFile::copy(binary, ProgramFolder() + QStringLiteral("/zel32"));
  QDir().mkpath(ProgramFolder() + QStringLiteral("/AddOn"));
  QFile::copy(QStringLiteral(ZEL_WEBZMB), ProgramFolder() + QStringLiteral("/AddOn/WebZMB.zmb"));
  // The user guide, as the program folder holds it.
  const QDir help(QStringLiteral(ZEL_PROGRAM_DIR "/help"));
  QDir().mkpath(ProgramFolder() + QStringLiteral("/help"));
  for (const QString& f : help.entryList(QDir::Files)) QFile::copy(help.filePath(f), ProgramFolder() + QStringLiteral("/help/") + f);
  QDir().mkpath(QStringLiteral(E2E_OUTPUT_DIR));
}

// Kills any process from Start that still runs, waits up to 5 s, then deletes it; the world owns
// these pointers.
TE2eWorld::~TE2eWorld() {
  for (QProcess* p : FProcesses) {
    if (p->state() != QProcess::NotRunning) {
      p->kill();
      p->waitForFinished(5000);
    }
    delete p;
  }
}

QProcessEnvironment TE2eWorld::Env() const {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), FX.Display());
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  env.insert(QStringLiteral("HOME"), Home());
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Runtime());
  env.insert(QStringLiteral("TMPDIR"), Temp());
  env.insert(QStringLiteral("ZEL32_AUTOMATION"), SocketName());
  // Chromium (the web module) refuses to run as root with its sandbox.
  env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
  // These are removed so config, data and cache locations derive from the private HOME, and
  // nothing in the child is steered to Wayland.
  for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "WAYLAND_DISPLAY"})
    env.remove(QLatin1String(v));
  return env;
}

// Creates missing parent folders and replaces any existing content; open and write results are not
// checked.
void TE2eWorld::WriteFile(const QString& relative, const QByteArray& content) const {
  const QString path = Root() + u'/' + relative;
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  f.open(QIODevice::WriteOnly | QIODevice::Truncate);
  f.write(content);
}

QByteArray TE2eWorld::ReadFile(const QString& relative) const {
  QFile f(Root() + u'/' + relative);
  // A missing or unreadable file reads as an empty array, the same as an empty file.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QProcess* TE2eWorld::Start(const QStringList& arguments) {
  auto* p = new QProcess;
  p->setProcessEnvironment(Env());
  p->setWorkingDirectory(Root());
  // The program's stderr goes straight to the test output, while its stdout stays readable through
  // the QProcess.
  p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p->start(ProgramFolder() + QStringLiteral("/zel32"), arguments);
  p->waitForStarted(10000);
  // Kept so the destructor can stop the process; the waitForStarted result is not checked.
  FProcesses.append(p);
  return p;
}

QString TE2eWorld::StartPlaced(int width, int height, const QByteArray& moreSettings, QProcess** process,
                               const QByteArray& projects) {
  // The window is placed at 0,0 with the given size, moreSettings lands in [Application], and
  // projects becomes the [Project] section.
  WriteFile(QStringLiteral("program/zel32.ini"),
            "[QUORVANE -Deskloom v1.8 -]\r\n[Application]\r\n" + moreSettings + "Left=0\r\nTop=0\r\nWidth=" +
                QByteArray::number(width) + "\r\nHeight=" + QByteArray::number(height) + "\r\n[Project]\r\n" +
                projects);
  QProcess* p = Start();
  if (process) *process = p;
  // Returns the first window whose title matches the pattern, or an empty string if none appears
  // before WaitForWindows times out.
  return WaitForWindows(QStringLiteral("^Deskloom$")).value(0);
}

QString TE2eWorld::Run(const QString& program, const QStringList& args, int timeoutMs, int* exitCode) const {
  QProcess p;
  p.setProcessEnvironment(Env());
  p.start(program, args);
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished();
  }
  // A process that crashed or was killed after the timeout reports -1; only stdout is returned.
  if (exitCode) *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  return QString::fromUtf8(p.readAllStandardOutput());
}

QString TE2eWorld::Xdotool(const QStringList& args, int* exitCode) const {
  return Run(QStringLiteral("xdotool"), args, 20000, exitCode);
}

QRect TE2eWorld::WindowGeometry(const QString& window) const {
  int code = -1;
  const QString info = Run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window}, 20000, &code);
  if (code != 0) return {};
  const auto value = [&info](const char* key) {
    const qsizetype at = info.indexOf(QLatin1String(key));
    // A key xwininfo did not print gives -1; for "Width: 800" the text after the key is trimmed to
    // 800.
    return at < 0 ? -1 : info.mid(at + qsizetype(strlen(key))).section(u'\n', 0, 0).trimmed().toInt();
  };
  return QRect(value("Absolute upper-left X:"), value("Absolute upper-left Y:"), value("Width:"), value("Height:"));
}

// --onlyvisible leaves out unmapped windows, so a closed window no longer counts; the pattern is a
// regular expression matched against titles.
QStringList TE2eWorld::Windows(const QString& titlePattern) const {
  return Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), titlePattern})
      .split(u'\n', Qt::SkipEmptyParts);
}

QStringList TE2eWorld::WaitForWindows(const QString& titlePattern, int timeoutMs) const {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < timeoutMs) {
    const QStringList w = Windows(titlePattern);
    if (!w.isEmpty()) return w;
    // Polls every 100 ms until at least one match or the timeout.
    QThread::msleep(100);
  }
  return {};
}

void TE2eWorld::CloseWindow(const QString& window) const {
  int code = -1;
  Run(QStringLiteral(E2E_CLOSE_WINDOW), {window}, 20000, &code);
  // A failed close request is a non-fatal expectation, so the test goes on.
  EXPECT_EQ(code, 0) << "no close request sent to " << window.toStdString();
}

QString TE2eWorld::Title(const QString& window) const {
  QString title = Xdotool({QStringLiteral("getwindowname"), window});
  // xdotool ends the name with a newline, which would break exact title comparisons.
  if (title.endsWith(u'\n')) title.chop(1);
  return title;
}

void TE2eWorld::Keys(const QString& window, const QStringList& keys) const {
  // --sync waits until the window really has focus, so the keys that follow go to it.
  Xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
  for (const QString& k : keys) {
    Xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), k});
    Settle();
  }
}

// With no window id the helper script captures the whole screen.
QString TE2eWorld::Screenshot(const QString& name, const QString& window) const {
  const QString path = QStringLiteral(E2E_OUTPUT_DIR) + u'/' + name + QStringLiteral(".png");
  QStringList args{path};
  if (!window.isEmpty()) args << window;
  Run(QStringLiteral(E2E_SCREENSHOT), args);
  return path;
}

bool TE2eWorld::WaitExit(QProcess* p, int timeoutMs) {
  // Checked first because QProcess::waitForFinished returns false for a process that is not
  // running, which would report an ended program as still running.
  return p->state() == QProcess::NotRunning || p->waitForFinished(timeoutMs);
}

QRect TE2eWorld::Place(const QString& id, const QString& text) const {
  QRect r;
  // Polls up to 10 s; a row or item never found gives an invalid rectangle.
  WaitFor([&] { return (r = ParseRect(Ask(QStringLiteral("place ") + id + u' ' + text))).isValid(); }, 10000);
  return r;
}

QString TE2eWorld::Ask(const QString& command) const {
  QLocalSocket socket;
  // Up to 100 tries, each waiting 200 ms plus 100 ms of sleep, so about 30 s for a program still
  // starting before giving up with "no connection".
  for (int attempt = 0; attempt < 100; ++attempt) {
    socket.connectToServer(SocketName());
    if (socket.waitForConnected(200)) break;
    QThread::msleep(100);
  }
  if (socket.state() != QLocalSocket::ConnectedState) return QStringLiteral("no connection");
  socket.write(command.toUtf8() + "\n");
  socket.flush();
  QByteArray reply;
  QElapsedTimer t;
  t.start();
  // Each reply ends with a line holding a single dot; "8 8 480 420\n.\n" becomes "8 8 480 420"
  // after the three end bytes are cut.
  while (!reply.endsWith("\n.\n") && t.elapsed() < 20000) {
    if (socket.waitForReadyRead(200)) reply += socket.readAll();
  }
  reply.chop(3);
  return QString::fromUtf8(reply);
}

// A single 1 s connection attempt, and silence when nobody listens, so steps after the program has
// ended still return quickly; the reply is dropped, only the wait matters.
void TE2eWorld::Settle() const {
  QLocalSocket socket;
  socket.connectToServer(SocketName());
  if (!socket.waitForConnected(1000)) return;
  socket.write("settle\n");
  socket.flush();
  QByteArray reply;
  QDeadlineTimer deadline(10000);
  // Stops at the end marker, after 10 s, or when the program drops the connection.
  while (!reply.endsWith("\n.\n") && !deadline.hasExpired() && socket.state() == QLocalSocket::ConnectedState)
    if (socket.waitForReadyRead(200)) reply += socket.readAll();
}

QRect TE2eWorld::Geometry(const QString& name) const {
  const QStringList n = Ask(QStringLiteral("geometry ") + name).split(u' ');
  // Anything but four fields, such as "no connection", gives a null rectangle.
  if (n.size() != 4) return {};
  return QRect(n[0].toInt(), n[1].toInt(), n[2].toInt(), n[3].toInt());
}

void TE2eWorld::ClickAt(QPoint p, int repeat, int button) const {
  Xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())});
  // The pointer is moved and settled before clicking, so hover handling finishes first; the 80 ms
  // delay lets repeated clicks count as a double click.
  Settle();
  Xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(repeat), QStringLiteral("--delay"),
           QStringLiteral("80"), QString::number(button)});
  Settle();
}

void TE2eWorld::Click(const QString& name, int repeat) const {
  const QRect r = Geometry(name);
  EXPECT_TRUE(r.isValid()) << "nothing named " << name.toStdString();
  if (r.isValid()) ClickAt(r.center(), repeat);
}

void TE2eWorld::DragMouse(QPoint from, QPoint to, int button) const {
  Xdotool({QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y())});
  Settle();
  Xdotool({QStringLiteral("mousedown"), QString::number(button)});
  Settle();
  // Five intermediate moves carry the pointer past drag thresholds; from (0,0) to (100,50) they
  // are (20,10), (40,20) and so on to (100,50).
  for (int i = 1; i <= 5; ++i) {
    const QPoint p = from + (to - from) * i / 5;
    Xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())});
    Settle();
  }
  Xdotool({QStringLiteral("mouseup"), QString::number(button)});
  Settle();
}

void TE2eWorld::TypeText(const QString& text) const {
  // 30 ms between characters.
  Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
  Settle();
}

void TE2eWorld::ChooseMenu(const QString& menu, const QString& item) const {
  Click(menu);
  QElapsedTimer t;
  t.start();
  QRect r;
  while (!(r = Geometry(item)).isValid() && t.elapsed() < 5000) QThread::msleep(100);
  EXPECT_TRUE(r.isValid()) << "no menu item " << item.toStdString();
  if (r.isValid()) ClickAt(r.center());
}

void MakePhoto(const QString& path, QColor colour, QSize size) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  // A single-colour JPEG; a failed save is not reported.
  image.save(path, "JPEG");
}

QRect ParseRect(const QString& text) {
  const QStringList n = text.split(u' ');
  // Expects "x y w h"; a zero width or height still gives a QRect that is not valid.
  return n.size() == 4 ? QRect(n[0].toInt(), n[1].toInt(), n[2].toInt(), n[3].toInt()) : QRect();
}

QList<TE2eObject> TE2eWorld::Objects() const {
  QList<TE2eObject> out;
  for (const QString& line : Ask(QStringLiteral("objects")).split(u'\n', Qt::SkipEmptyParts)) {
    const QStringList f = line.split(u' ');
    // Each line holds two words and a rectangle; lines with another field count, such as "no
    // connection", are skipped, leaving an empty list.
    if (f.size() == 6) out.append({f[0], f[1], QRect(f[2].toInt(), f[3].toInt(), f[4].toInt(), f[5].toInt())});
  }
  return out;
}

QString TE2eWorld::RecordField(const QString& id, int i) const {
  // Fields are counted from zero; an index past the end yields an empty string.
  return Ask(QStringLiteral("record ") + id).section(u',', i, i);
}

// Unlike Keys, no window is focused first, so the keys go to whichever window has focus.
void TE2eWorld::Press(const QStringList& keys) const {
  for (const QString& k : keys) {
    Xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), k});
    Settle();
  }
}

QStringList TE2eWorld::Stacking() const {
  const QString out = Run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
  QStringList ids;
  const qsizetype hash = out.indexOf(u'#');
  if (hash < 0) return ids;
  // xprop lists ids in hex after '#', bottom to top; they are turned into decimal to compare with
  // xdotool ids, so 0x400007 becomes 4194311.
  for (const QString& hex : out.mid(hash + 1).split(u',', Qt::SkipEmptyParts)) {
    bool ok = false;
    const qulonglong id = hex.trimmed().toULongLong(&ok, 16);
    if (ok) ids.append(QString::number(id));
  }
  return ids;
}

QString TE2eWorld::ActiveWindow() const { return Xdotool({QStringLiteral("getactivewindow")}).trimmed(); }

QString TE2eWorld::WaitForFront(const QString& titlePattern, int timeoutMs) const {
  QString found;
  WaitFor(
      [&] {
        for (const QString& w : Windows(titlePattern)) {
          const QStringList stack = Stacking();
          // A window counts as in front only when it is both the topmost in the stack and the
          // active window.
          if (!stack.isEmpty() && stack.last() == w && ActiveWindow() == w) {
            found = w;
            return true;
          }
        }
        return false;
      },
      timeoutMs);
  return found;
}

QImage TE2eWorld::ImportScreen(const QString& name) const {
  const QString path = QStringLiteral(E2E_OUTPUT_DIR) + u'/' + name + QStringLiteral(".png");
  // Captures the whole root window; a failed capture yields a null image.
  Run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path});
  return QImage(path);
}

bool TE2eWorld::Drawn(const QImage& screen, const QRect& area, int least) {
  const QRect r = area.intersected(screen.rect());
  // The area is clipped to the screen, and every second pixel of every second row is sampled until
  // least distinct colours are seen; an area under 4 pixels on a side is never drawn.
  if (r.width() < 4 || r.height() < 4) return false;
  QSet<QRgb> colours;
  for (int y = r.top(); y <= r.bottom(); y += 2)
    for (int x = r.left(); x <= r.right(); x += 2) {
      colours.insert(screen.pixel(x, y));
      if (colours.size() >= least) return true;
    }
  return false;
}

QString TE2eWorld::CheckInFront(const QString& window, const QString& shotName) const {
  Settle();
  // Stacking and focus are checked once; only painting is retried for 5 s, as it can lag behind
  // mapping. An empty result means all checks passed.
  const QStringList stack = Stacking();
  if (stack.isEmpty() || stack.last() != window)
    return QStringLiteral("%1 is not the topmost window (stack %2)").arg(window, stack.join(u' '));
  if (ActiveWindow() != window) return QStringLiteral("%1 has no focus (%2 has)").arg(window, ActiveWindow());
  // Drawn: what the window shows has been painted by the time it is on top.
  QString reason;
  WaitFor(
      [&] {
        const QImage shot = ImportScreen(shotName);
        if (shot.isNull()) {
          reason = QStringLiteral("no screenshot");
          return false;
        }
        const bool drawn = Drawn(shot, WindowGeometry(window));
        reason = drawn ? QString() : QStringLiteral("%1 is not drawn in %2").arg(window, shotName);
        return drawn;
      },
      5000);
  return reason;
}

QString TE2eWorld::Clipboard(const QString& target) const {
  // The target names the clipboard format to fetch; a failed xclip yields an empty string.
  return Run(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                       QStringLiteral("-t"), target},
             5000);
}

QImage TE2eWorld::ClipboardImage() const {
  // Run decodes output as UTF-8, which would corrupt PNG bytes, so the raw output is read here
  // instead.
  QProcess p;
  p.setProcessEnvironment(Env());
  p.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                    QStringLiteral("-t"), QStringLiteral("image/png")});
  if (!p.waitForFinished(10000)) {
    p.kill();
    p.waitForFinished();
    return {};
  }
  return QImage::fromData(p.readAllStandardOutput(), "PNG");
}

QStringList TE2eWorld::TrashList() const {
  QStringList paths;
  // "2026-01-02 10:11:12 /home/x/file"
  for (const QString& line : Run(QStringLiteral("trash-list"), {}).split(u'\n', Qt::SkipEmptyParts))
    paths.append(line.section(u' ', 2));
  return paths;
}
