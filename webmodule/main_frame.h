#pragma once

#include <cstdint>
#include <functional>

#include <QString>
#include <QWidget>

#include "owned.h"

class QLineEdit;
class QToolButton;
class QWebEngineView;

// The browser frame of one instance: an address field, the home, back and
// forward buttons, and the browser below them.
class TMainFrame : public QWidget {
  Q_OBJECT
public:
  explicit TMainFrame(QWidget* parent);
  ~TMainFrame() override;

  QWidget* Panel1;
  QLineEdit* Edit1;
  QToolButton* SpeedButton1;  // home
  QToolButton* SpeedButton2;  // back
  QToolButton* SpeedButton3;  // forward
  TOwned<QWebEngineView> FWeb;

  QString HomePosition;
  std::function<uint32_t(uint32_t word, const char* data, uint32_t size)> OnSendCommand;

  // The start page shipped inside the module: the home of a new pane.
  static QString DefaultHome();

  void GoHome();
  void Navigate(const QString& address);
  // A command word for the instance: an address to show. True when taken.
  bool Receive(uint32_t word, const char* data, uint32_t size);

  void SpeedButton1MouseUp(Qt::KeyboardModifiers modifiers);
  void SpeedButton2Click();
  void SpeedButton3Click();

protected:
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

private:
  void NavigateComplete(bool ok);
  void StatusTextChange(const QString& text);
  void Send(uint32_t word, const QString& text);

  QString FLastStatus;
  bool FNavigated = false;
};

// The frame made as a child of a given window: the instance's panel.
class TMainFrameEx : public TMainFrame {
  Q_OBJECT
public:
  explicit TMainFrameEx(QWidget* parentWindow) : TMainFrame(parentWindow) {}
};
