/*
 * Builds the About box: a large centred title, the revision taken from the running executable's
 * file version, a credit line linking to the home page, and an OK button that accepts the dialog.
 * The object names set on the dialog and its labels let the automation channel's geometry and
 * child queries find these widgets.
 */
#include "about_form.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QIcon>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

#include "paths.h"
#include "project_manager.h"

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("AboutForm"));
  setWindowTitle(QStringLiteral("About"));
  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel(QStringLiteral("ZEL-32s Deskloom"), this);
  QFont f = title->font();
  // The title is 1.6 times the default size, so a 9 pt font becomes 14.4 pt.
  f.setPointSizeF(f.pointSizeF() * 1.6);
  f.setBold(true);
  title->setFont(f);
  title->setAlignment(Qt::AlignCenter);
  // Four numeric fields from the executable's file version fill the dotted pattern after the rev.
  // prefix.
  auto* rev = new QLabel(
      QStringLiteral("rev. ") + FileVersionText(QCoreApplication::applicationFilePath(), QStringLiteral("%d.%d.%d.%d")),
      this);
  rev->setObjectName(QStringLiteral("Revision"));
  rev->setAlignment(Qt::AlignCenter);
  // Both the URL and its text are HTML-escaped before going into the rich-text anchor, so an
  // ampersand or angle bracket in either shows as itself instead of breaking the markup.
  auto* credit = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>")
                                .arg(TProjectManager::HomePage().toHtmlEscaped(),
                                     TProjectManager::CreditLine().toHtmlEscaped()),
                            this);
  credit->setObjectName(QStringLiteral("Credit"));
  credit->setAlignment(Qt::AlignCenter);
  credit->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  // A QLabel does not open links on its own by default, so activation by mouse or keyboard is
  // handed to the desktop's URL handler here.
  connect(credit, &QLabel::linkActivated, this, [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); });
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  buttons->button(QDialogButtonBox::Ok)->setToolTip(tr("Close this box"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(title);
  layout->addWidget(rev);
  layout->addWidget(credit);
  layout->addSpacing(8);
  layout->addWidget(buttons);
  setMinimumWidth(280);
}
