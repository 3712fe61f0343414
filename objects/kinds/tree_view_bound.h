#pragma once

#include <QPointer>

#include "custom_bound.h"
#include "zel_shell_ctrl.h"


// The window colours of the file panes: text, background and whether they
// have a border.
void ApplyPaneColors(QWidget* pane, const TWindowColors& colors);

// A folder tree of the namespace: choosing a folder sends its location to
// the related objects.
class TTreeViewBound : public TCustomBound {
  Q_OBJECT
public:
  explicit TTreeViewBound(QWidget* mainWindow);
  ~TTreeViewBound() override;

  TZelShellTreeView* Tree() const { return FTree; }
  // The location text of the selection, as last reported.
  QString Location() const { return FLocation; }

  void SetParentControl(QWidget* parent) override;
  QString GetRecord() override;
  QString LayoutRecord() override;
  void SetRecord(const QString& text) override;
  void Arrange() override;
  void ApplyWindowColors(const TWindowColors& colors) override { ApplyPaneColors(FTree, colors); }
  void MakeLocationHome() override;
  QMap<QString, QString> SessionState() override;
  void RestoreSession(const QMap<QString, QString>& state) override;

  void NewFolder();
  void SetHomePosition();

private:
  void SelectionChanged();
  QString RecordWithHome(const QString& home);

  TOwned<TZelShellTreeView> FTree;
  QString FLocation;
};

// Asks for a folder name ("Folder creation") and has it made (with any
// missing folders between) under base on an I/O thread; the panes showing
// base read it again when it is there. False when no name was given;
// nothing, and no message, when making it fails.
bool AskAndMakeFolder(const QString& base);
