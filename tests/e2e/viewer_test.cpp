#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

#include "harness.h"
#include "plugin_photos.h"

namespace {

// A photo-sized picture: a colour of its own with a white top-left quarter.
QImage Photo(QColor base) {
  QImage image(1600, 1200, QImage::Format_RGB32);
  image.fill(base);
  QPainter p(&image);
  p.fillRect(0, 0, 800, 600, Qt::white);
  return image;
}

// key=value lines of an answer.
QString Value(const QString& state, const QString& key) {
  for (const QString& line : state.split(u'\n'))
    if (line.startsWith(key + u'=')) return line.mid(key.size() + 1);
  return {};
}

QColor Colour(const QString& name) { return QColor(name); }

// Reads the viewer's state until key has the value; false when it never did.
bool ViewerSays(const TE2eWorld& w, const QString& key, const QString& value, QString& state) {
  return WaitFor([&] {
    state = w.Ask(QStringLiteral("viewer"));
    return Value(state, key) == value;
  });
}

// Starts the program on a saved project of one test pane over the folder; the
// pane's id, empty when the window or the pane did not come.
QString StartWithTestPane(TE2eWorld& w, const QString& folder, QString& window) {
  window = w.StartPlaced(700, 500, "LoadDefaultAtStart=True\r\n", nullptr,
                         "DEFAULT=\"testpane,C00001,8,8,300,300,,1100,-,-," + folder.toUtf8() + "\"\r\n");
  if (window.isEmpty() || !WaitFor([&] { return w.Objects().size() == 1; })) return {};
  return w.Objects().first().ID;
}

bool Sepia(const QColor& c) { return c.red() > c.green() && c.green() > c.blue() && c.red() - c.blue() > 25; }

}  // namespace

// A file list in a saved project opens the viewer on the chosen photo; the
// viewer steps through the folder, marks back in the list, zooms to a
// dragged rectangle and back, takes a pipeline edited and saved in the
// Pipeline window, and puts what it shows on the clipboard for another
// program.
TEST(Viewer, FromAListThroughTheFolderWithMarksZoomPipelineAndClipboard) {
  TE2eWorld w;
  ASSERT_TRUE(w.X().Ok());
  const QString folder = w.Root() + QStringLiteral("/photos");
  QDir().mkpath(folder);
  const QColor bases[] = {QColor(200, 40, 40), QColor(40, 160, 40), QColor(40, 60, 200), QColor(120, 120, 120)};
  QStringList files;
  for (int i = 0; i < 4; ++i) {
    files << folder + QStringLiteral("/%1.jpg").arg(QChar(u'a' + i));
    ASSERT_TRUE(Photo(bases[i]).save(files.last(), "jpg", 92));
  }
  QString window;
  const QString pane = StartWithTestPane(w, folder, window);
  ASSERT_FALSE(pane.isEmpty());

  // Choose b.jpg in the list, and "ShowImage&Viewer" from its menu.
  const QRect item = ParseRect(w.Ask(QStringLiteral("paneitem %1 b.jpg").arg(pane)));
  ASSERT_TRUE(item.isValid());
  w.ClickAt(item.center());
  w.ClickAt(item.center(), 1, 3);
  ASSERT_TRUE(WaitFor([&] { return w.Geometry(QStringLiteral("ShowImageViewer1")).isValid(); }));
  w.Click(QStringLiteral("ShowImageViewer1"));
  QString state;
  const auto viewerSays = [&](const QString& key, const QString& value) { return ViewerSays(w, key, value, state); };
  ASSERT_TRUE(viewerSays("message", "[1/4]" + files[1] + "... Complete.")) << state.toStdString();
  EXPECT_EQ(Value(state, "title"), "b.jpg");
  EXPECT_EQ(Value(state, "panels"), "LRRRLRN");  // b is selected in the list
  EXPECT_EQ(Value(state, "picture"), "1600x1200");
  const QString viewer = w.WaitForWindows(QStringLiteral("^b\\.jpg$")).value(0);
  ASSERT_FALSE(viewer.isEmpty());
  w.Screenshot(QStringLiteral("viewer-opened"), viewer);

  // ">" goes on to c.jpg, which is not selected.
  const auto panel = [&](int i) { return ParseRect(w.Ask(QStringLiteral("viewerpanel %1").arg(i))).center(); };
  w.ClickAt(panel(2));
  ASSERT_TRUE(viewerSays("message", "[2/4]" + files[2] + "... Complete.")) << state.toStdString();
  EXPECT_EQ(Value(state, "panels"), "RRRRLRN");
  // "*" selects it in the list; choosing d.jpg there alone shows c unmarked.
  w.ClickAt(panel(0));
  ASSERT_TRUE(WaitFor([&] { return w.Ask(QStringLiteral("marks ") + pane).split(u'|').contains(files[2]); }));
  EXPECT_TRUE(viewerSays("panels", "LRRRLRN"));
  w.ClickAt(ParseRect(w.Ask(QStringLiteral("paneitem %1 d.jpg").arg(pane))).center());
  ASSERT_TRUE(WaitFor([&] { return w.Ask(QStringLiteral("marks ") + pane) == files[3]; }));
  EXPECT_TRUE(viewerSays("panels", "RRRRLRN"));

  // The keys step too: Right to d, Home to a, and ">" wraps from d to a.
  w.Keys(viewer, {QStringLiteral("Right")});
  ASSERT_TRUE(viewerSays("path", files[3])) << state.toStdString();
  EXPECT_TRUE(viewerSays("panels", "LRRRLRN"));
  w.ClickAt(panel(2));
  ASSERT_TRUE(viewerSays("message", "[0/4]" + files[0] + "... Complete.")) << state.toStdString();

  // Right-drag over the white quarter: the view zooms to it.
  const QRect surface = ParseRect(Value(state, "surface"));
  const double s = std::min(surface.width() / 1600.0, surface.height() / 1200.0);
  const QRect shown(surface.x() + int((surface.width() - 1600 * s) / 2), surface.y() + int((surface.height() - 1200 * s) / 2),
                    int(1600 * s), int(1200 * s));
  const auto pixel = [&](QPoint at) {
    return Colour(w.Ask(QStringLiteral("viewerpixel %1 %2").arg(at.x()).arg(at.y())));
  };
  const QPoint middle(surface.width() / 2, surface.height() / 2);
  EXPECT_GT(pixel(middle).red(), 150);
  EXPECT_LT(pixel(middle).green(), 100);
  w.DragMouse(shown.topLeft() + QPoint(int(100 * s), int(100 * s)), shown.topLeft() + QPoint(int(700 * s), int(500 * s)), 3);
  ASSERT_TRUE(viewerSays("clipped", "1")) << state.toStdString();
  const QRect clip = ParseRect(Value(state, "clip"));  // left top right bottom
  EXPECT_NEAR(clip.x(), 100, 8);
  EXPECT_NEAR(clip.width(), 700, 8);  // the right edge
  EXPECT_TRUE(WaitFor([&] { return pixel(middle).blue() > 235 && pixel(middle).red() > 235; }))
      << pixel(middle).name().toStdString();
  w.Screenshot(QStringLiteral("viewer-zoomed"), w.WaitForWindows(QStringLiteral("^a\\.jpg$")).value(0));
  // A left click shows the whole picture again.
  w.ClickAt(surface.center());
  ASSERT_TRUE(viewerSays("clipped", "0"));
  EXPECT_TRUE(WaitFor([&] { return pixel(middle).green() < 100; }));

  // The Pipeline window: SepiaColor added, the pipeline saved as "Warm".
  w.ClickAt(panel(3));
  ASSERT_TRUE(WaitFor([&] { return Value(w.Ask(QStringLiteral("pipelinewindow")), "visible") == "1"; }));
  const QString pipelineWindow = w.WaitForWindows(QStringLiteral("^Pipeline$")).value(0);
  ASSERT_FALSE(pipelineWindow.isEmpty());
  w.Click(QStringLiteral("ComboBox1"));
  w.TypeText(QStringLiteral("Sepia"));
  w.Keys(pipelineWindow, {QStringLiteral("Return")});
  w.Click(QStringLiteral("Button1"));
  QString pipe;
  ASSERT_TRUE(WaitFor([&] {
    pipe = w.Ask(QStringLiteral("pipelinewindow"));
    return Value(pipe, "pipeline") == "Complement,SepiaColor";
  })) << pipe.toStdString();
  EXPECT_EQ(Value(pipe, "status"), "OK");
  EXPECT_TRUE(WaitFor([&] { return Sepia(pixel(middle)); })) << pixel(middle).name().toStdString();
  w.Click(QStringLiteral("ComboBox2"));
  w.TypeText(QStringLiteral("Warm"));
  w.Click(QStringLiteral("Button6"));
  ASSERT_TRUE(WaitFor([&] { return w.ReadFile(QStringLiteral("program/pipeline.txt")) == "Warm=Complement,SepiaColor\r\n"; }))
      << w.ReadFile(QStringLiteral("program/pipeline.txt")).toStdString();
  w.Screenshot(QStringLiteral("viewer-pipeline"));
  w.Click(QStringLiteral("Button4"));  // Close
  ASSERT_TRUE(WaitFor([&] { return Value(w.Ask(QStringLiteral("pipelinewindow")), "visible") == "0"; }));

  // "C": another program reads the picture from the clipboard, at its own
  // size through the pipeline, not the window's view with its black bands.
  w.ClickAt(panel(5));
  ASSERT_TRUE(viewerSays("message", "The BITMAP data has been saved to clipboard."));
  QImage copied;
  ASSERT_TRUE(WaitFor([&] { return !(copied = w.ClipboardImage()).isNull(); }));
  EXPECT_EQ(copied.size(), QSize(1600, 1200));
  EXPECT_TRUE(Sepia(copied.pixelColor(1200, 900))) << copied.pixelColor(1200, 900).name().toStdString();
  EXPECT_GT(copied.pixelColor(100, 100).lightness(), 200);  // the white quarter, no black band over it

  // "!" makes it a normal window; Escape closes (hides) it.
  w.ClickAt(panel(4));
  EXPECT_TRUE(viewerSays("ontop", "0"));
  EXPECT_EQ(Value(state, "panels").at(4), u'R');
  w.Keys(w.WaitForWindows(QStringLiteral("^a\\.jpg$")).value(0), {QStringLiteral("Escape")});
  EXPECT_TRUE(viewerSays("visible", "0"));
}

// The file list and the thumbnail sheet of a saved project open the viewer
// on the chosen photo, the list through its menu and the sheet with Enter;
// ">" steps on through the folder and "*" marks the photo shown back in the
// pane that opened the viewer.
TEST(Viewer, OpensFromARealListAndARealSheetAndMarksBackInThem) {
  TE2eWorld w;
  ASSERT_TRUE(w.X().Ok());
  const QString folder = w.Home() + QStringLiteral("/photos");
  const QColor colours[] = {QColor(200, 40, 40), QColor(40, 160, 40), QColor(40, 60, 200), QColor(200, 200, 40)};
  QStringList files;
  for (int i = 0; i < 4; ++i) {
    files << folder + QStringLiteral("/%1.jpg").arg(QChar(u'a' + i));
    MakePhoto(files.last(), colours[i], QSize(800, 600));
  }
  const QByteArray at = folder.toUtf8();
  const QString window = w.StartPlaced(
      1000, 600, "LoadDefaultAtStart=True\r\n", nullptr,
      "DEFAULT=\"listview,C00001,8,8,300,400,,1100,-,-," + at + "," + at + ",\",\"thumbnail,C00002,320,8,480,400,,1100,-,-," +
          at + "\"\r\n");
  ASSERT_FALSE(window.isEmpty());
  ASSERT_TRUE(WaitFor([&] { return w.Objects().size() == 2; }));
  ASSERT_TRUE(WaitFor([&] { return w.Ask(QStringLiteral("progress C00002")) == QStringLiteral("4/4"); }, 20000))
      << w.Ask(QStringLiteral("progress C00002")).toStdString();
  QString state;
  const auto viewerSays = [&](const QString& key, const QString& value) { return ViewerSays(w, key, value, state); };
  const auto panel = [&](int i) { return ParseRect(w.Ask(QStringLiteral("viewerpanel %1").arg(i))).center(); };
  const auto selected = [&](const QString& pane) {
    return w.Ask(QStringLiteral("selected ") + pane).split(u'\n', Qt::SkipEmptyParts);
  };
  // The colour in the middle of what the viewer shows.
  const auto middle = [&] {
    const QRect surface = ParseRect(Value(state, "surface"));
    return Colour(w.Ask(QStringLiteral("viewerpixel %1 %2").arg(surface.width() / 2).arg(surface.height() / 2)));
  };

  // The list: b.jpg chosen, "ShowImage&Viewer" from its menu.
  QRect row;
  ASSERT_TRUE(WaitFor([&] { return (row = ParseRect(w.Ask(QStringLiteral("place C00001 b.jpg")))).isValid(); }));
  w.ClickAt(row.center());
  w.ClickAt(row.center(), 1, 3);
  ASSERT_TRUE(WaitFor([&] { return w.Geometry(QStringLiteral("ListShowImageViewer")).isValid(); }));
  w.Click(QStringLiteral("ListShowImageViewer"));
  ASSERT_TRUE(viewerSays("message", "[1/4]" + files[1] + "... Complete.")) << state.toStdString();
  EXPECT_EQ(Value(state, "panels").at(0), u'L');  // b is selected in the list
  EXPECT_TRUE(WaitFor([&] { return middle().green() > 120 && middle().red() < 100; })) << middle().name().toStdString();
  w.Screenshot(QStringLiteral("viewer-from-list"), w.WaitForWindows(QStringLiteral("^b\\.jpg$")).value(0));
  w.ClickAt(panel(2));
  ASSERT_TRUE(viewerSays("message", "[2/4]" + files[2] + "... Complete.")) << state.toStdString();
  EXPECT_EQ(Value(state, "panels").at(0), u'R');
  w.ClickAt(panel(0));
  EXPECT_TRUE(WaitFor([&] { return selected(QStringLiteral("C00001")) == QStringList({files[1], files[2]}); }))
      << selected(QStringLiteral("C00001")).join(u' ').toStdString();
  EXPECT_TRUE(viewerSays("panels", "LRRRLRN"));
  EXPECT_TRUE(selected(QStringLiteral("C00002")).isEmpty());  // the sheet is not the viewer's pane
  w.Keys(w.WaitForWindows(QStringLiteral("^c\\.jpg$")).value(0), {QStringLiteral("Escape")});
  ASSERT_TRUE(viewerSays("visible", "0"));

  // The sheet: a.jpg clicked, Enter.
  const QRect cell = ParseRect(w.Ask(QStringLiteral("place C00002 a.jpg")));
  ASSERT_TRUE(cell.isValid());
  w.ClickAt(cell.center());
  ASSERT_EQ(selected(QStringLiteral("C00002")), QStringList{files[0]});
  w.Keys(window, {QStringLiteral("Return")});
  ASSERT_TRUE(viewerSays("message", "[0/4]" + files[0] + "... Complete.")) << state.toStdString();
  EXPECT_EQ(Value(state, "visible"), "1");
  EXPECT_EQ(Value(state, "panels").at(0), u'L');
  EXPECT_TRUE(WaitFor([&] { return middle().red() > 150 && middle().green() < 100; })) << middle().name().toStdString();
  const QString viewer = w.WaitForWindows(QStringLiteral("^a\\.jpg$")).value(0);
  w.Screenshot(QStringLiteral("viewer-from-sheet"), viewer);
  // ">" twice (the key once) to c.jpg, "*" marks it in the sheet.
  w.ClickAt(panel(2));
  ASSERT_TRUE(viewerSays("path", files[1])) << state.toStdString();
  w.Keys(viewer, {QStringLiteral("Right")});
  ASSERT_TRUE(viewerSays("message", "[2/4]" + files[2] + "... Complete.")) << state.toStdString();
  EXPECT_EQ(Value(state, "panels").at(0), u'R');
  w.ClickAt(panel(0));
  EXPECT_TRUE(WaitFor([&] { return selected(QStringLiteral("C00002")) == QStringList({files[0], files[2]}); }))
      << selected(QStringLiteral("C00002")).join(u' ').toStdString();
  EXPECT_TRUE(viewerSays("panels", "LRRRLRN"));
  // "*" again takes the mark away.
  w.ClickAt(panel(0));
  EXPECT_TRUE(WaitFor([&] { return selected(QStringLiteral("C00002")) == QStringList{files[0]}; }))
      << selected(QStringLiteral("C00002")).join(u' ').toStdString();
  EXPECT_EQ(selected(QStringLiteral("C00001")), QStringList({files[1], files[2]}));  // the list keeps its own
  w.Screenshot(QStringLiteral("viewer-marks-in-panes"), window);
}

// A camera's RAW photo and a JPEG XL picture open in the viewer through their
// plug-ins, and stepping goes from one to the other.
TEST(Viewer, ShowsRawAndJpegXlPicturesThroughThePlugins) {
  TE2eWorld w;
  ASSERT_TRUE(w.X().Ok());
  // Red and blue halves, and green with its right half transparent.
  const QStringList files = WriteRawAndJxl(w, QStringLiteral("IMG_0001.dng"));
  ASSERT_EQ(files.size(), 2);
  const QString folder = w.Root() + QStringLiteral("/photos");

  QString window;
  const QString pane = StartWithTestPane(w, folder, window);
  ASSERT_FALSE(pane.isEmpty());
  const QRect item = ParseRect(w.Ask(QStringLiteral("paneitem %1 IMG_0001.dng").arg(pane)));
  ASSERT_TRUE(item.isValid());
  w.ClickAt(item.center(), 2);

  QString state;
  const auto viewerSays = [&](const QString& key, const QString& value) { return ViewerSays(w, key, value, state); };
  const auto pixel = [&](double fx) {
    const QRect surface = ParseRect(Value(state, "surface"));
    return Colour(w.Ask(QStringLiteral("viewerpixel %1 %2").arg(int(surface.width() * fx)).arg(surface.height() / 2)));
  };
  ASSERT_TRUE(viewerSays("message", "[0/2]" + files[0] + "... Complete.")) << state.toStdString();
  EXPECT_EQ(Value(state, "picture"), "240x160");
  const QColor red = pixel(0.3), blue = pixel(0.7);
  EXPECT_TRUE(red.red() > 150 && red.blue() < 100) << red.name().toStdString();
  EXPECT_TRUE(blue.blue() > 150 && blue.red() < 100) << blue.name().toStdString();
  const QString viewer = w.WaitForWindows(QStringLiteral("^IMG_0001\\.dng$")).value(0);
  ASSERT_FALSE(viewer.isEmpty());
  w.Screenshot(QStringLiteral("viewer-raw"), viewer);

  w.Keys(viewer, {QStringLiteral("Right")});
  ASSERT_TRUE(viewerSays("message", "[1/2]" + files[1] + "... Complete.")) << state.toStdString();
  EXPECT_EQ(Value(state, "picture"), "240x160");
  const QColor green = pixel(0.3), clear = pixel(0.7);
  EXPECT_TRUE(green.green() > 150 && green.red() < 100) << green.name().toStdString();
  EXPECT_TRUE(clear.red() < 30 && clear.green() < 30 && clear.blue() < 30) << clear.name().toStdString();  // black shows
  w.Screenshot(QStringLiteral("viewer-jxl"), w.WaitForWindows(QStringLiteral("^logo\\.jxl$")).value(0));
}
