/*
 * A picture viewer window: a drawing surface over a row of status panels that act as buttons
 * (mark, previous, next, pipeline, stay on top, copy) and a message panel. It steps through the
 * file list it was opened with, loading each path into the surface and telling it the neighbours
 * to read ahead, while marks are read and set through the pane the list came from. Resizes dragged
 * by the user show a quick render and redraw once the drag stops, while maximising or full screen
 * redraws at once. Closing only hides the window, and its geometry, pipeline text and how-to flag
 * go to and come from the session file.
 */
#include "viewer_form.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QToolTip>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <qdrawutil.h>

#include "object_draw.h"
#include "picture_source_pane.h"
#include "pipeline_form.h"

// --- Status bar ---------------------------------------------------------------

TPanelBar::TPanelBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("StatusBar1"));
  // Every panel starts raised.
  for (int i = 0; i < Count; ++i) FBevel[i] = Raised;
  setAutoFillBackground(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize TPanelBar::sizeHint() const {
  int w = 0;
  for (int i = 0; i < Count; ++i) w += Widths[i];
  // Height: one line of text plus 8 pixels for the frame and padding.
  return QSize(w, fontMetrics().height() + 8);
}

QRect TPanelBar::PanelRect(int Panel) const {
  int left = 0;
  for (int i = 0; i < Panel; ++i) left += Widths[i];
  // The last panel takes the rest of the bar but never gets narrower than its own width, e.g. 400
  // pixels of panels before it in a 600-wide bar leave it max(width, 200).
  const int width = Panel == Count - 1 ? std::max(Widths[Panel], this->width() - left) : Widths[Panel];
  return QRect(left, 0, width, height());
}

int TPanelBar::PanelAt(int x) const {
  for (int i = 0; i < Count; ++i) {
    const QRect r = PanelRect(i);
    // Strict bounds: the pixel at a panel's left edge and the one just past its width belong to no
    // panel and give -1.
    if (x > r.left() && x < r.left() + r.width()) return i;
  }
  return -1;
}

void TPanelBar::SetText(int Panel, const QString& Text) {
  // Unchanged text repaints nothing; a change repaints only that panel.
  if (FText[Panel] == Text) return;
  FText[Panel] = Text;
  update(PanelRect(Panel));
}

void TPanelBar::SetBevel(int Panel, TBevel Bevel) {
  if (FBevel[Panel] == Bevel) return;
  FBevel[Panel] = Bevel;
  update(PanelRect(Panel));
}

bool TPanelBar::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int panel = PanelAt(help->pos().x());
    // The message panel's tip is its whole text, which may be cut short.
    const QString tip = panel < 0 ? QString() : panel == Count - 1 ? FText[panel] : FTip[panel];
    if (tip.isEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), tip, this, PanelRect(panel));
    // Consumed even when there is no tip, so no other tooltip is shown.
    return true;
  }
  return QWidget::event(event);
}

void TPanelBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  for (int i = 0; i < Count; ++i) {
    const QRect r = PanelRect(i).adjusted(0, 1, -1, -1);
    // None draws no frame; Lowered draws it sunken.
    if (FBevel[i] != None) qDrawShadePanel(&p, r, palette(), FBevel[i] == Lowered, 1);
    const QRect inner = r.adjusted(3, 1, -3, -1);
    const bool last = i == Count - 1;
    p.setPen(palette().color(QPalette::WindowText));
    // Text that does not fit ends in an ellipsis; the last panel is left-aligned, the others
    // centred.
    p.drawText(inner, (last ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter,
               fontMetrics().elidedText(FText[i], Qt::ElideRight, inner.width()));
  }
}

void TPanelBar::mousePressEvent(QMouseEvent* event) {
  const int panel = PanelAt(int(event->position().x()));
  // Pressed only for a left press on a panel.
  if (event->button() == Qt::LeftButton && panel >= 0) emit Pressed(panel);
}

void TPanelBar::mouseReleaseEvent(QMouseEvent* event) {
  // Released comes for every left release, off the panels too (-1), so a pressed panel always pops
  // back up.
  if (event->button() == Qt::LeftButton) emit Released(PanelAt(int(event->position().x())), event->modifiers());
}

// --- The viewer ---------------------------------------------------------------

namespace {

// Panel indices; the texts and tips below are listed in this order.
constexpr int kMark = 0, kPrevious = 1, kNext = 2, kPipeline = 3, kTopMost = 4, kCopy = 5, kMessage = 6;

}  // namespace

TForm3::TForm3(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("Form3"));
  setWindowTitle(QStringLiteral("ImageView"));
  // Closing the viewer does not count toward quitting the application.
  setAttribute(Qt::WA_QuitOnClose, false);
  resize(600, 400);
  QPalette black = palette();
  black.setColor(QPalette::Window, Qt::black);
  setPalette(black);
  setAutoFillBackground(true);

  FSurface = new TObjectDraw(this);
  FSurface->setObjectName(QStringLiteral("ObjectDraw1"));
  StatusBar1 = new TPanelBar(this);
  // The window is black; its status bar keeps the desktop's colours.
  QPalette desktop = StatusBar1->palette();
  for (QPalette::ColorRole role : {QPalette::Window, QPalette::WindowText, QPalette::Light, QPalette::Dark,
                                   QPalette::Mid, QPalette::Midlight, QPalette::Shadow})
    desktop.setColor(role, QGuiApplication::palette().color(role));
  StatusBar1->setPalette(desktop);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(FSurface, 1);
  layout->addWidget(StatusBar1);

  const char* texts[TPanelBar::Count] = {"*", "<", ">", "pipeline", "!", "C", ""};
  for (int i = 0; i < TPanelBar::Count; ++i) StatusBar1->SetText(i, QLatin1String(texts[i]));
  const QString tips[TPanelBar::Count - 1] = {
      tr("Mark: select or unselect this picture in the pane it came from"),
      tr("Previous picture (Left, Page Up)"),
      tr("Next picture (Right, Page Down)"),
      tr("Edit the filter pipeline the picture is shown through"),
      tr("Keep this window above the others (pressed) or not"),
      tr("Copy the picture, as the pipeline makes it and at its own size, to the clipboard (Ctrl+C)")};
  for (int i = 0; i < TPanelBar::Count - 1; ++i) StatusBar1->SetToolTip(i, tips[i]);
  // Lowered to match the stay-on-top hint the window is created with.
  StatusBar1->SetBevel(kTopMost, TPanelBar::Lowered);
  StatusBar1->SetBevel(kMessage, TPanelBar::None);
  connect(StatusBar1, &TPanelBar::Pressed, this, &TForm3::PanelPressed);
  connect(StatusBar1, &TPanelBar::Released, this, &TForm3::PanelReleased);

  FSurface->OnStage = [this](TCustomObjectDraw*, int stage, bool&, int) { Stage(stage); };
  FSurface->OnRedrawn = [this](TCustomObjectDraw*) { Redrawn(); };
  // A plain click shows the whole picture again after a zoom.
  FSurface->OnPlainClick = [this](TCustomObjectDraw* s) {
    try {
      s->SetClipped(false);
    } catch (const std::exception& e) {
      Failed(s->ShownPath(), QString::fromUtf8(e.what()));
    }
  };
  FSurface->OnError = [this](TCustomObjectDraw*, const QString& path, const QString& message) { Failed(path, message); };
  // Watches the surface for resizes and mouse presses.
  FSurface->installEventFilter(this);

  FResizeEnd = new QTimer(this);
  FResizeEnd->setSingleShot(true);
  // Each resize during a drag restarts the timer, so ResizeEnded runs 150 ms after the last one.
  FResizeEnd->setInterval(150);
  connect(FResizeEnd, &QTimer::timeout, this, &TForm3::ResizeEnded);

  // The keys users of picture viewers expect; the panels do the same by mouse.
  const auto key = [this](const QKeySequence& sequence, void (TForm3::*action)()) {
    auto* s = new QShortcut(sequence, this);
    connect(s, &QShortcut::activated, this, action);
  };
  key(QKeySequence(Qt::Key_Left), &TForm3::PreviousClick);
  key(QKeySequence(Qt::Key_PageUp), &TForm3::PreviousClick);
  key(QKeySequence(Qt::Key_Right), &TForm3::NextClick);
  key(QKeySequence(Qt::Key_PageDown), &TForm3::NextClick);
  key(QKeySequence(Qt::Key_Home), &TForm3::FirstClick);
  key(QKeySequence(Qt::Key_End), &TForm3::LastClick);
  key(QKeySequence(Qt::Key_F11), &TForm3::ToggleFullScreen);
  key(QKeySequence::Copy, &TForm3::CopyClick);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, &TForm3::EscapePressed);

  FHowTo = new QLabel(FSurface);
  FHowTo->setObjectName(QStringLiteral("HowToNote"));
  FHowTo->setText(tr("Drag with the right mouse button over the picture to zoom into that part; "
                     "a left click shows it whole again.\nThe arrow keys (and < >) step through the pictures."));
  FHowTo->setAlignment(Qt::AlignCenter);
  FHowTo->setWordWrap(true);
  FHowTo->setMargin(8);
  // Clicks go through to the surface, whose presses hide the note.
  FHowTo->setAttribute(Qt::WA_TransparentForMouseEvents);
  FHowTo->setStyleSheet(QStringLiteral("QLabel { background: rgba(0, 0, 0, 190); color: white; border-radius: 6px; }"));
  FHowTo->hide();
}

TForm3::~TForm3() = default;

QString TForm3::Message() const { return StatusBar1->Text(kMessage); }
void TForm3::SetMessage(const QString& Text) { StatusBar1->SetText(kMessage, Text); }

bool TForm3::StaysOnTop() const {
  // Once the native window exists its flags are read, since TopMostClick changes them there.
  return (windowHandle() ? windowHandle()->flags() : windowFlags()).testFlag(Qt::WindowStaysOnTopHint);
}

QMap<QString, QString> TForm3::SessionState() const {
  QMap<QString, QString> state;
  // Geometry is saved only once the window has been placed, by a restore or a first opening.
  if (FPlaced) {
    // Full screen or maximised, the place and size it comes back to.
    const bool normal = !(windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized));
    // Stored as "x,y,w,h", e.g. "100,80,600,400".
    const QRect r = normal ? QRect(pos(), size()) : normalGeometry();
    state.insert(QStringLiteral("geometry"),
                 QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()));
  }
  if (FSurface) state.insert(QStringLiteral("pipeline"), FSurface->Visuals().Filters().PipelineText());
  if (FHowToShown) state.insert(QStringLiteral("howto"), QStringLiteral("shown"));
  return state;
}

void TForm3::RestoreSession(const QMap<QString, QString>& state) {
  // Once shown, the note stays counted as shown.
  FHowToShown = FHowToShown || state.value(QStringLiteral("howto")) == QLatin1String("shown");
  const QStringList g = state.value(QStringLiteral("geometry")).split(u',');
  // Anything but four comma parts leaves the window where it is.
  if (g.size() == 4) {
    const QRect r(g[0].toInt(), g[1].toInt(), g[2].toInt(), g[3].toInt());
    bool onScreen = false;
    for (QScreen* s : QGuiApplication::screens()) onScreen = onScreen || s->availableGeometry().intersects(r);
    // Rejects sizes under 100 by 100 and a rectangle that lies outside every screen's available
    // area.
    if (r.width() >= 100 && r.height() >= 100 && onScreen) {
      resize(r.size());
      move(r.topLeft());
      FPlaced = true;
    }
  }
  if (state.contains(QStringLiteral("pipeline")) && FSurface) {
    // A pipeline that does not read back stays as the viewer starts.
    try {
      FSurface->Visuals().Filters().SetPipelineText(state.value(QStringLiteral("pipeline")));
    } catch (const std::exception&) {
    }
  }
}

void TForm3::OpenViewer(QObject* SourcePane, const QString& Path, const QStringList& FileList) {
  // Drops the connection to the previous pane before taking the new one.
  ForgetSource();
  FSourceObject = SourcePane;
  // Null when the pane is not a picture source pane; marking then does nothing.
  FSource = qobject_cast<TPictureSourcePane*>(SourcePane);
  if (FSource) connect(FSource->MarksNotifier(), &TPictureSourceNotifier::MarksChanged, this, &TForm3::ShowMark);
  FClosing = false;
  setWindowTitle(QStringLiteral("ImageView"));
  // Centred on its screen the first time only, and not at all after a restored geometry.
  if (!FPlaced) {
    FPlaced = true;
    if (QScreen* s = screen()) move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
  }
  show();
  raise();
  activateWindow();
  // Set before OpenFile, which uses it for the read-ahead and the mark.
  FFileList = FileList;
  OpenFile(Path);
  // The how-to note shows on the first opening only, and not after a session that recorded it.
  if (!FHowToShown) ShowHowTo();
}

void TForm3::ShowHowTo() {
  FHowToShown = true;
  PlaceHowTo();
  FHowTo->show();
  FHowTo->raise();
  // Long enough to read twice; a click on the picture puts it away sooner.
  QTimer::singleShot(15000, FHowTo, &QWidget::hide);
}

void TForm3::PlaceHowTo() {
  // Surface width less 16, at most 520 and at least 120, e.g. 400 gives 384 and 1000 gives 520.
  const int width = std::min(FSurface->width() - 16, 520);
  FHowTo->setFixedWidth(std::max(120, width));
  FHowTo->adjustSize();
  // Centred, 12 pixels above the bottom, never above the top.
  FHowTo->move((FSurface->width() - FHowTo->width()) / 2, std::max(0, FSurface->height() - FHowTo->height() - 12));
}

void TForm3::OpenFile(const QString& Path) {
  FCurrentPath = Path;
  setWindowTitle(QFileInfo(Path).fileName());
  SetMessage(Path);
  // A path that no longer exists loads nothing; title and message still show it.
  if (QFileInfo::exists(Path)) {
    // The neighbours are given before the load starts.
    FSurface->SetReadAhead(Neighbours());
    // Set before Load, so a failure during it goes to the pending-load branch of Failed.
    FLoadPending = true;
    try {
      FSurface->Load(Path);
    } catch (const std::exception& e) {
      Failed(Path, QString::fromUtf8(e.what()));
    }
  }
  ShowMark();
}

int TForm3::CurrentIndex() const {
  for (int i = 0; i < FFileList.size(); ++i)
    if (FFileList[i].compare(FCurrentPath, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

QStringList TForm3::Neighbours() const {
  const int n = int(FFileList.size());
  if (n == 0) return {};
  const int i = CurrentIndex();
  QStringList out;
  // The next and previous entries with wrap-around, e.g. in five entries at 4 they are 0 and 3;
  // outside the list, the first and the last. The current path and repeats are left out, so a
  // one-entry list gives none.
  for (const QString& p : {FFileList[i < 0 ? 0 : (i + 1) % n], FFileList[i < 0 ? n - 1 : (i + n - 1) % n]})
    if (p.compare(FCurrentPath, Qt::CaseInsensitive) != 0 && !out.contains(p)) out << p;
  return out;
}

void TForm3::PreviousClick() {
  if (FFileList.isEmpty()) return;
  int i = CurrentIndex() - 1;
  // Before the first entry, or not in the list (-1 gives -2), it goes to the last.
  if (i < 0) i = int(FFileList.size()) - 1;
  OpenFile(FFileList[i]);
}

void TForm3::NextClick() {
  if (FFileList.isEmpty()) return;
  const int i = CurrentIndex();
  // Past the last entry, or not in the list, it goes to the first.
  OpenFile(FFileList[i < 0 || i + 1 >= FFileList.size() ? 0 : i + 1]);
}

void TForm3::FirstClick() {
  if (!FFileList.isEmpty()) OpenFile(FFileList.first());
}

void TForm3::LastClick() {
  if (!FFileList.isEmpty()) OpenFile(FFileList.last());
}

void TForm3::PipelineClick() {
  if (FPipelineForm) FPipelineForm->OpenFor(FSurface);
}

void TForm3::MarkClick() {
  // Toggled from the panel's own state, then handed to the source pane.
  const bool lowered = StatusBar1->Bevel(kMark) != TPanelBar::Lowered;
  StatusBar1->SetBevel(kMark, lowered ? TPanelBar::Lowered : TPanelBar::Raised);
  SetMarked(FCurrentPath, lowered);
}

void TForm3::TopMostClick() {
  // The panel's bevel holds the on-top state: lowered means on top.
  const bool onTop = StatusBar1->Bevel(kTopMost) != TPanelBar::Lowered;
  StatusBar1->SetBevel(kTopMost, onTop ? TPanelBar::Lowered : TPanelBar::Raised);
  Qt::WindowFlags flags = windowFlags();
  flags.setFlag(Qt::WindowStaysOnTopHint, onTop);
  if (QWindow* w = windowHandle()) {
    // Changed on the native window in place; setWindowFlags would hide it.
    overrideWindowFlags(flags);
    w->setFlags(flags);
  } else {
    setWindowFlags(flags);
  }
}

void TForm3::CopyClick() {
  // The picture as the pipeline makes it, at its own resolution: what a user
  // pastes elsewhere is the photo, not the window's view of it.
  QImage picture;
  try {
    picture = FSurface->Visuals().ProcessedPicture();
  } catch (const std::exception& e) {
    Failed(FSurface->ShownPath(), QString::fromUtf8(e.what()));
    return;
  }
  if (picture.isNull()) {
    SetMessage(QStringLiteral("No picture to copy."));
    return;
  }
  // Converted to RGB32, which has no alpha channel.
  QGuiApplication::clipboard()->setImage(picture.convertToFormat(QImage::Format_RGB32));
  SetMessage(QStringLiteral("The BITMAP data has been saved to clipboard."));
}

void TForm3::EscapePressed() {
  // Escape leaves full screen first; otherwise it closes (hides) the viewer.
  if (isFullScreen())
    ToggleFullScreen();
  else
    close();
}

// Full screen is laid over the window's state, so a viewer that was
// maximised comes back maximised.
void TForm3::ToggleFullScreen() { setWindowState(windowState() ^ Qt::WindowFullScreen); }

void TForm3::PanelPressed(int Panel) {
  // Mark and on-top act on the press; the other button panels act on release.
  switch (Panel) {
    case kMark:
      MarkClick();
      break;
    case kTopMost:
      TopMostClick();
      break;
    case kPrevious:
    case kNext:
    case kPipeline:
    case kCopy:
      StatusBar1->SetBevel(Panel, TPanelBar::Lowered);
      // Remembered so the release can pop it back up and act.
      FPressedPanel = Panel;
      break;
    default:
      break;
  }
}

void TForm3::PanelReleased(int Panel, Qt::KeyboardModifiers) {
  const int pressed = FPressedPanel;
  FPressedPanel = -1;
  // A release after a press on a panel that is not one of these does nothing.
  if (pressed < 0) return;
  StatusBar1->SetBevel(pressed, TPanelBar::Raised);
  // Like a button: released elsewhere, nothing happens.
  if (Panel != pressed) return;
  switch (Panel) {
    case kPrevious:
      PreviousClick();
      break;
    case kNext:
      NextClick();
      break;
    case kPipeline:
      PipelineClick();
      break;
    case kCopy:
      CopyClick();
      break;
    default:
      break;
  }
}

// --- Marks --------------------------------------------------------------------

void TForm3::ForgetSource() {
  // Drops every connection from the notifier to this viewer.
  if (FSource && FSourceObject) disconnect(FSource->MarksNotifier(), nullptr, this, nullptr);
  FSource = nullptr;
  FSourceObject = nullptr;
}

bool TForm3::IsMarked(const QString& Path) {
  if (!FSourceObject || !FSource) return false;
  // A source that throws is forgotten, so later calls report nothing marked.
  try {
    return FSource->IsMarked(Path);
  } catch (...) {
    ForgetSource();
    return false;
  }
}

void TForm3::SetMarked(const QString& Path, bool Marked) {
  if (!FSourceObject || !FSource) return;
  try {
    FSource->SetMarked(Path, Marked);
  } catch (...) {
    ForgetSource();
  }
}

void TForm3::ShowMark() { StatusBar1->SetBevel(kMark, IsMarked(FCurrentPath) ? TPanelBar::Lowered : TPanelBar::Raised); }

// --- Stages, redraws and sizes --------------------------------------------------

void TForm3::Stage(int StageNumber) {
  static const char* names[] = {"", "Loading", "Processing", "Clipping"};
  // Only stages 1 to 3 change the message.
  if (StageNumber >= 1 && StageNumber <= 3) SetMessage(QLatin1String(names[StageNumber]));
}

void TForm3::Redrawn() {
  // Cleared only once no load is in flight, so a failure of the current file still counts as a
  // failed load until then.
  if (FSurface->LoadingPath().isEmpty()) FLoadPending = false;
  FQuickShown = false;
  // The size this redraw was made at, compared by ResizeEnded.
  FRecordedSize = frameGeometry().size();
  if (FPipelineForm && FPipelineForm->isVisible()) FPipelineForm->RefreshCosts();
  // The index is 0-based and -1 when the path is not in the list, e.g. "[2/5]" for the third of
  // five.
  SetMessage(QStringLiteral("[%1/%2]%3... Complete.").arg(CurrentIndex()).arg(FFileList.size()).arg(FCurrentPath));
}

void TForm3::Failed(const QString& FailedPath, const QString& Message) {
  const QString Path = FailedPath;  // a copy: loading below changes what the reference names
  // Only the failure of the current file while it loads clears the picture; read-ahead and later
  // failures only show the message.
  if (FLoadPending && Path == FCurrentPath) {
    // The picture could not be shown: nothing is.
    FLoadPending = false;
    // Loading an empty path shows nothing.
    FSurface->Load(QString());
    SetMessage(Path + QStringLiteral(" loading fail."));
    return;
  }
  SetMessage(Path + u' ' + Message);
}

bool TForm3::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FSurface && event->type() == QEvent::Resize) {
    if (FHowTo->isVisible()) PlaceHowTo();
    SurfaceResized();
  }
  // Any press on the surface puts the how-to note away.
  if (watched == FSurface && event->type() == QEvent::MouseButtonPress) FHowTo->hide();
  // Not consumed: the surface still gets both events.
  return QWidget::eventFilter(watched, event);
}

void TForm3::SurfaceResized() {
  // No redraws while the window is closing.
  if (FClosing) return;
  // Set by a window state change: this resize is redrawn at once instead of after the drag timer.
  if (FSystemResize) {
    FSystemResize = false;
    try {
      FSurface->Redraw();
    } catch (const std::exception& e) {
      Failed(FSurface->ShownPath(), QString::fromUtf8(e.what()));
    }
    FRecordedSize = frameGeometry().size();
    return;
  }
  // Dragged by the user: the last picture with " SEEK " until the drag ends.
  FSurface->QuickRender();
  FQuickShown = true;
  // Restarted on every resize, so the full redraw waits until the resizing stops.
  FResizeEnd->start();
}

void TForm3::ResizeEnded() {
  if (!isVisible() || FClosing) return;
  // Also at the size of the last redraw when " SEEK " was shown meanwhile.
  if (frameGeometry().size() != FRecordedSize || FQuickShown) {
    try {
      FSurface->Redraw();
    } catch (const std::exception& e) {
      Failed(FSurface->ShownPath(), QString::fromUtf8(e.what()));
    }
  }
  FRecordedSize = frameGeometry().size();
  // Cleared here too, in case a state change brought no resize.
  FSystemResize = false;
}

void TForm3::changeEvent(QEvent* event) {
  // Maximising, restoring, full screen: the size change that follows is
  // redrawn at once.
  if (event->type() == QEvent::WindowStateChange) FSystemResize = true;
  QWidget::changeEvent(event);
}

void TForm3::closeEvent(QCloseEvent* event) {
  FClosing = true;
  FResizeEnd->stop();
  // Shown again, it comes at its own size, not the screen's; its pipeline
  // window goes with it.
  if (isFullScreen()) setWindowState(windowState() & ~Qt::WindowFullScreen);
  // Hides the pipeline window only while it edits this viewer's surface.
  if (FPipelineForm && FPipelineForm->Surface() == FSurface) FPipelineForm->hide();
  event->accept();  // hides: the viewer keeps its list, pipeline and picture
}

void TForm3::wheelEvent(QWheelEvent* event) {
  // Only the vertical wheel turn is passed on.
  FSurface->WheelTurned(event->angleDelta().y());
  event->accept();
}
