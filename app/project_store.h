#pragma once

#include <QString>
#include <QStringList>

class TDataFileManager;

// The projects of the data file: one line per project in the [Project]
// section, its name, "=" and the comma text of its object records. Names are
// looked up without regard to letter case; the first matching line wins.
class TProjectStore {
public:
  explicit TProjectStore(TDataFileManager& file) : FFile(file) {}

  // The records of a project; empty when there is no such line.
  QString Records(const QString& name) const;
  // Replaces the line of that name (ignoring case) or appends one, the name
  // as given; the section goes back to the data file, which reports it.
  void Store(const QString& name, const QString& records);
  // base when no line has that name, else base(1), base(2), ... the first free.
  QString UniqueName(const QString& base) const;
  // The names of the lines, in order, lines without a name left out.
  QStringList Names() const;

private:
  TDataFileManager& FFile;
};
