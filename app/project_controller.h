#pragma once

#include <functional>
#include <memory>

#include <QString>
#include <QStringList>

class TCustomBound;
class TDataFileManager;
class TObjectPlacement;
class TProjectStore;

// The projects of the data file and which one is open: storing the layout
// under a name, opening a project's records into objects, the name of the
// open project, whether its layout changed since it was opened or stored,
// and writing the data file at once. The window keeps the questions about
// the fit and the busy look of a load; this keeps what a project is.
class TProjectController {
public:
  TProjectController(TDataFileManager& file, TObjectPlacement& placement);
  ~TProjectController();
  TProjectController(const TProjectController&) = delete;
  TProjectController& operator=(const TProjectController&) = delete;

  // The project open now ("DEFAULT" after the start's load), empty before any.
  QString Current() const { return FCurrent; }
  void SetCurrent(const QString& name) { FCurrent = name; }
  // The names of the stored projects, in the data file's order.
  QStringList Names() const;
  // "NewProject", or with the first free number after it.
  QString UniqueName() const;
  // The records of every object stored under name (the line replaced or added).
  void Store(const QString& name, const QString& records);
  // The objects as they are, each showing its place as home, as DEFAULT;
  // nothing without objects.
  void StoreDefault();
  // Writes the data file now, without "Saved."; a failure is reported.
  bool SaveNow();

  // Makes the objects of a stored project through make (with progress
  // before each record), each locked; the records that make nothing are
  // counted. The objects are then given their list and relations. Gives the
  // number of records, -1 when the project has none (then nothing is done).
  // Clearing the old objects is the caller's.
  int Open(const QString& name, const std::function<TCustomBound*(const QString& record)>& make,
            const std::function<void(int done, int total)>& progress);
  // How many records the last opened project held that made no object.
  int UnopenedRecords() const { return FUnopened; }
  void ForgetUnopened() { FUnopened = 0; }

  // The name a person gives to store the layout under, asked with the
  // current (or a new) one offered; empty when cancelled or refused (no
  // name, or one with "=", which ends the name in its line).
  QString AskName(const QString& lastProject) const;
  // The input dialog with a second suggestion in its list.
  static bool InputQueryEx(const QString& caption, const QString& prompt, QString& value, const QString& second);
  // The layout was stored (or opened) as it is now / is gone.
  void MarkStored();
  void ForgetStored() { FStoredLayout.clear(); }
  // Objects added, deleted, moved, resized, related or edited since then.
  bool LayoutChanged() const;

private:
  TDataFileManager& FFile;
  TObjectPlacement& FPlacement;
  std::unique_ptr<TProjectStore> FStore;
  QString FCurrent;
  QString FStoredLayout;  // the placement's LayoutSignature() as last opened or stored
  int FUnopened = 0;
};
