#pragma once

#include <QMap>
#include <QString>

// What a person expects back after a restart that the project records do not
// hold: per object of the workspace (by ID) its browsing state (a tree's open
// and selected folders, a list's selection and scroll position), and the
// viewer's place and pipeline. It lives beside the data file as
// `zel32.session`, is written at exit and read at start; a missing or damaged
// file is ignored (the workspace then opens as its records say).
class TSessionFile {
public:
  static QString FileName(const QString& programFolder);

  // Values by key: "C00002.selected", "Viewer.geometry", ...
  QMap<QString, QString> Values;

  // False (and no values) when the file is missing or is not a session file.
  bool Read(const QString& fileName);
  bool Write(const QString& fileName, QString* errorText = nullptr) const;

  // The values of one owner ("C00002", "Viewer") without the owner's prefix.
  QMap<QString, QString> Of(const QString& owner) const;
  void Put(const QString& owner, const QMap<QString, QString>& values);
};
