/*
 * Shows a folder's pictures as a thumbnail sheet inside the object's panel and ties it to the
 * command traffic between objects. The constructor builds the hidden sheet, and SetParentControl
 * (at kind level 1 only) shows it, hooks its selection callback and applies thumbnail.ini. A
 * chosen folder reaches the sheet through SetDirectorySpec, whether it comes from the record, the
 * preferences or a directory command. Each selection change in the sheet goes out as select/read
 * or unselect words. Incoming file commands reach the sheet as single paths or CR LF lists.
 */
#include "thumbnail_bound.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "io_threads.h"
#include <QMargins>

#include "command_trace.h"
#include "command_words.h"
#include "environment.h"
#include "paths.h"
#include "prefence_edit.h"
#include "prompt_service.h"
#include "string_list_ex.h"
#include "thumbnail_panel.h"
#include "zel_shell_ctrl.h"

namespace {

// The lines of a payload: CR LF separated, empty ones left out.
QStringList PayloadLines(const QString& text) {
  // Example: "a\r\n\r\nb\n" splits into "a" and "b\n"; the chop turns the second into "b", and
  // removeAll drops any piece the chop left empty, such as a lone "\n".
  QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  for (QString& l : lines)
    if (l.endsWith(u'\n') || l.endsWith(u'\r')) l.chop(1);
  lines.removeAll(QString());
  return lines;
}


// Thumbnail sizes thumbnail.ini may set; beyond them a sheet would hold a
// few cells the size of a poster each.
constexpr int kLargestThumbnail = 2000;
// Margins may be 0, while thumbnail sides start at 1.
constexpr int kLargestMargin = 1000;

}  // namespace

TThumbnailBound::TThumbnailBound(QWidget* mainWindow) : TCustomBound(mainWindow, "TThumbnailBound") {
  // SetParentControl compares KindLevel with 1, so this increment decides whether the sheet is
  // ever shown and wired.
  IncKindLevel();
  RecvMask = MBTAR_DIRECTORY | MBTAR_FILE | MBFLG_TEST;
  SendMask = MBTAR_FILE | MBFLG_TEST;
  // A double click on the bare panel opens the same preferences as the menu.
  Panel()->OnDblClick = [this](QWidget*) { PrefenceOpen(Panel()); };
  FSheet = new TThumbnailPanel(Panel());
  FSheet->setObjectName(QStringLiteral("ThumbnailSheet"));
  FSheet->hide();
  // A new sheet keeps hidden files out of sight (Ctrl+H shows them).
  FSheet->SetIncludeHidden(false);
  LocalizePopup();
  // The sheet's own menu items go after the object's popup items, which are localized first.
  FSheet->AppendMenu(PopupMenu());
}

TThumbnailBound::~TThumbnailBound() {
  // The sheet's keeper and watcher end before the object's parts go.
  FSheet.reset();
}

void TThumbnailBound::TakeServices(const TObjectServices& services) {
  // TemporaryPath goes through SetCacheFolder, so an empty or unchanged path leaves the sheet's
  // cache as it is.
  SetCacheFolder(services.TemporaryPath);
  FSheet->ConfirmDrop = services.ConfirmFileOperation;
  FSheet->OpenPicture = services.OpenPictureRequest;
}

void TThumbnailBound::SetCacheFolder(const QString& Folder) {
  // An empty folder is never stored, so the previous cache folder stays in use.
  if (Folder.isEmpty() || Folder == CacheFolder) return;
  CacheFolder = Folder;
  // The sheet's keeper makes the folder on its own thread when it first
  // needs it: the setting may name a share.
  FSheet->SetCacheFolder(Folder);
}

void TThumbnailBound::SetParentControl(QWidget* parent) {
  TCustomBound::SetParentControl(parent);
  if (KindLevel != 1) return;
  FSheet->OnSelectChange = [this](TCustomThumbnailPanel*, const TThumbnail& t) { SelectChanged(t); };
  FSheet->show();
  ApplyThumbnailIni();
  Arrange();
}

void TThumbnailBound::Arrange() {
  TCustomBound::Arrange();
  if (!ParentControl()) return;
  // The sheet sits 4 pixels inside the panel on each side and keeps at least 1 pixel per side: a 6
  // by 100 panel gives a 1 by 92 sheet.
  FSheet->setGeometry(4, 4, qMax(1, Panel()->width() - 8), qMax(1, Panel()->height() - 8));
  if (Panel()->isHidden()) Panel()->show();
}

void TThumbnailBound::ApplyThumbnailIni() {
  const QString path = Environment::ProgramFolder() + QStringLiteral("/thumbnail.ini");
  if (!FSheet || !QFileInfo::exists(path)) return;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    ShowMessage(QStringLiteral("invalid ini data"));
    return;
  }
  // Every key starts from the sheet's current value, so a file that omits a key, or gives a
  // non-number, leaves that setting unchanged.
  int sizeX = FSheet->ThumbWidth, sizeY = FSheet->ThumbHeight;
  int left = FSheet->Margins.left(), top = FSheet->Margins.top(), right = FSheet->Margins.right(),
      bottom = FSheet->Margins.bottom();
  const struct {
    QLatin1String name;
    int* into;
    int low, high;
  } keys[] = {
      {QLatin1String("SizeX"), &sizeX, 1, kLargestThumbnail},
      {QLatin1String("SizeY"), &sizeY, 1, kLargestThumbnail},
      {QLatin1String("MarginLeft"), &left, 0, kLargestMargin},
      {QLatin1String("MarginTop"), &top, 0, kLargestMargin},
      {QLatin1String("MarginRight"), &right, 0, kLargestMargin},
      {QLatin1String("MarginBottom"), &bottom, 0, kLargestMargin},
  };
  bool bad = false;
  while (!file.atEnd()) {
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    const qsizetype eq = line.indexOf(u'=');
    // Lines with no '=' or with nothing before it are skipped silently, as are names that match no
    // key.
    if (eq <= 0) continue;
    const QString name = line.left(eq).trimmed();
    for (const auto& key : keys) {
      // Names match case-insensitively, and a key given twice takes its last valid value.
      if (name.compare(key.name, Qt::CaseInsensitive) != 0) continue;
      bool ok = false;
      const int v = line.mid(eq + 1).trimmed().toInt(&ok);
      // A value that is no number keeps the current one; one out of range
      // keeps it too, and is reported.
      if (ok && (v < key.low || v > key.high)) bad = true;
      else if (ok) *key.into = v;
      break;
    }
  }
  // A read error also counts as bad, but the values gathered so far are still applied below.
  if (file.error() != QFileDevice::NoError) bad = true;
  FSheet->SetThumbSize(sizeX, sizeY);
  FSheet->SetMargins(QMargins(left, top, right, bottom));
  if (bad) ShowMessage(QStringLiteral("invalid ini data"));
}

namespace {

// Whether a path is a folder, asked for a moment only: a folder whose disk
// is slow counts as one, and the sheet's listing finds out.
bool IsFolderOrSlow(const QString& path) {
  // The check runs on an I/O thread and waits only TIoThreads::Grace(); no answer in time is taken
  // as a folder, so a slow share is not cleared.
  const std::optional<bool> answer =
      TIoThreads::Global().Ask<bool>([path] { return QFileInfo(path).isDir(); }, TIoThreads::Grace());
  return !answer || *answer;
}

}  // namespace

void TThumbnailBound::SetDirectorySpec(const QString& Spec) {
  if (Spec == DirectorySpec) return;
  const TPathMask parts = SplitPathMask(Spec);
  // A "::R:" form is resolved to its shell folder and gets a trailing '/', so the mask can be
  // appended directly.
  if (parts.Folder.contains(QLatin1String("::R:"))) {
    QString folder = ShellFolderPath(parts.Folder);
    if (!folder.endsWith(u'/')) folder += u'/';
    DirectorySpec = folder + parts.Mask;
  } else if (!Spec.isEmpty() && IsFolderOrSlow(parts.Folder)) {
    DirectorySpec = parts.Folder + parts.Mask;
  } else {
    // An empty spec, or a folder that answered as missing, clears the spec, and the sheet is
    // handed the empty text.
    DirectorySpec.clear();
  }
  FSheet->SetDirectory(DirectorySpec);
}

QString TThumbnailBound::GetRecord() {
  return ExtendRecord(TCustomBound::GetRecord(), QStringLiteral("Thumbnail"),
                      {ContractPath(DirectorySpec), HiddenWord(FSheet->IncludeHidden())});
}

void TThumbnailBound::SetRecord(const QString& text) {
  TCustomBound::SetRecord(text);
  TStringListEx fields;
  fields.SetCommaText(text);
  // The hidden flag is set before the folder. A record without field 11 shows hidden files,
  // because HiddenFromRecord defaults to true.
  FSheet->SetIncludeHidden(HiddenFromRecord(fields, 11));
  SetDirectorySpec(ExpandPath(RecordField(fields, 10)));
  Arrange();
}

void TThumbnailBound::PrefenceOpen(QObject* sender) {
  TCustomBound::PrefenceOpen(sender);
  if (Prefence()->IsOpen()) Prefence()->AddItem(QStringLiteral("Directory"), QStringLiteral("EditText"), DirectorySpec);
}

void TThumbnailBound::PrefenceChanged(QObject* sender) {
  // The preferences' Directory text goes through the same normalisation as a record. The ini file
  // is read again so edits to it take effect without a restart.
  SetDirectorySpec(Prefence()->GetValue(QStringLiteral("Directory")));
  ApplyThumbnailIni();
  TCustomBound::PrefenceChanged(sender);
}

void TThumbnailBound::Send(uint32_t word, const QString& text) {
  TScopedPayload payload(text);
  SendCommand(word, payload.Data(), payload.Size());
}

void TThumbnailBound::SelectChanged(const TThumbnail& Thumbnail) {
  if (Thumbnail.Selected) {
    Send(MBWORD_SELECT_ITEM, Thumbnail.Path);
    // A selection sends two words, select and then read file, for the same path; an unselection
    // sends only the unselect word.
    Send(MBWORD_READ_FILE, Thumbnail.Path);
  } else {
    Send(MBWORD_UNSELECT_ITEM, Thumbnail.Path);
  }
}

bool TThumbnailBound::RecvCommand(TCustomBound* sender, uint32_t& word, const char* data, int size) {
  TCustomBound::RecvCommand(sender, word, data, size);
  const TCommandWord w(word);
  const uint32_t command = w.Command();
  if (w.IsProbe()) {
    // A probe only answers whether a select or read word for a directory, some items or all items
    // would be handled; nothing in the sheet changes.
    return w.SelectsOrReads() && (w.Has(MBTAR_DIRECTORY | MBCMD_READ) || w.Has(MBWORD_SOME_ITEMS) || w.Has(MBWORD_ALL_ITEMS));
  }
  const QString text = data ? PayloadToText(data) : QString();
  const bool isText = w.IsText();
  if (w.Has(MBTAR_DIRECTORY) && !w.Has(MBTAR_FILE)) {
    if (command == MBCMD_NOTICE) {
      // A notice only records the folder text without moving the sheet, while a read navigates
      // through SetDirectorySpec.
      DirectorySpec = text;
      return true;
    }
    if (command == MBCMD_READ) {
      SetDirectorySpec(text);
      return true;
    }
    return false;
  }
  if (!w.HasAny(MBTAR_DIRECTORY | MBTAR_FILE)) return false;
  const bool enumerated = w.IsList();
  switch (command) {
    case MBCMD_SELECT:
      if (!isText) return false;
      if (!enumerated) {
        // A single path selects its thumbnail and moves the sheet to its folder first.
        FSheet->SelectByPath(text, true, true);
        return true;
      }
      if (w.IsPartial()) {
        // A partial list with empty text is still accepted but leaves the selection untouched.
        if (!text.isEmpty()) FSheet->SetSelFileList(PayloadLines(text));
        return true;
      }
      return false;
    case MBCMD_UNSELECT:
      FSheet->SelectByPath(text, false, false);
      return true;
    case MBCMD_SELALL:
      if (!isText || !enumerated || !w.IsComplete()) return false;
      if (!text.isEmpty()) FSheet->SetSelFileList(PayloadLines(text));
      return true;
    case MBCMD_UNSELALL:
      // Unselect-all drops the current thumbnail through SetCurrent(nullptr).
      FSheet->SetCurrent(nullptr);
      return true;
    default:
      // Any other command on files or folders is taken as a complete text list of files to show.
      // An empty list is accepted but leaves the sheet's files as they are.
      if (!isText || !enumerated || !w.IsComplete()) return false;
      if (!text.isEmpty()) {
        const QStringList files = PayloadLines(text);
        FSheet->SetFileList(&files);
      }
      return true;
  }
}
