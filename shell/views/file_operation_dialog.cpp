#include "file_operation_dialog.h"

#include "file_operation_notifier.h"
#include "hand_over.h"
#include "inotify_support.h"
#include "io_threads.h"
#include "lock_guard.h"
#include "prompt_service.h"

#include <poll.h>

#include <climits>
#include <memory>
#include <tuple>

#include <QApplication>
#include <QCheckBox>
#include <QSocketNotifier>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QMutex>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWaitCondition>
#include <QWindow>

namespace {

std::unique_ptr<TFileOperationQuestions>& Installed() {
  static std::unique_ptr<TFileOperationQuestions> questions;
  return questions;
}

QString Verb(int code) {
  switch (code) {
    case FO_MOVE: return QStringLiteral("Moving");
    case FO_COPY: return QStringLiteral("Copying");
    case FO_DELETE: return QStringLiteral("Deleting");
    case FO_RENAME: return QStringLiteral("Renaming");
    default: return QStringLiteral("Working");
  }
}

QString Bytes(qint64 n) { return QLocale().formattedDataSize(n, 1); }

// Runs work on the user-interface thread for the engine's thread, which
// waits. The hand-over goes through two event descriptors, so that
// ThreadSanitizer can follow it (it cannot see into Qt's blocking calls).
class TInterfaceCall {
public:
  TInterfaceCall() : FNotifier(FRequest.Fd(), QSocketNotifier::Read) {
    QObject::connect(&FNotifier, &QSocketNotifier::activated, [this] {
      FRequest.Reset();
      (*FWork)();
      FAnswer.Signal();
    });
  }
  void Call(const std::function<void()>& work) {
    if (QThread::currentThread() == FNotifier.thread()) {
      work();
      return;
    }
    FWork = &work;
    FRequest.Signal();
    pollfd p{FAnswer.Fd(), POLLIN, 0};
    while (::poll(&p, 1, -1) < 0) {
    }
    FAnswer.Reset();
  }

private:
  Inotify::TEvent FRequest, FAnswer;
  const std::function<void()>* FWork = nullptr;
  QSocketNotifier FNotifier;
};

TInterfaceCall* gCall = nullptr;  // the call channel of the operation running now
QList<QPointer<QWidget>> gQuestions;  // its questions on the screen now

void OnInterfaceThread(const std::function<void()>& work) {
  if (gCall) {
    gCall->Call(work);
    return;
  }
  work();
}

// Keeps clicks and keys away from every window but the progress window
// while the operation runs, also before that window appears.
class TInputGuard : public QObject {
public:
  explicit TInputGuard(QWidget* allowed) : FAllowed(allowed) { qApp->installEventFilter(this); }
  ~TInputGuard() override { qApp->removeEventFilter(this); }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::Wheel:
      case QEvent::Shortcut:
      case QEvent::ShortcutOverride: {
        QWidget* w = WindowOf(watched);
        // Dialogs the operation opens (its questions) stay usable.
        if (w && (w == FAllowed || qobject_cast<QMessageBox*>(w))) return false;
        return true;
      }
      default:
        return false;
    }
  }

private:
  // The window a watched object belongs to. Input from the window system
  // reaches a window's QWindow first and only then the widget with the focus
  // or under the pointer, so both are seen here.
  static QWidget* WindowOf(QObject* watched) {
    if (auto* w = qobject_cast<QWidget*>(watched)) return w->window();
    if (auto* window = qobject_cast<QWindow*>(watched))
      for (QWidget* top : QApplication::topLevelWidgets())
        if (top->windowHandle() == window) return top;
    return nullptr;
  }

  QWidget* FAllowed;
};

}  // namespace

TFileOperationDialog::TFileOperationDialog(TFileOperation* operation, int code, QWidget* parent)
    : QDialog(parent), FOperation(operation) {
  setWindowTitle(Verb(code));
  setWindowModality(Qt::ApplicationModal);
  auto* layout = new QVBoxLayout(this);
  FCurrent = new QLabel(this);
  FCurrent->setMinimumWidth(420);
  FCurrent->setTextFormat(Qt::PlainText);
  FCounts = new QLabel(this);
  FSpeed = new QLabel(this);
  FBar = new QProgressBar(this);
  FCancel = new QPushButton(QStringLiteral("Cancel"), this);
  FCancel->setObjectName(QStringLiteral("FileOperationCancel"));
  FCancel->setToolTip(tr("Stop after the file being worked on; what is done stays done"));
  layout->addWidget(FCurrent);
  layout->addWidget(FBar);
  layout->addWidget(FCounts);
  layout->addWidget(FSpeed);
  layout->addWidget(FCancel, 0, Qt::AlignRight);
  connect(FCancel, &QPushButton::clicked, this, [this] { reject(); });
  FTimer = new QTimer(this);
  connect(FTimer, &QTimer::timeout, this, [this] { UpdateProgress(); });
  FTimer->start(200);
  UpdateProgress();
}

void TFileOperationDialog::reject() {
  FOperation->Cancel();
  FCancel->setEnabled(false);
  FCancel->setText(QStringLiteral("Cancelling..."));
}

void TFileOperationDialog::UpdateProgress() {
  const TFileOperationProgress p = FOperation->Progress();
  FCurrent->setText(FCurrent->fontMetrics().elidedText(p.CurrentFile, Qt::ElideMiddle, FCurrent->width()));
  if (p.Counting) {
    FBar->setRange(0, 0);
    // The work starts while the totals are still being counted.
    FCounts->setText(QStringLiteral("%1 done; counting: %2 files, %3 so far")
                         .arg(p.FilesDone)
                         .arg(p.FilesTotal)
                         .arg(Bytes(p.BytesTotal)));
    FSpeed->clear();
    return;
  }
  const bool byBytes = p.BytesTotal > 0;
  FBar->setRange(0, 1000);
  const double done = byBytes ? double(p.BytesDone) / double(p.BytesTotal)
                              : (p.FilesTotal ? double(p.FilesDone) / double(p.FilesTotal) : 0.0);
  FBar->setValue(int(qBound(0.0, done, 1.0) * 1000));
  FCounts->setText(byBytes ? QStringLiteral("%1 of %2 files, %3 of %4")
                                 .arg(p.FilesDone)
                                 .arg(p.FilesTotal)
                                 .arg(Bytes(p.BytesDone), Bytes(p.BytesTotal))
                           : QStringLiteral("%1 of %2 items").arg(p.FilesDone).arg(p.FilesTotal));
  if (byBytes && p.ElapsedMs > 500 && p.BytesDone > 0) {
    const double perSecond = double(p.BytesDone) * 1000.0 / double(p.ElapsedMs);
    const qint64 left = qint64(double(p.BytesTotal - p.BytesDone) / perSecond);
    FSpeed->setText(QStringLiteral("%1/s, about %2 left")
                        .arg(Bytes(qint64(perSecond)))
                        .arg(left >= 120 ? QStringLiteral("%1 minutes").arg(left / 60)
                             : left <= 1 ? QStringLiteral("1 second")
                                         : QStringLiteral("%1 seconds").arg(left)));
  } else {
    FSpeed->clear();
  }
}

// ---------------------------------------------------------------------------

namespace {

// A question box with the given buttons and an "Apply to all" box; the index
// of the button chosen (the last one when the box is closed). A confirmation
// comes before any work: no progress shows while it is open.
int Ask(QWidget* parent, const QString& title, const QString& text, const QString& detail, const QStringList& buttons,
        bool* applyToAll, bool confirmation = false) {
  int answer = int(buttons.size()) - 1;
  OnInterfaceThread([&] {
    // A question asked while the progress window shows is that window's
    // child; before it shows, the child of the window the work came from.
    QWidget* owner = parent;
    if (owner && !owner->isVisible()) owner = owner->parentWidget();
    if (!owner || !owner->isVisible()) owner = DialogParent();
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, owner);
    box.setProperty("confirmation", confirmation);
    ComeUpInFront(&box);
    gQuestions.append(&box);
    struct TClosed {
      QWidget* Box;
      ~TClosed() { gQuestions.removeAll(Box); }
    } closed{&box};
    box.setInformativeText(detail);
    QList<QAbstractButton*> made;
    for (const QString& b : buttons) made.append(box.addButton(b, QMessageBox::ActionRole));
    box.setEscapeButton(made.last());
    box.setDefaultButton(qobject_cast<QPushButton*>(made.first()));
    QCheckBox* all = nullptr;
    if (applyToAll) {
      all = new QCheckBox(QStringLiteral("Apply to all"));
      box.setCheckBox(all);
    }
    box.exec();
    const int at = int(made.indexOf(box.clickedButton()));
    answer = at >= 0 ? at : int(buttons.size()) - 1;
    if (applyToAll) *applyToAll = all->isChecked();
  });
  return answer;
}

QString When(qint64 seconds) {
  return QLocale().toString(QDateTime::fromSecsSinceEpoch(seconds), QLocale::ShortFormat);
}

}  // namespace

TConflictAnswer TDialogQuestions::AskConflict(const TConflict& c, bool* applyToAll) {
  const QFileInfo target(c.Destination);
  // The folder's name in the question, its whole path (which may be long) below it.
  const QString folder = target.absolutePath();
  const QString text = QStringLiteral("An item named \"%1\" already exists in \"%2\".")
                           .arg(target.fileName(), folder == QLatin1String("/") ? folder : QFileInfo(folder).fileName());
  const QString detail =
      QStringLiteral("Folder: %1\nExisting: %2, modified %3\nNew: %4, modified %5")
          .arg(folder, c.DestinationFolder ? QStringLiteral("folder") : Bytes(c.DestinationSize), When(c.DestinationTime),
               c.SourceFolder ? QStringLiteral("folder") : Bytes(c.SourceSize), When(c.SourceTime));
  QStringList buttons;
  if (c.CanReplace) buttons << QStringLiteral("Replace");
  buttons << QStringLiteral("Skip") << QStringLiteral("Keep both") << QStringLiteral("Cancel");
  const int at = Ask(FParent, QStringLiteral("Item exists"), text, detail, buttons, applyToAll);
  const QString chosen = buttons.value(at);
  if (chosen == QLatin1String("Replace")) return TConflictAnswer::Replace;
  if (chosen == QLatin1String("Skip")) return TConflictAnswer::Skip;
  if (chosen == QLatin1String("Keep both")) return TConflictAnswer::KeepBoth;
  return TConflictAnswer::Cancel;
}

TErrorAnswer TDialogQuestions::AskError(const QString& path, const QString& message, bool* applyToAll) {
  const int at = Ask(FParent, QStringLiteral("Error"), message, QString(),
                     {QStringLiteral("Skip"), QStringLiteral("Retry"), QStringLiteral("Cancel")}, applyToAll);
  return at == 0 ? TErrorAnswer::Skip : at == 1 ? TErrorAnswer::Retry : TErrorAnswer::Cancel;
}

bool TDialogQuestions::ConfirmDelete(const QStringList& paths, bool toTrash) {
  const QString what = paths.size() == 1 ? QStringLiteral("\"%1\"").arg(QFileInfo(paths.first()).fileName())
                                         : QStringLiteral("these %1 items").arg(paths.size());
  const QString text = toTrash ? QStringLiteral("Move %1 to the Trash?").arg(what)
                               : QStringLiteral("Delete %1 permanently? This cannot be undone.").arg(what);
  const QString yes = toTrash ? QStringLiteral("Move to Trash") : QStringLiteral("Delete");
  return Ask(FParent, QStringLiteral("Delete"), text, QString(), {yes, QStringLiteral("Cancel")}, nullptr, true) == 0;
}

TNoTrashAnswer TDialogQuestions::AskNoTrash(const QString& path, const QString& reason, bool* applyToAll) {
  const int at = Ask(FParent, QStringLiteral("Cannot move to the Trash"),
                     QStringLiteral("\"%1\" cannot be moved to the Trash. %2").arg(path, reason),
                     QStringLiteral("Delete it permanently instead? This cannot be undone."),
                     {QStringLiteral("Delete Permanently"), QStringLiteral("Skip"), QStringLiteral("Cancel")},
                     applyToAll);
  return at == 0 ? TNoTrashAnswer::DeletePermanently : at == 1 ? TNoTrashAnswer::Skip : TNoTrashAnswer::Cancel;
}

TChangedAnswer TDialogQuestions::AskChanged(const QString& path, const QString& how, bool* applyToAll) {
  const int at = Ask(FParent, QStringLiteral("Changed since"),
                     QStringLiteral("\"%1\" has changed since the operation.").arg(path),
                     how + QStringLiteral("\nUndo it all the same?"),
                     {QStringLiteral("Undo Anyway"), QStringLiteral("Skip"), QStringLiteral("Cancel")}, applyToAll);
  return at == 0 ? TChangedAnswer::Proceed : at == 1 ? TChangedAnswer::Skip : TChangedAnswer::Cancel;
}

void TDialogQuestions::ShowError(const QString& message) {
  OnInterfaceThread([&] {
    QWidget* owner = FParent && FParent->isVisible() ? FParent
                     : FParent && FParent->parentWidget()  ? FParent->parentWidget()
                                                           : DialogParent();
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Error"), message, QMessageBox::Ok, owner);
    ComeUpInFront(&box);
    gQuestions.append(&box);
    box.exec();
    gQuestions.removeAll(&box);
  });
}

// ---------------------------------------------------------------------------

std::unique_ptr<TFileOperationQuestions> InstallFileOperationQuestions(std::unique_ptr<TFileOperationQuestions> questions) {
  std::swap(Installed(), questions);
  return questions;
}

TFileOperationQuestions* InstalledFileOperationQuestions() { return Installed().get(); }

std::function<void(const TFileOperation&)>& FileOperationRecorder() {
  static std::function<void(const TFileOperation&)> recorder;
  return recorder;
}

void SetFileOperationRecorder(std::function<void(const TFileOperation&)> recorder) {
  FileOperationRecorder() = std::move(recorder);
}

namespace {

// A work asked to stop is waited for this long before it is left to its
// thread; at the program's end, a work that has moved nothing for this long
// is asked to stop.
constexpr int kStopWaitMs = 1000;
constexpr int kUnansweredMs = 3000;

int gWaiting = 0;      // operations whose wait runs on the interface thread now
bool gEnding = false;  // and the program ends once they have ended

// Works left to their threads; the program's end waits for them.
struct TLeftWorks {
  QMutex Mutex;
  QWaitCondition Ended;
  int Count = 0;  // goes with Mutex
};

TLeftWorks& LeftWorks() {
  static TLeftWorks* left = new TLeftWorks;  // outlives the threads that end them
  return *left;
}

void AwaitLeftWorks() {
  TLeftWorks& left = LeftWorks();
  TLockGuard lock(left.Mutex);
  while (left.Count > 0) lock.Wait(left.Ended);
}

// What was done goes into the undo history, and the folders it changed are
// added to those the panes are told of.
void RecordDone(const TFileOperation& work, QStringList* folders) {
  // Items that went to exact places (a restore, an undo) changed those folders too.
  for (const TDoneItem& d : work.Done())
    for (const QString& f : FoldersTouched(work.Operation(), {d.Source}, d.Target))
      if (!folders->contains(f)) folders->append(f);
  if (!(work.Flags() & FOF_NOJOURNAL) && FileOperationRecorder()) FileOperationRecorder()(work);
}

// A work on an I/O thread and what its wait shares with it. Both hold it;
// a work left to its thread keeps it after the wait has gone.
struct TRunningWork : THandOver {
  // The work's questions go on to the dialogs (or the installed questions)
  // until the work is left; then nobody is there to answer them, and each
  // is answered as Cancel would be.
  class TQuestions : public TFileOperationQuestions {
  public:
    explicit TQuestions(TFileOperationQuestions* to) : FTo(to) {}
    TConflictAnswer AskConflict(const TConflict& conflict, bool* applyToAll) override {
      return Ask(TConflictAnswer::Cancel, [&] { return FTo->AskConflict(conflict, applyToAll); });
    }
    TErrorAnswer AskError(const QString& path, const QString& message, bool* applyToAll) override {
      return Ask(TErrorAnswer::Cancel, [&] { return FTo->AskError(path, message, applyToAll); });
    }
    bool ConfirmDelete(const QStringList& paths, bool toTrash) override {
      return Ask(false, [&] { return FTo->ConfirmDelete(paths, toTrash); });
    }
    TNoTrashAnswer AskNoTrash(const QString& path, const QString& reason, bool* applyToAll) override {
      return Ask(TNoTrashAnswer::Cancel, [&] { return FTo->AskNoTrash(path, reason, applyToAll); });
    }
    void ShowError(const QString& message) override {
      Ask(0, [&] {
        FTo->ShowError(message);
        return 0;
      });
    }
    TChangedAnswer AskChanged(const QString& path, const QString& how, bool* applyToAll) override {
      return Ask(TChangedAnswer::Cancel, [&] { return FTo->AskChanged(path, how, applyToAll); });
    }

    bool Left = false;  // these two go with the hand-over mutex
    int Asking = 0;     // questions on their way to the interface thread

  private:
    template <class T, class F>
    T Ask(T unanswered, F ask) {
      {
        TLockGuard lock(TIoThreads::HandOverMutex());
        if (Left) return unanswered;
        ++Asking;
      }
      const T answer = ask();
      TLockGuard lock(TIoThreads::HandOverMutex());
      --Asking;
      return answer;
    }

    TFileOperationQuestions* FTo;
  };

  TRunningWork(int operation, const QStringList& sources, const QString& destination, quint16 flags,
               TFileOperationQuestions* questions)
      : Questions(questions),
        Work(operation, sources, destination, flags, &Questions),
        Sources(sources),
        Destination(destination) {}

  // From the interface thread: the wait lets go of a work that has not
  // ended. Not while a question of it is on its way to the interface
  // thread: the wait is to show it.
  bool Leave() {
    {
      TLockGuard lock(TIoThreads::HandOverMutex());
      if (Finished || Questions.Asking > 0) return false;
      Questions.Left = true;
    }
    static const bool awaited = [] {
      qAddPostRoutine(AwaitLeftWorks);
      return true;
    }();
    Q_UNUSED(awaited);
    TLeftWorks& left = LeftWorks();
    TLockGuard lock(left.Mutex);
    ++left.Count;
    return true;
  }

  // The work's thread, once it has ended: like THandOver::Finish; a work
  // that was left tells the undo history and the panes on the interface
  // thread, and the program's end no longer waits for it.
  static void End(std::shared_ptr<TRunningWork>& mine) {
    std::shared_ptr<TRunningWork> left;
    {
      TLockGuard lock(TIoThreads::HandOverMutex());
      mine->Finished = true;
      mine->Done.wakeAll();
      if (mine->Questions.Left) left = mine;
      mine.reset();
    }
    if (!left) return;
    RunOnInterfaceThread([left]() mutable {
      QStringList folders = FoldersTouched(left->Work.Operation(), left->Sources, left->Destination);
      RecordDone(left->Work, &folders);
      TFileOperationNotifier::Instance().Changed(folders);
      TLockGuard lock(TIoThreads::HandOverMutex());
      left.reset();
    });
    {
      TLockGuard lock(TIoThreads::HandOverMutex());
      left.reset();
    }
    TLeftWorks& works = LeftWorks();
    TLockGuard lock(works.Mutex);
    --works.Count;
    works.Ended.wakeAll();
  }

  TQuestions Questions;
  TFileOperation Work;
  const QStringList Sources;
  const QString Destination;
  int Result = 0;  // written before Finished
  Inotify::TEvent Ended;
};

}  // namespace

bool FileOperationWaiting() { return gWaiting > 0; }
void SetFileOperationsEnding(bool ending) { gEnding = ending; }

int LeftFileOperations() {
  TLeftWorks& left = LeftWorks();
  TLockGuard lock(left.Mutex);
  return left.Count;
}

int RunFileOperation(int operation, const QStringList& sources, const QString& destination, quint16 flags) {
  return RunFileOperation(operation, sources, destination, flags, TFileOperationPlan(), nullptr);
}

int RunFileOperation(int operation, const QStringList& sources, const QString& destination, quint16 flags,
                     const TFileOperationPlan& plan, QList<TDoneItem>* doneItems) {
  TFileOperationQuestions* questions = Installed().get();
  auto prepare = [&plan](TFileOperation& work) {
    if (!plan.Targets.isEmpty()) work.SetTargets(plan.Targets);
    if (!plan.Expected.isEmpty()) work.SetExpected(plan.Expected);
  };
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  // Every pane showing a folder the work touched reads it again at once.
  struct TTell {
    QStringList Folders;
    ~TTell() { TFileOperationNotifier::Instance().Changed(Folders); }
  } tell{FoldersTouched(operation, sources, destination)};
  // What was done goes into the undo history (unless this is undo itself)
  // and to the caller, whatever the result.
  auto record = [&](const TFileOperation& work) {
    RecordDone(work, &tell.Folders);
    if (doneItems) *doneItems = work.Done();
  };
  if (!app || QThread::currentThread() != app->thread()) {
    TFileOperation op(operation, sources, destination, flags, questions);
    prepare(op);
    const int result = op.Run();
    record(op);
    return result;
  }
  TDialogQuestions asked(nullptr);
  auto running = std::make_shared<TRunningWork>(operation, sources, destination, flags, questions ? questions : &asked);
  // This side lets go of the work with the hand-over mutex, after everything
  // below that looks at it (see TIoThreads::HandOverMutex).
  struct TShare {
    std::shared_ptr<TRunningWork>& Running;
    ~TShare() {
      TLockGuard lock(TIoThreads::HandOverMutex());
      Running.reset();
    }
  } share{running};
  TFileOperation& work = running->Work;
  prepare(work);
  // The progress window belongs to the window the work came from.
  TFileOperationDialog window(&work, operation, DialogParent());
  ComeUpInFront(&window);
  // Placed over the window the work came from before it shows, so that a
  // question asked in the meantime (it is centred on this window) comes up
  // there too and not in a corner of the screen.
  if (QWidget* over = window.parentWidget()) {
    window.adjustSize();
    window.move(over->window()->geometry().center() - window.rect().center());
  }
  asked.SetParent(&window);
  TInterfaceCall call;
  TInterfaceCall* outer = gCall;
  gCall = &call;
  // The end of the work is told through an event descriptor as well.
  QEventLoop loop;
  QSocketNotifier finished(running->Ended.Fd(), QSocketNotifier::Read);
  QObject::connect(&finished, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
  TInputGuard guard(&window);
  // Quick work shows no window; longer work shows its progress.
  bool ended = false;
  // Never over a question the work waits for: a question open meanwhile is
  // raised above it again and keeps the keys.
  QTimer showProgress;
  showProgress.setSingleShot(true);
  QObject::connect(&showProgress, &QTimer::timeout, &window, [&] {
    if (ended) return;
    // A modal progress window would block the question shown before it;
    // the input guard keeps the other windows still meanwhile.
    bool asking = false;
    for (const QPointer<QWidget>& q : gQuestions) {
      if (!q || !q->isVisible()) continue;
      if (q->property("confirmation").toBool()) {
        // Nothing is done before the answer: the progress waits for it.
        showProgress.start(400);
        return;
      }
      asking = true;
    }
    if (asking) window.setWindowModality(Qt::NonModal);
    window.show();
    for (const QPointer<QWidget>& q : gQuestions)
      if (q && q->isVisible()) {
        q->raise();
        q->activateWindow();
      }
  });
  showProgress.start(400);
  // A work asked to stop whose disk does not answer would hold the wait,
  // the window and the program's end for as long as the disk: after a
  // moment it is left to its thread. At the program's end a work that moves
  // nothing is asked to stop. A question waits for a person, not a disk.
  bool left = false;
  const auto moved = [&work] {
    const TFileOperationProgress p = work.Progress();
    return std::make_tuple(p.FilesDone, p.FilesTotal, p.BytesDone, p.BytesTotal, p.Counting, p.CurrentFile);
  };
  auto lastMoved = moved();
  QElapsedTimer still, stopping;
  still.start();
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, &window, [&] {
    bool asking = false;
    for (const QPointer<QWidget>& q : gQuestions) asking = asking || (q && q->isVisible());
    const auto now = moved();
    if (asking || now != lastMoved) {
      lastMoved = now;
      still.restart();
    }
    if (gEnding && !work.Cancelled() && still.elapsed() >= kUnansweredMs) window.reject();
    if (!work.Cancelled()) return;
    if (!stopping.isValid()) stopping.start();
    if (asking || stopping.elapsed() < kStopWaitMs || !running->Leave()) return;
    left = true;
    loop.quit();
  });
  watch.start(100);
  struct TWaiting {
    TWaiting() { ++gWaiting; }
    ~TWaiting() { --gWaiting; }
  } waiting;
  QApplication::setOverrideCursor(Qt::BusyCursor);
  // The work runs on an I/O thread (it may wait on a disk for long); the
  // window waits for its end, as it waits for nothing else.
  TIoThreads::Global().Post([job = running]() mutable {
    job->Result = job->Work.Run();
    job->Ended.Signal();
    TRunningWork::End(job);
  });
  loop.exec();
  if (!left) running->Await(INT_MAX);
  ended = true;
  watch.stop();
  gCall = outer;
  QApplication::restoreOverrideCursor();
  window.hide();
  if (left) return kFileOperationCancelled;
  record(work);
  return running->Result;
}
