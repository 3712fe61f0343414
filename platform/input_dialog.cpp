/*
 * Builds a modal, always-on-top dialog that asks for one line of text in an editable combo box
 * holding the given value, plus a second choice when it differs; Text gives back whatever the edit
 * field holds when the dialog ends.
 */
#include "input_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TForm4::TForm4(QWidget* parent, const QString& caption, const QString& prompt, const QString& value,
               const QString& second)
    : QDialog(parent) {
  setWindowTitle(caption);
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  Label1 = new QLabel(prompt, this);
  ComboBox1 = new QComboBox(this);
  ComboBox1->setEditable(true);
  // Typed text is not added to the list; Text still reads it from the edit field.
  ComboBox1->setInsertPolicy(QComboBox::NoInsert);
  ComboBox1->addItem(value);
  // An equal second value would only be a duplicate entry, so it is left out.
  if (second != value) ComboBox1->addItem(second);
  ComboBox1->setEditText(value);
  // With everything selected, typing replaces the proposed value at once.
  ComboBox1->lineEdit()->selectAll();
  Label1->setBuddy(ComboBox1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setToolTip(tr("Take the text (Enter)"));
  buttons->button(QDialogButtonBox::Cancel)->setToolTip(tr("Leave without it (Escape)"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(Label1);
  layout->addWidget(ComboBox1);
  layout->addWidget(buttons);
  // Wide enough that the window manager's title bar shows the whole caption
  // beside its icon and buttons, also once the dialog is fitted to its
  // contents before it is shown.
  QFont title = font();
  title.setBold(true);
  // Example: a caption 200 pixels wide in bold gives a minimum of 360; any short caption still
  // gets 268.
  setMinimumWidth(qMax(268, QFontMetrics(title).horizontalAdvance(caption) + 160));
  resize(qMax(minimumWidth(), sizeHint().width()), qMax(93, sizeHint().height()));
}

QString TForm4::Text() const { return ComboBox1->currentText(); }
