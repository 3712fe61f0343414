// The menus' part of the localizer, apart from the texts' part, so that a
// program without widgets (the command-line tools) links no widgets for it.
#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "localize.h"

void TLocalize::LocalizeItem(QAction* item) const {
  QString caption = item->text();
  if (caption.isEmpty()) return;
  const qsizetype amp = caption.indexOf(u'&');
  QString suffix;
  if (amp >= 0) {
    if (amp + 1 < caption.size()) suffix = QStringLiteral("(&") + caption[amp + 1] + u')';
    caption.remove(amp, 1);
  }
  const QString text = Lookup(caption);
  if (text.isEmpty()) return;
  item->setText(text.contains(u'&') ? text : text + suffix);
}

void TLocalize::LocalizeItems(const QList<QAction*>& items) const {
  for (QAction* a : items) {
    if (a->isSeparator()) continue;
    LocalizeItem(a);
    if (QMenu* sub = a->menu()) LocalizeItems(sub->actions());
  }
}

void TLocalize::LocalizeMenu(QMenuBar* menu) const {
  if (!FActive || !menu || menu->actions().isEmpty()) return;
  LocalizeItems(menu->actions());
}

void TLocalize::LocalizeMenu(QMenu* menu) const {
  if (!FActive || !menu || menu->actions().isEmpty()) return;
  LocalizeItems(menu->actions());
}
