#pragma once

#include <memory>

#include <QFrame>
#include <QPointer>

#include "colors.h"
#include "custom_bound.h"
#include "owned.h"

#include <QPlainTextEdit>

// A plain-text notepad panel whose text lives in a file of its own.
class TCustomMemoPad : public QFrame {
  Q_OBJECT
public:
  explicit TCustomMemoPad(QWidget* parent = nullptr);

  // How a file's text is stored, kept for writing it back: UTF-8 with or
  // without a byte-order mark, UTF-16 or UTF-32 by their marks, and text
  // that is no UTF-8 byte for byte (as Latin-1).
  enum class TTextForm { Utf8, Utf8Bom, Utf16LE, Utf16BE, Utf32LE, Utf32BE, Latin1 };

  QPlainTextEdit* Editor() const { return FEditor; }
  QStringList Lines() const;
  void AppendLine(const QString& line);
  // Replaces the text by the file's. Only regular files up to 64 MB are
  // read; anything else is left alone, said so, and never written over
  // (false).
  bool Load();
  // Writes the text to the file when a name is set and the text changed;
  // says "Saving Fail." when that fails. The file is replaced whole or not
  // at all, in the form it was read in.
  bool Save();
  // Save, unless this very text failed to save before (the user was told).
  void SaveUnlessFailed();
  // A new file: written as UTF-8 with LF line ends.
  void ForgetTextForm();
  TTextForm TextForm() const { return FForm; }

  bool Flag = false;
  QString FileName;

  TColor EditorColor() const { return FEditorColor; }
  TColor EditorTextColor() const { return FEditorTextColor; }
  void SetEditorColors(TColor back, TColor text);

protected:
  void resizeEvent(QResizeEvent* e) override;

private:
  QPlainTextEdit* FEditor;
  TTextForm FForm = TTextForm::Utf8;
  bool FCrLf = false;    // the file ends its lines with CR LF
  QString FRefusedFile;  // a file that was not read, and so is never written
  QString FRefusedWhy;
  int FChanges = 0;      // edits so far
  int FFailedAt = -1;    // FChanges when a save last failed
  TColor FEditorColor = clWindow;
  TColor FEditorTextColor = clWindowText;
};

class TMemoPad : public TCustomMemoPad {
  Q_OBJECT
public:
  using TCustomMemoPad::TCustomMemoPad;
};

// A memo pad placed in a project; text words with command byte 0x0A are
// appended to it as new lines.
class TMemoPadBound : public TCustomBound {
  Q_OBJECT
public:
  explicit TMemoPadBound(QWidget* mainWindow);
  ~TMemoPadBound() override;

  TMemoPad* MemoPad() const { return FMemoPad; }
  QString FileName() const { return FFileName; }
  QString Subject() const override { return FFileName.section(u'/', -1); }

  void SetParentControl(QWidget* parent) override;
  void Arrange() override;
  QString GetRecord() override;
  QString LayoutRecord() override;
  void SetRecord(const QString& text) override;
  void PrefenceOpen(QObject* sender) override;
  void PrefenceChanged(QObject* sender) override;
  void PrefenceClose() override;
  void DestroyPrefence() override;
  bool RecvCommand(TCustomBound* sender, uint32_t& word, const char* data, int size) override;

private:
  void MakeDefaultFile();
  QString OwnRecord();
  void SwitchFile();
  // Points the pad at a file and reads it when there is one.
  void OpenFile(const QString& name);
  TOwned<TMemoPad> FMemoPad;
  QString FFileName;
  bool FPlaced = false;
  QString FMadeFile;  // the empty default file this pad made, if any
  bool FDefaultTried = false;
};
