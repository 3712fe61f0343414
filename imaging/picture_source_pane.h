#pragma once

#include <functional>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtPlugin>

// Asks the program to show a picture: the pane that asks, the file, the
// files to step through, and the kind word ("IMAGE" opens the image viewer).
using TOpenPictureRequest =
    std::function<void(QObject* Sender, const QString& File, const QStringList& Files, const QString& Kind)>;

// Tells the image viewer that a source pane's selection changed.
class TPictureSourceNotifier : public QObject {
  Q_OBJECT
signals:
  void MarksChanged();
};

// A pane the image viewer can be opened from (a file list, a thumbnail
// sheet): it offers its files, and a file's mark is its selection there.
//
// A pane plugs in by deriving from this class beside its QObject base,
// declaring Q_INTERFACES(TPictureSourcePane), answering the three questions
// below, calling NotifyMarksChanged() whenever its selection changes, and
// calling RequestPicture() to open a picture ("ShowImage&Viewer", a double
// click). Its object kind hands it the main window's picture request: in
// TakeServices, OpenPicture = services.OpenPictureRequest.
//
// The viewer keeps a guarded pointer to the pane and forgets it when it
// goes away or when one of these calls throws.
class TPictureSourcePane {
public:
  virtual ~TPictureSourcePane() = default;

  // The full paths of the pane's files, in its order.
  virtual QStringList PictureFileList() const = 0;
  // Whether the file with exactly this path is selected in the pane.
  virtual bool IsMarked(const QString& Path) const = 0;
  // Selects or deselects the file with exactly this path (and shows it).
  virtual void SetMarked(const QString& Path, bool Marked) = 0;

  // Emits MarksChanged.
  TPictureSourceNotifier* MarksNotifier() { return &FNotifier; }
  // Where RequestPicture goes: the main window's OpenPictureRequest, handed
  // on by the pane's object kind.
  TOpenPictureRequest OpenPicture;

protected:
  void NotifyMarksChanged() { emit FNotifier.MarksChanged(); }
  // Opens File in the image viewer with the pane's files. Sender is the
  // pane's QObject (the object implementing this class).
  void RequestPicture(QObject* Sender, const QString& File) {
    if (OpenPicture) OpenPicture(Sender, File, PictureFileList(), QStringLiteral("IMAGE"));
  }

private:
  TPictureSourceNotifier FNotifier;
};

#define TPictureSourcePane_iid "org.deskloom.PictureSourcePane/1"
Q_DECLARE_INTERFACE(TPictureSourcePane, TPictureSourcePane_iid)
