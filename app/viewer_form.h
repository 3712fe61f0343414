#pragma once

#include <QMap>

#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QTimer;
class TCustomObjectDraw;
class TObjectDraw;
class TPictureSourcePane;
class TPipelineForm;

// The viewer's status bar: seven panels of fixed widths (the last takes the
// rest), each raised, lowered or flat. A panel is hit when the pointer lies
// strictly between its edges, the running sums of the widths from 0.
class TPanelBar : public QWidget {
  Q_OBJECT
public:
  enum TBevel { None, Raised, Lowered };
  static constexpr int Count = 7;

  explicit TPanelBar(QWidget* parent = nullptr);

  QString Text(int Panel) const { return FText[Panel]; }
  void SetText(int Panel, const QString& Text);
  TBevel Bevel(int Panel) const { return FBevel[Panel]; }
  // What a panel does, shown when the pointer rests on it.
  QString ToolTip(int Panel) const { return FTip[Panel]; }
  void SetToolTip(int Panel, const QString& Text) { FTip[Panel] = Text; }
  void SetBevel(int Panel, TBevel Bevel);
  // The panel under x, or -1.
  int PanelAt(int x) const;
  // A panel's rectangle in the bar.
  QRect PanelRect(int Panel) const;
  QSize sizeHint() const override;

signals:
  void Pressed(int Panel);
  void Released(int Panel, Qt::KeyboardModifiers Modifiers);

protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  static constexpr int Widths[Count] = {25, 50, 50, 100, 25, 25, 50};
  QString FText[Count];
  QString FTip[Count];
  TBevel FBevel[Count];
};

// The image viewer "ImageView": a picture fitted to the window through the
// filter pipeline, the files of the pane it was opened from to step through,
// marks that are the pane's selection, the clipboard, and the zoom overlay.
// There is one, made at start-up; closing it hides it.
class TForm3 : public QWidget {
  Q_OBJECT
public:
  explicit TForm3(QWidget* parent = nullptr);
  ~TForm3() override;

  // Shows the viewer with a file of a pane's list. SourcePane is the pane
  // (a TPictureSourcePane) or anything else, which then marks nothing.
  void OpenViewer(QObject* SourcePane, const QString& Path, const QStringList& FileList);
  // Shows one file (also what "<" and ">" do).
  void OpenFile(const QString& Path);
  void SetPipelineForm(TPipelineForm* Form) { FPipelineForm = Form; }
  // Its place and size once shown, and its pipeline, for the session file;
  // and taking them back at start (a place off every screen is not taken).
  QMap<QString, QString> SessionState() const;
  void RestoreSession(const QMap<QString, QString>& state);

  // The panels' actions.
  void MarkClick();
  void PreviousClick();
  void NextClick();
  void FirstClick();
  void LastClick();
  void PipelineClick();
  void TopMostClick();
  void CopyClick();
  void ToggleFullScreen();
  // Escape: out of full screen first, then closes.
  void EscapePressed();

  TObjectDraw* Surface() const { return FSurface; }
  TPanelBar* StatusBar1 = nullptr;
  QString CurrentPath() const { return FCurrentPath; }
  const QStringList& FileList() const { return FFileList; }
  // The position of the current path in the list, without regard to case;
  // -1 when it is not there.
  int CurrentIndex() const;
  QString Message() const;
  bool Closing() const { return FClosing; }
  bool StaysOnTop() const;
  // The pane the viewer was opened from, while it lasts.
  QObject* SourcePane() const { return FSourceObject; }
  // The note on how to zoom and step, shown the first time a picture is;
  // kept as shown in the session file.
  QLabel* HowToNote() const { return FHowTo; }
  bool HowToShown() const { return FHowToShown; }

protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void SetMessage(const QString& Text);
  void PanelPressed(int Panel);
  void PanelReleased(int Panel, Qt::KeyboardModifiers Modifiers);
  bool IsMarked(const QString& Path);
  void SetMarked(const QString& Path, bool Marked);
  void ShowMark();
  void ForgetSource();
  QStringList Neighbours() const;
  void SurfaceResized();
  void ResizeEnded();
  void Stage(int Stage);
  void Redrawn();
  void Failed(const QString& Path, const QString& Message);
  void ShowHowTo();
  void PlaceHowTo();

  TObjectDraw* FSurface = nullptr;
  QPointer<TPipelineForm> FPipelineForm;
  QString FCurrentPath;
  QStringList FFileList;
  QPointer<QObject> FSourceObject;
  TPictureSourcePane* FSource = nullptr;
  bool FClosing = false;
  bool FSystemResize = false;
  bool FLoadPending = false;  // a picture asked for is not shown yet
  bool FQuickShown = false;   // " SEEK " shown since the last redraw
  QSize FRecordedSize;
  QTimer* FResizeEnd = nullptr;
  int FPressedPanel = -1;
  bool FPlaced = false;
  QLabel* FHowTo = nullptr;
  bool FHowToShown = false;
};
