#include "menu_keys.h"
#include "file_undo.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <QKeyEvent>
#include <QMenu>
#include <QPointer>

#include "file_name.h"
#include "file_operation_dialog.h"
#include "file_operation_notifier.h"
#include "info_text.h"
#include "prompt_service.h"

namespace {

constexpr quint16 kQuiet = FOF_NOJOURNAL | FOF_NOCONFIRMATION;
constexpr quint16 kToTrash = FOF_ALLOWUNDO | kQuiet;

QString Parent(const QString& path) {
  const qsizetype slash = path.lastIndexOf(u'/');
  return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// The states to expect, when every item has one (a redone copy has none:
// it copies whatever its source holds now).
QList<TItemState> ExpectedOf(const QList<TUndoItem>& items) {
  QList<TItemState> states;
  for (const TUndoItem& i : items) {
    if (!i.State.Exists) return {};
    states.append(i.State);
  }
  return states;
}

QStringList Sources(const QList<TUndoItem>& items) {
  QStringList paths;
  for (const TUndoItem& i : items) paths.append(i.Source);
  return paths;
}

QStringList Targets(const QList<TUndoItem>& items) {
  QStringList paths;
  for (const TUndoItem& i : items) paths.append(i.Target);
  return paths;
}

// One step of undo or redo: the engine's operation and the items it acts on.
struct TStep {
  int Operation = 0;
  quint16 Flags = kQuiet;
  QStringList Sources;
  QString Destination;
  TFileOperationPlan Plan;
};

// What undoing an entry runs; items act on their Target.
TStep UndoStep(const TUndoEntry& e) {
  TStep s;
  s.Sources = Targets(e.Items);
  s.Plan.Expected = ExpectedOf(e.Items);
  switch (e.Kind) {
    case TUndoEntry::Copy:
    case TUndoEntry::NewFolder:
    case TUndoEntry::Restore:
      s.Operation = FO_DELETE;
      s.Flags = kToTrash;
      break;
    case TUndoEntry::Move:
      s.Operation = FO_MOVE;
      s.Plan.Targets = Sources(e.Items);
      break;
    case TUndoEntry::Trash:
      s.Operation = FO_RESTORE;
      s.Plan.Targets = Sources(e.Items);
      break;
    case TUndoEntry::Rename:
      s.Operation = FO_RENAME;
      s.Destination = e.Items.value(0).Source;
      break;
    case TUndoEntry::Delete:
    case TUndoEntry::Replace:
      break;
  }
  return s;
}

// What redoing an entry runs; items act on their Source.
TStep RedoStep(const TUndoEntry& e) {
  TStep s;
  s.Sources = Sources(e.Items);
  s.Plan.Expected = ExpectedOf(e.Items);
  switch (e.Kind) {
    case TUndoEntry::Copy:
      s.Operation = FO_COPY;
      s.Plan.Targets = Targets(e.Items);
      s.Plan.Expected.clear();
      break;
    case TUndoEntry::Move:
    case TUndoEntry::Restore:
      s.Operation = e.Kind == TUndoEntry::Move ? FO_MOVE : FO_RESTORE;
      s.Plan.Targets = Targets(e.Items);
      break;
    case TUndoEntry::Trash:
      s.Operation = FO_DELETE;
      s.Flags = kToTrash;
      break;
    case TUndoEntry::Rename:
      s.Operation = FO_RENAME;
      s.Destination = e.Items.value(0).Target;
      break;
    case TUndoEntry::NewFolder:
    case TUndoEntry::Delete:
    case TUndoEntry::Replace:
      break;
  }
  return s;
}

int Run(const TStep& s, QList<TDoneItem>* done) {
  return RunFileOperation(s.Operation, s.Sources, s.Destination, s.Flags, s.Plan, done);
}

// The comment follows a name back or forth.
void MoveComment(const QString& from, const QString& to) {
  TInfoText comments;
  comments.Move(from, to);
}

QString ItemList(const QList<TUndoItem>& items, bool source) {
  QStringList names;
  for (const TUndoItem& i : items.mid(0, 10)) names.append(QStringLiteral("\"%1\"").arg(source ? i.Source : i.Target));
  if (items.size() > 10) names.append(QStringLiteral("and %1 more").arg(items.size() - 10));
  return names.join(QStringLiteral(", "));
}

// Splits an entry's items into those a step did (by the path it acted on)
// and the rest.
void Split(const TUndoEntry& e, bool undo, const QList<TDoneItem>& done, QList<TUndoItem>* rest,
           QList<std::pair<TUndoItem, TDoneItem>>* doneItems) {
  for (const TUndoItem& i : e.Items) {
    const QString actedOn = undo ? i.Target : i.Source;
    bool found = false;
    for (const TDoneItem& d : done) {
      if (d.Source != actedOn) continue;
      doneItems->append({i, d});
      found = true;
      break;
    }
    if (!found) rest->append(i);
  }
}

bool Apply(bool undo, QString* report) {
  TUndoJournal& journal = TUndoJournal::Instance();
  const TUndoEntry e = undo ? journal.NextUndo() : journal.NextRedo();
  if (report) report->clear();
  if (e.Items.isEmpty()) return false;
  const QString what = e.Title();
  if (undo && (e.Kind == TUndoEntry::Delete || e.Kind == TUndoEntry::Replace)) {
    // Nothing of it is left to bring back; it leaves the history so that
    // the operations before it can be undone.
    journal.DropUndoTop();
    if (report)
      *report = e.Kind == TUndoEntry::Delete
                    ? QStringLiteral("%1 cannot be undone: the items were deleted for good.").arg(what)
                    : QStringLiteral("%1 cannot be undone: what the copies replaced is gone.").arg(what);
    return false;
  }
  QList<TDoneItem> done;
  if (!undo && e.Kind == TUndoEntry::NewFolder) {
    // Made again where it was.
    const TUndoItem& i = e.Items.first();
    if (::mkdir(FileName::Encode(i.Target).constData(), 0777) == 0) {
      TDoneItem d;
      d.Source = i.Source;
      d.Target = i.Target;
      d.State = ReadItemState(i.Target);
      done.append(d);
      TFileOperationNotifier::Instance().Changed({Parent(i.Target)});
    } else if (report) {
      *report = QStringLiteral("The folder \"%1\" cannot be made: %2.").arg(i.Target, QString::fromLocal8Bit(strerror(errno)));
    }
  } else {
    Run(undo ? UndoStep(e) : RedoStep(e), &done);
  }
  QList<TUndoItem> rest;
  QList<std::pair<TUndoItem, TDoneItem>> did;
  Split(e, undo, done, &rest, &did);

  // The entry for the other side, in the operation's direction, each item
  // with the state of what the next step acts on.
  TUndoEntry moved;
  moved.Kind = e.Kind;
  moved.When = e.When;
  for (const auto& [item, d] : did) {
    TUndoItem m = item;
    if (e.Kind == TUndoEntry::Rename && item.CommentMoved) {
      if (undo)
        MoveComment(item.Target, item.Source);
      else
        MoveComment(item.Source, item.Target);
    }
    if (undo) {
      // d went from the item's Target to d.Target (its Source, or a place
      // in the Trash for what undo trashed).
      switch (e.Kind) {
        case TUndoEntry::Copy:
        case TUndoEntry::NewFolder:
          m.State = TItemState();  // made again from scratch
          break;
        case TUndoEntry::Restore:
          // Restored items went back to the Trash: a redo restores them from there.
          m.Source = d.Target;
          m.State = d.State;
          break;
        default:
          m.State = d.State;
          break;
      }
    } else {
      m.Target = d.Target;  // a copy kept both names, a trash gave a new place
      m.State = d.State;
    }
    moved.Items.append(m);
  }
  // What is gone since (deleted by hand, emptied from the Trash) can never
  // be undone: it leaves the history instead of standing in the way of
  // every undo after it.
  QList<TUndoItem> gone;
  for (qsizetype i = rest.size() - 1; i >= 0; --i) {
    if (ReadItemState(undo ? rest[i].Target : rest[i].Source, true).Exists) continue;
    gone.prepend(rest[i]);
    rest.removeAt(i);
  }
  TUndoEntry left = e;
  left.Items = rest;
  if (undo)
    journal.UndoneTop(left, moved);
  else
    journal.RedoneTop(left, moved);
  if ((!rest.isEmpty() || !gone.isEmpty()) && report && report->isEmpty()) {
    *report = QStringLiteral("%1 %2: %3 of %4 items done.")
                  .arg(undo ? QStringLiteral("Undo") : QStringLiteral("Redo"), what)
                  .arg(did.size())
                  .arg(e.Items.size());
    if (!rest.isEmpty())
      *report += QStringLiteral(" Not done: %1. They stay in the history.").arg(ItemList(rest, !undo));
    if (!gone.isEmpty())
      *report += QStringLiteral(" Gone since, so they cannot be brought back: %1.").arg(ItemList(gone, !undo));
  }
  return rest.isEmpty() && gone.isEmpty();
}

void Tell(const QString& report) {
  if (!report.isEmpty()) ShowMessage(report, TMsgKind::Warning);
}

}  // namespace

bool IsUndoKey(const QKeyEvent* e) {
  const Qt::KeyboardModifiers m = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  return e->key() == Qt::Key_Z && m == Qt::ControlModifier;
}

bool IsRedoKey(const QKeyEvent* e) {
  const Qt::KeyboardModifiers m = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  return e->key() == Qt::Key_Z && m == (Qt::ControlModifier | Qt::ShiftModifier);
}

void StartUndoHistory(const QString& file, QString* message) {
  TUndoJournal::Instance().Open(file, message);
  SetFileOperationRecorder([](const TFileOperation& op) {
    TUndoJournal::Instance().Record(UndoEntryFor(op.Operation(), op.Flags(), op.Done()));
  });
}

void StopUndoHistory() {
  SetFileOperationRecorder(nullptr);
  TUndoJournal::Instance().Close();
}

QString UndoCaption() {
  const TUndoEntry e = TUndoJournal::Instance().NextUndo();
  if (e.Items.isEmpty()) return QStringLiteral("Undo");
  if (!e.CanUndo()) return QStringLiteral("Cannot Undo %1").arg(e.Title());
  return QStringLiteral("Undo %1").arg(e.Title());
}

QString RedoCaption() {
  const TUndoEntry e = TUndoJournal::Instance().NextRedo();
  return e.Items.isEmpty() ? QStringLiteral("Redo") : QStringLiteral("Redo %1").arg(e.Title());
}

bool UndoTop(QString* report) { return Apply(true, report); }
bool RedoTop(QString* report) { return Apply(false, report); }

bool UndoFileOperation(QWidget*) {
  QString report;
  const bool all = UndoTop(&report);
  Tell(report);
  return all;
}

bool RedoFileOperation(QWidget*) {
  QString report;
  const bool all = RedoTop(&report);
  Tell(report);
  return all;
}

void AddUndoActions(QMenu* menu, QWidget* owner) {
  if (!menu->isEmpty() && !menu->actions().last()->isSeparator()) menu->addSeparator();
  QAction* undo = menu->addAction(UndoCaption());
  undo->setObjectName(QStringLiteral("FileUndo"));
  ShowKeyInMenu(undo, QKeySequence(Qt::CTRL | Qt::Key_Z));  // the panes take the keys themselves
  QAction* redo = menu->addAction(RedoCaption());
  redo->setObjectName(QStringLiteral("FileRedo"));
  ShowKeyInMenu(redo, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
  QPointer<QWidget> who(owner);
  RefreshUndoActions(menu);
  QObject::connect(menu, &QMenu::aboutToShow, undo, [menu] { RefreshUndoActions(menu); });
  QObject::connect(undo, &QAction::triggered, menu, [who] { UndoFileOperation(who); });
  QObject::connect(redo, &QAction::triggered, menu, [who] { RedoFileOperation(who); });
}

void RefreshUndoActions(QMenu* menu) {
  const TUndoEntry next = TUndoJournal::Instance().NextUndo();
  for (QAction* a : menu->actions()) {
    if (a->objectName() == QLatin1String("FileUndo")) {
      a->setText(UndoCaption());
      a->setEnabled(next.CanUndo());
    } else if (a->objectName() == QLatin1String("FileRedo")) {
      a->setText(RedoCaption());
      a->setEnabled(TUndoJournal::Instance().CanRedo());
    }
  }
}

void RecordRename(const QString& from, const QString& to, bool commentMoved) {
  if (!TUndoJournal::Instance().IsOpen() || from.isEmpty() || to.isEmpty()) return;
  TUndoEntry e;
  e.Kind = TUndoEntry::Rename;
  e.When = QDateTime::currentDateTimeUtc();
  TUndoItem i;
  i.Source = from;
  i.Target = to;
  i.State = ReadItemState(to, true);
  i.CommentMoved = commentMoved;
  e.Items.append(i);
  TUndoJournal::Instance().Record(e);
}

void RecordNewFolder(const QString& path) {
  if (!TUndoJournal::Instance().IsOpen() || path.isEmpty()) return;
  TUndoEntry e;
  e.Kind = TUndoEntry::NewFolder;
  e.When = QDateTime::currentDateTimeUtc();
  TUndoItem i;
  i.Source = path;
  i.Target = path;
  i.State = ReadItemState(path);
  e.Items.append(i);
  TUndoJournal::Instance().Record(e);
}
