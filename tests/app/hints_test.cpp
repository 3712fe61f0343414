#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>

#include "about_form.h"
#include "bg_color_form.h"
#include "custom_bound.h"
#include "input_dialog.h"
#include "main_menu.h"
#include "project_manager.h"
#include "prompt_service.h"
#include "properties_dialog.h"
#include "temp_world.h"
#include "viewer_form.h"

namespace {

// Where a widget sits: its class and object name, up to its window.
QString Where(const QWidget* w) {
  QStringList chain;
  for (; w; w = w->parentWidget())
    chain.prepend(QString::fromLatin1(w->metaObject()->className()) +
                  (w->objectName().isEmpty() ? QString() : u'(' + w->objectName() + u')'));
  return chain.join(u'/');
}

}  // namespace

// Every push and tool button of every window and of every kind of pane (its
// preference form open too) says what it does when the pointer rests on it;
// so do the viewer's panels. Check boxes and radio buttons carry their words
// beside them. The table's corner and the menu bar's overflow buttons are Qt's own.
TEST(Hints, EveryButtonOfEveryWindowAndPaneHasATooltip) {
  TTempWorld w;
  TScopedScriptedPrompts prompts;
  TProjectManager m(w.ProgramFolder());
  m.CreateStartupWindows();
  QStringList kinds{QStringLiteral("module")};
  for (const TMenuEntry& e : TMainMenu::Entries())
    if (e.Kind) kinds << QLatin1String(e.Kind);
  for (const QString& kind : kinds) {
    TCustomBound* o = m.CreateObject(kind, true);
    ASSERT_NE(o, nullptr) << kind.toStdString();
    o->PrefenceOpen(nullptr);
  }
  TAboutForm about(&m);
  TBgColorForm colors(w.ProgramFolder(), DefaultColorScheme(), &m);
  TForm4 input(&m, QStringLiteral("Caption"), QStringLiteral("Prompt"), QStringLiteral("a"), QStringLiteral("b"));
  TPropertiesDialog properties({w.Root()}, {QStringLiteral("root")}, &m);

  QStringList missing;
  int seen = 0;
  for (QWidget* window : QApplication::topLevelWidgets())
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
      if (qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b) || b->objectName().startsWith(u"qt_") ||
          qstrcmp(b->metaObject()->className(), "QTableCornerButton") == 0)
        continue;
      ++seen;
      if (b->toolTip().trimmed().isEmpty()) missing << Where(b) + u' ' + b->text();
    }
  EXPECT_GT(seen, 30);  // the walk found the windows and panes
  EXPECT_TRUE(missing.isEmpty()) << missing.join(u'\n').toStdString();

  for (int i = 0; i < TPanelBar::Count - 1; ++i)
    EXPECT_FALSE(m.ImageView()->StatusBar1->ToolTip(i).isEmpty()) << m.ImageView()->StatusBar1->Text(i).toStdString();
}

// Every item of the Objects menu that makes a pane shows a picture.
TEST(Hints, EveryKindOnTheObjectsMenuHasAnIcon) {
  TTempWorld w;
  TScopedScriptedPrompts prompts;
  TProjectManager m(w.ProgramFolder());
  int kinds = 0;
  for (const TMenuEntry& e : TMainMenu::Entries()) {
    if (!e.Kind && qstrcmp(e.Name, "Addon1") != 0) continue;
    ++kinds;
    EXPECT_FALSE(m.Commands().Action(QLatin1String(e.Name))->icon().isNull()) << e.Name;
  }
  EXPECT_EQ(kinds, 10);
}
