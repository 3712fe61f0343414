#include "memo_pad_bound.h"

#include <QFile>
#include <QMenu>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include "command_trace.h"
#include "command_words.h"
#include "environment.h"
#include "paths.h"
#include "prefence_edit.h"
#include "prompt_service.h"
#include "safe_file.h"
#include "localize.h"
#include "string_list_ex.h"

TCustomMemoPad::TCustomMemoPad(QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::NoFrame);
  FEditor = new QPlainTextEdit(this);
  FEditor->setObjectName(QStringLiteral("MemoEditor"));
  FEditor->setLineWrapMode(QPlainTextEdit::NoWrap);
  FEditor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FEditor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  connect(FEditor->document(), &QTextDocument::contentsChanged, this, [this] { ++FChanges; });
  SetEditorColors(FEditorColor, FEditorTextColor);
}

void TCustomMemoPad::resizeEvent(QResizeEvent* e) {
  QFrame::resizeEvent(e);
  FEditor->setGeometry(rect());
}

void TCustomMemoPad::SetEditorColors(TColor back, TColor text) {
  FEditorColor = back;
  FEditorTextColor = text;
  QPalette p = FEditor->palette();
  p.setColor(QPalette::Base, ColorToQColor(back));
  p.setColor(QPalette::Text, ColorToQColor(text));
  FEditor->setPalette(p);
}

QStringList TCustomMemoPad::Lines() const {
  // Block by block: the plain-text form would turn no-break spaces into blanks.
  QStringList lines;
  for (QTextBlock b = FEditor->document()->begin(); b.isValid(); b = b.next()) lines.append(b.text());
  // A text that ends with a line break has an empty last block.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

void TCustomMemoPad::AppendLine(const QString& line) {
  // A text that ends with a line break already has its empty last line.
  QTextCursor c(FEditor->document());
  c.movePosition(QTextCursor::End);
  if (!FEditor->document()->lastBlock().text().isEmpty()) c.insertBlock();
  c.insertText(line);
}

namespace {

struct TFormMark {
  TCustomMemoPad::TTextForm Form;
  QStringConverter::Encoding Encoding;
  QByteArrayView Mark;
};

// Longer marks first: UTF-32LE's begins with UTF-16LE's.
const TFormMark kMarks[] = {
    {TCustomMemoPad::TTextForm::Utf32LE, QStringConverter::Utf32LE, QByteArrayView("\xFF\xFE\0\0", 4)},
    {TCustomMemoPad::TTextForm::Utf32BE, QStringConverter::Utf32BE, QByteArrayView("\0\0\xFE\xFF", 4)},
    {TCustomMemoPad::TTextForm::Utf8Bom, QStringConverter::Utf8, QByteArrayView("\xEF\xBB\xBF", 3)},
    {TCustomMemoPad::TTextForm::Utf16LE, QStringConverter::Utf16LE, QByteArrayView("\xFF\xFE", 2)},
    {TCustomMemoPad::TTextForm::Utf16BE, QStringConverter::Utf16BE, QByteArrayView("\xFE\xFF", 2)},
    {TCustomMemoPad::TTextForm::Utf8, QStringConverter::Utf8, QByteArrayView()},
};

const TFormMark& MarkOf(TCustomMemoPad::TTextForm form) {
  for (const TFormMark& m : kMarks)
    if (m.Form == form) return m;
  return kMarks[std::size(kMarks) - 1];
}

}  // namespace

bool TCustomMemoPad::Load() {
  QByteArray bytes;
  QString why;
  if (!SafeFile::Read(FileName, bytes, &why)) {
    FRefusedFile = FileName;
    FRefusedWhy = why;
    const QFileInfo info(FileName);
    QString message;
    if (SafeFile::IsSpecialFile(FileName) || info.isDir())
      message = QStringLiteral("MSGID_MP001:The memo pad's file is not a regular file. It is left alone.");
    else if (info.size() > SafeFile::DocumentLimit)
      message = QStringLiteral("MSGID_MP002:The memo pad's file is larger than 64 MB. It is left alone.");
    else
      message = QStringLiteral("MSGID_MP003:The memo pad's file cannot be read. It is left alone.");
    ShowMessage(Translate(message), why);
    return false;
  }
  FRefusedFile.clear();
  // The byte-order mark decides; without one the text is UTF-8, and text
  // that is not is kept byte for byte (as Latin-1) and written back the same.
  FForm = TTextForm::Latin1;
  QString text;
  for (const TFormMark& m : kMarks) {
    if (!bytes.startsWith(m.Mark)) continue;
    // A mark is read once; a second one belongs to the text.
    QStringDecoder decode(m.Encoding, QStringConverter::Flag::ConvertInitialBom);
    text = decode(QByteArrayView(bytes).sliced(m.Mark.size()));
    if (!decode.hasError()) FForm = m.Form;
    break;
  }
  if (FForm == TTextForm::Latin1) text = QString::fromLatin1(bytes);
  FCrLf = text.contains(QLatin1String("\r\n"));
  TStringListEx l;
  l.SetText(text);
  FEditor->setPlainText(l.Lines().join(u'\n'));
  FEditor->document()->setModified(false);
  return true;
}

void TCustomMemoPad::ForgetTextForm() {
  FForm = TTextForm::Utf8;
  FCrLf = false;
}

bool TCustomMemoPad::Save() {
  if (FileName.isEmpty()) {
    ShowMessage(QStringLiteral("Saving Fail."));
    return false;
  }
  if (FileName == FRefusedFile) {
    // What is there was never read: writing would replace it.
    FFailedAt = FChanges;
    ShowMessage(QStringLiteral("Saving Fail."), FRefusedWhy);
    return false;
  }
  // An unchanged text stays as the file has it.
  if (!FEditor->document()->isModified() && QFileInfo::exists(FileName)) return true;
  const QString end = FCrLf ? QStringLiteral("\r\n") : QStringLiteral("\n");
  QString text;
  for (const QString& line : Lines()) text += line + end;
  QByteArray bytes;
  if (FForm == TTextForm::Latin1) {
    bytes = text.toLatin1();
  } else {
    const TFormMark& m = MarkOf(FForm);
    QStringEncoder encode(m.Encoding);
    bytes = m.Mark.toByteArray() + QByteArray(encode(text));
  }
  QString why;
  if (!SafeFile::Save(FileName, bytes, &why)) {
    FFailedAt = FChanges;
    ShowMessage(QStringLiteral("Saving Fail."), why);
    return false;
  }
  FEditor->document()->setModified(false);
  return true;
}

void TCustomMemoPad::SaveUnlessFailed() {
  if (FFailedAt == FChanges) return;
  Save();
}

TMemoPadBound::TMemoPadBound(QWidget* mainWindow) : TCustomBound(mainWindow, "TMemoPadBound") {
  IncKindLevel();
  RecvMask = MBMASK_ROUTING;
  SendMask = 0;
  FMemoPad = new TMemoPad(Panel());
  FMemoPad->setObjectName(QStringLiteral("MemoPad"));
  FMemoPad->hide();
  // The editor covers nearly all of the panel: its context menu also offers
  // the object's own commands (Top, Bottom, Edit).
  QPlainTextEdit* editor = FMemoPad->Editor();
  editor->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(editor, &QWidget::customContextMenuRequested, this, [this, editor](const QPoint& at) {
    std::unique_ptr<QMenu> menu(editor->createStandardContextMenu(at));
    menu->addSeparator();
    for (QAction* a : PopupMenu()->actions()) menu->addAction(a);
    menu->exec(editor->viewport()->mapToGlobal(at));
  });
  LocalizePopup();
}

TMemoPadBound::~TMemoPadBound() {
  // Closing the project (New Project, deleting the pad) must not throw away
  // what was typed since the project was last stored: the pad's own file
  // gets its text. Nothing is written when nothing changed.
  // Text that already failed to save was reported then; no second message.
  if (FMemoPad && !FMemoPad->FileName.isEmpty()) FMemoPad->SaveUnlessFailed();
  FMemoPad.reset();
}

void TMemoPadBound::MakeDefaultFile() {
  // Beside the program; for a program folder nobody may write to (a system
  // installation), in the user's data folder instead.
  QString name = TempFileIn(Environment::ProgramFolder() + QStringLiteral("/memo"), QStringLiteral("txt"));
  if (name.isEmpty())
    name = TempFileIn(Environment::DataHome() + QStringLiteral("/Deskloom/memo"), QStringLiteral("txt"));
  FFileName = name;
  FMemoPad->FileName = name;
  FMadeFile = name;
  FDefaultTried = true;
}

void TMemoPadBound::SetParentControl(QWidget* parent) {
  TCustomBound::SetParentControl(parent);
  if (!FPlaced) {
    FPlaced = true;
    Panel()->SetCaption(QStringLiteral("MemoPad"));
    FMemoPad->show();
  }
  Arrange();
}

void TMemoPadBound::Arrange() {
  TCustomBound::Arrange();
  if (!ParentControl()) return;
  FMemoPad->setGeometry(4, 4, Panel()->width() - 8, Panel()->height() - 8);
  if (FFileName.isEmpty() && !FDefaultTried) MakeDefaultFile();
  if (!Panel()->isVisible()) Panel()->show();
}

QString TMemoPadBound::OwnRecord() {
  return ExtendRecord(TCustomBound::GetRecord(), QStringLiteral("memopad"),
                      {TrueFalseWord(FMemoPad->Flag), ContractPath(FFileName), ColorToText(FMemoPad->EditorColor()),
                       ColorToText(FMemoPad->EditorTextColor())});
}

// Comparing layouts only reads: no file is made, switched or written.
QString TMemoPadBound::LayoutRecord() { return OwnRecord(); }

QString TMemoPadBound::GetRecord() {
  if (FFileName.isEmpty()) MakeDefaultFile();
  // A file name typed into the open preferences counts from now on.
  SwitchFile();
  const QString record = OwnRecord();
  try {
    FMemoPad->Save();
  } catch (...) {
    ShowMessage(QStringLiteral("Saving Fail. :") + FFileName);
  }
  return record;
}

void TMemoPadBound::SetRecord(const QString& text) {
  TCustomBound::SetRecord(text);
  TStringListEx fields;
  fields.SetCommaText(text);
  if (fields.Count() == 0) return;
  FMemoPad->Flag = IsTrueWord(RecordField(fields, 10));
  const QString recorded = ExpandPath(RecordField(fields, 11));
  if (!recorded.isEmpty()) {
    // The pad was placed before its record came: its fresh file is not needed.
    if (!FMadeFile.isEmpty() && FMadeFile != recorded && QFileInfo(FMadeFile).size() == 0) QFile::remove(FMadeFile);
    FMadeFile.clear();
    FFileName = recorded;
  }
  TColor back = FMemoPad->EditorColor(), fore = FMemoPad->EditorTextColor();
  if (fields.Count() > 12) TextToColor(fields.Get(12), back);
  if (fields.Count() > 13) TextToColor(fields.Get(13), fore);
  FMemoPad->SetEditorColors(back, fore);
  Arrange();
  OpenFile(FFileName);
}

void TMemoPadBound::OpenFile(const QString& name) {
  FMemoPad->FileName = name;
  // A FIFO or device counts as there (and is refused); a dangling link does not.
  if (QFileInfo(name).exists() || SafeFile::IsSpecialFile(name))
    FMemoPad->Load();
  else
    FMemoPad->ForgetTextForm();
}

void TMemoPadBound::PrefenceOpen(QObject* sender) {
  TCustomBound::PrefenceOpen(sender);
  if (Prefence()->IsOpen()) Prefence()->AddItem(QStringLiteral("FileName"), QStringLiteral("EditText"), FFileName);
}

void TMemoPadBound::PrefenceChanged(QObject* sender) {
  FFileName = Prefence()->GetValue(QStringLiteral("FileName"));
  TCustomBound::PrefenceChanged(sender);
}

void TMemoPadBound::SwitchFile() {
  if (FMemoPad->FileName == FFileName) return;
  FMemoPad->Save();
  OpenFile(FFileName);
}

void TMemoPadBound::PrefenceClose() {
  SwitchFile();
  TCustomBound::PrefenceClose();
}

// The editor also closes without PrefenceClose (Enter in a field); the pad
// must not go on writing to the old file while the record names the new one.
void TMemoPadBound::DestroyPrefence() {
  SwitchFile();
  TCustomBound::DestroyPrefence();
}

bool TMemoPadBound::RecvCommand(TCustomBound* sender, uint32_t& word, const char* data, int size) {
  const bool base = TCustomBound::RecvCommand(sender, word, data, size);
  const TCommandWord w(word);
  if (!w.IsText()) return false;
  if (w.Command() == MBCMD_TEXT_LINE) {
    FMemoPad->AppendLine(PayloadToText(data));
    return true;
  }
  return base;
}
