#include <gtest/gtest.h>

#include <functional>

#include <QFile>
#include <QFileInfo>
#include <QImage>

#include "harness.h"
#include "plugin_photos.h"

namespace {

// The share of the rectangle's pixels for which the test holds.
double Share(const QImage& shot, const QRect& r, const std::function<bool(QColor)>& test) {
  int hits = 0, all = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x, ++all) hits += test(shot.pixelColor(x, y));
  return all ? double(hits) / all : 0;
}

}  // namespace

// Image objects placed with the mouse and given a camera's RAW photo and a
// transparent JPEG XL picture through their preferences show both.
TEST(Pictures, ImageObjectsShowRawAndJpegXlPictures) {
  TE2eWorld w;
  ASSERT_TRUE(w.X().Ok());
  const QStringList files = WriteRawAndJxl(w, QStringLiteral("DSC_0042.NEF"));
  ASSERT_EQ(files.size(), 2);

  QProcess* zel = nullptr;
  const QString window = w.StartPlaced(900, 600, {}, &zel);
  ASSERT_FALSE(window.isEmpty());
  for (int k = 0; k < files.size(); ++k) {
    w.ChooseMenu(QStringLiteral("Objects1"), QStringLiteral("Image1"));
    ASSERT_TRUE(WaitFor([&] { return w.Objects().size() == k + 1; }));
    const TE2eObject image = w.Objects().at(k);
    // Make room: drag the new object by its frame to its place, then its corner outwards.
    const QPoint grip(image.Rect.x() + 2, image.Rect.center().y());
    const QPoint place = w.Geometry(QStringLiteral("GridHost")).topLeft() + QPoint(20 + 320 * k, 20);
    w.DragMouse(grip, grip + (place - image.Rect.topLeft()));
    const QRect placed = w.Objects().at(k).Rect;
    w.DragMouse(placed.bottomRight() - QPoint(3, 3), placed.topLeft() + QPoint(300, 200));
    // Its preferences: type the file's name and confirm.
    w.ClickAt(w.Objects().at(k).Rect.center(), 2);
    ASSERT_TRUE(WaitFor([&] { return w.Geometry(QStringLiteral("File")).isValid(); }));
    w.Click(QStringLiteral("File"));
    w.Keys(window, {QStringLiteral("ctrl+a")});
    w.TypeText(files.at(k));
    w.Keys(window, {QStringLiteral("Return")});
    const QString name = QFileInfo(files.at(k)).fileName();
    ASSERT_TRUE(WaitFor([&] { return w.RecordField(w.Objects().at(k).ID, 10).endsWith(name); }))
        << w.Ask(QStringLiteral("record ") + w.Objects().at(k).ID).toStdString();
  }
  ASSERT_TRUE(WaitFor([&] { return !w.Geometry(QStringLiteral("File")).isValid(); }));

  const QImage shot(w.Screenshot(QStringLiteral("pictures-raw-and-jxl"), window));
  ASSERT_FALSE(shot.isNull());
  const QPoint origin = w.Geometry(QStringLiteral("ProjectManager")).topLeft();
  const QList<TE2eObject> objects = w.Objects();
  ASSERT_EQ(objects.size(), 2);
  const auto inner = [&](const QRect& r, bool left) {
    const QRect half(left ? r.x() : r.center().x(), r.y(), r.width() / 2, r.height());
    return half.adjusted(half.width() / 4, half.height() / 4, -half.width() / 4, -half.height() / 4).translated(-origin);
  };
  // The photo, developed: red and blue halves.
  EXPECT_GT(Share(shot, inner(objects[0].Rect, true), [](QColor c) { return c.red() > 150 && c.blue() < 90; }), 0.9);
  EXPECT_GT(Share(shot, inner(objects[0].Rect, false), [](QColor c) { return c.blue() > 150 && c.red() < 90; }), 0.9);
  // The picture: green, and where it is clear the picture area's light colour.
  EXPECT_GT(Share(shot, inner(objects[1].Rect, true), [](QColor c) { return c.green() > 140 && c.red() < 60; }), 0.9);
  EXPECT_GT(Share(shot, inner(objects[1].Rect, false), [](QColor c) { return c.lightness() > 200; }), 0.9);

  w.Keys(window, {QStringLiteral("alt+f"), QStringLiteral("e")});
  EXPECT_TRUE(TE2eWorld::WaitExit(zel));
}

// A thumbnail sheet in a saved project shows the same two pictures as
// thumbnails, drawn on the sheet's black.
TEST(Pictures, AThumbnailSheetShowsRawAndJpegXlPictures) {
  TE2eWorld w;
  ASSERT_TRUE(w.X().Ok());
  ASSERT_EQ(WriteRawAndJxl(w, QStringLiteral("DSC_0042.NEF")).size(), 2);
  const QString window = w.StartPlaced(
      700, 400, "LoadDefaultAtStart=True\r\n", nullptr,
      "DEFAULT=\"thumbnail,C00001,8,8,400,300,,1100,-,-," + w.Root().toUtf8() + "/photos\"\r\n");
  ASSERT_FALSE(window.isEmpty());
  ASSERT_TRUE(WaitFor([&] { return w.Ask(QStringLiteral("progress C00001")) == QStringLiteral("2/2"); }, 20000))
      << w.Ask(QStringLiteral("progress C00001")).toStdString();
  const QRect raw = ParseRect(w.Ask(QStringLiteral("place C00001 DSC_0042.NEF")));
  const QRect jxl = ParseRect(w.Ask(QStringLiteral("place C00001 logo.jxl")));
  ASSERT_TRUE(raw.isValid() && jxl.isValid());
  w.Settle();
  const QImage shot(w.Screenshot(QStringLiteral("pictures-sheet-raw-and-jxl"), window));
  ASSERT_FALSE(shot.isNull());
  const QPoint origin = w.Geometry(QStringLiteral("ProjectManager")).topLeft();
  // Squares inside each half of a 240 x 160 picture fitted into a cell 100 wide.
  const auto half = [&](const QRect& cell, bool left) {
    return QRect(cell.x() + (left ? 15 : 65), cell.y() + 40, 20, 20).translated(-origin);
  };
  EXPECT_GT(Share(shot, half(raw, true), [](QColor c) { return c.red() > 150 && c.blue() < 90; }), 0.9);
  EXPECT_GT(Share(shot, half(raw, false), [](QColor c) { return c.blue() > 150 && c.red() < 90; }), 0.9);
  EXPECT_GT(Share(shot, half(jxl, true), [](QColor c) { return c.green() > 140 && c.red() < 60; }), 0.9);
  EXPECT_GT(Share(shot, half(jxl, false), [](QColor c) { return c.lightness() < 20; }), 0.9);
}
