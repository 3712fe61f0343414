#include "tree_view_bound.h"

#include <QAbstractScrollArea>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>

#include "command_trace.h"
#include "colors.h"
#include "file_operation_notifier.h"
#include "file_undo.h"
#include "io_threads.h"
#include "command_words.h"
#include "menu_items.h"
#include "prompt_service.h"
#include "string_list_ex.h"
#include "zel_shell_ctrl.h"

bool AskAndMakeFolder(const QString& base) {
  if (base.isEmpty()) return false;
  QString name = QStringLiteral("NewFolder");
  if (!Prompts().InputQuery(QStringLiteral("Folder creation"), QStringLiteral("Name:"), name, QString())) return false;
  if (name.isEmpty()) return false;
  const QString path = QDir::cleanPath(base + u'/' + name);
  // Made on an I/O thread: the disk may answer late or never. The panes
  // showing base read it again once the folder is there.
  TIoThreads::Global().Post([path, base = QDir::cleanPath(base)] {
    const bool existed = QFileInfo(path).isDir();
    if (!QDir().mkpath(path)) return;
    if (!existed) RecordNewFolder(path);
    TFileOperationNotifier::Instance().Changed({base, path});
  });
  return true;
}

void ApplyPaneColors(QWidget* pane, const TWindowColors& colors) {
  if (!pane) return;
  QPalette p = pane->palette();
  p.setColor(QPalette::Text, ColorToQColor(colors.ClientText));
  p.setColor(QPalette::Base, ColorToQColor(colors.ClientBackground));
  pane->setPalette(p);
  const QFrame::Shape shape = colors.Border ? QFrame::StyledPanel : QFrame::NoFrame;
  if (auto* frame = qobject_cast<QFrame*>(pane)) frame->setFrameShape(shape);
  for (QFrame* frame : pane->findChildren<QFrame*>(Qt::FindDirectChildrenOnly))
    if (qobject_cast<QAbstractScrollArea*>(frame)) frame->setFrameShape(shape);
  if (auto* edit = qobject_cast<QLineEdit*>(pane)) edit->setFrame(colors.Border);
}

TTreeViewBound::TTreeViewBound(QWidget* mainWindow) : TCustomBound(mainWindow, "TTreeViewBound") {
  IncKindLevel();
  RecvMask = 0;
  SendMask = MBSYS_COMMON | MBFLG_TEST | MBTAR_DIRECTORY;
  LocalizePopup();
  FTree = new TZelShellTreeView(Panel());
  FTree->hide();
  // A new pane keeps hidden folders out of sight (Ctrl+H shows them).
  FTree->SetIncludeHidden(false);
  FTree->OnNewFolder = [this] { NewFolder(); };
  FTree->OnSetHome = [this] { SetHomePosition(); };
  AppendMenuItems(PopupMenu(), FTree->PopupMenu());
}

TTreeViewBound::~TTreeViewBound() {
  if (FTree) {
    FTree->OnChange = nullptr;
    FTree.reset();
  }
}

void TTreeViewBound::SetParentControl(QWidget* parent) {
  TCustomBound::SetParentControl(parent);
  FTree->OnChange = [this](TShellTreeView*) { SelectionChanged(); };
  FTree->show();
  Arrange();
}

void TTreeViewBound::SelectionChanged() {
  FLocation = FTree->LocationOfSelection();
  TScopedPayload payload(FLocation);
  SendCommand(MBWORD_READ_FOLDER, payload.Data(), payload.Size());
}

QString TTreeViewBound::GetRecord() {
  // A tree never given a home position (one made from the menu) is stored
  // where it is, as a list is: an empty home would bring it back on the
  // desktop. (An empty text is never a chosen home: the desktop's own
  // location is its ":::" form.)
  if (FTree->HomePosition.isEmpty()) FTree->HomePosition = FTree->LocationOfSelection();
  return RecordWithHome(FTree->HomePosition);
}

QString TTreeViewBound::LayoutRecord() {
  // Browsing is no change to the layout, also before the home is fixed.
  return RecordWithHome(FTree->HomePosition);
}

QString TTreeViewBound::RecordWithHome(const QString& home) {
  return ExtendRecord(TCustomBound::GetRecord(), QStringLiteral("TreeView"),
                      {ContractPath(home), QStringLiteral("True"), QStringLiteral("True"),
                       HiddenWord(FTree->IncludeHidden())});
}

void TTreeViewBound::SetRecord(const QString& text) {
  TCustomBound::SetRecord(text);
  TStringListEx fields;
  fields.SetCommaText(text);
  FTree->SetIncludeHidden(HiddenFromRecord(fields, 13));
  FTree->HomePosition = ExpandPath(RecordField(fields, 10));
  FTree->GoTo(FTree->HomePosition);
  Arrange();
}

void TTreeViewBound::Arrange() {
  TCustomBound::Arrange();
  if (!ParentControl()) return;
  FTree->setGeometry(4, 4, std::max(0, Panel()->width() - 8), std::max(0, Panel()->height() - 8));
}

void TTreeViewBound::NewFolder() { AskAndMakeFolder(FTree->SelectedPath()); }

void TTreeViewBound::MakeLocationHome() { FTree->HomePosition = FTree->LocationOfSelection(); }

QMap<QString, QString> TTreeViewBound::SessionState() {
  TStringListEx open;
  for (const QString& p : FTree->ExpandedPaths()) open.Add(p);
  return {{QStringLiteral("selected"), FTree->LocationOfSelection()}, {QStringLiteral("expanded"), open.CommaText()}};
}

void TTreeViewBound::RestoreSession(const QMap<QString, QString>& state) {
  // Through the tree's own navigation, as going to the home position does.
  for (const QString& p : SplitCommaText(state.value(QStringLiteral("expanded"))))
    if (p.startsWith(u'/')) FTree->ExpandPath(p);
  const QString selected = state.value(QStringLiteral("selected"));
  if (!selected.isEmpty()) FTree->GoTo(selected);
}

void TTreeViewBound::SetHomePosition() { FTree->HomePosition = FTree->LocationOfSelection(); }
