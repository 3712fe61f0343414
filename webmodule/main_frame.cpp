/*
 * Builds a browser pane as a widget: an address field, home, back and forward buttons, and a web
 * view below them, all placed by hand on resize. Every navigation, whether typed, sent in by
 * Receive or started by the home button, goes through Navigate. Navigate and the page subclass set
 * FNavigated, which cancels the home page the constructor schedules. When a load finishes, the
 * field shows the final address and a text word carrying it is sent through OnSendCommand. Status
 * texts go out the same way but only when they change. Shift with the home button stores the
 * field's text as the home position.
 */
#include "main_frame.h"

#include <cstring>

#include <QApplication>
#include <QIcon>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "command_words.h"

namespace {

// Words of the third system, target 0x80, text: the address now shown and the
// browser's status text.
constexpr uint32_t kAddressBits = MBSYS_THIRD | MBTAR_DIRECTORY_BIT;
// Receive accepts the same bits in an update word, so an address sent out by one pane can be
// handed to another.
constexpr uint32_t kAddressWord = kAddressBits | MBDAT_TEXT | MBCMD_UPDATE;
constexpr uint32_t kStatusWord = kAddressBits | MBDAT_TEXT | MBCMD_TEXT_LINE;

// Tells the frame which page the browser is about to open.
class TBrowserPage : public QWebEnginePage {
public:
  TBrowserPage(QObject* parent, std::function<void(const QUrl&)> opening)
      : QWebEnginePage(parent), FOpening(std::move(opening)) {}

protected:
  // Every request is allowed. Only main-frame requests are reported, so a load inside a subframe
  // neither sets FNavigated nor changes the status.
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
    if (isMainFrame && FOpening) FOpening(url);
    return true;
  }

private:
  std::function<void(const QUrl&)> FOpening;
};

QToolButton* MakeButton(QWidget* parent, const char* name, const char* icon, const QString& tip) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QLatin1String(name));
  b->setAutoRaise(true);
  b->setIcon(QIcon::fromTheme(QLatin1String(icon)));
  b->setToolTip(tip);
  return b;
}

}  // namespace

QString TMainFrame::DefaultHome() { return QStringLiteral("qrc:/webzmb/home.html"); }

TMainFrame::TMainFrame(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("MainFrame"));
  Panel1 = new QWidget(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Edit1 = new QLineEdit(Panel1);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  SpeedButton1 = MakeButton(Panel1, "SpeedButton1", "go-home", tr("Home (Shift: make this page the home)"));
  SpeedButton2 = MakeButton(Panel1, "SpeedButton2", "go-previous", tr("Back"));
  SpeedButton3 = MakeButton(Panel1, "SpeedButton3", "go-next", tr("Forward"));
  FWeb = new QWebEngineView(this);
  FWeb->setObjectName(QStringLiteral("FWeb"));
  FWeb->setPage(new TBrowserPage(FWeb, [this](const QUrl& url) {
    // Setting FNavigated here stops the deferred home load when the page starts navigating on its
    // own before the timer fires.
    FNavigated = true;
    StatusTextChange(QStringLiteral("Opening ") + url.toString());
  }));
  connect(FWeb, &QWebEngineView::loadFinished, this, &TMainFrame::NavigateComplete);
  connect(FWeb->page(), &QWebEnginePage::linkHovered, this, [this](const QString& url) {
    if (!url.isEmpty()) StatusTextChange(url);
  });
  connect(Edit1, &QLineEdit::returnPressed, this, [this] { Navigate(Edit1->text()); });
  // The home button is watched through the event filter rather than its clicked signal, so that
  // the release's keyboard modifiers can be read.
  SpeedButton1->installEventFilter(this);
  connect(SpeedButton2, &QToolButton::clicked, this, &TMainFrame::SpeedButton2Click);
  connect(SpeedButton3, &QToolButton::clicked, this, &TMainFrame::SpeedButton3Click);
  // Focus given to the frame goes to the browser.
  setFocusProxy(FWeb);
  HomePosition = DefaultHome();
  Edit1->setText(HomePosition);
  resize(200, 200);
  // A new pane shows its home page, unless it is sent somewhere at once (a
  // stored home position arrives right after the pane is made).
  QTimer::singleShot(0, this, [this] {
    if (!FNavigated) GoHome();
  });
}

// Signals are cut and the callback cleared first, so that a loadFinished or linkHovered emitted
// while the view goes away reaches no half-destroyed frame and sends no word.
TMainFrame::~TMainFrame() {
  disconnect(FWeb, nullptr, this, nullptr);
  disconnect(FWeb->page(), nullptr, this, nullptr);
  OnSendCommand = nullptr;
  FWeb.reset();
}

// Fixed layout with a 29-pixel bar on top. At 200 by 200 the field is 113 wide, the buttons sit at
// x 120, 144 and 168, and the browser gets 200 by 171.
void TMainFrame::resizeEvent(QResizeEvent*) {
  const int w = width(), h = height();
  Panel1->setGeometry(0, 0, w, 29);
  Edit1->setGeometry(4, 4, qMax(10, w - 87), 20);
  SpeedButton1->setGeometry(w - 80, 4, 23, 22);
  SpeedButton2->setGeometry(w - 56, 4, 23, 22);
  SpeedButton3->setGeometry(w - 32, 4, 23, 22);
  FWeb->setGeometry(0, 29, w, qMax(0, h - 29));
}

bool TMainFrame::eventFilter(QObject* watched, QEvent* e) {
  // Like a normal click, this acts only on a left-button release inside the button. The event is
  // still passed on, so the button behaves as usual.
  if (watched == SpeedButton1 && e->type() == QEvent::MouseButtonRelease) {
    auto* me = static_cast<QMouseEvent*>(e);
    if (me->button() == Qt::LeftButton && SpeedButton1->rect().contains(me->position().toPoint()))
      SpeedButton1MouseUp(me->modifiers());
  }
  return QWidget::eventFilter(watched, e);
}

void TMainFrame::Navigate(const QString& address) {
  // Text without a scheme, such as a bare host name, becomes a URL. Empty or unusable text gives
  // an invalid URL and is ignored, leaving FNavigated unchanged.
  const QUrl url = QUrl::fromUserInput(address.trimmed());
  if (!url.isValid()) return;
  FNavigated = true;
  FWeb->setUrl(url);
}

void TMainFrame::GoHome() {
  // An empty home position falls back to the shipped start page. Both history buttons are enabled
  // again, because the new page may change what history offers.
  Navigate(HomePosition.isEmpty() ? DefaultHome() : HomePosition);
  SpeedButton2->setEnabled(true);
  SpeedButton3->setEnabled(true);
}

void TMainFrame::SpeedButton1MouseUp(Qt::KeyboardModifiers modifiers) {
  // The typed text in the field is stored, which may differ from the page actually loaded.
  if (modifiers & Qt::ShiftModifier) {
    HomePosition = Edit1->text();
    QMessageBox::information(this, QApplication::applicationDisplayName(), QStringLiteral("HomePosition Update."));
  } else {
    GoHome();
  }
}

void TMainFrame::SpeedButton2Click() {
  // A click re-enables the opposite button. When there is no history in the asked direction, the
  // button disables itself instead of moving.
  SpeedButton3->setEnabled(true);
  if (FWeb->history()->canGoBack())
    FWeb->back();
  else
    SpeedButton2->setEnabled(false);
}

void TMainFrame::SpeedButton3Click() {
  SpeedButton2->setEnabled(true);
  if (FWeb->history()->canGoForward())
    FWeb->forward();
  else
    SpeedButton3->setEnabled(false);
}

// The field shows the view's final URL, so an address that redirected appears as its target. The
// status becomes "Done" or "Cannot open" followed by that address.
void TMainFrame::NavigateComplete(bool ok) {
  const QString address = FWeb->url().toString();
  Edit1->setText(address);
  Edit1->home(false);  // the start of an address says more than its end
  StatusTextChange(ok ? QStringLiteral("Done") : QStringLiteral("Cannot open ") + address);
  Send(kAddressWord, address);
}

void TMainFrame::StatusTextChange(const QString& text) {
  // A repeated text, such as hovering the same link twice, sends no second word.
  if (text == FLastStatus) return;
  FLastStatus = text;
  Send(kStatusWord, text);
}

void TMainFrame::Send(uint32_t word, const QString& text) {
  if (!OnSendCommand) return;
  const QByteArray bytes = text.toUtf8();
  // The size counts the terminating NUL, so "abc" is sent as 4 bytes.
  OnSendCommand(word, bytes.constData(), uint32_t(bytes.size() + 1));
}

bool TMainFrame::Receive(uint32_t word, const char* data, uint32_t size) {
  const TCommandWord w(word);
  // Only text update words that carry the address bits are taken; any other word is refused with
  // false.
  if (!w.Has(kAddressBits) || !w.IsText() || w.Command() != MBCMD_UPDATE) return false;
  // strnlen stops at size, so text without a NUL is cut at size bytes. A null pointer gives empty
  // text, which Navigate ignores, yet the word still counts as taken.
  Navigate(data ? QString::fromUtf8(data, qsizetype(strnlen(data, size))) : QString());
  SpeedButton2->setEnabled(true);
  SpeedButton3->setEnabled(true);
  return true;
}
