/*
 * Keeps zel32.ini as one list of lines with a header line, an "[Application]" marker and a
 * "[Project]" marker. Load reads the file, Upgrade takes older headers step by step to newer
 * layouts, and Repair restores the marker structure that the section accessors rely on. The
 * section getters copy the lines between the markers, and the setters replace them, set Modified
 * and report to OnChange with code 1 for the application section or 2 for the project section;
 * Load reports 3. Save writes only when modified or forced, and never when SaveBlocked was set by
 * an unreadable file or a failed backup.
 */
#include "data_file_manager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "localize.h"
#include "paths.h"
#include "prompt_service.h"

const QString TDataFileManager::HeaderLayout0 = QStringLiteral("[QUORVANE -Project Manager-]");
const QString TDataFileManager::HeaderLayout10 = QStringLiteral("[QUORVANE -Project Manager v1.0 -]");
const QString TDataFileManager::HeaderLayout11 = QStringLiteral("[QUORVANE -Project Manager v1.1 -]");
const QString TDataFileManager::HeaderLayout17 = QStringLiteral("[QUORVANE -Deskloom v1.7 -]");
const QString TDataFileManager::HeaderCurrent = QStringLiteral("[QUORVANE -Deskloom v1.8 -]");
const QString TDataFileManager::ApplicationMarker = QStringLiteral("[Application]");
const QString TDataFileManager::ProjectMarker = QStringLiteral("[Project]");

namespace {


// Layout 1.0 stored list-view records without a kind keyword; give every
// record of a project line the keyword "ListView" in front.
QString AddListViewKeyword(QString line) {
  // Example: "P=x" becomes "P,x", which is read as the items P and x; x is read as a record and
  // gains ListView as its first field, and the first comma of the joined text turns back into '='.
  const qsizetype eq = line.indexOf(u'=');
  if (eq >= 0) line[eq] = u',';
  TStringListEx items;
  items.SetCommaText(line);
  // Item 0 is the project name before the '='; only the items after it are records.
  for (int i = 1; i < items.Count(); ++i) {
    TStringListEx fields;
    fields.SetCommaText(items.Get(i));
    fields.Insert(0, QStringLiteral("ListView"));
    items.Put(i, fields.CommaText());
  }
  QString result = items.CommaText();
  const qsizetype comma = result.indexOf(u',');
  if (comma >= 0) result[comma] = u'=';
  return result;
}

}  // namespace

TDataFileManager::TDataFileManager(const QString& programFolder)
    : FileName(StripTrailingBackslash(programFolder) + QStringLiteral("/zel32.ini")),
      FFolder(StripTrailingBackslash(programFolder)) {
  const QString legacy = FFolder + QStringLiteral("/projectman.ini");
  // QFile::copy never overwrites an existing target; a failure is ignored.
  if (QFile::exists(legacy) && !QFile::exists(FileName)) QFile::copy(legacy, FileName);
}

TStringListEx TDataFileManager::DefaultLines() {
  return TStringListEx({HeaderCurrent, ApplicationMarker, QString(), ProjectMarker});
}

QString TDataFileManager::BackupFileName() const { return FFolder + QStringLiteral("/zel32ini.bak"); }

void TDataFileManager::Load() {
  Lines.Clear();
  SaveBlocked = false;
  FBlockedBecause.clear();
  QString why;
  // A dangling symbolic link does not count as a first start, because QFileInfo::exists is false
  // for it but isSymLink is true.
  Fresh = !QFileInfo::exists(FileName) && !QFileInfo(FileName).isSymLink();
  if (QFileInfo::exists(FileName) && !Lines.LoadFromFile(FileName, &why)) {
    // Starting from the default lines is fine; writing them over a file we
    // could not read is not.
    SaveBlocked = true;
    FBlockedBecause = why;
    ShowMessage(Translate(QStringLiteral(
                    "MSGID_DM003:\\ini cannot be read.\\nSettings and projects will not be written to it in this session.")),
                why);
  }
  // Runs on failure too, so a failed read still leaves a well-formed list; SaveBlocked stops that
  // list from reaching the file.
  Upgrade();
  Repair();
  // Cleared after Upgrade and Repair, so their changes reach the file only with the next change or
  // a forced Save.
  Modified = false;
  if (OnChange) OnChange(this, 3);
}

void TDataFileManager::Upgrade() {
  TStringListEx copy = Lines;
  // head reads copy anew each time, so one file passes through every later step: a layout-0 file
  // ends at 1.1, then 1.7, then defaults.
  auto head = [&] { return copy.Count() > 0 ? copy.Get(0) : QString(); };
  if (copy.Count() == 0) {
    Lines = DefaultLines();
    return;
  }
  if (head().startsWith(HeaderLayout0)) {
    copy.Put(0, HeaderLayout10);
    const QStringList added{ApplicationMarker, QString(), ProjectMarker};
    // A header with nothing after it gets the markers appended; otherwise they go in right after
    // the header.
    if (copy.Count() == 1) {
      for (const QString& l : added) copy.Add(l);
    } else {
      for (int k = 0; k < 3; ++k) copy.Insert(1 + k, added[k]);
    }
  }
  if (head().startsWith(HeaderLayout10)) {
    copy.Put(0, HeaderLayout11);
    int first = -1;
    for (int i = 1; i < copy.Count(); ++i) {
      if (copy.Get(i).startsWith(ProjectMarker)) {
        first = i;
        break;
      }
    }
    // Only lines after the first "[Project]" are records; without that marker no line is
    // rewritten.
    if (first >= 0)
      for (int i = first + 1; i < copy.Count(); ++i) copy.Put(i, AddListViewKeyword(copy.Get(i)));
  }
  // A 1.1 file only gets the 1.7 header here and is then handled by the next branch.
  if (head().startsWith(HeaderLayout11)) copy.Put(0, HeaderLayout17);
  // Files of layout 1.7 and anything upgraded into it are saved to the backup and replaced by the
  // default lines; any other header passes through unchanged.
  if (head().startsWith(HeaderLayout17)) {
    QString why;
    const bool backedUp = copy.SaveToFile(BackupFileName(), &why);
    ShowMessage(QStringLiteral("The zel32.ini is not compatible."), TMsgKind::Information, TMsgButtons::Ok);
    if (!backedUp) {
      // Without its backup the old file is the only copy of the user's work.
      SaveBlocked = true;
      FBlockedBecause = why;
      ShowMessage(Translate(QStringLiteral(
                      "MSGID_DM004:zel32ini.bak cannot be written.\\n\\ini will not be replaced in this session.")),
                  why);
    }
    copy = DefaultLines();
  }
  Lines = copy;
}

// Hand-edited files may lack a marker line or have them in the wrong order.
// The section accessors rely on header, "[Application]", "[Project]" in this
// order, so put the structure right without dropping any line.
void TDataFileManager::Repair() {
  if (Lines.Count() > 0) {
    const QString head = Lines.Get(0);
    if (head.startsWith(ApplicationMarker) || head.startsWith(ProjectMarker)) Lines.Insert(0, HeaderCurrent);
  }
  int app = MarkerIndex(ApplicationMarker);
  int project = MarkerIndex(ProjectMarker);
  // MarkerIndex gives Count for a missing marker; inserting at 1 shifts any project marker down,
  // so it is looked up again.
  if (app >= Lines.Count()) {
    Lines.Insert(1, ApplicationMarker);
    app = 1;
    project = MarkerIndex(ProjectMarker);
  }
  if (project >= Lines.Count()) {
    Lines.Add(ProjectMarker);
    return;
  }
  // Example: header, [Project], p1, [Application], a1 gives app 3, project 1, end 5; the block
  // [Application], a1 moves to index 1, giving header, [Application], a1, [Project], p1.
  if (project < app) {
    // Move the application block (its marker and the lines up to the next
    // "[Project]" line or the end) in front of the project marker.
    int end = app + 1;
    while (end < Lines.Count() && !Lines.Get(end).startsWith(ProjectMarker)) ++end;
    QStringList block;
    for (int i = app; i < end; ++i) block.append(Lines.Raw(i));
    // Deleting from the back keeps the lower indices valid.
    for (int i = end - 1; i >= app; --i) Lines.Delete(i);
    for (int k = 0; k < block.size(); ++k) Lines.Insert(project + k, block[k]);
  }
}

// The search starts at 1 so the header line is never taken for a marker; Count means not found.
int TDataFileManager::MarkerIndex(const QString& marker) const {
  for (int i = 1; i < Lines.Count(); ++i)
    if (Lines.Get(i).startsWith(marker)) return i;
  return Lines.Count();
}

std::unique_ptr<TStringListEx> TDataFileManager::GetApplicationSection() const {
  auto list = std::make_unique<TStringListEx>();
  const int i = MarkerIndex(ApplicationMarker), p = MarkerIndex(ProjectMarker);
  for (int k = i + 1; k < p; ++k) list->Add(Lines.Raw(k));
  return list;
}

void TDataFileManager::SetApplicationSection(std::unique_ptr<TStringListEx> list) {
  if (!list) return;
  const int i = MarkerIndex(ApplicationMarker), p = MarkerIndex(ProjectMarker);
  for (int k = p - 1; k > i; --k) Lines.Delete(k);
  // If the application marker is missing, i is Count and the lines are appended at the end.
  const int at = qMin(i + 1, Lines.Count());
  for (int k = 0; k < list->Count(); ++k) Lines.Insert(at + k, list->Raw(k));
  Modified = true;
  // A null list returns before this point, with no change and no notification.
  if (OnChange) OnChange(this, 1);
}

std::unique_ptr<TStringListEx> TDataFileManager::GetProjectSection() const {
  auto list = std::make_unique<TStringListEx>();
  for (int k = MarkerIndex(ProjectMarker) + 1; k < Lines.Count(); ++k) list->Add(Lines.Raw(k));
  return list;
}

void TDataFileManager::SetProjectSection(std::unique_ptr<TStringListEx> list) {
  if (!list) return;
  const int p = MarkerIndex(ProjectMarker);
  for (int k = Lines.Count() - 1; k > p; --k) Lines.Delete(k);
  for (int k = 0; k < list->Count(); ++k) Lines.Add(list->Raw(k));
  Modified = true;
  if (OnChange) OnChange(this, 2);
}

bool TDataFileManager::Save(bool force) {
  // Called before the Modified check, so the handler can store fresh sections and make this save
  // write them.
  if (OnBeforeSave) OnBeforeSave(this, 3);
  if (!force && !Modified) return true;
  // Starts from the recorded reason, so a blocked save reports why it was blocked.
  QString why = FBlockedBecause;
  if (SaveBlocked || !Lines.SaveToFile(FileName, &why)) {
    ShowMessage(Translate(QStringLiteral("MSGID_DM002:\\ini saving process can not continue.")), why);
    return false;
  }
  Modified = false;
  // Quiet silences only the success message; failures are always shown.
  if (!Quiet) ShowMessage(Translate(QStringLiteral("MSGID_DM001:Saved.")));
  return true;
}
