#include <gtest/gtest.h>

#include <QFontMetrics>

#include "input_dialog.h"

// The question for a name is fitted to its contents before it shows (to be
// centred on the window); it must stay wide enough for the window manager
// to show its whole caption, which a 200-pixel dialog cut to "Folder...eation".
TEST(InputDialog, FittedToItsContentsItKeepsRoomForItsCaption) {
  for (const QString caption : {QStringLiteral("Folder creation"), QStringLiteral("Edit Information"),
                                QStringLiteral("A caption much longer than the name it asks for")}) {
    TForm4 form(nullptr, caption, QStringLiteral("Name:"), QStringLiteral("NewFolder"), QString());
    form.adjustSize();
    QFont bold = form.font();
    bold.setBold(true);
    EXPECT_GE(form.width(), QFontMetrics(bold).horizontalAdvance(caption) + 150) << caption.toStdString();
    EXPECT_GE(form.width(), 268) << caption.toStdString();
  }
}
