#pragma once

#include <memory>

#include <QElapsedTimer>
#include <QPointer>
#include <QRect>
#include <QWindow>

#include "custom_bound.h"
#include "owned.h"

class QProcess;
class QTimer;

// Where a captured window goes. A wanted size of 0 or less keeps the
// window's own size: the inner panel then hugs it (4 pixels around) and is
// centred; a window too large for the pane is fitted into it instead (the
// pane never grows for a window's own size). A wanted size makes the inner
// panel fill the object, and the object's panel grows to hold that size.
struct TSlaveLayout {
  bool InnerFills;
  QRect Inner;   // in the object's panel
  QRect Window;  // in the inner panel
  QSize Panel;
  int WantWidth, WantHeight;
};
TSlaveLayout SlaveCaptureLayout(int wantWidth, int wantHeight, QSize windowSize, QRect fill, QSize panel);

// Starts another program and pulls its main window into the object's panel.
// While its preferences are open, F11 over any window takes the path of
// that window's program.
class TSlaveBound : public TCustomBound {
  Q_OBJECT
public:
  explicit TSlaveBound(QWidget* mainWindow);
  ~TSlaveBound() override;

  QString TargetPath;
  int WantWidth = 0, WantHeight = 0;
  // The name of the hot key's atom: "atm_zel32_hotkey" and the creation time.
  QString HotKeyName;

  QWidget* InnerPanel() const { return FInnerPanel; }
  QWidget* Container() const { return FContainer; }
  uint32_t CapturedWindow() const { return FWindow; }
  qint64 ProcessId() const;
  bool HotKeyRegistered() const { return FHotKeyRegistered; }

  void SetParentControl(QWidget* parent) override;
  QString GetRecord() override;
  void SetRecord(const QString& text) override;
  void Arrange() override;
  void PrefenceOpen(QObject* sender) override;
  void PrefenceChanged(QObject* sender) override;
  void PrefenceClose() override;

  // Starts the target and captures its window (once it shows).
  void Attach();
  // Ends the started program, its window let go first.
  void Detach();
  // F11 while the preferences are open.
  void HotKeyPressed();

private:
  void WaitForWindow();
  void Capture(uint32_t window);
  void UnregisterHotKey();
  QRect FillRect() const;

  QString FPathAtOpen;
  std::unique_ptr<QProcess> FProcess;
  uint32_t FWindow = 0;
  TOwned<QWindow> FForeign;
  TOwned<QWidget> FContainer;
  WId FCaptureHandle = 0;
  TOwned<QWidget> FInnerPanel;
  bool FInnerFills = true;
  QPointer<QTimer> FWaitTimer;
  QElapsedTimer FWaitClock;
  uint32_t FWithdrawing = 0;  // a window the window manager is asked to let go of
  QElapsedTimer FWithdrawClock;
  QString FSaidAttachFail;
  bool FHotKeyRegistered = false;
};
