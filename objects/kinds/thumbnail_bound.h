#pragma once

#include <QPointer>

#include "custom_bound.h"
#include "thumbnail_panel.h"

// A folder's pictures as a thumbnail sheet. Selecting thumbnails tells the
// related objects (an image object shows the picture); related lists and
// trees tell it which folder, files or selection to show.
class TThumbnailBound : public TCustomBound {
  Q_OBJECT
public:
  explicit TThumbnailBound(QWidget* mainWindow);
  ~TThumbnailBound() override;

  // The folder and mask shown: the folder with a trailing separator, then
  // the mask; empty when there is none.
  QString DirectorySpec;
  QString Subject() const override { return DirectorySpec.section(u'/', -2, -2); }
  QString CacheFolder;
  TThumbnailPanel* Sheet() const { return FSheet; }

  void SetDirectorySpec(const QString& Spec);
  void SetCacheFolder(const QString& Folder);
  // Reads thumbnail.ini beside the program into the sheet, when both exist.
  void ApplyThumbnailIni();

  void TakeServices(const TObjectServices& services) override;
  void SetParentControl(QWidget* parent) override;
  void Arrange() override;
  QString GetRecord() override;
  // Its folder / picture follows the commands of related objects.
  QString LayoutRecord() override { return RecordWithout(10); }
  void SetRecord(const QString& text) override;
  void PrefenceOpen(QObject* sender) override;
  void PrefenceChanged(QObject* sender) override;
  bool RecvCommand(TCustomBound* sender, uint32_t& word, const char* data, int size) override;

private:
  void SelectChanged(const TThumbnail& Thumbnail);
  void Send(uint32_t word, const QString& text);

  TOwned<TThumbnailPanel> FSheet;
};
