#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QSet>

#include "automation_pane.h"
#include "bitmap24.h"
#include "custom_bound.h"
#include "eventually.h"
#include "object_draw.h"
#include "picture_source_pane.h"
#include "pipeline_form.h"
#include "project_manager.h"
#include "prompt_service.h"
#include "temp_world.h"
#include "viewer_form.h"

namespace {

// A pane with files whose marks are a set; it can be told to fail.
class TTestPane : public QWidget, public TPictureSourcePane {
  Q_OBJECT
  Q_INTERFACES(TPictureSourcePane)
public:
  QStringList Files;
  QSet<QString> Marked;
  bool Broken = false;

  QStringList PictureFileList() const override { return Files; }
  bool IsMarked(const QString& Path) const override {
    if (Broken) throw std::runtime_error("gone");
    return Marked.contains(Path);
  }
  void SetMarked(const QString& Path, bool On) override {
    if (Broken) throw std::runtime_error("gone");
    if (On)
      Marked.insert(Path);
    else
      Marked.remove(Path);
    NotifyMarksChanged();
  }
  void Select(const QString& Path, bool On) { SetMarked(Path, On); }
  void Open(const QString& Path) { RequestPicture(this, Path); }
};

struct TViewerFixture : ::testing::Test {
  TTempWorld world;
  TForm3 viewer;
  QStringList files;
  int redraws = 0;

  TViewerFixture() {
    for (const char* name : {"a.png", "b.png", "c.png"}) {
      QImage picture = Bitmap24::New(120, 60);
      Bitmap24::Fill(picture, qRgb(200, name[0] * 2 % 256, 20));
      files << world.Root() + QStringLiteral("/pics/") + QLatin1String(name);
      QDir().mkpath(world.Root() + QStringLiteral("/pics"));
      EXPECT_TRUE(picture.save(files.last()));
    }
    viewer.resize(600, 400);
    const auto previous = viewer.Surface()->OnRedrawn;
    viewer.Surface()->OnRedrawn = [this, previous](TCustomObjectDraw* s) {
      ++redraws;
      previous(s);
    };
  }
  // Opens a file and waits until it is shown.
  void Open(QObject* pane, const QString& path, const QStringList& list) {
    const int before = redraws;
    viewer.OpenViewer(pane, path, list);
    ASSERT_TRUE(Eventually([&] { return redraws > before && viewer.Surface()->LoadingPath().isEmpty(); }));
  }
  void Step(void (TForm3::*action)()) {
    const int before = redraws;
    (viewer.*action)();
    ASSERT_TRUE(Eventually([&] { return redraws > before && viewer.Surface()->LoadingPath().isEmpty(); }));
  }
  void Press(int panel, Qt::MouseButton button = Qt::LeftButton) {
    const QPoint at = viewer.StatusBar1->PanelRect(panel).center();
    QMouseEvent down(QEvent::MouseButtonPress, at, viewer.StatusBar1->mapToGlobal(at), button, button, Qt::NoModifier);
    QCoreApplication::sendEvent(viewer.StatusBar1, &down);
  }
  void Release(int panel) {
    const QPoint at = viewer.StatusBar1->PanelRect(panel).center();
    QMouseEvent up(QEvent::MouseButtonRelease, at, viewer.StatusBar1->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QCoreApplication::sendEvent(viewer.StatusBar1, &up);
  }
};

}  // namespace

TEST(PanelBar, APanelIsHitStrictlyBetweenItsEdges) {
  TPanelBar bar;
  bar.resize(400, 20);
  // Edges: 0, 25, 75, 125, 225, 250, 275; the last panel takes the rest.
  const std::pair<int, int> cases[] = {{0, -1},  {1, 0},   {24, 0},  {25, -1}, {26, 1},  {74, 1},
                                       {75, -1}, {76, 2},  {125, -1}, {200, 3}, {225, -1}, {240, 4},
                                       {250, -1}, {260, 5}, {275, -1}, {399, 6}};
  for (auto [x, panel] : cases) EXPECT_EQ(bar.PanelAt(x), panel) << x;
}

TEST_F(TViewerFixture, StartsAsTheFormSays) {
  EXPECT_EQ(viewer.windowTitle(), "ImageView");
  EXPECT_TRUE(viewer.StaysOnTop());
  const char* texts[] = {"*", "<", ">", "pipeline", "!", "C", ""};
  for (int i = 0; i < TPanelBar::Count; ++i) EXPECT_EQ(viewer.StatusBar1->Text(i), texts[i]);
  EXPECT_EQ(viewer.StatusBar1->Bevel(0), TPanelBar::Raised);
  EXPECT_EQ(viewer.StatusBar1->Bevel(4), TPanelBar::Lowered);
  EXPECT_EQ(viewer.StatusBar1->Bevel(6), TPanelBar::None);
  EXPECT_EQ(viewer.Surface()->Visuals().Filters().PipelineText(), "Complement");
}

TEST_F(TViewerFixture, StepsThroughTheListAndWraps) {
  const QString a = files[0], b = files[1], c = files[2];
  struct Case {
    QString from;
    void (TForm3::*action)();
    QString to;
  };
  const Case cases[] = {{b, &TForm3::PreviousClick, a}, {b, &TForm3::NextClick, c}, {a, &TForm3::PreviousClick, c},
                        {c, &TForm3::NextClick, a},     {b, &TForm3::FirstClick, a}, {b, &TForm3::LastClick, c}};
  for (const Case& k : cases) {
    Open(nullptr, k.from, files);
    Step(k.action);
    EXPECT_EQ(viewer.CurrentPath(), k.to) << k.from.toStdString();
  }
  EXPECT_EQ(viewer.Message(), "[2/3]" + c + "... Complete.");
  EXPECT_EQ(viewer.windowTitle(), "c.png");

  // A file outside the list is number -1; ">" then opens the first, "<" the last.
  const QString other = world.Root() + "/pics/B.PNG";
  ASSERT_TRUE(QFile::copy(b, other));
  Open(nullptr, other, {a, c});
  EXPECT_EQ(viewer.Message(), "[-1/2]" + other + "... Complete.");
  Step(&TForm3::NextClick);
  EXPECT_EQ(viewer.CurrentPath(), a);
  Open(nullptr, other, {a, c});
  Step(&TForm3::PreviousClick);
  EXPECT_EQ(viewer.CurrentPath(), c);
  // Paths compare without regard to case.
  Open(nullptr, files[1], {a, other, c});
  EXPECT_TRUE(viewer.Message().startsWith("[1/3]"));
}

TEST_F(TViewerFixture, ReadsTheNeighboursAheadSoStepsAreImmediate) {
  Open(nullptr, files[1], files);
  ASSERT_TRUE(Eventually([&] {
    return viewer.Surface()->Reader().Find(files[0]) && viewer.Surface()->Reader().Find(files[2]);
  }));
  const int before = redraws;
  viewer.NextClick();
  EXPECT_EQ(redraws, before + 1);  // shown within the click
  EXPECT_EQ(viewer.Surface()->ShownPath(), files[2]);
}

TEST_F(TViewerFixture, PanelsActOnPressOrLikeButtons) {
  Open(nullptr, files[0], files);
  // "!" acts on the press: raised means a normal window.
  Press(4);
  EXPECT_EQ(viewer.StatusBar1->Bevel(4), TPanelBar::Raised);
  EXPECT_FALSE(viewer.StaysOnTop());
  Press(4);
  EXPECT_TRUE(viewer.StaysOnTop());
  // ">" goes down on the press and acts on the release over it.
  Press(2);
  EXPECT_EQ(viewer.StatusBar1->Bevel(2), TPanelBar::Lowered);
  EXPECT_EQ(viewer.CurrentPath(), files[0]);
  Release(2);
  EXPECT_EQ(viewer.StatusBar1->Bevel(2), TPanelBar::Raised);
  EXPECT_EQ(viewer.CurrentPath(), files[1]);
  // Released over another panel it only comes up again.
  Press(2);
  Release(5);
  EXPECT_EQ(viewer.StatusBar1->Bevel(2), TPanelBar::Raised);
  EXPECT_EQ(viewer.CurrentPath(), files[1]);
  // "C": the picture through the pipeline at its own size, no black bands;
  // while zoomed, the clip of it.
  ASSERT_TRUE(Eventually([&] { return viewer.Surface()->LoadingPath().isEmpty(); }));
  viewer.Surface()->Visuals().Filters().SetPipelineText(QStringLiteral("Complement,NegaPosiReverse"));
  const QRgb shown = qRgb(200, 'b' * 2 % 256, 20);
  const QRgb negative = qRgb(255 - qRed(shown), 255 - qGreen(shown), 255 - qBlue(shown));
  struct {
    bool clipped;
    QSize size;
  } const cases[] = {{false, QSize(120, 60)}, {true, QSize(40, 20)}};
  for (const auto& c : cases) {
    viewer.Surface()->Visuals().SetClip(TZelRect{10, 10, 50, 30}, c.clipped);
    QGuiApplication::clipboard()->clear();
    Press(5);
    Release(5);
    EXPECT_EQ(viewer.Message(), "The BITMAP data has been saved to clipboard.");
    const QImage copied = QGuiApplication::clipboard()->image();
    EXPECT_EQ(copied.size(), c.size) << c.clipped;
    EXPECT_EQ(copied.pixel(0, 0) & 0xFFFFFF, negative & 0xFFFFFF) << c.clipped;
    EXPECT_EQ(copied.pixel(c.size.width() - 1, c.size.height() - 1) & 0xFFFFFF, negative & 0xFFFFFF) << c.clipped;
  }
}

// The first picture shown brings a note on zooming and stepping; it comes
// once (a click on the picture puts it away), and a viewer whose session
// says it was shown never shows it.
TEST_F(TViewerFixture, SaysOnceHowToZoomAndStep) {
  viewer.show();
  Open(nullptr, files[0], files);
  QLabel* note = viewer.HowToNote();
  EXPECT_TRUE(note->isVisible());
  EXPECT_TRUE(note->text().contains(QStringLiteral("right mouse button")));
  EXPECT_TRUE(note->text().contains(QStringLiteral("arrow keys")));
  EXPECT_TRUE(viewer.Surface()->rect().contains(note->geometry()));
  const QPointF at = viewer.Surface()->rect().center();
  QMouseEvent press(QEvent::MouseButtonPress, at, viewer.Surface()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
  QApplication::sendEvent(viewer.Surface(), &press);
  EXPECT_FALSE(note->isVisible());
  Open(nullptr, files[1], files);
  EXPECT_FALSE(note->isVisible());
  EXPECT_EQ(viewer.SessionState().value(QStringLiteral("howto")), QStringLiteral("shown"));

  TForm3 later;
  later.RestoreSession(viewer.SessionState());
  later.show();
  later.OpenViewer(nullptr, files[0], files);
  EXPECT_FALSE(later.HowToNote()->isVisible());
}

// Escape in full screen leaves full screen; closed in full screen, the
// viewer comes back at its own size (its session too), and its pipeline
// window goes with it.
TEST_F(TViewerFixture, EscapeLeavesFullScreenAndTheViewerKeepsItsOwnSize) {
  TPipelineForm pipeline;
  viewer.SetPipelineForm(&pipeline);
  viewer.resize(400, 300);
  viewer.show();
  Open(nullptr, files[0], files);
  const QSize own = viewer.size();
  viewer.ToggleFullScreen();
  ASSERT_TRUE(Eventually([&] { return viewer.isFullScreen() && viewer.size() != own; }));
  viewer.EscapePressed();
  ASSERT_TRUE(Eventually([&] { return !viewer.isFullScreen() && viewer.size() == own; }));
  EXPECT_TRUE(viewer.isVisible());

  viewer.PipelineClick();
  ASSERT_TRUE(pipeline.isVisible());
  viewer.ToggleFullScreen();
  ASSERT_TRUE(Eventually([&] { return viewer.isFullScreen(); }));
  EXPECT_TRUE(viewer.SessionState().value(QStringLiteral("geometry")).endsWith(QStringLiteral(",400,300")))
      << viewer.SessionState().value(QStringLiteral("geometry")).toStdString();
  viewer.EscapePressed();
  viewer.EscapePressed();
  EXPECT_FALSE(viewer.isVisible());
  EXPECT_FALSE(pipeline.isVisible());
  viewer.ToggleFullScreen();
  viewer.close();
  EXPECT_FALSE(viewer.isFullScreen());
  Open(nullptr, files[1], files);
  EXPECT_TRUE(Eventually([&] { return viewer.isVisible() && !viewer.isFullScreen() && viewer.size() == own; }))
      << viewer.width() << "x" << viewer.height();
}

// A maximised viewer left for full screen comes back maximised, by F11 and
// by Escape alike, and restored afterwards it has its own size again.
TEST_F(TViewerFixture, FullScreenFromAMaximisedViewerComesBackMaximised) {
  viewer.resize(400, 300);
  viewer.show();
  Open(nullptr, files[0], files);
  const QSize own = viewer.size();
  viewer.showMaximized();
  ASSERT_TRUE(Eventually([&] { return viewer.isMaximized() && viewer.size() != own; }));
  const QSize maximised = viewer.size();
  for (const bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "Escape" : "F11");
    viewer.ToggleFullScreen();
    ASSERT_TRUE(Eventually([&] { return viewer.isFullScreen(); }));
    escape ? viewer.EscapePressed() : viewer.ToggleFullScreen();
    EXPECT_TRUE(Eventually([&] { return !viewer.isFullScreen() && viewer.isMaximized() && viewer.size() == maximised; }))
        << viewer.width() << "x" << viewer.height();
    EXPECT_TRUE(viewer.isVisible());
  }
  viewer.showNormal();
  EXPECT_TRUE(Eventually([&] { return viewer.size() == own; })) << viewer.width() << "x" << viewer.height();
}

TEST_F(TViewerFixture, MarksAreTheSelectionOfThePaneBothWays) {
  TTestPane pane;
  pane.Files = files;
  pane.Marked = {files[1]};
  Open(&pane, files[1], files);
  EXPECT_EQ(viewer.StatusBar1->Bevel(0), TPanelBar::Lowered);
  Press(0);  // unmarks
  EXPECT_FALSE(pane.Marked.contains(files[1]));
  EXPECT_EQ(viewer.StatusBar1->Bevel(0), TPanelBar::Raised);
  Press(0);
  EXPECT_TRUE(pane.Marked.contains(files[1]));
  // Selecting in the pane shows in the viewer.
  pane.Select(files[1], false);
  EXPECT_EQ(viewer.StatusBar1->Bevel(0), TPanelBar::Raised);
  pane.Select(files[1], true);
  EXPECT_EQ(viewer.StatusBar1->Bevel(0), TPanelBar::Lowered);
  Step(&TForm3::NextClick);
  EXPECT_EQ(viewer.StatusBar1->Bevel(0), TPanelBar::Raised);
  // Exact paths: another letter case is another file.
  pane.Select(files[2].toUpper(), true);
  EXPECT_EQ(viewer.StatusBar1->Bevel(0), TPanelBar::Raised);

  // A pane that fails is dropped, silently; the file counts as unmarked.
  pane.Broken = true;
  Press(0);
  EXPECT_EQ(viewer.SourcePane(), nullptr);
  Step(&TForm3::PreviousClick);
  EXPECT_EQ(viewer.StatusBar1->Bevel(0), TPanelBar::Raised);

  // A pane that is deleted is forgotten too.
  auto* gone = new TTestPane;
  gone->Files = files;
  gone->Marked = {files[0]};
  Open(gone, files[0], files);
  EXPECT_EQ(viewer.StatusBar1->Bevel(0), TPanelBar::Lowered);
  delete gone;
  Step(&TForm3::NextClick);
  Step(&TForm3::PreviousClick);
  EXPECT_EQ(viewer.StatusBar1->Bevel(0), TPanelBar::Raised);
  Press(0);  // nothing to mark in
  EXPECT_EQ(viewer.SourcePane(), nullptr);
}

TEST_F(TViewerFixture, ResizingShowsSeekUntilTheDragEndsAndClosingHides) {
  viewer.show();
  Open(nullptr, files[0], files);
  const int before = redraws;
  // A drag of the border: only the quick render, then one redraw at the end.
  viewer.resize(500, 300);
  ASSERT_TRUE(Eventually([&] { return viewer.Surface()->width() == 500; }));
  EXPECT_EQ(redraws, before);
  EXPECT_EQ(viewer.Surface()->Picture().size(), viewer.Surface()->size());
  const QImage seek = viewer.Surface()->Picture();
  int white = 0;
  for (int x = 0; x < seek.width(); ++x) white += (seek.pixel(x, seek.height() / 2) & 0xFFFFFF) == 0xFFFFFFu;
  EXPECT_GT(white, 0);
  ASSERT_TRUE(Eventually([&] { return redraws == before + 1; }));

  // A maximise or restore is redrawn at its size change.
  QEvent state(QEvent::WindowStateChange);
  QCoreApplication::sendEvent(&viewer, &state);
  viewer.resize(520, 310);
  ASSERT_TRUE(Eventually([&] { return viewer.Surface()->width() == 520; }));
  EXPECT_EQ(redraws, before + 2);

  // Closing hides; size changes are then ignored; the list stays.
  viewer.close();
  EXPECT_FALSE(viewer.isVisible());
  EXPECT_TRUE(viewer.Closing());
  EXPECT_EQ(viewer.FileList(), files);
  const QImage kept = viewer.Surface()->Picture();
  viewer.resize(400, 300);
  QCoreApplication::processEvents();
  EXPECT_EQ(viewer.Surface()->Picture(), kept);
  Open(nullptr, files[1], files);
  EXPECT_FALSE(viewer.Closing());
}

TEST_F(TViewerFixture, APictureThatCannotBeShownWritesLoadingFail) {
  // One pixel wide: the bilinear pass would divide zero by zero.
  QImage line = Bitmap24::New(1, 400);
  Bitmap24::Fill(line, qRgb(9, 9, 9));
  const QString path = world.Root() + "/pics/line.png";
  ASSERT_TRUE(line.save(path));
  viewer.Surface()->Visuals().Filters().SetPipelineText("BiLinear");
  viewer.OpenViewer(nullptr, path, {path});
  ASSERT_TRUE(Eventually([&] { return viewer.Message().endsWith(" loading fail."); }));
  EXPECT_EQ(viewer.Message(), path + " loading fail.");
  EXPECT_TRUE(viewer.Surface()->Visuals().PictureSize().isEmpty());

  // A path that does not exist keeps the picture and only says where it is.
  viewer.Surface()->Visuals().Filters().SetPipelineText("Complement");
  Open(nullptr, files[0], files);
  const QString missing = world.Root() + "/pics/none.png";
  viewer.OpenFile(missing);
  EXPECT_EQ(viewer.Message(), missing);
  EXPECT_EQ(viewer.windowTitle(), "none.png");
  EXPECT_EQ(viewer.Surface()->ShownPath(), files[0]);
}

TEST(MainWindowViewer, PicturesOfKindImageOpenTheViewerWithThePanesFiles) {
  TTempWorld w;
  TScopedScriptedPrompts prompts;
  QDir().mkpath(w.Root() + "/pics");
  const QString a = w.Root() + "/pics/a.png";
  ASSERT_TRUE(Bitmap24::New(20, 10).save(a));
  TProjectManager m(w.ProgramFolder());
  TTestPane loose;
  m.OpenPictureRequest(&loose, a, {a}, "IMAGE");  // before the windows: nothing
  m.CreateStartupWindows();
  ASSERT_TRUE(m.ImageView());
  ASSERT_TRUE(m.PipelineForm());
  m.OpenPictureRequest(&loose, a, {a}, "image");
  EXPECT_FALSE(m.ImageView()->isVisible());
  m.OpenPictureRequest(&loose, a, {a}, "IMAGE");
  EXPECT_TRUE(m.ImageView()->isVisible());
  EXPECT_EQ(m.ImageView()->CurrentPath(), a);
  EXPECT_EQ(m.ImageView()->SourcePane(), &loose);

  // A pane object made by the main window gets the request with its services.
  TTestPaneBound::Register();
  auto* pane = qobject_cast<TTestPaneBound*>(m.CreateObject("testpane,C00009,0,0,100,100,,1100,-,-," + w.Root() + "/pics", false));
  ASSERT_TRUE(pane);
  m.ImageView()->close();
  pane->List()->setCurrentRow(0);
  pane->List()->ShowImageViewer();
  EXPECT_TRUE(m.ImageView()->isVisible());
  EXPECT_EQ(m.ImageView()->SourcePane(), pane->List());
  EXPECT_EQ(m.ImageView()->FileList(), QStringList{a});
}

#include "viewer_form_test.moc"
