#pragma once

#include <memory>

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include "file_operation.h"

// The history of the program's file operations, for Undo and Redo: what
// each operation did, item by item, with what the items looked like
// afterwards, so that an undo touches only what is still as it left it.
//
// It lives in a file beside FILEOP.LOG, rewritten whole through the one safe
// writer after every change, and is read at start, so the history survives
// a restart. A file that is not one of ours, or is damaged, is set aside
// under another name and a new history begins; nothing in it is trusted.

// One item of an operation, in the direction the operation went: Source is
// where it was, Target where it went (a copy: the copy; trashed: its place
// in the trash; deleted for good: nothing). State is what the item to act
// on looks like now: Target's on the undo side, Source's on the redo side.
struct TUndoItem {
  QString Source, Target;
  TItemState State;
  bool CommentMoved = false;  // a rename took the file's comment along
  bool operator==(const TUndoItem& o) const {
    return Source == o.Source && Target == o.Target && State == o.State && CommentMoved == o.CommentMoved;
  }
};

struct TUndoEntry {
  enum TKind { Copy, Move, Rename, NewFolder, Trash, Restore, Delete, Replace };
  TKind Kind = Copy;
  QDateTime When;
  QList<TUndoItem> Items;
  bool operator==(const TUndoEntry& o) const { return Kind == o.Kind && When == o.When && Items == o.Items; }

  // "Copy of "a.txt"", "Move of 3 items", "Rename of "b" to "c"".
  QString Title() const;
  // Permanent deletions, and copies that replaced every item they made, are
  // in the history only to say they cannot be undone.
  bool CanUndo() const { return Kind != Delete && Kind != Replace && !Items.isEmpty(); }
};

// The entry an operation of the engine makes; empty (no items) when it did
// nothing the history keeps (nothing done).
TUndoEntry UndoEntryFor(int operation, quint16 flags, const QList<TDoneItem>& done);

class TUndoJournal : public QObject {
  Q_OBJECT
public:
  static constexpr int kLimit = 100;  // operations kept on each side
  static constexpr const char* kHeader = "ZEL32 FILE OPERATION UNDO 1";

  // The one history of the program: every pane sees the same.
  static TUndoJournal& Instance();

  TUndoJournal();
  ~TUndoJournal() override;

  // The history's file beside FILEOP.LOG.
  static QString DefaultFile();
  // Reads the history from file and keeps it there from now on. A file
  // that is not a history of ours or is damaged is renamed aside
  // ("<file>.damaged-<time>") and the history starts empty; message then
  // says so (and is empty otherwise). A missing file is an empty history.
  void Open(const QString& file, QString* message = nullptr);
  // Waits for the last write and forgets the file (the history stays in memory).
  void Close();
  QString File() const;
  bool IsOpen() const;

  // A new operation: on top of the undo side; the redo side is cleared.
  void Record(const TUndoEntry& entry);
  bool CanUndo() const;
  bool CanRedo() const;
  // The next entry to undo or redo (empty Items when there is none).
  TUndoEntry NextUndo() const;
  TUndoEntry NextRedo() const;
  // Replaces the top entry of one side by what is left of it (removes it
  // when rest has no items) and puts moved (when it has items) on top of the
  // other side.
  void UndoneTop(const TUndoEntry& rest, const TUndoEntry& moved);
  void RedoneTop(const TUndoEntry& rest, const TUndoEntry& moved);
  // The top of the undo side goes without being undone (a permanent deletion).
  void DropUndoTop();
  QList<TUndoEntry> UndoEntries() const;  // oldest first
  QList<TUndoEntry> RedoEntries() const;  // oldest first
  void Clear();

  // Waits until what was recorded is on disk.
  void Flush();
  // Why the last write failed; empty when it did not.
  QString LastError() const;

  // The file's text and its reading back; Parse says why it refuses.
  static QByteArray Serialize(const QList<TUndoEntry>& undo, const QList<TUndoEntry>& redo);
  static bool Parse(const QByteArray& text, QList<TUndoEntry>* undo, QList<TUndoEntry>* redo, QString* why);

signals:
  // The history changed (menus name another operation now).
  void Changed();

private:
  void Save();  // takes FLock
  void Write();

  mutable QMutex FLock;  // the sides, the file name and the pending text
  QList<TUndoEntry> FUndo, FRedo;
  QString FFile;
  QByteArray FPending;
  bool FHasPending = false;
  QString FLastError;

  struct TWriter;
  std::unique_ptr<TWriter> FWriter;
};
