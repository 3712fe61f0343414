/*
 * Shows a caption on the panel and keeps it in step with the object's record, its preferences and
 * the text words it receives. GetRecord writes the caption as field 10 of the comma record, and
 * SetRecord reads it back from there.
 */
#include "label_bound.h"

#include "command_trace.h"
#include "command_words.h"
#include "prefence_edit.h"
#include "string_list_ex.h"

TLabelBound::TLabelBound(QWidget* mainWindow) : TCustomBound(mainWindow, "TLabelBound") {
  IncKindLevel();
  RecvMask = MBMASK_ROUTING;
  SendMask = 0;
  // A double click on the panel opens the preferences, where the caption can be edited.
  Panel()->OnDblClick = [this](QWidget*) { PrefenceOpen(Panel()); };
  LocalizePopup();
}

QString TLabelBound::Caption() const { return Panel()->Caption(); }

void TLabelBound::SetParentControl(QWidget* parent) {
  TCustomBound::SetParentControl(parent);
  // Placing the object sets the caption to LABEL, which replaces any caption it had before.
  Panel()->SetCaption(QStringLiteral("LABEL"));
  Arrange();
}

QString TLabelBound::GetRecord() {
  return ExtendRecord(TCustomBound::GetRecord(), QStringLiteral("Label"), {Caption()});
}

void TLabelBound::SetRecord(const QString& text) {
  TCustomBound::SetRecord(text);
  TStringListEx fields;
  fields.SetCommaText(text);
  Panel()->SetCaption(RecordField(fields, 10));
  Arrange();
}

void TLabelBound::PrefenceOpen(QObject* sender) {
  TCustomBound::PrefenceOpen(sender);
  if (Prefence()->IsOpen()) Prefence()->AddItem(QStringLiteral("Caption"), QStringLiteral("EditText"), Caption());
}

void TLabelBound::PrefenceChanged(QObject* sender) {
  Panel()->SetCaption(Prefence()->GetValue(QStringLiteral("Caption")));
  TCustomBound::PrefenceChanged(sender);
}

bool TLabelBound::RecvCommand(TCustomBound* sender, uint32_t& word, const char* data, int size) {
  // The base class sees every word first; its result is ignored, and a word that is not text
  // returns false so it counts as not handled.
  TCustomBound::RecvCommand(sender, word, data, size);
  if (!TCommandWord(word).IsText()) return false;
  Panel()->SetCaption(PayloadToText(data));
  return true;
}
