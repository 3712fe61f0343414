#pragma once

#include <QListWidget>

#include "custom_bound.h"
#include "picture_source_pane.h"

// For the end-to-end tests only: a plain file list the image viewer can be
// opened from, standing in for the program's file panes. It is a kind
// ("testpane", its record holding a folder) registered only while the test
// control channel is on, so a saved project can hold one.
class TTestPaneList : public QListWidget, public TPictureSourcePane {
  Q_OBJECT
  Q_INTERFACES(TPictureSourcePane)
public:
  explicit TTestPaneList(QWidget* parent);
  void SetFolder(const QString& Folder);
  QString Folder() const { return FFolder; }

  QStringList PictureFileList() const override;
  bool IsMarked(const QString& Path) const override;
  void SetMarked(const QString& Path, bool Marked) override;
  // "ShowImage&Viewer" on the current row.
  void ShowImageViewer();
  QListWidgetItem* ItemOf(const QString& Path) const;

private:
  QString FFolder;
};

class TTestPaneBound : public TCustomBound {
  Q_OBJECT
public:
  explicit TTestPaneBound(QWidget* mainWindow);
  TTestPaneList* List() const { return FList; }

  void SetParentControl(QWidget* parent) override;
  void Arrange() override;
  QString GetRecord() override;
  void SetRecord(const QString& text) override;
  void TakeServices(const TObjectServices& services) override;

  static void Register();

private:
  TTestPaneList* FList;
};
