#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include "colors.h"

class QWidget;

enum class TMsgKind { Information, Confirmation, Warning, Error };
enum class TMsgButtons { Ok, OkCancel, OkCancelIgnore, OkAbort };
enum class TMsgResult { Ok, Cancel, Ignore, Abort };

// Every message box, input query, colour and file dialog of the program goes
// through the one installed prompt service, so that tests can script the
// answers.
class TPromptService {
public:
  virtual ~TPromptService() = default;
  // detail: what is known beyond the fixed text (a file name, the system's
  // reason), shown as the box's detailed text; the fixed text stays as it is.
  virtual TMsgResult Message(const QString& text, TMsgKind kind, TMsgButtons buttons,
                             const QString& detail = QString()) = 0;
  // The input dialog: caption, prompt, an editable box holding value whose
  // list offers value and second. value becomes the box's text either way.
  virtual bool InputQuery(const QString& caption, const QString& prompt, QString& value,
                          const QString& second) = 0;
  virtual bool ChooseColor(TColor& color) = 0;
  // An existing file to open; empty when the user cancels. picturePreview
  // asks for a dialog that previews pictures.
  virtual QString OpenFileName(const QString& caption, const QString& filter, const QString& initial,
                               bool picturePreview) = 0;
  // A window for editing multi-line text; false when the user cancels.
  virtual bool EditTextLines(const QString& caption, QString& text) = 0;
  // A question with buttons of its own ("Run", "Open", "Cancel"): the index
  // of the button chosen, -1 when the window is closed without one.
  virtual int Choose(const QString& caption, const QString& text, const QStringList& buttons, int defaultButton) = 0;
  virtual void Beep() = 0;
};

TPromptService& Prompts();
// Installs a service and returns the previous one.
std::unique_ptr<TPromptService> InstallPrompts(std::unique_ptr<TPromptService> service);

// The picture types the picture dialog offers: what Qt reads, and the
// extensions picture plug-ins announce (set once they are loaded).
void SetExtraPictureExtensions(const QStringList& extensions);
QStringList PictureExtensions();
// How the picture dialog reads the preview of a file: the picture for a box
// of that size (it may be larger), or a null image. Qt's readers unless the
// program sets its picture loader, so that plug-in formats preview too.
using TPicturePreviewReader = std::function<QImage(const QString& path, const QSize& box)>;
void SetPicturePreviewReader(TPicturePreviewReader reader);

// Where the picture dialog opens: the given file or folder, or, without one,
// the user's Pictures folder (the home folder when there is none).
QString PictureDialogStart(const QString& initial);

// The window message boxes are centred on (the main window once it exists).
void SetPromptParent(QWidget* parent);
QWidget* PromptParent();
// The window a question or message of the moment belongs to: the modal
// dialog in front, else the active window (the viewer, a dialog, the main
// window), else the prompt parent. Its dialogs are its transient children.
QWidget* DialogParent();
// Raises a dialog and gives it the keyboard focus once it is shown, so that
// under a stacking window manager it comes up in front of its parent rather
// than wherever the manager would map it.
void ComeUpInFront(QWidget* dialog);

// Shorthand for the common case.
inline TMsgResult ShowMessage(const QString& text, TMsgKind kind = TMsgKind::Information,
                              TMsgButtons buttons = TMsgButtons::Ok, const QString& detail = QString()) {
  return Prompts().Message(text, kind, buttons, detail);
}
// An information box with OK whose detailed text says why.
inline TMsgResult ShowMessage(const QString& text, const QString& detail) {
  return Prompts().Message(text, TMsgKind::Information, TMsgButtons::Ok, detail);
}

// The real dialogs.
class TQtPromptService : public TPromptService {
public:
  TMsgResult Message(const QString& text, TMsgKind kind, TMsgButtons buttons,
                     const QString& detail = QString()) override;
  bool InputQuery(const QString& caption, const QString& prompt, QString& value, const QString& second) override;
  bool ChooseColor(TColor& color) override;
  QString OpenFileName(const QString& caption, const QString& filter, const QString& initial,
                       bool picturePreview) override;
  bool EditTextLines(const QString& caption, QString& text) override;
  int Choose(const QString& caption, const QString& text, const QStringList& buttons, int defaultButton) override;
  void Beep() override;
};

// Answers from queues and records every call: for tests.
class TScriptedPromptService : public TPromptService {
public:
  struct TCall {
    QString What;  // "message", "input", "color", "file", "choose"
    QString Text;  // message text, the input caption + "|" + prompt, or the question + "|" + its buttons
    TMsgKind Kind = TMsgKind::Information;
    TMsgButtons Buttons = TMsgButtons::Ok;
    QString Detail{};  // a message's detailed text
  };

  std::deque<TMsgResult> MessageAnswers;              // empty: Ok
  std::deque<std::optional<QString>> InputAnswers;    // nullopt or empty queue: Cancel
  std::deque<std::optional<TColor>> ColorAnswers;     // nullopt or empty queue: Cancel
  std::deque<QString> FileAnswers;                    // empty queue: cancelled
  std::deque<std::optional<QString>> TextAnswers;     // nullopt or empty queue: Cancel
  std::deque<int> ChoiceAnswers;                      // empty queue: closed (-1)
  QStringList TextShown;                              // what each text window started with
  std::vector<TCall> Calls;
  int Beeps = 0;
  std::function<void()> OnMessage;                    // called as each message shows

  TMsgResult Message(const QString& text, TMsgKind kind, TMsgButtons buttons,
                     const QString& detail = QString()) override;
  bool InputQuery(const QString& caption, const QString& prompt, QString& value, const QString& second) override;
  bool ChooseColor(TColor& color) override;
  QString OpenFileName(const QString& caption, const QString& filter, const QString& initial,
                       bool picturePreview) override;
  bool EditTextLines(const QString& caption, QString& text) override;
  int Choose(const QString& caption, const QString& text, const QStringList& buttons, int defaultButton) override;
  void Beep() override { ++Beeps; }

  QStringList Messages() const;
};

// Installs a scripted service for the life of a scope.
class TScopedScriptedPrompts {
public:
  TScopedScriptedPrompts();
  ~TScopedScriptedPrompts();
  TScriptedPromptService& operator*() { return *FService; }
  TScriptedPromptService* operator->() { return FService; }

private:
  TScriptedPromptService* FService;
  std::unique_ptr<TPromptService> FPrevious;
};
