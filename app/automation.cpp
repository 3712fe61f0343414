/*
 * Runs a test-only control server on a local socket: each connection is read line by line, each
 * line is a command word followed by space-separated arguments, and each answer goes back as text
 * ended by a line holding a single dot. Answer looks through the main window's placed objects,
 * menus and widgets, the image viewer and the pipeline window, and reports geometry in screen
 * coordinates as x y width height. Only settle answers later, after an X round trip and a few
 * event-loop turns, so tests can wait until pending input has been handled.
 */
#include "automation.h"

#include <sys/stat.h>

#include <QFile>

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>

#include "automation_pane.h"
#include "bound_relater.h"
#include "object_draw.h"
#include "pipeline_form.h"
#include "viewer_form.h"
#include "custom_bound.h"
#include "debug_bound.h"
#include "label_bound.h"
#include "list_view_bound.h"
#include "memo_pad_bound.h"
#include "prefence_edit.h"
#include "project_manager.h"
#include "thumbnail_bound.h"
#include "tree_view_bound.h"
#include "x11_windows.h"

namespace {

// Four space-separated numbers, x y width height, the form every geometry answer uses.
QString Rect(const QRect& r) {
  return QStringLiteral("%1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Moves a widget-local rectangle to screen coordinates keeping its size: a local rectangle at 0,0
// sized 50x30 in a widget whose origin sits at 100,200 on screen gives 100 200 50 30.
QString GlobalRect(const QWidget* w, const QRect& local) {
  return Rect(QRect(w->mapToGlobal(local.topLeft()), local.size()));
}

}  // namespace

// Without the variable nothing is created; the server object is parented to the window, so it
// lives and dies with it and needs no other owner.
void TAutomation::StartIfRequested(TProjectManager* window) {
  const QString name = qEnvironmentVariable("ZEL32_AUTOMATION");
  if (name.isEmpty()) return;
  // A file list the image viewer can be opened from, for the tests.
  TTestPaneBound::Register();
  new TAutomation(window, name);
}

TAutomation::TAutomation(TProjectManager* window, const QString& socketName)
    : QObject(window), FWindow(window), FServer(new QLocalServer(this)) {
  // Clear a socket left by an earlier run, but never anything else.
  struct stat st;
  // lstat rather than stat, so a symbolic link at that path is neither followed nor removed.
  if (::lstat(QFile::encodeName(socketName).constData(), &st) == 0 && S_ISSOCK(st.st_mode))
    QLocalServer::removeServer(socketName);
  // Only this user may drive the program.
  FServer->setSocketOptions(QLocalServer::UserAccessOption);
  FServer->listen(socketName);
  // Several clients may connect; every pending connection is drained at once and each is served on
  // its own.
  connect(FServer, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* s = FServer->nextPendingConnection()) Serve(s);
  });
}

void TAutomation::Serve(QLocalSocket* socket) {
  // The socket deletes itself once the peer disconnects, which is why delayed replies hold it
  // through a QPointer.
  connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
  connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
    // Only complete lines are handled; a partial line stays buffered until a later readyRead
    // brings the rest. Lines in one batch are answered in order, except settle, whose reply comes
    // later, so answers to lines after it in the same batch are written first.
    while (socket->canReadLine()) {
      const QString line = QString::fromUtf8(socket->readLine()).trimmed();
      if (line == QLatin1String("settle")) {
        Settle(socket);
        continue;
      }
      Reply(socket, Answer(line));
    }
  });
}

void TAutomation::Reply(QLocalSocket* socket, QString reply) {
  // CRLF becomes LF so the client can split on newlines, and the closing dot line marks where a
  // multi-line answer ends: rows a and b go out as a, b and a dot on three lines.
  reply.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  socket->write(reply.toUtf8() + "\n.\n");
  socket->flush();
}

// "settle" answers once the program has handled the input the X server had
// for it: the round trip brings every earlier event to the program (Qt's
// reader thread queues them a moment later), the first turns of the event
// loop handle them, and the last one what they posted (repaints, deferred
// closes).
void TAutomation::Settle(QLocalSocket* socket) {
  X11::Sync();
  ReplyAfterTurns(socket, 3);
}

// Each hop waits on a 2 ms timer, so settle with 3 turns replies after three hops, 3 to 2, 2 to 1,
// 1 to 0, and then the answer. If the socket was deleted meanwhile the QPointer is null and the
// chain stops without replying.
void TAutomation::ReplyAfterTurns(QPointer<QLocalSocket> socket, int turns) {
  if (!socket) return;
  if (turns == 0) {
    Reply(socket, QStringLiteral("settled"));
    return;
  }
  QTimer::singleShot(2, this, [this, socket, turns] { ReplyAfterTurns(socket, turns - 1); });
}

// The object itself is checked first, then the first object in its panel's whole subtree that
// implements the picture-source interface; nullptr when none does.
TPictureSourcePane* TAutomation::PaneIn(TCustomBound* object) const {
  if (auto* pane = qobject_cast<TPictureSourcePane*>(object)) return pane;
  for (QObject* child : object->Panel()->findChildren<QObject*>())
    if (auto* pane = qobject_cast<TPictureSourcePane*>(child)) return pane;
  return nullptr;
}

QString TAutomation::ViewerState() const {
  const TForm3* v = FWindow->ImageView();
  if (!v) return QStringLiteral("none");
  // Each status panel's bevel value 0, 1 or 2 becomes the letter N, R or L, so a bar reads like
  // NRL.
  const char bevels[] = {'N', 'R', 'L'};
  QString panels;
  for (int i = 0; i < TPanelBar::Count; ++i) panels += QLatin1Char(bevels[v->StatusBar1->Bevel(i)]);
  const TCustomObjectDraw* s = v->Surface();
  const TZelRect c = s->Visuals().Clip();
  // One key=value per line; the clip is given as left top right bottom, unlike the x y width
  // height of the surface rectangle.
  return QStringList{QStringLiteral("visible=%1").arg(v->isVisible()),
                     QStringLiteral("title=") + v->windowTitle(),
                     QStringLiteral("message=") + v->Message(),
                     QStringLiteral("path=") + v->CurrentPath(),
                     QStringLiteral("index=%1/%2").arg(v->CurrentIndex()).arg(v->FileList().size()),
                     QStringLiteral("panels=") + panels,
                     QStringLiteral("ontop=%1").arg(v->StaysOnTop()),
                     QStringLiteral("shown=") + s->ShownPath(),
                     QStringLiteral("loading=") + s->LoadingPath(),
                     QStringLiteral("picture=%1x%2").arg(s->Visuals().PictureSize().width()).arg(s->Visuals().PictureSize().height()),
                     QStringLiteral("clipped=%1").arg(s->Visuals().Clipped()),
                     QStringLiteral("clip=%1 %2 %3 %4").arg(c.Left).arg(c.Top).arg(c.Right).arg(c.Bottom),
                     QStringLiteral("surface=") + GlobalRect(s, s->rect()),
                     QStringLiteral("pipeline=") + s->Visuals().Filters().PipelineText()}
      .join(u'\n');
}

QString TAutomation::Answer(const QString& line) {
  // The line was trimmed already; words are split on single spaces, the first being the command
  // and the second usually an object ID.
  const QString command = line.section(u' ', 0, 0);
  const QString arg = line.section(u' ', 1, 1);
  TCustomBound* object = nullptr;
  // The loop never stops early, so the last object with a matching ID wins; object stays null when
  // nothing matches, which the object commands further down answer with none.
  for (TCustomBound* o : FWindow->Placement().List()->Items())
    if (o->ID == arg) object = o;

  // One line per placed object: its kind, its ID and its panel's screen rectangle.
  if (command == QLatin1String("objects")) {
    QStringList out;
    for (TCustomBound* o : FWindow->Placement().List()->Items())
      out << o->Kind + u' ' + o->ID + u' ' + GlobalRect(o->Panel(), o->Panel()->rect());
    return out.join(u'\n');
  }
  if (command == QLatin1String("geometry")) {
    // Menu bar items, items of an open menu, then any visible widget.
    for (QAction* a : FWindow->menuBar()->actions())
      if (a->objectName() == arg) return GlobalRect(FWindow->menuBar(), FWindow->menuBar()->actionGeometry(a));
    // Only menus currently shown are searched, so items of a closed menu are not found here.
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* menu = qobject_cast<QMenu*>(top);
      if (!menu || !menu->isVisible()) continue;
      for (QAction* a : menu->actions())
        if (a->objectName() == arg) return GlobalRect(menu, menu->actionGeometry(a));
    }
    // A visible top-level widget matches by its own name first, then through its first visible
    // descendant with that name; hidden matches are skipped and the search goes on.
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (!top->isVisible()) continue;
      if (top->objectName() == arg) return GlobalRect(top, top->rect());
      for (QWidget* w : top->findChildren<QWidget*>(arg))
        if (w->isVisible()) return GlobalRect(w, w->rect());
    }
    return QStringLiteral("none");
  }
  if (command == QLatin1String("title")) return FWindow->windowTitle();
  if (command == QLatin1String("viewer")) return ViewerState();
  // viewerpanel N gives the screen rectangle of status panel N, counted from 0; a missing viewer
  // or an N out of range gives none.
  if (command == QLatin1String("viewerpanel")) {
    const TForm3* v = FWindow->ImageView();
    const int panel = arg.toInt();
    if (!v || panel < 0 || panel >= TPanelBar::Count) return QStringLiteral("none");
    return GlobalRect(v->StatusBar1, v->StatusBar1->PanelRect(panel));
  }
  if (command == QLatin1String("viewerpixel")) {
    // viewerpixel X Y: the colour shown at a point of the viewer's surface.
    const TForm3* v = FWindow->ImageView();
    // The point is in picture pixels, not surface coordinates; with no viewer the empty image
    // contains no point, so the answer is none. The colour comes back as #rrggbb, without alpha.
    const QImage& picture = v ? v->Surface()->Picture() : QImage();
    const QPoint at(arg.toInt(), line.section(u' ', 2, 2).toInt());
    if (!picture.rect().contains(at)) return QStringLiteral("none");
    return QColor(picture.pixel(at)).name();
  }
  // Visibility, status text, the rows and the combo box entries each joined by semicolons, and the
  // pipeline of the surface when there is one.
  if (command == QLatin1String("pipelinewindow")) {
    const TPipelineForm* f = FWindow->PipelineForm();
    if (!f) return QStringLiteral("none");
    QStringList names;
    for (int i = 0; i < f->ComboBox2->count(); ++i) names << f->ComboBox2->itemText(i);
    return QStringList{QStringLiteral("visible=%1").arg(f->isVisible()), QStringLiteral("status=") + f->StatusText(),
                       QStringLiteral("rows=") + f->Rows().join(u';'), QStringLiteral("names=") + names.join(u';'),
                       QStringLiteral("pipeline=") +
                           (f->Surface() ? f->Surface()->Visuals().Filters().PipelineText() : QString())}
        .join(u'\n');
  }
  // child ID NAME, childtext ID NAME: a named widget inside an object's panel
  // (an add-on module's pane too), its place and what it shows.
  if (command == QLatin1String("child") || command == QLatin1String("childtext")) {
    // The widget name is the third word; a child that exists but is hidden counts as absent.
    QWidget* child = object ? object->Panel()->findChild<QWidget*>(line.section(u' ', 2, 2)) : nullptr;
    if (!child || !child->isVisible()) return QStringLiteral("none");
    if (command == QLatin1String("child")) return GlobalRect(child, child->rect());
    // childtext tries a line edit, a label and a plain-text editor in that order and falls back to
    // the window title for any other widget.
    if (auto* e = qobject_cast<QLineEdit*>(child)) return e->text();
    if (auto* l = qobject_cast<QLabel*>(child)) return l->text();
    if (auto* p = qobject_cast<QPlainTextEdit*>(child)) return p->toPlainText();
    return child->windowTitle();
  }
  // Status panels 1 and 2 of the main window, joined by a bar.
  if (command == QLatin1String("status")) return FWindow->StatusText(1) + u'|' + FWindow->StatusText(2);
  // Every command from here on needs an object found by ID.
  if (!object) return QStringLiteral("none");
  if (command == QLatin1String("record")) return object->GetRecord();
  if (command == QLatin1String("prefs")) return object->Prefence()->Items.Text();
  if (command == QLatin1String("text")) {
    if (auto* l = qobject_cast<TLabelBound*>(object)) return l->Caption();
    if (auto* m = qobject_cast<TMemoPadBound*>(object)) return m->MemoPad()->Editor()->toPlainText();
    if (auto* d = qobject_cast<TDebugBound*>(object)) return d->TraceView()->toPlainText();
    if (auto* l = qobject_cast<TListViewBound*>(object)) return l->Edit()->text();
    return object->Panel()->Caption();
  }
  // What a list shows: its rows' full paths in display order, the selected
  // ones, and its location (a tree's: that of its selection).
  // place ID TEXT: where a list's row or a tree's open node showing TEXT is.
  const QString rest = line.section(u' ', 2);
  // rest holds everything from the third word on with its spaces, so place works for texts with
  // spaces, as in place 4 My Photo.png.
  if (auto* list = qobject_cast<TListViewBound*>(object)) {
    if (command == QLatin1String("place")) {
      // A list's place is formatted as PlaceOf returns it, with no mapping, while a thumbnail's
      // place below is mapped to the screen from the sheet.
      const QRect r = list->List()->PlaceOf(rest);
      return r.isValid() ? Rect(r) : QStringLiteral("none");
    }
    if (command == QLatin1String("rows")) return list->List()->AllPathsText();
    if (command == QLatin1String("selected")) return list->List()->SelectedPathsText();
    if (command == QLatin1String("location")) return list->List()->LocationText();
  }
  if (auto* tree = qobject_cast<TTreeViewBound*>(object)) {
    if (command == QLatin1String("place")) {
      const QRect r = tree->Tree()->PlaceOf(rest);
      return r.isValid() ? Rect(r) : QStringLiteral("none");
    }
    if (command == QLatin1String("location")) return tree->Tree()->LocationOfSelection();
  }
  if (auto* thumbs = qobject_cast<TThumbnailBound*>(object)) {
    // The same questions of a thumbnail sheet, and how far its keeper is.
    TThumbnailPanel* sheet = thumbs->Sheet();
    if (command == QLatin1String("place")) {
      const QRect r = sheet->PlaceOf(rest);
      return r.isValid() ? GlobalRect(sheet, r) : QStringLiteral("none");
    }
    if (command == QLatin1String("rows")) return sheet->AllPaths().join(u'\n');
    if (command == QLatin1String("selected")) {
      sheet->RebuildSelectedList();
      return sheet->SelectedPaths().join(u'\n');
    }
    if (command == QLatin1String("location")) return thumbs->DirectorySpec;
    // Done over Count, for example 12/40 when Done is 12 and Count is 40.
    if (command == QLatin1String("progress")) return QStringLiteral("%1/%2").arg(sheet->Done).arg(sheet->Count);
  }
  if (command == QLatin1String("marks")) {
    // The selected files of the pane in the object, by the viewer's interface.
    if (TPictureSourcePane* pane = PaneIn(object)) {
      // Marked files in the pane's own file order, joined by a bar.
      QStringList marked;
      for (const QString& f : pane->PictureFileList())
        if (pane->IsMarked(f)) marked << f;
      return marked.join(u'|');
    }
    return QStringLiteral("none");
  }
  if (command == QLatin1String("paneitem")) {
    // paneitem ID NAME: where the test pane shows a file.
    auto* bound = qobject_cast<TTestPaneBound*>(object);
    // The name, taken from the third word to the end, is matched against each row's shown text,
    // and the row rectangle is mapped to the screen from the list's viewport.
    const QString name = line.section(u' ', 2);
    if (!bound) return QStringLiteral("none");
    for (int i = 0; i < bound->List()->count(); ++i)
      if (bound->List()->item(i)->text() == name)
        return GlobalRect(bound->List()->viewport(), bound->List()->visualItemRect(bound->List()->item(i)));
    return QStringLiteral("none");
  }
  if (command == QLatin1String("send")) {
    // send ID WORD TEXT: the object sends WORD (hexadecimal) with TEXT.
    bool ok = false;
    // The word is hexadecimal: send 7 1a hi sends 0x1A, that is 26, with the text hi; an empty or
    // non-hex word answers bad word.
    const uint32_t word = line.section(u' ', 2, 2).toUInt(&ok, 16);
    if (!ok) return QStringLiteral("bad word");
    const QString text = line.section(u' ', 3);
    // The payload lives until the end of this block, which covers the SendCommand call that reads
    // its data and size.
    TScopedPayload payload(text);
    return object->SendCommand(word, payload.Data(), payload.Size()) ? QStringLiteral("true") : QStringLiteral("false");
  }
  // Any other command, or a known one asked of an object kind it does not fit, such as rows on a
  // tree, answers unknown.
  return QStringLiteral("unknown");
}
