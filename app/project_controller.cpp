/*
 * Keeps projects as named record lists in a store over the data file and rebuilds their objects
 * through a maker the caller supplies. It asks for and checks project names. It also tells whether
 * the layout differs from the one last marked stored.
 */
#include "project_controller.h"

#include "custom_bound.h"
#include "data_file_manager.h"
#include "localize.h"
#include "object_placement.h"
#include "project_store.h"
#include "prompt_service.h"
#include "string_list_ex.h"

TProjectController::TProjectController(TDataFileManager& file, TObjectPlacement& placement)
    : FFile(file), FPlacement(placement), FStore(std::make_unique<TProjectStore>(file)) {}

TProjectController::~TProjectController() = default;

QStringList TProjectController::Names() const { return FStore->Names(); }

QString TProjectController::UniqueName() const {
  // The translated base name is handed to the store, which makes it unique among the names.
  return FStore->UniqueName(Translate(QStringLiteral("MSGID_PM103:NewProject")));
}

void TProjectController::Store(const QString& name, const QString& records) { FStore->Store(name, records); }

void TProjectController::StoreDefault() {
  // With no objects, DEFAULT is left as stored. Homes are taken first, so the records hold what is
  // shown.
  if (FPlacement.Count() == 0) return;
  FPlacement.MakeLocationsHome();
  Store(QStringLiteral("DEFAULT"), FPlacement.Records());
}

bool TProjectController::SaveNow() {
  TDataFileManager::TQuietScope quiet(FFile);
  return FFile.Save(true);
}

int TProjectController::Open(const QString& name, const std::function<TCustomBound*(const QString&)>& make,
                             const std::function<void(int, int)>& progress) {
  // The name becomes current even when no records exist; that case returns -1.
  FCurrent = name;
  FUnopened = 0;
  const QString records = FStore->Records(name);
  if (records.isEmpty()) return -1;
  const QStringList list = SplitCommaText(records);
  for (int i = 0; i < list.size(); ++i) {
    progress(i, int(list.size()));
    // Objects are made locked, and a record that makes none is counted as unopened. Five records
    // with one unknown kind return 5, with FUnopened at 1. Relations resolve only after all
    // records exist, in FinishLoading.
    if (TCustomBound* o = make(list[i]))
      o->Locked = true;
    else
      ++FUnopened;
  }
  FPlacement.FinishLoading();
  FPlacement.SetDesignChanged(false);
  return int(list.size());
}

bool TProjectController::InputQueryEx(const QString& caption, const QString& prompt, QString& value,
                                      const QString& second) {
  return Prompts().InputQuery(caption, prompt, value, second);
}

QString TProjectController::AskName(const QString& lastProject) const {
  // Offers the current name, or a fresh unique one. A cancelled prompt gives an empty result.
  QString name = FCurrent.isEmpty() ? UniqueName() : FCurrent;
  if (!InputQueryEx(Translate(QStringLiteral("MSGID_PM101:Project")),
                    Translate(QStringLiteral("MSGID_PM102:Input project name")), name, lastProject))
    return {};
  if (name.isEmpty()) {
    Prompts().Beep();
    ShowMessage(Translate(QStringLiteral("MSGID_PM102:Input project name")));
    return {};
  }
  // The name ends at the first "=" of its line: one inside it would cut the
  // name short and spoil the records.
  if (name.contains(u'=')) {
    Prompts().Beep();
    ShowMessage(Translate(QStringLiteral("MSGID_PM104:A project name cannot contain \"=\".")));
    return {};
  }
  return name;
}

void TProjectController::MarkStored() { FStoredLayout = FPlacement.LayoutSignature(); }

bool TProjectController::LayoutChanged() const {
  // With no objects, the layout never counts as changed.
  return FPlacement.Count() > 0 && FPlacement.LayoutSignature() != FStoredLayout;
}
