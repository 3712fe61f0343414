#pragma once

#include <memory>

#include <QPlainTextEdit>
#include <QPointer>

#include "bound_module.h"
#include "custom_bound.h"
#include "owned.h"

// An object that hosts one instance of an add-on module in its panel: it
// loads the module file, starts the instance in the panel's window, stores
// the file and the instance's data in its record, shows the module's
// preference items after its own and carries the command words both ways.
class TModuleBound : public TCustomBound {
  Q_OBJECT
public:
  explicit TModuleBound(QWidget* mainWindow);
  ~TModuleBound() override;

  QPlainTextEdit* ErrorMemo() const { return FErrorMemo; }
  uint32_t LastHandle = 0;
  TBoundModule* Module() const { return FModule.get(); }
  QString PendingFile;

  void SetModuleFile(const QString& path);

  void SetParentControl(QWidget* parent) override;
  void Arrange() override;
  QString GetRecord() override;
  void SetRecord(const QString& text) override;
  void PrefenceOpen(QObject* sender) override;
  void PrefenceChanged(QObject* sender) override;
  void PrefenceClose() override;
  bool RecvCommand(TCustomBound* sender, uint32_t& word, const char* data, int size) override;

private:
  void ShowError();
  static void RepaintWhenExposed(QWidget* panel);

  TOwned<QPlainTextEdit> FErrorMemo;
  std::unique_ptr<TBoundModule> FModule;
  // The data string of the record, kept while no module holds it, so that a
  // project whose module is missing keeps its data when it is stored again.
  QString FRecordData;
  QString FFileAtOpen;
};
