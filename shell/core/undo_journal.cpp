/*
 * Keeps the undo and redo history in memory and in a line-based text file. UndoEntryFor turns what
 * an engine operation did into an entry. Record, UndoneTop, RedoneTop, DropUndoTop and Clear
 * change the two sides under FLock, then call Save and emit Changed. Save queues the serialized
 * text for Write on an I/O thread; Write loops until no text is pending, so only one write runs at
 * a time and the newest text wins. Flush blocks until that loop ends, and Open, Close and the
 * destructor call it first. Parse checks every field and refuses the whole file on any fault.
 */
#include "undo_journal.h"

#include <algorithm>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QWaitCondition>

#include "environment.h"
#include "file_name.h"
#include "io_threads.h"
#include "lock_guard.h"
#include "safe_file.h"

namespace {

// Each word's position is the TKind value it stands for: Serialize writes kKindWords[e.Kind] and
// Parse turns a word back into its index, so this order must follow the enum.
const char* const kKindWords[] = {"COPY", "MOVE", "RENAME", "NEWFOLDER", "TRASH", "RESTORE", "DELETE", "REPLACE"};
constexpr int kKinds = int(sizeof kKindWords / sizeof *kKindWords);
// More items than any real operation in one entry means a damaged file.
constexpr qint64 kMaxItems = 10000000;

// With no slash, lastIndexOf gives -1 and the whole text is returned; "/a/b.txt" gives "b.txt".
QString BaseName(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }

// Paths are kept as their bytes, percent-encoded, so that names that are not
// UTF-8, tabs and line breaks survive the line format.
QByteArray EncodePath(const QString& path) {
  // A non-empty path always encodes to something starting with "/", so "-" cannot be mistaken for
  // a path.
  if (path.isEmpty()) return "-";
  // Letters, digits, "-", ".", "_", "~" and "/" stay as they are; every other byte becomes %XX, so
  // "/a b" becomes "/a%20b".
  return FileName::Encode(path).toPercentEncoding("/");
}

// mayBeEmpty decides whether "-" (no path) is accepted; on refusal the caller fails the whole
// file.
bool DecodePath(const QByteArray& field, QString* path, bool mayBeEmpty) {
  if (field == "-") {
    path->clear();
    return mayBeEmpty;
  }
  // Only the characters EncodePath can produce may appear, so a stray byte in a field marks the
  // file as damaged.
  for (const char c : field) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~' || c == '/' || c == '%';
    if (!plain) return false;
  }
  // Every "%" must be followed by two hex digits: in "/a%41" (size 5) the "%" is at 2 and 2 + 2 <
  // 5, so it passes; a trailing "%4" or "%zz" fails.
  for (qsizetype i = field.indexOf('%'); i >= 0; i = field.indexOf('%', i + 1)) {
    if (i + 2 >= field.size() || !isxdigit(uchar(field[i + 1])) || !isxdigit(uchar(field[i + 2]))) return false;
  }
  const QByteArray bytes = QByteArray::fromPercentEncoding(field);
  // The decoded bytes must be an absolute path with no NUL, so "%00" anywhere is refused.
  if (!bytes.startsWith('/') || bytes.contains('\0')) return false;
  *path = FileName::Decode(bytes);
  return true;
}

bool Number(const QByteArray& field, qint64* value) {
  bool ok = false;
  *value = field.toLongLong(&ok);
  // A field that is empty or not a number fails, and so does a negative value.
  return ok && *value >= 0;
}

QByteArray DateText(const QDateTime& when) {
  // Always UTC with milliseconds and a "Z", the form Parse reads back with Qt::ISODateWithMs.
  return when.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'")).toLatin1();
}

}  // namespace

// ---------------------------------------------------------------------------

QString TUndoEntry::Title() const {
  // Indexed directly by Kind, so it must follow the order of TKind, as kKindWords does.
  static const char* const words[] = {"Copy",    "Move",          "Rename",    "New Folder", "Move to Trash",
                                      "Restore", "Delete Permanently", "Replacing Copy"};
  const QString word = QString::fromLatin1(words[Kind]);
  if (Items.isEmpty()) return word;
  const TUndoItem& first = Items.first();
  // A rename names only its first item, with old and new names: "Rename of "b" to "c"".
  if (Kind == Rename)
    return QStringLiteral("%1 of \"%2\" to \"%3\"").arg(word, BaseName(first.Source), BaseName(first.Target));
  if (Kind == NewFolder) return QStringLiteral("%1 \"%2\"").arg(word, BaseName(first.Target));
  if (Items.size() == 1) return QStringLiteral("%1 of \"%2\"").arg(word, BaseName(first.Source));
  // For example, three items of a move give "Move of 3 items".
  return QStringLiteral("%1 of %2 items").arg(word).arg(Items.size());
}

// Operation codes other than the five handled return an entry with no items, which Record ignores.
TUndoEntry UndoEntryFor(int operation, quint16 flags, const QList<TDoneItem>& done) {
  TUndoEntry entry;
  entry.When = QDateTime::currentDateTimeUtc();
  switch (operation) {
    case FO_COPY: entry.Kind = TUndoEntry::Copy; break;
    case FO_MOVE: entry.Kind = TUndoEntry::Move; break;
    case FO_RENAME: entry.Kind = TUndoEntry::Rename; break;
    case FO_RESTORE: entry.Kind = TUndoEntry::Restore; break;
    case FO_DELETE: {
      bool trashed = false;
      for (const TDoneItem& d : done) trashed = trashed || !d.Target.isEmpty();
      // A delete counts as a move to the trash only when undo was allowed and at least one item
      // got a place in the trash; otherwise it is a permanent deletion.
      entry.Kind = (flags & FOF_ALLOWUNDO) && trashed ? TUndoEntry::Trash : TUndoEntry::Delete;
      break;
    }
    default: return entry;
  }
  // The emptiness check is needed because all_of is true on an empty range.
  if (entry.Kind == TUndoEntry::Copy && !done.isEmpty() &&
      std::all_of(done.begin(), done.end(), [](const TDoneItem& d) { return d.Replaced; }))
    // Every item made replaced another: it is in the history only to say
    // that it cannot be undone, so that an undo does not silently take back
    // an older operation instead.
    entry.Kind = TUndoEntry::Replace;
  for (const TDoneItem& d : done) {
    // A copy that replaced another item is not taken back: what it replaced
    // is gone either way, and removing the copy would leave nothing there.
    if (entry.Kind == TUndoEntry::Copy && d.Replaced) continue;
    // Items of a trash operation with no place in the trash were not trashed and cannot be
    // restored.
    if (entry.Kind == TUndoEntry::Trash && d.Target.isEmpty()) continue;
    TUndoItem item;
    item.Source = d.Source;
    // A permanent deletion keeps only where the item was; Parse requires its target to be empty
    // and its state to carry nothing.
    item.Target = entry.Kind == TUndoEntry::Delete ? QString() : d.Target;
    if (entry.Kind != TUndoEntry::Delete) item.State = d.State;
    entry.Items.append(item);
  }
  return entry;
}

// ---------------------------------------------------------------------------

// The one write under way, on an I/O thread; under FLock.
struct TUndoJournal::TWriter {
  // True from the moment Save posts a Write until Write finds nothing pending; Idle is woken then.
  bool Writing = false;
  QWaitCondition Idle;
};

TUndoJournal& TUndoJournal::Instance() {
  // Made on first use and destroyed at program end, when the destructor waits for the last write.
  static TUndoJournal journal;
  return journal;
}

TUndoJournal::TUndoJournal() : FWriter(std::make_unique<TWriter>()) {}

// Waits for a posted Write, which uses this object, before the object goes.
TUndoJournal::~TUndoJournal() { Flush(); }

QString TUndoJournal::DefaultFile() { return Environment::ProgramFolder() + QLatin1String("/FILEOP.UNDO"); }

void TUndoJournal::Open(const QString& file, QString* message) {
  // A write for the previous file must finish before the file name changes.
  Flush();
  if (message) message->clear();
  QList<TUndoEntry> undo, redo;
  QByteArray text;
  QString why;
  // A link, even one whose target is gone, counts as present, so the Read below refuses it and it
  // is set aside.
  const bool exists = QFile::exists(file) || QFileInfo(file).isSymLink();
  if (exists) {
    bool ok = SafeFile::Read(file, text, &why, 64 * 1024 * 1024, SafeFile::TLinks::Refuse);
    if (ok) ok = Parse(text, &undo, &redo, &why);
    if (!ok) {
      undo.clear();
      redo.clear();
      // Set aside, never overwritten: the user may want to look at it.
      const QString aside =
          file + QLatin1String(".damaged-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
      const bool moved = QFile::rename(file, aside);
      if (message)
        *message = moved ? QStringLiteral("The undo history \"%1\" cannot be used (%2). It was set aside as \"%3\"; "
                                          "the operations before it cannot be undone.")
                               .arg(file, why, aside)
                         : QStringLiteral("The undo history \"%1\" cannot be used (%2) and cannot be set aside; "
                                          "the operations before it cannot be undone.")
                               .arg(file, why);
    }
  }
  {
    // Opening does not rewrite the file; it is written at the next change.
    QMutexLocker lock(&FLock);
    FFile = file;
    FUndo = undo;
    FRedo = redo;
    FLastError.clear();
  }
  // Emitted after the lock is released, so a slot that calls back into the journal can take FLock.
  emit Changed();
}

void TUndoJournal::Close() {
  // After this, Save returns at once on the empty file name: the history goes on in memory only.
  Flush();
  QMutexLocker lock(&FLock);
  FFile.clear();
}

QString TUndoJournal::File() const {
  QMutexLocker lock(&FLock);
  return FFile;
}

bool TUndoJournal::IsOpen() const { return !File().isEmpty(); }

void TUndoJournal::Record(const TUndoEntry& entry) {
  // An entry with no items (nothing done) changes neither side and does not clear the redo side.
  if (entry.Items.isEmpty()) return;
  {
    QMutexLocker lock(&FLock);
    FUndo.append(entry);
    while (FUndo.size() > kLimit) FUndo.removeFirst();
    // A new operation makes the redo side meaningless.
    FRedo.clear();
  }
  Save();
  emit Changed();
}

bool TUndoJournal::CanUndo() const {
  QMutexLocker lock(&FLock);
  return !FUndo.isEmpty();
}

bool TUndoJournal::CanRedo() const {
  QMutexLocker lock(&FLock);
  return !FRedo.isEmpty();
}

TUndoEntry TUndoJournal::NextUndo() const {
  QMutexLocker lock(&FLock);
  // An empty entry has no items, so its CanUndo is false.
  return FUndo.isEmpty() ? TUndoEntry() : FUndo.last();
}

TUndoEntry TUndoJournal::NextRedo() const {
  QMutexLocker lock(&FLock);
  return FRedo.isEmpty() ? TUndoEntry() : FRedo.last();
}

namespace {

// When from is empty, rest is ignored but moved is still added. Undoing 2 of an entry's 5 items:
// rest holds the 3 left and stays on top, moved holds the 2 and goes onto the other side.
void MoveTop(QList<TUndoEntry>& from, QList<TUndoEntry>& to, const TUndoEntry& rest, const TUndoEntry& moved) {
  if (!from.isEmpty()) {
    if (rest.Items.isEmpty())
      from.removeLast();
    else
      from.last() = rest;
  }
  if (!moved.Items.isEmpty()) {
    to.append(moved);
    while (to.size() > TUndoJournal::kLimit) to.removeFirst();
  }
}

}  // namespace

void TUndoJournal::UndoneTop(const TUndoEntry& rest, const TUndoEntry& moved) {
  {
    QMutexLocker lock(&FLock);
    // The lock is released before Save, which takes FLock itself.
    MoveTop(FUndo, FRedo, rest, moved);
  }
  Save();
  emit Changed();
}

void TUndoJournal::RedoneTop(const TUndoEntry& rest, const TUndoEntry& moved) {
  {
    QMutexLocker lock(&FLock);
    MoveTop(FRedo, FUndo, rest, moved);
  }
  Save();
  emit Changed();
}

void TUndoJournal::DropUndoTop() {
  {
    QMutexLocker lock(&FLock);
    if (!FUndo.isEmpty()) FUndo.removeLast();
  }
  Save();
  emit Changed();
}

QList<TUndoEntry> TUndoJournal::UndoEntries() const {
  QMutexLocker lock(&FLock);
  return FUndo;
}

QList<TUndoEntry> TUndoJournal::RedoEntries() const {
  QMutexLocker lock(&FLock);
  return FRedo;
}

void TUndoJournal::Clear() {
  {
    QMutexLocker lock(&FLock);
    FUndo.clear();
    FRedo.clear();
  }
  Save();
  emit Changed();
}

// The file is written on an I/O thread, so that a slow disk never holds up
// the window; one write at a time, and the newest text wins when writes pile
// up.
void TUndoJournal::Save() {
  QMutexLocker lock(&FLock);
  // With no file open, nothing is queued.
  if (FFile.isEmpty()) return;
  // Serialized under the lock, so the text matches both sides at one moment.
  FPending = Serialize(FUndo, FRedo);
  FHasPending = true;
  if (FWriter->Writing) return;  // the write under way takes the newest text next
  // Set before posting, so a second Save before Write runs only replaces FPending and posts
  // nothing.
  FWriter->Writing = true;
  TIoThreads::Global().Post([this] { Write(); });
}

void TUndoJournal::Write() {
  // Writing is cleared only under the lock when nothing is pending, so a racing Save either sees
  // Writing true and its text is taken by the next pass, or sees it false and posts a new Write.
  for (;;) {
    QString file;
    QByteArray text;
    {
      QMutexLocker lock(&FLock);
      if (!FHasPending) {
        FWriter->Writing = false;
        FWriter->Idle.wakeAll();
        return;
      }
      file = FFile;
      text = FPending;
      FHasPending = false;
    }
    // The file was closed meanwhile: the text is dropped and the loop checks again.
    if (file.isEmpty()) continue;
    QString error;
    // Written without the lock, so a slow disk does not hold up callers of the journal.
    const bool saved = SafeFile::Save(file, text, &error);
    QMutexLocker lock(&FLock);
    // Only the newest write's result is kept; a later success clears an earlier error.
    FLastError = saved ? QString() : error;
  }
}

void TUndoJournal::Flush() {
  QMutexLocker lock(&FLock);
  while (FWriter->Writing) WaitOn(FWriter->Idle, FLock);
}

QString TUndoJournal::LastError() const {
  QMutexLocker lock(&FLock);
  return FLastError;
}

// ---------------------------------------------------------------------------
// The file: a header line, then per operation a line
//   undo|redo <TAB> KIND <TAB> time (UTC) <TAB> number of items
// and one line per item
//   item <TAB> source <TAB> target <TAB> marks <TAB> size <TAB> files <TAB> modified
// Paths percent-encoded ("-" for none); marks: E exists, F folder, S
// shallow, C comment moved, "-" for none. Oldest first on each side.

QByteArray TUndoJournal::Serialize(const QList<TUndoEntry>& undo, const QList<TUndoEntry>& redo) {
  QByteArray out = QByteArray(kHeader) + '\n';
  auto add = [&out](const char* side, const TUndoEntry& e) {
    out += QByteArray(side) + '\t' + kKindWords[e.Kind] + '\t' + DateText(e.When) + '\t' +
           QByteArray::number(e.Items.size()) + '\n';
    for (const TUndoItem& i : e.Items) {
      QByteArray marks;
      if (i.State.Exists) marks += 'E';
      if (i.State.Folder) marks += 'F';
      if (i.State.Shallow) marks += 'S';
      if (i.CommentMoved) marks += 'C';
      // A field is never empty, so splitting on tabs always finds seven fields.
      if (marks.isEmpty()) marks = "-";
      out += "item\t" + EncodePath(i.Source) + '\t' + EncodePath(i.Target) + '\t' + marks + '\t' +
             QByteArray::number(i.State.Size) + '\t' + QByteArray::number(i.State.Files) + '\t' +
             QByteArray::number(i.State.Modified) + '\n';
    }
  };
  // All undo entries come first, then all redo entries; Parse appends in file order, so oldest
  // first is kept on each side.
  for (const TUndoEntry& e : undo) add("undo", e);
  for (const TUndoEntry& e : redo) add("redo", e);
  return out;
}

// undo and redo are written only on success; any fault refuses the whole text, and why says "line
// N: what".
bool TUndoJournal::Parse(const QByteArray& text, QList<TUndoEntry>* undo, QList<TUndoEntry>* redo, QString* why) {
  QList<QByteArray> lines = text.split('\n');
  for (QByteArray& l : lines)
    if (l.endsWith('\r')) l.chop(1);
  while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  auto fail = [why](int line, const QString& what) {
    if (why) *why = line > 0 ? QStringLiteral("line %1: %2").arg(line).arg(what) : what;
    return false;
  };
  if (lines.isEmpty() || lines.first() != kHeader) return fail(0, QStringLiteral("it is not an undo history of this program"));
  QList<TUndoEntry> u, r;
  qsizetype at = 1;
  while (at < lines.size()) {
    const QList<QByteArray> f = lines[at].split('\t');
    const int lineNo = int(at) + 1;
    if (f.size() != 4 || (f[0] != "undo" && f[0] != "redo")) return fail(lineNo, QStringLiteral("an operation was expected"));
    TUndoEntry e;
    int kind = -1;
    for (int k = 0; k < kKinds; ++k)
      if (f[1] == kKindWords[k]) kind = k;
    // The unknown word is shown cut to 40 characters.
    if (kind < 0) return fail(lineNo, QStringLiteral("unknown operation \"%1\"").arg(QString::fromLatin1(f[1].left(40))));
    e.Kind = TUndoEntry::TKind(kind);
    e.When = QDateTime::fromString(QString::fromLatin1(f[2]), Qt::ISODateWithMs);
    qint64 count = 0;
    if (!e.When.isValid()) return fail(lineNo, QStringLiteral("no valid time"));
    // The count must be at least 1 (Record never keeps an empty entry) and fit in the lines left:
    // with 10 lines and at == 7 at most 2 items (10 - 7 - 1), so lines[at] stays in range below.
    if (!Number(f[3], &count) || count < 1 || count > kMaxItems || count > lines.size() - at - 1)
      return fail(lineNo, QStringLiteral("a wrong number of items"));
    ++at;
    for (qint64 n = 0; n < count; ++n, ++at) {
      const QList<QByteArray> g = lines[at].split('\t');
      const int itemLine = int(at) + 1;
      if (g.size() != 7 || g[0] != "item") return fail(itemLine, QStringLiteral("an item was expected"));
      TUndoItem i;
      if (!DecodePath(g[1], &i.Source, false)) return fail(itemLine, QStringLiteral("no valid source path"));
      // A permanent deletion must have "-" as target; every other kind must have an absolute path.
      if (!DecodePath(g[2], &i.Target, e.Kind == TUndoEntry::Delete) || (e.Kind == TUndoEntry::Delete && !i.Target.isEmpty()))
        return fail(itemLine, QStringLiteral("no valid target path"));
      // Marks may come in any order and may repeat: "EF", "FE" and "EEF" are all accepted.
      if (g[3] != "-") {
        for (const char c : g[3]) {
          switch (c) {
            case 'E': i.State.Exists = true; break;
            case 'F': i.State.Folder = true; break;
            case 'S': i.State.Shallow = true; break;
            case 'C': i.CommentMoved = true; break;
            default: return fail(itemLine, QStringLiteral("unknown marks"));
          }
        }
      }
      if (!Number(g[4], &i.State.Size) || !Number(g[5], &i.State.Files) || !Number(g[6], &i.State.Modified))
        return fail(itemLine, QStringLiteral("no valid numbers"));
      e.Items.append(i);
    }
    (f[0] == "undo" ? u : r).append(e);
  }
  while (u.size() > kLimit) u.removeFirst();
  while (r.size() > kLimit) r.removeFirst();
  if (undo) *undo = u;
  if (redo) *redo = r;
  return true;
}
