#pragma once

#include <functional>

#include <QIcon>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QToolButton>

#include "custom_bound.h"
#include "zel_shell_ctrl.h"


// A folder's contents with a location line, three buttons (display form,
// up, home) and a file mask. It shows the folders its related objects send
// it and tells them what it shows and what is selected.
class TListViewBound : public TCustomBound {
  Q_OBJECT
public:
  explicit TListViewBound(QWidget* mainWindow);
  ~TListViewBound() override;

  TZelShellListView* List() const { return FList; }
  QLineEdit* Edit() const { return FEdit; }
  QToolButton* Button(int i) const { return i >= 0 && i < 3 ? FButtons[i].data() : nullptr; }
  // Pictures of the three buttons (the main window's images 0, 1 and 2).
  void SetButtonImages(const QList<QIcon>& images);
  // Where "ShowImage&Viewer" sends the picture request.
  void SetPictureRequest(std::function<void(QObject*, const QString&, const QStringList&, const QString&)> request);
  bool Fast = true;

  void SetParentControl(QWidget* parent) override;
  QString GetRecord() override;
  void SetRecord(const QString& text) override;
  bool RecvCommand(TCustomBound* sender, uint32_t& word, const char* data, int size) override;
  void Arrange() override;
  void ReceiveDroppedFile(const QString& file, const struct TShellLink* shortcut) override;
  void TakeServices(const TObjectServices& services) override;
  void SetFast(bool fast) override { Fast = fast; }
  void ApplyWindowColors(const TWindowColors& colors) override;
  void MakeLocationHome() override;
  QString ShownFolder() const override;
  QString LayoutRecord() override;
  QMap<QString, QString> SessionState() override;
  void RestoreSession(const QMap<QString, QString>& state) override;

  // The buttons and the location line.
  void ToggleDisplayForm();
  void GoUpClick();
  void GoHome();
  void EditEnter();
  void NewFolder();
  void SetHomePosition();

private:
  bool Filter(QObject* watched, QEvent* e);
  void ListChanged();
  void ItemSelected(const QString& path, bool selected);
  void ColumnClicked(int column);
  void SelectionCountChanged(int selected, int rows);
  bool Probe(uint32_t word);
  void Send(uint32_t word, const QString& text);
  void SendBare(uint32_t word);
  QString DisplayForm() const;
  // Goes to a folder with a new mask; refills when only the mask changed.
  void GoToMasked(const QString& location, const QString& mask);
  // Selects and scrolls as the session says once its folder is listed.
  bool ApplyPendingSession();

  QPointer<QLineEdit> FEdit;
  QPointer<QToolButton> FButtons[3];
  TOwned<TZelShellListView> FList;
  QObject* FFilter = nullptr;
  bool FHomeSet = false;
  QMap<QString, QString> FPendingSession;
};
