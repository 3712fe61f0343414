/*
 * Runs the clipboard probe and xclip as separate X clients on a private Xvfb display. It checks
 * that files cut here are offered in the formats other file managers read, and that files carried
 * in those formats are pasted here with the right effect. TRunning keeps an owning client alive
 * for the length of a test, since an X clipboard's content is served by its owner. RunOn runs a
 * one-shot client to completion and returns its output.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include "harness.h"

namespace {

// A program on the test's display, for as long as the test needs it.
class TRunning {
public:
  // Each program is pointed at the test's display with the xcb platform. Any given input is
  // written in full and the channel is then closed, which is how xclip -i learns the data is
  // complete.
  TRunning(const TXvfb& x, const QString& program, const QStringList& args, const QByteArray& input = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", x.Display());
    env.insert("QT_QPA_PLATFORM", "xcb");
    FProcess.setProcessEnvironment(env);
    FProcess.start(program, args);
    FProcess.waitForStarted();
    if (!input.isEmpty()) {
      FProcess.write(input);
      FProcess.waitForBytesWritten(5000);
      FProcess.closeWriteChannel();
    }
  }
  ~TRunning() {
    FProcess.closeWriteChannel();
    // xclip serves until it is stopped; the probe ends when its input closes.
    if (FProcess.program() == QLatin1String("xclip")) FProcess.terminate();
    // Waits up to five seconds for a clean exit before killing, so a stuck client never outlives
    // the test.
    if (!FProcess.waitForFinished(5000)) {
      FProcess.kill();
      FProcess.waitForFinished();
    }
  }
  bool WaitForLine(const QByteArray& line) {
    return WaitFor([&] {
      FProcess.waitForReadyRead(50);
      // Output is collected across polls, since the awaited line may arrive in pieces.
      FOut += FProcess.readAllStandardOutput();
      return FOut.contains(line);
    });
  }

private:
  QProcess FProcess;
  QByteArray FOut;
};

QString RunOn(const TXvfb& x, const QString& program, const QStringList& args, int* code = nullptr) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", x.Display());
  env.insert("QT_QPA_PLATFORM", "xcb");
  p.setProcessEnvironment(env);
  p.start(program, args);
  // Output is read only after the process ends or the 30-second wait runs out.
  p.waitForFinished(30000);
  if (code) *code = p.exitCode();
  return QString::fromUtf8(p.readAllStandardOutput());
}

QString Clipboard(const TXvfb& x, const char* target) {
  return RunOn(x, "xclip", {"-selection", "clipboard", "-o", "-t", target});
}

QString Make(const QString& path, const QByteArray& content) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(content);
  return path;
}

const QString kProbe = QStringLiteral(E2E_CLIPBOARD_PROBE);

}  // namespace

TEST(Clipboard, CutHereReadsAsCutInTheOtherFileManagers) {
  TXvfb x;
  ASSERT_TRUE(x.Ok());
  QTemporaryDir dir;
  // The space in the first name checks that the URLs are percent-encoded.
  const QString a = Make(dir.path() + "/from/a b.txt", "a"), b = Make(dir.path() + "/from/b.txt", "bb");
  QDir().mkpath(dir.path() + "/to");
  TRunning owner(x, kProbe, {"cut", a, b});
  // The probe prints ready only after it has set the clipboard, so reading earlier would find
  // nothing.
  ASSERT_TRUE(owner.WaitForLine("ready"));
  const QStringList targets = Clipboard(x, "TARGETS").split('\n', Qt::SkipEmptyParts);
  for (const char* t : {"text/uri-list", "x-special/gnome-copied-files", "application/x-kde-cutselection",
                        "application/x-zel32-file-drop", "application/x-zel32-preferred-dropeffect",
                        "application/x-zel32-shell-idlist-array"})
    EXPECT_TRUE(targets.contains(t)) << t << "\n" << targets.join('\n').toStdString();
  const QString urls = QUrl::fromLocalFile(a).toString(QUrl::FullyEncoded) + "\n" +
                       QUrl::fromLocalFile(b).toString(QUrl::FullyEncoded);
  EXPECT_EQ(Clipboard(x, "x-special/gnome-copied-files"), "cut\n" + urls);
  EXPECT_EQ(Clipboard(x, "application/x-kde-cutselection"), "1");
  EXPECT_EQ(Clipboard(x, "text/uri-list").trimmed().replace("\r\n", "\n"), urls);
  // Pasted by another program of ours while the owner runs: the files move.
  const QString pasted = RunOn(x, kProbe, {"paste", dir.path() + "/to"});
  // The paste sees the cut as effect 2, the same number a GNOME cut gives in the next test, and
  // moves both files.
  EXPECT_TRUE(pasted.contains("effect 2 files 2")) << pasted.toStdString();
  EXPECT_TRUE(pasted.contains("result 0")) << pasted.toStdString();
  EXPECT_EQ(QFileInfo(dir.path() + "/to/b.txt").size(), 2);
  EXPECT_FALSE(QFileInfo::exists(a));
}

TEST(Clipboard, WhatTheOtherFileManagersPutThereIsPastedHere) {
  TXvfb x;
  ASSERT_TRUE(x.Ok());
  QTemporaryDir dir;
  const QString c = Make(dir.path() + "/from/c.txt", "c"), d = Make(dir.path() + "/from/d.txt", "d");
  QDir().mkpath(dir.path() + "/to");
  struct Case {
    const char* Target;
    QByteArray Data;
    const char* Effect;
    bool Moved;
  } cases[] = {
      {"x-special/gnome-copied-files", "cut\n" + QUrl::fromLocalFile(c).toEncoded(), "effect 2 files 1", true},
      {"x-special/gnome-copied-files", "copy\n" + QUrl::fromLocalFile(d).toEncoded(), "effect 1 files 1", false},
      {"text/uri-list", QUrl::fromLocalFile(d).toEncoded() + "\r\n", "effect 0 files 1", false},
  };
  for (const Case& k : cases) {
    TRunning other(x, "xclip", {"-quiet", "-selection", "clipboard", "-t", k.Target, "-i"}, k.Data);
    // xclip takes the selection asynchronously, so the test waits until reading it back returns
    // exactly the data.
    ASSERT_TRUE(WaitFor([&] { return Clipboard(x, k.Target).toUtf8() == k.Data; })) << k.Target;
    // The destination is emptied each round so a file left by an earlier case cannot pass the
    // check.
    QDir(dir.path() + "/to").removeRecursively();
    QDir().mkpath(dir.path() + "/to");
    const QString pasted = RunOn(x, kProbe, {"paste", dir.path() + "/to"});
    EXPECT_TRUE(pasted.contains(k.Effect)) << pasted.toStdString();
    EXPECT_TRUE(pasted.contains("result 0")) << pasted.toStdString();
    // d is only ever copied, never moved, so the second and third cases can both use it.
    const QString source = k.Data.contains("c.txt") ? c : d;
    EXPECT_TRUE(QFileInfo::exists(dir.path() + "/to/" + QFileInfo(source).fileName())) << k.Target;
    EXPECT_EQ(QFileInfo::exists(source), !k.Moved) << k.Target;
  }
}
