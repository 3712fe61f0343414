/*
 * Reads and rewrites the [Project] section through the data file manager. Each method fetches the
 * section with GetProjectSection, and Store alone hands it back with SetProjectSection once its
 * line is replaced or appended, so that is how a change reaches the data file.
 */
#include "project_store.h"

#include "data_file_manager.h"
#include "string_list_ex.h"

QString TProjectStore::Records(const QString& name) const { return FFile.GetProjectSection()->Values(name); }

void TProjectStore::Store(const QString& name, const QString& records) {
  auto section = FFile.GetProjectSection();
  const int i = section->IndexOfName(name);
  const QString line = name + u'=' + records;
  if (i >= 0)
    section->Put(i, line);
  else
    section->Add(line);
  FFile.SetProjectSection(std::move(section));
}

QString TProjectStore::UniqueName(const QString& base) const {
  const auto section = FFile.GetProjectSection();
  if (section->IndexOfName(base) < 0) return base;
  // Counts up until a name is free, e.g. with "Trip" and "Trip(1)" taken this returns "Trip(2)".
  for (int n = 1;; ++n) {
    const QString name = base + QStringLiteral("(%1)").arg(n);
    if (section->IndexOfName(name) < 0) return name;
  }
}

QStringList TProjectStore::Names() const {
  QStringList names;
  const auto section = FFile.GetProjectSection();
  for (int i = 0; i < section->Count(); ++i) {
    const QString line = section->Get(i);
    const qsizetype eq = line.indexOf(u'=');
    // eq > 0 skips lines with no "=" and lines that start with "=".
    if (eq > 0) names.append(line.left(eq));
  }
  return names;
}
