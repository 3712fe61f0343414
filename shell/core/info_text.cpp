#include "info_text.h"

#include <QDir>
#include <QFileInfo>

#include "safe_file.h"

const QString TInfoText::FileName = QStringLiteral("zel32info.txt");

namespace {

struct TSplit {
  QString Folder, Name;
  bool Ok() const { return !Folder.isEmpty() && !Name.isEmpty() && QFileInfo(Folder).isDir(); }
};

TSplit SplitFullPath(const QString& path) {
  QString p = path;
  while (p.size() > 1 && p.endsWith(u'/')) p.chop(1);
  const qsizetype slash = p.lastIndexOf(u'/');
  if (slash < 0) return {};
  return {slash == 0 ? QStringLiteral("/") : p.left(slash), p.mid(slash + 1)};
}

// A name the line format can hold: the first "=" ends the name, and a line
// break would start another line.
bool Storable(const QString& name) {
  return !name.contains(u'=') && !name.contains(u'\n') && !name.contains(u'\r');
}

QString CommentFile(const QString& folder) {
  return (folder.endsWith(u'/') ? folder : folder + u'/') + TInfoText::FileName;
}

}  // namespace

bool SaveCommentFile(const TStringListEx& lines, const QString& file, QString* error) {
  return SafeFile::Save(file, lines.Text().toUtf8(), error);
}

void TInfoText::Load(const QString& folder) {
  if (folder == FFolder) return;
  FLines.Clear();
  // In a shared folder the comment file may be anyone's: a link there would
  // show another file's lines as comments (and be written over on a save).
  QByteArray bytes;
  if (SafeFile::Read(CommentFile(folder), bytes, nullptr, SafeFile::DocumentLimit, SafeFile::TLinks::Refuse))
    FLines.SetText(QString::fromUtf8(bytes));
  FFolder = folder;
}

QString TInfoText::Read(const QString& fullPath) {
  const TSplit s = SplitFullPath(fullPath);
  if (s.Folder.isEmpty() || s.Name.isEmpty() || !Storable(s.Name)) return {};
  // The folder loaded asks no disk (a list pane paints its comments from it).
  if (s.Folder != FFolder) {
    if (!s.Ok()) return {};
    Load(s.Folder);
  }
  return FLines.Values(s.Name);
}

void TInfoText::Expect(const QString& folder) {
  FFolder = folder;
  FLines.Clear();
}

void TInfoText::Preload(const QString& folder) {
  FFolder.clear();
  Load(folder);
}

bool TInfoText::Write(const QString& fullPath, const QString& comment, QString* error) {
  const TSplit s = SplitFullPath(fullPath);
  if (!s.Ok() || !Storable(s.Name) || comment.contains(u'\n') || comment.contains(u'\r')) {
    if (error) *error = QStringLiteral("This comment cannot be stored.");
    return false;
  }
  // Always what the file holds now: lines kept from earlier may be stale.
  FFolder.clear();
  Load(s.Folder);
  const int at = FLines.IndexOfName(s.Name);
  if (at < 0)
    FLines.Add(s.Name + u'=' + comment);
  else if (comment.isEmpty())
    FLines.Delete(at);
  else
    FLines.Put(at, FLines.Names(at) + u'=' + comment);
  const bool saved = SaveCommentFile(FLines, CommentFile(s.Folder), error);
  FFolder.clear();
  return saved;
}

bool TInfoText::Move(const QString& oldPath, const QString& newPath, QString* error) {
  FFolder.clear();
  const TSplit from = SplitFullPath(oldPath), to = SplitFullPath(newPath);
  if (!from.Ok() || !to.Ok() || from.Folder != to.Folder) return false;
  if (!Storable(from.Name) || !Storable(to.Name)) return false;
  if (!QFileInfo(CommentFile(from.Folder)).isFile()) return false;
  Load(from.Folder);
  const QString value = FLines.Values(from.Name);
  const int at = FLines.IndexOfName(from.Name);
  if (at >= 0) FLines.Delete(at);
  FLines.Add(to.Name + u'=' + value);
  const bool saved = SaveCommentFile(FLines, CommentFile(from.Folder), error);
  FFolder.clear();
  return saved;
}
