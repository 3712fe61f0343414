#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include <QAbstractButton>
#include <QCheckBox>
#include <QRegularExpression>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <QUrl>

#include "data_object.h"
#include "file_operation.h"
#include "file_operation_dialog.h"
#include "file_operations.h"
#include "shell_world.h"

namespace {

QByteArray Content(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Scripted questions installed for the life of a test, logging as asked.
class TScriptedWorld : public TShellWorld {
public:
  explicit TScriptedWorld(bool logging = true) {
    auto q = std::make_unique<TScriptedFileQuestions>();
    Questions = q.get();
    InstallFileOperationQuestions(std::move(q));
    SetLoggingFileOperation(logging);
  }
  ~TScriptedWorld() {
    InstallFileOperationQuestions(nullptr);
    SetLoggingFileOperation(false);
    SetConfirmFileOperation(nullptr);
  }
  QStringList LogLines() const {
    const QByteArray log = Content(ProgramFolder() + "/FILEOP.LOG");
    QStringList lines = QString::fromUtf8(log).split("\r\n");
    if (!log.endsWith("\r\n")) lines.append("<no CR LF at the end>");
    lines.removeLast();
    return lines;
  }
  // The words and paths of the log, without the time stamps.
  QStringList LogEntries() const {
    QStringList out;
    for (const QString& l : LogLines()) out.append(l.mid(22));
    return out;
  }
  TScriptedFileQuestions* Questions;
};

}  // namespace

TEST(FileOperations, LogLines) {
  const QDateTime when(QDate(2004, 7, 21), QTime(9, 5, 33));
  EXPECT_EQ(FileOperationLogLine(when, FO_COPY, "C:\\a\\b.jpg", "D:\\pictures"),
            "[2004/07/21. 09:05:33]   COPY          C:\\a\\b.jpg  - to -  D:\\pictures\r\n");
  EXPECT_EQ(FileOperationLogLine(when, FO_DELETE, "/x y/z", ""), "[2004/07/21. 09:05:33]   DELETE          /x y/z  - to -  \r\n");
  const QStringList words{"unknown", "MOVE", "COPY", "DELETE", "RENAME", "unknown"};
  for (int op = 0; op <= 5; ++op) EXPECT_EQ(FileOperationLogWord(op), words[op]) << op;
}

TEST(FileOperations, EveryOperationIsLoggedWhenAskedWhateverItsResult) {
  TScriptedWorld w;
  const QString d = w.Home() + "/ops";
  const QString a = w.MakeFile(d + "/a.jpg", 5), b = w.MakeFile(d + "/b.jpg", 6);
  QDir().mkpath(d + "/to");
  EXPECT_EQ(ExecuteFileOperation({}, d + "/to", FO_COPY), -1);
  EXPECT_FALSE(QFileInfo::exists(w.ProgramFolder() + "/FILEOP.LOG"));
  EXPECT_EQ(ExecuteFileOperation({a, b}, d + "/to", FO_COPY), 0);
  EXPECT_EQ(QFileInfo(d + "/to/b.jpg").size(), 6);
  // A copy cancelled at its question is logged too.
  w.Questions->Conflict = TConflictAnswer::Cancel;
  EXPECT_EQ(ExecuteFileOperation({a}, d + "/to", FO_COPY), kFileOperationCancelled);
  EXPECT_EQ(ExecuteFileOperation({a, b}, QString(), FO_DELETE), 0);
  EXPECT_EQ(w.LogEntries(), (QStringList{
                                "   COPY          " + a + "  - to -  " + d + "/to",
                                "   COPY          " + b + "  - to -  " + d + "/to",
                                "   COPY          " + a + "  - to -  " + d + "/to",
                                "   DELETE          " + a + "  - to -  ",
                                "   DELETE          " + b + "  - to -  ",
                            }));
  EXPECT_TRUE(QFileInfo::exists(w.Trash() + "/files/a.jpg"));
  const QRegularExpression stamp(QStringLiteral("^\\[\\d{4}/\\d\\d/\\d\\d\\. \\d\\d:\\d\\d:\\d\\d\\]"));
  for (const QString& l : w.LogLines()) EXPECT_TRUE(stamp.match(l).hasMatch()) << l.toStdString();
}

TEST(FileOperations, LoggingOffOrImpossible) {
  {
    TScriptedWorld w(false);
    const QString a = w.MakeFile(w.Home() + "/a.txt");
    QDir().mkpath(w.Home() + "/to");
    EXPECT_EQ(ExecuteFileOperation({a}, w.Home() + "/to", FO_COPY), 0);
    EXPECT_FALSE(QFileInfo::exists(w.ProgramFolder() + "/FILEOP.LOG"));
  }
  // A log that cannot be written is passed over; the result stands.
  TScriptedWorld w;
  QDir().mkpath(w.ProgramFolder() + "/FILEOP.LOG");
  const QString a = w.MakeFile(w.Home() + "/a.txt");
  QDir().mkpath(w.Home() + "/to");
  EXPECT_EQ(ExecuteFileOperation({a}, w.Home() + "/to", FO_COPY), 0);
  EXPECT_TRUE(QFileInfo(w.Home() + "/to/a.txt").exists());
}

TEST(FileOperations, CopyCutAndPaste) {
  TScriptedWorld w;
  const QString one = w.Home() + "/one", two = w.Home() + "/two";
  const QString a = w.MakeFile(one + "/a.txt", 1), b = w.MakeFile(one + "/b.txt", 2);
  QDir().mkpath(two);
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  EXPECT_FALSE(ClipboardHasFileDropList());
  EXPECT_EQ(PasteFilesFromClipboard(two), -1);
  CopyFilesToClipboard({a, b}, DROPEFFECT_COPY);
  EXPECT_TRUE(ClipboardHasFileDropList());
  EXPECT_EQ(PasteFilesFromClipboard(two), 0);
  EXPECT_TRUE(QFileInfo::exists(two + "/a.txt"));
  EXPECT_TRUE(QFileInfo::exists(a));
  QDir(two).removeRecursively();
  QDir().mkpath(two);
  // Cut: the paste moves; a second paste of the same clipboard moves nothing but is logged again.
  CopyFilesToClipboard({a, b}, DROPEFFECT_MOVE);
  EXPECT_EQ(PasteFilesFromClipboard(two), 0);
  EXPECT_FALSE(QFileInfo::exists(a));
  EXPECT_EQ(QFileInfo(two + "/b.txt").size(), 2);
  w.Questions->Error = TErrorAnswer::Skip;
  EXPECT_EQ(PasteFilesFromClipboard(two), ENOENT);
  EXPECT_EQ(w.LogEntries().mid(2), (QStringList{
                                        "   MOVE          " + a + "  - to -  " + two,
                                        "   MOVE          " + b + "  - to -  " + two,
                                        "   MOVE          " + a + "  - to -  " + two,
                                        "   MOVE          " + b + "  - to -  " + two,
                                    }));
  // What another file manager cut, and a plain URI list (copied: nothing says otherwise).
  const QString c = w.MakeFile(one + "/c d.txt", 3);
  auto* gnome = new QMimeData;
  gnome->setData(MimeTypes::GnomeCopiedFiles, "cut\n" + QUrl::fromLocalFile(c).toEncoded());
  clipboard->setMimeData(gnome);
  EXPECT_EQ(PasteFilesFromClipboard(w.Home()), 0);
  EXPECT_FALSE(QFileInfo::exists(c));
  auto* plain = new QMimeData;
  plain->setUrls({QUrl::fromLocalFile(w.Home() + "/c d.txt")});
  clipboard->setMimeData(plain);
  EXPECT_EQ(PasteFilesFromClipboard(one), 0);
  EXPECT_TRUE(QFileInfo::exists(w.Home() + "/c d.txt"));
  EXPECT_TRUE(QFileInfo::exists(one + "/c d.txt"));
  clipboard->clear();
}

TEST(FileOperations, TheDropQuestion) {
  TScriptedWorld w;
  struct Case {
    int Answer;  // what the main window's question gives; 0: it does not ask
    quint32 Effect;
    int Operation;
  } cases[] = {
      {0, DROPEFFECT_MOVE, FO_MOVE}, {0, DROPEFFECT_COPY, FO_COPY}, {0, DROPEFFECT_LINK, 0},
      {1, DROPEFFECT_MOVE, FO_COPY}, {2, DROPEFFECT_COPY, FO_MOVE}, {3, DROPEFFECT_COPY, 0},
  };
  for (const Case& c : cases) {
    SetConfirmFileOperation([&c](int& result) {
      if (c.Answer) result = c.Answer;
    });
    EXPECT_EQ(DropFileOperation(c.Effect), c.Operation) << c.Answer << " " << c.Effect;
  }
}

TEST(FileOperations, TheDialogsOfTheUserInterface) {
  TShellWorld w;
  const QString src = w.Home() + "/src", dst = w.Home() + "/dst";
  const QString a = w.MakeFile(src + "/a.txt", 10);
  w.MakeFile(dst + "/a.txt", 3);
  w.MakeFile(src + "/big.bin", 64 << 20);
  // Answer by clicking, as a user would, once the box is up.
  auto click = [](const QString& button, bool checkAll = false) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, button, checkAll] {
      for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(top);
        if (!box || !box->isVisible()) continue;
        for (QAbstractButton* b : box->buttons()) {
          if (b->text().remove(u'&') != button) continue;
          if (checkAll && box->checkBox()) box->checkBox()->setChecked(true);
          timer->stop();
          timer->deleteLater();
          b->click();
          return;
        }
      }
    });
    timer->start(20);
  };
  click("Keep both");
  EXPECT_EQ(RunFileOperation(FO_COPY, {a}, dst), 0);
  EXPECT_EQ(QFileInfo(dst + "/a (copy).txt").size(), 10);
  EXPECT_EQ(QFileInfo(dst + "/a.txt").size(), 3);
  // The progress window's Cancel stops the work; the question still open is then answered.
  auto* cancel = new QTimer;
  bool cancelled = false;
  QObject::connect(cancel, &QTimer::timeout, [&] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* button = top->findChild<QPushButton*>("FileOperationCancel");
      if (button && top->isVisible()) {
        button->click();
        cancelled = true;
        cancel->stop();
        click("Replace");
        return;
      }
    }
  });
  cancel->start(20);
  EXPECT_EQ(RunFileOperation(FO_COPY, {a, src + "/big.bin"}, dst), kFileOperationCancelled);
  EXPECT_TRUE(cancelled);
  EXPECT_FALSE(QFileInfo::exists(dst + "/big.bin"));
  delete cancel;
  // A refused destination is said in a message.
  click("OK");
  EXPECT_EQ(RunFileOperation(FO_COPY, {a}, ":::0800035472617368"), ENOTDIR);
}

// The questions of an operation take input the way it comes from the window
// system: through the window first, then to the widget. Enter in the delete
// question, or a click on its "Move to Trash", moves to the trash. Input that
// is lost is answered by the box itself with Cancel after a while, so that the
// test fails instead of waiting for ever.
TEST(FileOperations, TheUserAnswersWithTheKeyboardAndTheMouse) {
  TShellWorld w;
  const struct Case {
    QString Path;
    std::function<void(QMessageBox*)> Answer;
  } cases[] = {
      {w.MakeFile(w.Home() + "/typed.txt", 10),
       [](QMessageBox* box) { QTest::keyClick(box->windowHandle(), Qt::Key_Return); }},
      {w.MakeFile(w.Home() + "/clicked.txt", 10),
       [](QMessageBox* box) {
         QAbstractButton* yes = box->buttons().value(0);
         for (QAbstractButton* b : box->buttons())
           if (b->text() == "Move to Trash") yes = b;
         QTest::mouseClick(box->windowHandle(), Qt::LeftButton, {}, yes->mapTo(box, yes->rect().center()));
       }},
  };
  for (const Case& c : cases) {
    QPointer<QMessageBox> asked;
    QElapsedTimer since;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
      if (asked) {
        if (since.hasExpired(5000) && asked->isVisible()) asked->escapeButton()->click();
        return;
      }
      for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(top);
        if (!box || !box->isVisible() || !box->windowHandle()) continue;
        asked = box;
        since.start();
        c.Answer(box);
        return;
      }
    });
    answer.start(20);
    EXPECT_EQ(RunFileOperation(FO_DELETE, {c.Path}, QString()), 0) << c.Path.toStdString();
    EXPECT_TRUE(since.isValid()) << "no question was asked";
    EXPECT_FALSE(QFileInfo::exists(c.Path));
    EXPECT_TRUE(QFileInfo::exists(w.Trash() + "/files/" + QFileInfo(c.Path).fileName()));
  }
}

// The progress window's Cancel takes a click that comes through its window.
// The engine waits at a question (answered without a box) until the click
// has been made, so the window is up and the work not yet done.
TEST(FileOperations, TheProgressWindowsCancelTakesAClick) {
  TScriptedWorld w(false);
  const QString src = w.Home() + "/src", dst = w.Home() + "/dst";
  const QString a = w.MakeFile(src + "/a.txt", 10);
  w.MakeFile(dst + "/a.txt", 3);
  w.MakeFile(src + "/b.bin", 1 << 20);
  std::mutex lock;
  std::condition_variable changed;
  bool released = false;
  w.Questions->Conflict = TConflictAnswer::Replace;
  w.Questions->OnAsk = [&](const QString&) {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return released; });
  };
  const auto release = [&] {
    std::lock_guard<std::mutex> hold(lock);
    released = true;
    changed.notify_all();
  };
  QPointer<QPushButton> pressed;
  QElapsedTimer since;
  QTimer click;
  QObject::connect(&click, &QTimer::timeout, [&] {
    if (pressed) {
      // Answered once the click has been taken, or after a while without it.
      if (!pressed->isEnabled() || since.hasExpired(5000)) {
        click.stop();
        release();
      }
      return;
    }
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* button = top->findChild<QPushButton*>("FileOperationCancel");
      if (!button || !top->isVisible() || !top->windowHandle()) continue;
      pressed = button;
      since.start();
      QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, button->mapTo(top, button->rect().center()));
      return;
    }
  });
  click.start(20);
  EXPECT_EQ(RunFileOperation(FO_COPY, {a, src + "/b.bin"}, dst), kFileOperationCancelled);
  EXPECT_TRUE(since.isValid()) << "no progress window";
  EXPECT_FALSE(QFileInfo::exists(dst + "/b.bin"));
  release();
}
