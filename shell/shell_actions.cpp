#include "shell_actions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include "file_operation.h"
#include "localize.h"
#include "prompt_service.h"

namespace {

QString JoinPath(const QString& folder, const QString& name) {
  return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// Answers the engine's questions with the program's prompts.
class TPromptQuestions : public TFileOperationQuestions {
public:
  TConflictAnswer AskConflict(const TConflict& c, bool* applyToAll) override {
    const int a = Prompts().Choose(QStringLiteral("File exists"),
                                   QStringLiteral("\"%1\" already exists.").arg(c.Destination),
                                   {QStringLiteral("Replace"), QStringLiteral("Skip"), QStringLiteral("Keep both"),
                                    QStringLiteral("Cancel")},
                                   1);
    *applyToAll = false;
    switch (a) {
      case 0: return c.CanReplace ? TConflictAnswer::Replace : TConflictAnswer::Skip;
      case 1: return TConflictAnswer::Skip;
      case 2: return TConflictAnswer::KeepBoth;
      default: return TConflictAnswer::Cancel;
    }
  }
  TErrorAnswer AskError(const QString& path, const QString& message, bool* applyToAll) override {
    *applyToAll = false;
    const int a = Prompts().Choose(QStringLiteral("Error"), path + QStringLiteral("\n") + message,
                                   {QStringLiteral("Skip"), QStringLiteral("Retry"), QStringLiteral("Cancel")}, 0);
    return a == 0 ? TErrorAnswer::Skip : a == 1 ? TErrorAnswer::Retry : TErrorAnswer::Cancel;
  }
  bool ConfirmDelete(const QStringList&, bool) override { return true; }
  TNoTrashAnswer AskNoTrash(const QString& path, const QString& reason, bool* applyToAll) override {
    *applyToAll = false;
    const int a = Prompts().Choose(QStringLiteral("Cannot move to the trash"), path + QStringLiteral("\n") + reason,
                                   {QStringLiteral("Delete permanently"), QStringLiteral("Skip"),
                                    QStringLiteral("Cancel")},
                                   1);
    return a == 0 ? TNoTrashAnswer::DeletePermanently : a == 1 ? TNoTrashAnswer::Skip : TNoTrashAnswer::Cancel;
  }
  void ShowError(const QString& message) override { ShowMessage(message, TMsgKind::Error); }
};

bool RunOperation(int op, const QStringList& sources, const QString& destination, quint16 flags) {
  if (sources.isEmpty()) return false;
  TPromptQuestions questions;
  TFileOperation operation(op, sources, destination, flags, &questions);
  return operation.Run() == 0;
}

QString ListText(const QStringList& paths) {
  QStringList shown = paths.mid(0, 10);
  if (paths.size() > 10) shown << QStringLiteral("...");
  return shown.join(u'\n');
}

}  // namespace

namespace {

bool gRightButtonDrag = false;

bool SameFileSystem(const QString& a, const QString& b) {
  struct stat sa, sb;
  return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0 &&
         sa.st_dev == sb.st_dev;
}

QString ParentOfPath(const QString& path) {
  QString p = path;
  while (p.size() > 1 && p.endsWith(u'/')) p.chop(1);
  const qsizetype slash = p.lastIndexOf(u'/');
  return slash <= 0 ? QStringLiteral("/") : p.left(slash);
}

}  // namespace

QStringList DraggedPaths(const QMimeData* data) {
  QStringList paths;
  if (!data || !data->hasUrls()) return paths;
  for (const QUrl& u : data->urls())
    if (u.isLocalFile()) paths.append(u.toLocalFile());
  return paths;
}

TDropAction DropActionFor(const QStringList& paths, const QString& folder, Qt::KeyboardModifiers keys) {
  if (paths.isEmpty() || folder.isEmpty()) return TDropAction::None;
  for (const QString& p : paths)
    if (folder == p || folder.startsWith(p + u'/')) return TDropAction::None;
  const bool control = keys & Qt::ControlModifier, shift = keys & Qt::ShiftModifier;
  if (control && shift) return TDropAction::Link;
  if (control) return TDropAction::Copy;
  if (ParentOfPath(paths.first()) == folder) return TDropAction::None;
  if (shift) return TDropAction::Move;
  return SameFileSystem(paths.first(), folder) ? TDropAction::Move : TDropAction::Copy;
}

TDropAction AskDropAction(TDropAction suggested, QWidget* parent, QPoint globalPos) {
  QMenu menu(parent);
  menu.setObjectName(QStringLiteral("DropMenu"));
  QAction* move = menu.addAction(QObject::tr("&Move Here"));
  QAction* copy = menu.addAction(QObject::tr("&Copy Here"));
  QAction* link = menu.addAction(QObject::tr("&Link Here"));
  menu.addSeparator();
  menu.addAction(QObject::tr("Cancel"));
  menu.setDefaultAction(suggested == TDropAction::Move ? move : suggested == TDropAction::Copy ? copy : link);
  QAction* chosen = menu.exec(globalPos);
  return chosen == move ? TDropAction::Move : chosen == copy ? TDropAction::Copy
                          : chosen == link ? TDropAction::Link : TDropAction::None;
}

Qt::DropAction ToQtDropAction(TDropAction a) {
  switch (a) {
    case TDropAction::Copy: return Qt::CopyAction;
    case TDropAction::Move: return Qt::MoveAction;
    case TDropAction::Link: return Qt::LinkAction;
    default: return Qt::IgnoreAction;
  }
}

bool RightButtonDrag() { return gRightButtonDrag; }
void SetRightButtonDrag(bool right) { gRightButtonDrag = right; }

void ShellFilesToClipboard(const QStringList& paths, bool cut) {
  auto* data = new QMimeData;
  QList<QUrl> urls;
  QByteArray gnome = cut ? "cut" : "copy";
  for (const QString& p : paths) {
    urls.append(QUrl::fromLocalFile(p));
    gnome += '\n' + urls.last().toEncoded();
  }
  data->setUrls(urls);
  data->setData(QStringLiteral("x-special/gnome-copied-files"), gnome);
  data->setData(QStringLiteral("application/x-kde-cutselection"), cut ? "1" : "0");
  const quint32 effect = cut ? 2 : 1;
  QByteArray value(4, '\0');
  for (int i = 0; i < 4; ++i) value[i] = char((effect >> (8 * i)) & 0xFF);
  data->setData(QStringLiteral("application/x-zel32-preferred-dropeffect"), value);
  QApplication::clipboard()->setMimeData(data);
}

QStringList ClipboardFiles(bool* cut) {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  QStringList paths;
  if (!data) return paths;
  bool isCut = false;
  const QByteArray effect = data->data(QStringLiteral("application/x-zel32-preferred-dropeffect"));
  if (effect.size() >= 4) {
    isCut = quint8(effect[0]) == 2;
  } else if (data->hasFormat(QStringLiteral("x-special/gnome-copied-files"))) {
    isCut = data->data(QStringLiteral("x-special/gnome-copied-files")).startsWith("cut");
  } else {
    isCut = data->data(QStringLiteral("application/x-kde-cutselection")).startsWith('1');
  }
  for (const QUrl& u : data->urls())
    if (u.isLocalFile()) paths.append(u.toLocalFile());
  if (paths.isEmpty() && data->hasFormat(QStringLiteral("x-special/gnome-copied-files"))) {
    const QList<QByteArray> lines = data->data(QStringLiteral("x-special/gnome-copied-files")).split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QUrl u = QUrl::fromEncoded(lines[i].trimmed());
      if (u.isLocalFile()) paths.append(u.toLocalFile());
    }
  }
  if (cut) *cut = isCut;
  return paths;
}

bool ClipboardHasFiles() { return !ClipboardFiles().isEmpty(); }

bool ShellPasteInto(const QString& folder, QWidget* owner) {
  bool cut = false;
  const QStringList paths = ClipboardFiles(&cut);
  return ShellTransfer(cut ? TDropAction::Move : TDropAction::Copy, paths, folder, owner);
}

bool ShellTransfer(TDropAction action, const QStringList& paths, const QString& folder, QWidget* owner) {
  Q_UNUSED(owner);
  if (paths.isEmpty() || folder.isEmpty()) return false;
  switch (action) {
    case TDropAction::Copy: return RunOperation(FO_COPY, paths, folder, FOF_ALLOWUNDO);
    case TDropAction::Move: return RunOperation(FO_MOVE, paths, folder, FOF_ALLOWUNDO);
    case TDropAction::Link: {
      bool all = true;
      for (const QString& p : paths) {
        QString target = JoinPath(folder, QFileInfo(p).fileName());
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) target = KeepBothName(target);
        all = ::symlink(QFile::encodeName(p).constData(), QFile::encodeName(target).constData()) == 0 && all;
      }
      return all;
    }
    default: return false;
  }
}

bool ShellTrash(const QStringList& paths, QWidget* owner) {
  Q_UNUSED(owner);
  if (paths.isEmpty()) return false;
  const QString question =
      Translate(QStringLiteral("MSGID_SH003:Move these items to the trash?\n\n%1")).arg(ListText(paths));
  if (ShowMessage(question, TMsgKind::Confirmation, TMsgButtons::OkCancel) != TMsgResult::Ok) return false;
  return RunOperation(FO_DELETE, paths, QString(), FOF_ALLOWUNDO);
}

bool ShellDeletePermanently(const QStringList& paths, QWidget* owner) {
  Q_UNUSED(owner);
  if (paths.isEmpty()) return false;
  const QString question =
      Translate(QStringLiteral("MSGID_SH004:Delete these items for good? They cannot be restored.\n\n%1"))
          .arg(ListText(paths));
  if (ShowMessage(question, TMsgKind::Warning, TMsgButtons::OkCancel) != TMsgResult::Ok) return false;
  return RunOperation(FO_DELETE, paths, QString(), 0);
}
