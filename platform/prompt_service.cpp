/*
 * Puts every dialog the program shows behind TPromptService, so that tests can answer dialogs from
 * scripts. Prompts() returns the installed service and makes the Qt one on first use;
 * InstallPrompts swaps services, and TScopedScriptedPrompts does so for one scope. The Qt dialogs
 * take their parent from DialogParent and come to the front through TFrontOnShow once shown. The
 * picture dialog lists Qt's formats plus the extra extensions and draws previews with the reader
 * set here, or else with QImageReader.
 */
#include "prompt_service.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QPointer>
#include <QTimer>

#include "environment.h"
#include "input_dialog.h"
#include "regular_file.h"
#include "user_folders.h"

namespace {

QStringList& ExtraPictureExtensions() {
  static QStringList extensions;
  return extensions;
}

TPicturePreviewReader& PreviewReader() {
  static TPicturePreviewReader reader;
  return reader;
}

// The scaled size is set before reading so the decoder scales: a 4000 x 3000 picture in a 212 x
// 212 box is read as 212 x 159. Auto-transform first turns the picture by its orientation tag.
// When the size is unknown, the picture is read whole.
QImage ReadWithQt(const QString& path, const QSize& box) {
  QFile file;
  if (!OpenRegularFile(path, file)) return {};
  QImageReader reader(&file);
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  if (size.isValid()) reader.setScaledSize(size.scaled(box, Qt::KeepAspectRatio));
  return reader.read();
}

// Owns the current service; InstallPrompts moves services out of it and into it.
std::unique_ptr<TPromptService>& Slot() {
  static std::unique_ptr<TPromptService> service;
  return service;
}

// A QPointer, so a destroyed parent reads as null.
QPointer<QWidget>& ParentSlot() {
  static QPointer<QWidget> parent;
  return parent;
}

void CentreOn(QWidget* dialog, QWidget* parent) {
  if (!parent) return;
  // adjustSize runs first so the dialog's own size is known before its centre is put on the
  // parent's frame centre.
  dialog->adjustSize();
  const QRect pr = parent->frameGeometry();
  dialog->move(pr.center() - dialog->rect().center());
}

}  // namespace

void SetExtraPictureExtensions(const QStringList& extensions) { ExtraPictureExtensions() = extensions; }

void SetPicturePreviewReader(TPicturePreviewReader reader) { PreviewReader() = std::move(reader); }

// Lower case, deduplicated and sorted, so an extra "JPG" and Qt's "jpg" become one entry.
QStringList PictureExtensions() {
  QStringList all;
  for (const QByteArray& f : QImageReader::supportedImageFormats()) all << QString::fromLatin1(f).toLower();
  for (const QString& e : ExtraPictureExtensions()) all << e.toLower();
  all.removeDuplicates();
  all.sort();
  return all;
}

TPromptService& Prompts() {
  auto& s = Slot();
  // Made on first use when nothing is installed, including after null was installed.
  if (!s) s = std::make_unique<TQtPromptService>();
  return *s;
}

std::unique_ptr<TPromptService> InstallPrompts(std::unique_ptr<TPromptService> service) {
  auto previous = std::move(Slot());
  Slot() = std::move(service);
  return previous;
}

QString PictureDialogStart(const QString& initial) {
  if (!initial.isEmpty()) return initial;
  const QString pictures = UserFolderPath(QStringLiteral("My Pictures"));
  return QFileInfo(pictures).isDir() ? pictures : Environment::HomeFolder();
}

void SetPromptParent(QWidget* parent) { ParentSlot() = parent; }
QWidget* PromptParent() { return ParentSlot().data(); }

// Prefers a visible modal dialog, then the visible active window, then the focused widget's
// window, then the parent from SetPromptParent, which may be null.
QWidget* DialogParent() {
  if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) return modal;
  if (QWidget* active = QApplication::activeWindow(); active && active->isVisible()) return active;
  if (QWidget* focus = QApplication::focusWidget()) return focus->window();
  return PromptParent();
}

namespace {

class TFrontOnShow : public QObject {
public:
  explicit TFrontOnShow(QWidget* dialog) : QObject(dialog) { dialog->installEventFilter(this); }

protected:
  // Returns false so the Show event still reaches the dialog.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      // After the window system has mapped it: raise it above its parent and
      // ask for the focus, as a person's click on it would.
      QPointer<QWidget> w = static_cast<QWidget*>(watched);
      // w as the context drops the call if the dialog is destroyed first. The check skips a dialog
      // that was hidden meanwhile.
      QTimer::singleShot(0, w, [w] {
        if (!w || !w->isVisible()) return;
        w->raise();
        w->activateWindow();
      });
    }
    return false;
  }
};

}  // namespace

void ComeUpInFront(QWidget* dialog) {
  // The filter is a child of the dialog, dies with it, and is added at most once.
  if (dialog && !dialog->findChild<TFrontOnShow*>(QString(), Qt::FindDirectChildrenOnly)) new TFrontOnShow(dialog);
}

TMsgResult TQtPromptService::Message(const QString& text, TMsgKind kind, TMsgButtons buttons,
                                     const QString& detail) {
  QMessageBox box(DialogParent());
  ComeUpInFront(&box);
  switch (kind) {
    case TMsgKind::Information: box.setIcon(QMessageBox::Information); box.setWindowTitle(QObject::tr("Information")); break;
    case TMsgKind::Confirmation: box.setIcon(QMessageBox::Question); box.setWindowTitle(QObject::tr("Confirm")); break;
    case TMsgKind::Warning: box.setIcon(QMessageBox::Warning); box.setWindowTitle(QObject::tr("Warning")); break;
    case TMsgKind::Error: box.setIcon(QMessageBox::Critical); box.setWindowTitle(QObject::tr("Error")); break;
  }
  QString shown = text;
  shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  box.setText(shown);
  if (!detail.isEmpty()) box.setDetailedText(detail);
  switch (buttons) {
    case TMsgButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case TMsgButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case TMsgButtons::OkCancelIgnore:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Ignore);
      break;
    case TMsgButtons::OkAbort: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Abort); break;
  }
  // Ok is in every button set, so it can always be the default.
  box.setDefaultButton(QMessageBox::Ok);
  switch (box.exec()) {
    case QMessageBox::Ok: return TMsgResult::Ok;
    case QMessageBox::Ignore: return TMsgResult::Ignore;
    case QMessageBox::Abort: return TMsgResult::Abort;
    default: return TMsgResult::Cancel;
  }
}

bool TQtPromptService::InputQuery(const QString& caption, const QString& prompt, QString& value,
                                  const QString& second) {
  QWidget* parent = DialogParent();
  TForm4 form(parent, caption, prompt, value, second);
  CentreOn(&form, parent);
  ComeUpInFront(&form);
  const bool ok = form.exec() == QDialog::Accepted;
  // value takes the form's text even when the form was cancelled; only the result says whether to
  // use it.
  value = form.Text();
  return ok;
}

bool TQtPromptService::ChooseColor(TColor& color) {
  QColorDialog dialog(ColorToQColor(color), DialogParent());
  ComeUpInFront(&dialog);
  // A rejected dialog yields an invalid colour, so color changes only when one was chosen.
  const QColor chosen = dialog.exec() == QDialog::Accepted ? dialog.selectedColor() : QColor();
  if (!chosen.isValid()) return false;
  color = QColorToColor(chosen);
  return true;
}

QString TQtPromptService::OpenFileName(const QString& caption, const QString& filter, const QString& initial,
                                       bool picturePreview) {
  if (!picturePreview) {
    QFileDialog dialog(DialogParent(), caption, initial, filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    ComeUpInFront(&dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
  }
  // The picture dialog: every readable picture type, and a preview of the
  // file under the cursor beside the list.
  QFileDialog dialog(DialogParent(), caption, PictureDialogStart(initial));
  ComeUpInFront(&dialog);
  // The Qt-drawn dialog has a layout the preview can join. If that layout is not a grid, no
  // preview is added.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFile);
  QStringList patterns;
  for (const QString& ext : PictureExtensions()) patterns << QStringLiteral("*.") + ext;
  dialog.setNameFilters({filter.isEmpty() ? QObject::tr("Pictures (%1)").arg(patterns.join(u' ')) : filter,
                         QObject::tr("All Files (*)")});
  auto* preview = new QLabel(&dialog);
  preview->setObjectName(QStringLiteral("PicturePreview"));
  preview->setFixedSize(220, 220);
  preview->setAlignment(Qt::AlignCenter);
  preview->setFrameShape(QFrame::StyledPanel);
  if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
    grid->addWidget(preview, 0, grid->columnCount(), grid->rowCount(), 1);
  QObject::connect(&dialog, &QFileDialog::currentChanged, preview, [preview](const QString& path) {
    // The box is the label less 8 pixels each way, 212 x 212. A bigger picture, such as a custom
    // reader may return, is scaled down to fit. A file that gives no picture shows "No preview".
    const QSize box = preview->size() - QSize(8, 8);
    QImage image = PreviewReader() ? PreviewReader()(path, box) : ReadWithQt(path, box);
    if (image.width() > box.width() || image.height() > box.height())
      image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    preview->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
    preview->setText(image.isNull() ? QObject::tr("No preview") : QString());
  });
  dialog.resize(820, 480);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

bool TQtPromptService::EditTextLines(const QString& caption, QString& text) {
  QDialog dialog(DialogParent());
  ComeUpInFront(&dialog);
  dialog.setWindowTitle(caption);
  auto* layout = new QVBoxLayout(&dialog);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* memo = new QPlainTextEdit(&dialog);
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  QString shown = text;
  shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  memo->setPlainText(shown);
  layout->addWidget(memo);
  dialog.resize(480, 320);
  CentreOn(&dialog, dialog.parentWidget());
  // The window has no buttons: closing it keeps what was typed.
  dialog.exec();
  // Editing uses '\n' and the text is handed back with "\r\n" line ends. The result is always
  // true.
  text = memo->toPlainText().replace(u'\n', QLatin1String("\r\n"));
  return true;
}

int TQtPromptService::Choose(const QString& caption, const QString& text, const QStringList& buttons,
                             int defaultButton) {
  QMessageBox box(DialogParent());
  ComeUpInFront(&box);
  box.setIcon(QMessageBox::Question);
  box.setWindowTitle(caption);
  box.setText(text);
  QList<QAbstractButton*> made;
  for (qsizetype i = 0; i < buttons.size(); ++i) {
    // The last button has the reject role, so closing the box or pressing Escape picks it; the
    // others accept.
    QAbstractButton* b = box.addButton(buttons[i], i + 1 == buttons.size() ? QMessageBox::RejectRole
                                                                           : QMessageBox::AcceptRole);
    // Names Choice0, Choice1 and so on let tests find the buttons.
    b->setObjectName(QStringLiteral("Choice%1").arg(i));
    made.append(b);
    if (i == defaultButton) box.setDefaultButton(qobject_cast<QPushButton*>(b));
  }
  box.exec();
  // The index of the clicked button, or -1 when none of them was clicked.
  return int(made.indexOf(box.clickedButton()));
}

void TQtPromptService::Beep() { QApplication::beep(); }

TMsgResult TScriptedPromptService::Message(const QString& text, TMsgKind kind, TMsgButtons buttons,
                                           const QString& detail) {
  // Each call is recorded, then the next scripted answer is taken from the front. OnMessage runs
  // after the record and before the answer; with no answers left, a message is answered Ok.
  Calls.push_back({QStringLiteral("message"), text, kind, buttons, detail});
  if (OnMessage) OnMessage();
  if (MessageAnswers.empty()) return TMsgResult::Ok;
  const TMsgResult r = MessageAnswers.front();
  MessageAnswers.pop_front();
  return r;
}

bool TScriptedPromptService::InputQuery(const QString& caption, const QString& prompt, QString& value,
                                        const QString& second) {
  Q_UNUSED(second);
  Calls.push_back({QStringLiteral("input"), caption + u'|' + prompt});
  // No answers left, or an empty scripted answer, counts as cancelled and leaves value as it was.
  // The colour and text calls below work the same way.
  if (InputAnswers.empty()) return false;
  const auto a = InputAnswers.front();
  InputAnswers.pop_front();
  if (!a) return false;
  value = *a;
  return true;
}

bool TScriptedPromptService::ChooseColor(TColor& color) {
  Calls.push_back({QStringLiteral("color"), ColorToText(color)});
  if (ColorAnswers.empty()) return false;
  const auto a = ColorAnswers.front();
  ColorAnswers.pop_front();
  if (!a) return false;
  color = *a;
  return true;
}

QString TScriptedPromptService::OpenFileName(const QString& caption, const QString& filter, const QString& initial,
                                             bool picturePreview) {
  Q_UNUSED(filter);
  Q_UNUSED(initial);
  Q_UNUSED(picturePreview);
  Calls.push_back({QStringLiteral("file"), caption});
  // No answers left means no file was chosen.
  if (FileAnswers.empty()) return {};
  const QString a = FileAnswers.front();
  FileAnswers.pop_front();
  return a;
}

bool TScriptedPromptService::EditTextLines(const QString& caption, QString& text) {
  Calls.push_back({QStringLiteral("text"), caption});
  // TextShown keeps the text as offered, before any answer replaces it.
  TextShown.append(text);
  if (TextAnswers.empty()) return false;
  const auto a = TextAnswers.front();
  TextAnswers.pop_front();
  if (!a) return false;
  text = *a;
  return true;
}

int TScriptedPromptService::Choose(const QString& caption, const QString& text, const QStringList& buttons,
                                   int defaultButton) {
  Q_UNUSED(caption);
  Q_UNUSED(defaultButton);
  Calls.push_back({QStringLiteral("choose"), text + u'|' + buttons.join(u',')});
  // No answers left gives -1, as when no button was clicked.
  if (ChoiceAnswers.empty()) return -1;
  const int a = ChoiceAnswers.front();
  ChoiceAnswers.pop_front();
  return a;
}

// Texts of the message calls only, in call order.
QStringList TScriptedPromptService::Messages() const {
  QStringList out;
  for (const TCall& c : Calls)
    if (c.What == QLatin1String("message")) out.append(c.Text);
  return out;
}

// FService points at the service the slot now owns, for the scope's test to script. It stays valid
// until the destructor puts the previous service back, which frees this one.
TScopedScriptedPrompts::TScopedScriptedPrompts() {
  auto s = std::make_unique<TScriptedPromptService>();
  FService = s.get();
  FPrevious = InstallPrompts(std::move(s));
}

TScopedScriptedPrompts::~TScopedScriptedPrompts() { InstallPrompts(std::move(FPrevious)); }
