#include "module_bound.h"

#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QWindow>

#include "prefence_edit.h"
#include "prompt_service.h"
#include "string_list_ex.h"

TModuleBound::TModuleBound(QWidget* mainWindow) : TCustomBound(mainWindow, "TModuleBound") {
  IncKindLevel();
  RecvMask = 0;
  SendMask = 0;
  // A double click on the frame around the module's pane opens the preferences.
  Panel()->OnDblClick = [this](QWidget*) { PrefenceOpen(Panel()); };
  FModule = std::make_unique<TBoundModule>();
  FModule->OnSend = [self = QPointer<TModuleBound>(this)](uint32_t word, const char* data, int size) {
    return self && self->SendCommand(word, data, size);
  };
  LocalizePopup();
}

TModuleBound::~TModuleBound() {
  FModule.reset();
  FErrorMemo.reset();
}

void TModuleBound::SetParentControl(QWidget* parent) {
  TCustomBound::SetParentControl(parent);
  Panel()->SetCaption(QStringLiteral("Module"));
  Arrange();
}

void TModuleBound::SetModuleFile(const QString& path) {
  if (path == PendingFile) return;
  PendingFile = path;
  FModule->Load(path);
  Arrange();
}

void TModuleBound::Arrange() {
  TCustomBound::Arrange();
  TOverallPanel* panel = Panel();
  if (panel && ParentControl()) {
    const uint32_t handle = uint32_t(panel->winId());
    if (LastHandle != 0 && handle != LastHandle) FModule->ParentChange(handle);
    if (handle != LastHandle) RepaintWhenExposed(panel);
    LastHandle = handle;
    try {
      panel->SetCaption(QFileInfo(FModule->FileName).fileName());
      if (!FModule->Prepared) {
        panel->show();
        FModule->Prepare(uint32_t(panel->winId()));
        if (FModule->Prepared) {
          FErrorMemo.reset();
          // The pane was built into a window that is already on screen.
          panel->update();
          RecvMask = FModule->RecvReaction;
          SendMask = FModule->SendReaction;
        } else {
          ShowError();
          RecvMask = 0;
          SendMask = 0;
        }
        ResolveRelations();
      }
    } catch (...) {
      Prompts().Beep();
    }
  }
  if (panel && panel->Caption().isEmpty()) panel->SetCaption(QStringLiteral("Module"));
  if (panel && ParentControl()) panel->show();
}

namespace {

class TExposeRepaint : public QObject {
public:
  explicit TExposeRepaint(QWidget* panel) : QObject(panel), FPanel(panel) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Expose && FPanel) FPanel->update();
    return false;
  }

private:
  QPointer<QWidget> FPanel;
};

}  // namespace

// The panel is a window of its own, and what a module draws into it (a web
// view, through OpenGL) may come before that window can be shown: once it is
// on screen, all of it is drawn again.
void TModuleBound::RepaintWhenExposed(QWidget* panel) {
  if (QWindow* window = panel->windowHandle()) window->installEventFilter(new TExposeRepaint(panel));
}

void TModuleBound::ShowError() {
  TOverallPanel* panel = Panel();
  if (!FErrorMemo) {
    FErrorMemo.reset(new QPlainTextEdit(panel));
    FErrorMemo->setObjectName(QStringLiteral("ErrorMemo"));
    FErrorMemo->setReadOnly(true);
    FErrorMemo->setFrameShape(QFrame::NoFrame);
    QPalette p = FErrorMemo->palette();
    p.setColor(QPalette::Base, Qt::red);
    p.setColor(QPalette::Text, Qt::white);
    FErrorMemo->setPalette(p);
  }
  const int top = panel->height() / 2 + 14;
  FErrorMemo->setGeometry(4, top, panel->width() - 8, panel->height() - top - 14);
  FErrorMemo->setPlainText(QStringLiteral("ERROR:\r\n") + FModule->Status);
  FErrorMemo->show();
}

QString TModuleBound::GetRecord() {
  // A module that could not be loaded keeps the file and data the record
  // named, so storing the project again loses neither.
  const bool loaded = FModule->Library != nullptr;
  const QString file = loaded ? FModule->FileName : PendingFile;
  const QString data = loaded ? FModule->GetDataString() : FRecordData;
  return ExtendRecord(TCustomBound::GetRecord(), QStringLiteral("module"), {ContractPath(file), data});
}

void TModuleBound::SetRecord(const QString& text) {
  TCustomBound::SetRecord(text);
  TStringListEx fields;
  fields.SetCommaText(text);
  if (fields.Count() == 0) return;
  SetModuleFile(ExpandPath(RecordField(fields, 10)));
  Arrange();
  FRecordData = RecordField(fields, 11);
  FModule->SetDataString(FRecordData);
}

void TModuleBound::PrefenceOpen(QObject* sender) {
  TCustomBound::PrefenceOpen(sender);
  TPrefenceEdit* editor = Prefence();
  if (!editor->IsOpen()) return;
  // A file that failed to load is still shown, so it can be put right.
  FFileAtOpen = FModule->Library ? FModule->FileName : PendingFile;
  editor->AddItem(QStringLiteral("Module"), QStringLiteral("EditText"), FFileAtOpen);
  if (!FModule->Prepared) return;
  for (const QString& entry : SplitCommaText(FModule->PrefenceOpen())) {
    const qsizetype colon = entry.indexOf(u':');
    const qsizetype eq = entry.indexOf(u'=');
    if (colon < 0 || eq < 0 || eq < colon) continue;
    const QString name = entry.left(colon), kind = entry.mid(colon + 1, eq - colon - 1), value = entry.mid(eq + 1);
    QWidget* control = editor->AddItem(name, kind, value.isEmpty() ? TStringListEx::EmptyMarker : value);
    // An empty value is kept as the marker; the field itself shows nothing.
    if (auto* edit = qobject_cast<QLineEdit*>(control); edit && value.isEmpty()) {
      const QSignalBlocker block(edit);
      edit->clear();
    }
  }
}

void TModuleBound::PrefenceChanged(QObject* sender) {
  PendingFile = Prefence()->GetValue(QStringLiteral("Module"));
  if (FModule->Prepared) FModule->PrefenceChanged(Prefence()->Items.Text());
  TCustomBound::PrefenceChanged(sender);
}

void TModuleBound::PrefenceClose() {
  try {
    if (FModule->Prepared) FModule->PrefenceClose(Prefence()->Items.Text());
    FModule->Load(PendingFile);
  } catch (...) {
  }
  // A fresh module starts without the old one's data. A file that could not
  // be loaded stays named, so the record does not lose it.
  if (PendingFile != FFileAtOpen) FRecordData.clear();
  if (FModule->Library) PendingFile = FModule->FileName;
  TCustomBound::PrefenceClose();
  Arrange();
}

bool TModuleBound::RecvCommand(TCustomBound* sender, uint32_t& word, const char* data, int size) {
  TCustomBound::RecvCommand(sender, word, data, size);
  return FModule->RecvCommand(word, data, size);
}
