// The keys of the panes, walked as app/README.md's key table lists them:
// focus where a person clicks, keys pressed through X, effects read from
// the disk, the trash (trash-list), the clipboard (xclip) and the screen.
#include <gtest/gtest.h>

#include <functional>

#include <QDir>
#include <QFileInfo>

#include "harness.h"

namespace {

QStringList UriNames(const QString& uriList) {
  QStringList names;
  for (const QString& line : uriList.split(u'\n', Qt::SkipEmptyParts))
    if (line.startsWith(QLatin1String("file://"))) names.append(QFileInfo(line.trimmed()).fileName());
  return names;
}

// Answers the question that must be in front with the keyboard.
void Answer(TE2eWorld& w, const QString& title, const QString& key, const QString& shot) {
  // WaitForFront gives an empty id unless the box is mapped, topmost and focused. The failure
  // message names the topmost window, which is the last id of the bottom-to-top stacking list, or
  // nothing when that list is empty.
  const QString box = w.WaitForFront(title);
  ASSERT_FALSE(box.isEmpty()) << "no question \"" << title.toStdString() << "\" in front; on top: "
                              << w.Stacking().value(w.Stacking().size() - 1).toStdString();
  // CheckInFront answers an empty string when the box is drawn and on top, and the reason
  // otherwise.
  EXPECT_EQ(w.CheckInFront(box, shot), QString());
  w.Press({key});
  // The box must be gone before the caller goes on, or the next click could land on it.
  EXPECT_TRUE(WaitFor([&] { return w.Windows(title).isEmpty(); }));
}

}  // namespace

TEST(Keys, EachPaneKeepsItsKeysAndDeleteAsksBeforeAnObjectGoes) {
  TE2eWorld w;
  ASSERT_TRUE(w.X().Ok());
  const QString work = w.Home() + QStringLiteral("/work"), pics = w.Home() + QStringLiteral("/pics");
  for (const char* f : {"a.txt", "b.txt", "c.txt", "d.txt", "f.txt"})
    w.WriteFile(QStringLiteral("home/work/") + QLatin1String(f), "text\n");
  // "old" sorts before "sub", so in the list Home lands on old and Down on sub, and in the tree
  // the first folder under work is old.
  QDir().mkpath(work + QStringLiteral("/sub"));
  QDir().mkpath(work + QStringLiteral("/old"));
  MakePhoto(pics + QStringLiteral("/red.jpg"), Qt::red);
  MakePhoto(pics + QStringLiteral("/blue.jpg"), Qt::blue);
  // Three panes: a tree and a list on the work folder, and a thumbnail sheet on the pictures,
  // saved as the DEFAULT project that the program opens at start.
  const QByteArray projects = "DEFAULT=\"treeview,C00001,8,8,250,420,,1100,-,-," + work.toUtf8() +
                              ",True,True\",\"listview,C00002,270,8,480,420,,1100,-,-,," + work.toUtf8() +
                              ",report\",\"thumbnail,C00003,760,8,420,420,,1100,-,-," + pics.toUtf8() + "/*.*\"\r\n";
  QProcess* zel = nullptr;
  const QString window = w.StartPlaced(1200, 800, "LoadDefaultAtStart=True\r\n", &zel, projects);
  ASSERT_FALSE(window.isEmpty());
  ASSERT_TRUE(WaitFor([&] { return w.Objects().size() == 3; }, 20000));
  // Both photos must be on the sheet before the rows start, because one row clicks red.jpg there.
  ASSERT_TRUE(WaitFor([&] { return w.Ask(QStringLiteral("progress C00003")) == QStringLiteral("2/2"); }, 20000));
  const QString list = QStringLiteral("C00002");
  const auto click = [&](const QString& id, const QString& name) { w.ClickAt(w.Place(id, name).center()); };
  const QRect edit = ParseRect(w.Ask(QStringLiteral("child C00002 LocationEdit")));

  struct TRow {
    const char* Focus;   // where the person clicks first
    QStringList Keys;    // what they press then
    std::function<void()> Effect;  // what they see
  };
  // Rows run in order, and each depends on what the rows before it left: a.txt and b.txt are gone
  // by the ctrl+a row, c.txt moves into sub, and d.txt becomes e.txt before the tree row.
  const std::vector<TRow> table = {
      {"list row a.txt", {"Delete"},
       [&] {
         Answer(w, QStringLiteral("^Delete$"), QStringLiteral("Return"), QStringLiteral("keys-trash-question"));
         EXPECT_TRUE(WaitFor([&] { return w.TrashList().contains(work + QStringLiteral("/a.txt")); }))
             << w.TrashList().join(u' ').toStdString();
         EXPECT_FALSE(QFileInfo::exists(work + QStringLiteral("/a.txt")));
       }},
      {"list row b.txt", {"shift+Delete"},
       [&] {
         Answer(w, QStringLiteral("^Delete$"), QStringLiteral("Return"), QStringLiteral("keys-delete-question"));
         EXPECT_TRUE(WaitFor([&] { return !QFileInfo::exists(work + QStringLiteral("/b.txt")); }));
         EXPECT_FALSE(w.TrashList().contains(work + QStringLiteral("/b.txt")));
       }},
      {"list row c.txt", {"ctrl+a", "ctrl+c"},
       [&] {
         EXPECT_TRUE(WaitFor([&] {
           // Folders come first, then files, each in name order, and only what the earlier rows
           // left.
           return UriNames(w.Clipboard(QStringLiteral("text/uri-list"))) ==
                  QStringList({"old", "sub", "c.txt", "d.txt", "f.txt"});
         })) << w.Clipboard(QStringLiteral("text/uri-list")).toStdString();
       }},
      {"list row d.txt", {"End", "ctrl+c"},
       [&] { EXPECT_EQ(UriNames(w.Clipboard(QStringLiteral("text/uri-list"))), QStringList{"f.txt"}); }},
      // Another row than the one before: two clicks on one spot this fast are a double click.
      {"list row f.txt", {"Home", "ctrl+c"},
       [&] { EXPECT_EQ(UriNames(w.Clipboard(QStringLiteral("text/uri-list"))), QStringList{"old"}); }},
      {"list row c.txt", {"ctrl+x", "Home", "Down", "Return"},  // cut, then into "sub"
       [&] {
         // Home goes to old, Down to sub, and Return opens it; the cut c.txt is pasted there, and
         // BackSpace goes back up to work.
         EXPECT_TRUE(WaitFor([&] { return w.Ask(QStringLiteral("location C00002")) == work + QStringLiteral("/sub"); }));
         w.Press({QStringLiteral("ctrl+v")});
         EXPECT_TRUE(WaitFor([&] { return QFileInfo::exists(work + QStringLiteral("/sub/c.txt")); }));
         EXPECT_FALSE(QFileInfo::exists(work + QStringLiteral("/c.txt")));
         w.Press({QStringLiteral("BackSpace")});
         EXPECT_TRUE(WaitFor([&] { return w.Ask(QStringLiteral("location C00002")) == work; }));
       }},
      {"list row d.txt", {"F2", "e", "Return"},
       [&] { EXPECT_TRUE(WaitFor([&] { return QFileInfo::exists(work + QStringLiteral("/e.txt")); })); }},
      {"list row f.txt", {"F2", "z", "Escape"},
       [&] {
         // Escape abandons the rename, so f.txt keeps its name and no z.txt is made.
         EXPECT_TRUE(QFileInfo::exists(work + QStringLiteral("/f.txt")));
         EXPECT_FALSE(QFileInfo::exists(work + QStringLiteral("/z.txt")));
       }},
      {"tree node work", {"Right", "Down", "Delete"},  // opened, then its first folder
       [&] {
         // Right opened the work node and Down moved to old, its first folder, which goes to the
         // trash.
         Answer(w, QStringLiteral("^Delete$"), QStringLiteral("Return"), QStringLiteral("keys-tree-question"));
         EXPECT_TRUE(WaitFor([&] { return w.TrashList().contains(work + QStringLiteral("/old")); }));
       }},
      {"sheet picture red.jpg", {"Delete"},
       [&] {
         Answer(w, QStringLiteral("^Delete$"), QStringLiteral("Return"), QStringLiteral("keys-sheet-question"));
         EXPECT_TRUE(WaitFor([&] { return w.TrashList().contains(pics + QStringLiteral("/red.jpg")); }));
       }},
      {"text field", {"ctrl+a", "h", "e", "l", "l", "o", "Home", "Delete", "End", "BackSpace", "ctrl+a", "ctrl+c"},
       [&] { EXPECT_TRUE(WaitFor([&] { return w.Clipboard() == QStringLiteral("ell"); })) << w.Clipboard().toStdString(); }},
  };
  // For each row, a click places the focus, the keys go to whatever has it, the effect is checked,
  // and the object count shows that no key reached the main window. The text field row types hello
  // over the selection; Home Delete drops the h, End BackSpace drops the o, and ell is left to
  // copy.
  for (const TRow& row : table) {
    SCOPED_TRACE(std::string(row.Focus) + " + " + row.Keys.join(u' ').toStdString());
    const QString focus = QLatin1String(row.Focus);
    // The third word is the item's name, so "list row a.txt" clicks a.txt in C00002.
    if (focus.startsWith(QLatin1String("list row ")))
      click(list, focus.section(u' ', 2));
    else if (focus.startsWith(QLatin1String("tree node ")))
      click(QStringLiteral("C00001"), focus.section(u' ', 2));
    else if (focus.startsWith(QLatin1String("sheet picture ")))
      click(QStringLiteral("C00003"), focus.section(u' ', 2));
    else
      w.ClickAt(edit.center());
    w.Press(row.Keys);
    row.Effect();
    // No key of a pane reached the main window: every object is still there.
    EXPECT_EQ(w.Objects().size(), 3);
  }

  // Delete on a pane's frame means the object: asked first, kept on Cancel.
  w.ChooseMenu(QStringLiteral("App1"), QStringLiteral("Locked1"));
  // The second object in list order is the list pane C00002; a point just inside its bottom edge
  // is on the frame, not on a row.
  const QRect frame = w.Objects()[1].Rect;
  w.ClickAt(QPoint(frame.center().x(), frame.bottom() - 1));
  w.Press({QStringLiteral("Delete")});
  // Escape cancels, so all three objects stay.
  Answer(w, QStringLiteral("^Confirm$"), QStringLiteral("Escape"), QStringLiteral("keys-object-question"));
  EXPECT_EQ(w.Objects().size(), 3);
  w.ClickAt(QPoint(frame.center().x(), frame.bottom() - 1));
  w.Press({QStringLiteral("Delete")});
  Answer(w, QStringLiteral("^Confirm$"), QStringLiteral("Return"), QStringLiteral("keys-object-deleted"));
  EXPECT_TRUE(WaitFor([&] { return w.Objects().size() == 2; }));
  w.Press({QStringLiteral("ctrl+q")});
  EXPECT_TRUE(TE2eWorld::WaitExit(zel));
}
