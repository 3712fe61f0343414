#include "slave_bound.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QTimer>

#include "localize.h"
#include "prefence_edit.h"
#include "prompt_service.h"
#include "string_list_ex.h"
#include "x11_windows.h"

namespace {

// How long a started program may take to show its window.
constexpr int kWindowWaitMs = 5000;
constexpr int kWindowPollMs = 50;
// How long an ended program has between SIGTERM and SIGKILL.
constexpr int kTerminateGraceMs = 2000;

// Ends a program in the background: SIGTERM now, SIGKILL if it is still
// there after the grace time. At exit it waits out the rest of the grace.
class TProcessReaper : public QObject {
public:
  explicit TProcessReaper(std::unique_ptr<QProcess> process) : QObject(qApp), FProcess(std::move(process)) {
    FClock.start();
    FProcess->setParent(nullptr);
    connect(FProcess.get(), &QProcess::finished, this, &QObject::deleteLater);
    FProcess->terminate();
    QTimer::singleShot(kTerminateGraceMs, this, [this] {
      if (FProcess->state() != QProcess::NotRunning) FProcess->kill();
    });
  }
  ~TProcessReaper() override {
    if (FProcess->state() == QProcess::NotRunning) return;
    FProcess->waitForFinished(int(qMax<qint64>(0, kTerminateGraceMs - FClock.elapsed())));
    if (FProcess->state() != QProcess::NotRunning) {
      FProcess->kill();
      FProcess->waitForFinished(1000);
    }
  }

private:
  std::unique_ptr<QProcess> FProcess;
  QElapsedTimer FClock;
};

// The creation time of a hot key, unique within the run: two objects made in
// the same millisecond still get different atoms.
QString HotKeyStamp() {
  static QString last;
  QString stamp;
  do {
    const QDateTime now = QDateTime::currentDateTime();
    stamp = now.toString(QStringLiteral("yyyyMMddhhmmss")) +
            QString::number(now.time().msec()).rightJustified(2, QLatin1Char('0'));
  } while (stamp == last);
  last = stamp;
  return stamp;
}

}  // namespace

TSlaveLayout SlaveCaptureLayout(int wantWidth, int wantHeight, QSize windowSize, QRect fill, QSize panel) {
  TSlaveLayout l{true, fill, {}, panel, wantWidth, wantHeight};
  if (wantWidth <= 0 || wantHeight <= 0) {
    // Its own size where that fits the pane; a larger window (a terminal's
    // default size) is fitted into the pane rather than the pane, and with
    // it the workspace, made to grow around it.
    l.WantWidth = qMin(windowSize.width(), qMax(1, fill.width() - 8));
    l.WantHeight = qMin(windowSize.height(), qMax(1, fill.height() - 8));
    l.InnerFills = false;
    const QSize inner(l.WantWidth + 8, l.WantHeight + 8);
    l.Inner = QRect(QPoint((panel.width() - inner.width()) / 2, (panel.height() - inner.height()) / 2), inner);
  } else {
    // A size the user asked for: the pane holds it.
    if (panel.width() < wantWidth + 20) l.Panel.setWidth(wantWidth + 20);
    if (panel.height() < wantHeight + 20) l.Panel.setHeight(wantHeight + 20);
  }
  l.Window = QRect(4, 4, l.WantWidth, l.WantHeight);
  return l;
}

TSlaveBound::TSlaveBound(QWidget* mainWindow) : TCustomBound(mainWindow, "TSlaveBound") {
  IncKindLevel();
  RecvMask = 0;
  SendMask = 0;
  Panel()->OnDblClick = [this](QWidget*) { PrefenceOpen(Panel()); };
  Panel()->SetCaption(QStringLiteral("Slave"));
  auto* inner = new QFrame(Panel());
  inner->setObjectName(QStringLiteral("InnerPanel"));
  inner->setFrameShape(QFrame::NoFrame);
  FInnerPanel.reset(inner);
  FInnerPanel->setGeometry(FillRect());
  HotKeyName = QStringLiteral("atm_zel32_hotkey") + HotKeyStamp();
  X11::InternAtom(HotKeyName);
  FWaitTimer = new QTimer(this);
  FWaitTimer->setInterval(kWindowPollMs);
  connect(FWaitTimer, &QTimer::timeout, this, &TSlaveBound::WaitForWindow);
  LocalizePopup();
}

TSlaveBound::~TSlaveBound() {
  UnregisterHotKey();
  Detach();
  FInnerPanel.reset();
}

qint64 TSlaveBound::ProcessId() const {
  return FProcess && FProcess->state() != QProcess::NotRunning ? FProcess->processId() : 0;
}

QRect TSlaveBound::FillRect() const {
  const int b = Panel()->BevelWidth();
  return Panel()->rect().adjusted(b, b, -b, -b);
}

void TSlaveBound::SetParentControl(QWidget* parent) {
  const bool first = !ParentControl();
  TCustomBound::SetParentControl(parent);
  if (first) {
    Panel()->SetCaption(QStringLiteral("Slave"));
    Panel()->RouteMouse(FInnerPanel);
  }
  Arrange();
}

QString TSlaveBound::GetRecord() {
  return ExtendRecord(TCustomBound::GetRecord(), QStringLiteral("Slave"),
                      {ContractPath(TargetPath), QString::number(WantWidth), QString::number(WantHeight)});
}

void TSlaveBound::SetRecord(const QString& text) {
  TCustomBound::SetRecord(text);
  TStringListEx fields;
  fields.SetCommaText(text);
  if (fields.Count() == 0) return;
  TargetPath = ExpandPath(fields.Count() > 10 ? fields.Get(10) : QString());
  WantWidth = fields.Count() > 11 ? StrToIntDef(fields.Get(11), 0) : 0;
  WantHeight = fields.Count() > 12 ? StrToIntDef(fields.Get(12), 0) : 0;
  Arrange();
}

void TSlaveBound::Arrange() {
  TCustomBound::Arrange();
  if (FInnerFills && FInnerPanel) FInnerPanel->setGeometry(FillRect());
  if (!ParentControl()) return;
  if (FWindow && FInnerPanel && FInnerPanel->winId() == FCaptureHandle) return;
  Attach();
}

void TSlaveBound::Attach() {
  if (FWindow) Detach();
  if (FWindow || TargetPath.isEmpty() || TargetPath == QLatin1String("TargetPath")) return;
  // A program already started whose window has not shown yet is waited for;
  // it is never started a second time.
  if (FProcess && FProcess->state() != QProcess::NotRunning) {
    if (!FWaitTimer->isActive()) {
      if (const uint32_t window = X11::FindProcessWindow(FProcess->processId())) Capture(window);
    }
    return;
  }
  if (!QFileInfo::exists(TargetPath)) {
    ShowMessage(QStringLiteral("File not found. \r\n") + TargetPath);
    return;
  }
  // Without X11 no window of another program can be reached: say so once for
  // this target, and start nothing that could not be captured.
  if (!X11::Available()) {
    if (FSaidAttachFail != TargetPath) {
      FSaidAttachFail = TargetPath;
      ShowMessage(QStringLiteral("Attach fail."));
    }
    return;
  }
  FProcess = std::make_unique<QProcess>();
  FProcess->setProgram(TargetPath);
  FProcess->setProcessChannelMode(QProcess::ForwardedChannels);
  FProcess->start();
  if (!FProcess->waitForStarted(kWindowWaitMs)) {
    const QString error = FProcess->errorString();
    FProcess.reset();
    ShowMessage(TargetPath + QStringLiteral("\r\n") + error, TMsgKind::Error);
    return;
  }
  FWaitClock.start();
  FWaitTimer->start();
  WaitForWindow();
}

// Looks for the started program's window until it shows or the wait is over;
// the window stays responsive meanwhile.
void TSlaveBound::WaitForWindow() {
  if (!FProcess || FProcess->state() == QProcess::NotRunning) {
    FWaitTimer->stop();
    FProcess.reset();
    ShowMessage(QStringLiteral("Attach fail."));
    return;
  }
  if (const uint32_t window = X11::FindProcessWindow(FProcess->processId())) {
    FWaitTimer->stop();
    Capture(window);
    return;
  }
  if (FWaitClock.elapsed() >= kWindowWaitMs) {
    // The program keeps running; a later arrangement takes its window if it
    // shows after all.
    FWaitTimer->stop();
    ShowMessage(QStringLiteral("Attach fail."));
  }
}

void TSlaveBound::Capture(uint32_t window) {
  const QSize outer = X11::OuterSize(window);
  if (outer.isEmpty()) return;
  // Under a window manager the window sits in the manager's frame: taken
  // from there, the manager would put it back where it had placed it (out of
  // the pane). It is withdrawn first and taken once the manager let go.
  if (X11::InWindowManagerFrame(window)) {
    if (FWithdrawing != window) {
      FWithdrawing = window;
      FWithdrawClock.start();
      X11::Withdraw(window);
    }
    if (FWithdrawClock.elapsed() < kWindowWaitMs) {
      QTimer::singleShot(kWindowPollMs, this, [this, window] {
        if (!FWindow && FWithdrawing == window) Capture(window);
      });
      return;
    }
  }
  FWithdrawing = 0;
  FForeign.reset(QWindow::fromWinId(WId(window)));
  if (!FForeign) return;
  FCaptureHandle = FInnerPanel->winId();
  FContainer.reset(QWidget::createWindowContainer(FForeign, FInnerPanel));
  FContainer->setObjectName(QStringLiteral("SlaveWindow"));
  FWindow = window;
  const TSlaveLayout l = SlaveCaptureLayout(WantWidth, WantHeight, outer, FillRect(), Panel()->size());
  WantWidth = l.WantWidth;
  WantHeight = l.WantHeight;
  FInnerFills = l.InnerFills;
  FInnerPanel->setGeometry(l.Inner);
  FContainer->setGeometry(l.Window);
  FContainer->show();
  Panel()->resize(l.Panel);
}

void TSlaveBound::Detach() {
  FWaitTimer->stop();
  const bool had = FWindow || FProcess;
  // The window leaves the panel before anything else, so it is never
  // destroyed with the panel while its program still draws into it.
  if (FWindow) X11::UnmapWindow(FWindow);
  if (FForeign) FForeign->setParent(nullptr);
  FContainer.reset();
  FForeign.reset();
  if (FProcess) {
    if (FProcess->state() != QProcess::NotRunning) new TProcessReaper(std::move(FProcess));
    FProcess.reset();
  }
  FWindow = 0;
  FCaptureHandle = 0;
  if (had)
    for (int i = 0; i < 11; ++i) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TSlaveBound::PrefenceOpen(QObject* sender) {
  TCustomBound::PrefenceOpen(sender);
  TPrefenceEdit* editor = Prefence();
  if (!editor->IsOpen()) return;
  FPathAtOpen = TargetPath;
  FHotKeyRegistered = TX11HotKey::Register(this, [this] { HotKeyPressed(); });
  editor->AddItem(QStringLiteral("TargetPath"), QStringLiteral("EditText"), TargetPath);
  editor->AddItem(QStringLiteral("WantWidth"), QStringLiteral("EditText"), QString::number(WantWidth));
  editor->AddItem(QStringLiteral("WantHeight"), QStringLiteral("EditText"), QString::number(WantHeight));
  for (const char* info : {"MSGID_SV101:Input fullpath of application or Hit F11 to capture window.",
                           "MSGID_SV102:This object is very unstable. Beware to use this.",
                           "MSGID_SV103:Many applications won't capture by this handler."})
    editor->AddItem(QStringLiteral("info"), QStringLiteral("InformationText"), Translate(QLatin1String(info)));
  // The captured window is a window of its own; the form must lie above it.
  if (FContainer && editor->EditorPanel) {
    editor->EditorPanel->winId();
    editor->EditorPanel->raise();
  }
}

void TSlaveBound::PrefenceChanged(QObject* sender) {
  TargetPath = Prefence()->GetValue(QStringLiteral("TargetPath"));
  WantWidth = StrToIntDef(Prefence()->GetValue(QStringLiteral("WantWidth")), 0);
  WantHeight = StrToIntDef(Prefence()->GetValue(QStringLiteral("WantHeight")), 0);
  TCustomBound::PrefenceChanged(sender);
}

void TSlaveBound::PrefenceClose() {
  if (TargetPath != FPathAtOpen) Detach();
  Arrange();
  TCustomBound::PrefenceClose();
  UnregisterHotKey();
}

void TSlaveBound::UnregisterHotKey() {
  if (!FHotKeyRegistered) return;
  TX11HotKey::Unregister(this);
  FHotKeyRegistered = false;
}

void TSlaveBound::HotKeyPressed() {
  if (!Prefence()->IsOpen()) return;
  QString path = X11::ProcessProgram(X11::WindowProcess(X11::WindowUnderPointer()));
  QCoreApplication::processEvents();
  if (!path.isEmpty() &&
      QFileInfo(path).canonicalFilePath().compare(QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath(),
                                                   Qt::CaseInsensitive) == 0) {
    path = QStringLiteral("Error");
    Prompts().Beep();
  }
  if (auto* edit = qobject_cast<QLineEdit*>(Prefence()->Control(QStringLiteral("TargetPath")))) edit->setText(path);
  Prefence()->SetValue(QStringLiteral("TargetPath"), path);
}
