#pragma once

#include <QString>

#include "string_list_ex.h"

// The comments of a folder's files: the file zel32info.txt in the folder,
// one "name=comment" line per commented file, names matched without regard
// to case. One folder's lines are kept loaded at a time.
class TInfoText {
public:
  static const QString FileName;  // "zel32info.txt"

  // The comment of the file at fullPath; empty when it has none, when the
  // path has no folder or name, or when the folder does not exist.
  QString Read(const QString& fullPath);
  // Sets (or, with an empty text, removes) the comment of the file at
  // fullPath and saves the folder's comment file at once. False when
  // nothing could be stored: no such folder, a name the line format cannot
  // hold ("=" or a line break in it), or the file could not be written
  // (error says why).
  bool Write(const QString& fullPath, const QString& comment, QString* error = nullptr);
  // Carries the comment of a renamed file over to its new name, when both
  // names lie in the same existing folder and that folder has a comment file.
  bool Move(const QString& oldPath, const QString& newPath, QString* error = nullptr);

  QString LoadedFolder() const { return FFolder; }
  // Reads the comment file of folder now (on a listing's thread), so that
  // Read of its files asks the disk no more.
  void Preload(const QString& folder);
  // Reads of folder's files say nothing until its lines are adopted (while
  // a listing reads them); writing still reads the file first.
  void Expect(const QString& folder);
  // The next read loads the folder's comments again.
  void Forget() { FFolder.clear(); }

private:
  void Load(const QString& folder);

  QString FFolder;
  TStringListEx FLines;
};

// Saves a comment file the way every file of the program is saved.
bool SaveCommentFile(const TStringListEx& lines, const QString& file, QString* error);
