#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "named_pipelines.h"
#include "object_draw.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TGraphicsFilters;

// The parameter line of the Pipeline window: a double click selects the
// blank-separated word under the pointer (Name=Value, with its trailing
// comma if there is one), as a plain edit line does.
class TParamEdit : public QLineEdit {
  Q_OBJECT
public:
  using QLineEdit::QLineEdit;
  // Selects the blank-separated word around a character position.
  void SelectWordAt(int Position);

signals:
  void DoubleClicked();

protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// Two arrows stepping a value up or down; their own position never changes.
class TUpDown : public QWidget {
  Q_OBJECT
public:
  explicit TUpDown(QWidget* parent = nullptr);
signals:
  void Stepped(int Direction);  // +1 up, -1 down
};

// The Pipeline window: edits the filter pipeline of a viewer surface, shows
// what each filter's parameters and last run were, and keeps named pipelines
// in pipeline.txt. One for the whole program; "Close" hides it.
class TPipelineForm : public QWidget {
  Q_OBJECT
public:
  // MainWindow: the window it is centred on when first shown.
  explicit TPipelineForm(QWidget* MainWindow = nullptr);

  // Shows the window for a surface and loads its filters and pipeline.
  void OpenFor(TCustomObjectDraw* Surface);
  // After every redraw of the surface while the window is visible.
  void RefreshCosts();

  // The behaviours of the controls, by name.
  void FillFromPipeline();
  void RefreshFromFilters();
  void ApplyClick();
  void AutoApply();
  void FilterChosen(int Index);
  void AddClick();
  void ModifyClick();
  void DeleteClick();
  void RowSelected();
  // Moves a row as a drop on row `onto` (-1: below the rows), then applies.
  void MoveRow(int from, int onto);
  void SetEditEnabled(bool Enabled);
  void EditDoubleClicked();
  void Step(int Direction);
  void AutoApplyToggled();
  void NameChosen(const QString& Name);
  void NameComboClicked();
  void SaveClick();
  void DeleteNameClick();

  // Rows as "Filter|Params|Cost".
  QStringList Rows() const;
  QString StatusText() const;
  QString Token() const { return FToken; }
  TCustomObjectDraw* Surface() const { return FSurface; }
  const TNamedPipelines& NamedPipelines() const { return FNamed; }

  QComboBox* ComboBox2;
  QPushButton *Button6, *Button7;
  QTreeWidget* ListView1;
  QMenu* PopupMenu1;
  QComboBox* ComboBox1;
  TParamEdit* Edit1;
  TUpDown* UpDown1;
  QCheckBox* CheckBox1;
  QPushButton *Button1, *Button2, *Button5, *Button3, *Button4;
  QLabel* StatusBar1;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  TGraphicsFilters* Filters() const;
  QTreeWidgetItem* AddRow(const QString& Filter, const QString& Params, const QString& Cost);
  void SetStatus(const QString& Text);
  QString RowsText() const;

  QWidget* FMainWindow;
  QPointer<TCustomObjectDraw> FSurface;
  TNamedPipelines FNamed;
  QString FToken;
  bool FPlaced = false;
};
