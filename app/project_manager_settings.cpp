// The [Application] section: the settings value read into the main window
// and collected from it again before the data file is saved.
#include <QAction>
#include <QGuiApplication>
#include <QScreen>

#include "file_operations.h"
#include "data_file_manager.h"
#include "grid_scroll_box.h"
#include "picture_loader.h"
#include "project_controller.h"
#include "project_manager.h"
#include "string_list_ex.h"

TEnvironmentSettings TProjectManager::Settings() const {
  TEnvironmentSettings s = FSettings;
  // Full screen counts as maximized: the placement to come back to is the one before it.
  s.Maximized = isMaximized() || isFullScreen();
  s.Bounds = QRect(x(), y(), width(), height());
  s.ConfirmRequest = IsChecked("ConfirmRequest1");
  s.Fast = IsChecked("Nearest1");
  s.DynamicCursor = IsChecked("Dynamic1");
  s.Expert = IsChecked("Expert1");
  s.FitToWindow = IsChecked("FitToWindow1");
  s.FitToGrid = IsChecked("FitToGrid1");
  s.CreateObjectByDrop = IsChecked("CreateObjectbyDrop1");
  s.Bevels = IsChecked("Bevels1");
  s.Debug = Item("DEBUG1")->isVisible();
  return s;
}

void TProjectManager::ApplySettings() {
  auto section = FDataFile->GetApplicationSection();
  FDataFile->SetApplicationSection(nullptr);
  const TEnvironmentSettings s = TEnvironmentSettings::Read(*section, Settings(), DefaultTemporaryPath());

  // The lines of a normal window stay in the file while it is maximized or
  // full screen; applying them then would undo that state.
  if (!isMaximized() && !isFullScreen()) {
    move(s.Bounds.topLeft());
    resize(s.Bounds.size());
    KeepOnScreen();
  }
  if (s.Maximized) setWindowState(windowState() | Qt::WindowMaximized);
  FSettings.Project = s.Project;

  // The radio items only show the choice; nothing is sent to the objects.
  (s.ConfirmRequest ? Item("ConfirmRequest1") : Item("Default1"))->setChecked(true);
  (s.Fast ? Item("Nearest1") : Item("Complement1"))->setChecked(true);
  (s.DynamicCursor ? Item("Dynamic1") : Item("Static1"))->setChecked(true);

  // The switches go on (Bevels off) as their menu commands do it.
  if (s.Expert && !IsChecked("Expert1")) ExpertClick();
  if (s.FitToWindow && !IsChecked("FitToWindow1")) FitToWindowClick();
  if (s.FitToGrid && !IsChecked("FitToGrid1")) FitToGridClick();
  if (s.DefaultPlugin) {
    // The loader takes its default plug-in only once.
    if (FPictureLoader) FPictureLoader->AddDefaultPlugin();
    FSettings.DefaultPlugin = true;
  }
  if (s.CreateObjectByDrop && !IsChecked("CreateObjectbyDrop1")) CreateObjectByDropClick();

  FSettings.Colors = s.Colors;

  if (!s.Bevels && IsChecked("Bevels1")) BevelsClick();

  ApplyMainColors();

  FSettings.LoggingFileOperation = s.LoggingFileOperation;
  SetLoggingFileOperation(s.LoggingFileOperation);
  FSettings.LoadDefaultAtStart = s.LoadDefaultAtStart;
  FSettings.TemporaryPath = s.TemporaryPath;
  Item("DEBUG1")->setVisible(s.Debug);
  FSettings.DynamicPath = s.DynamicPath;
}

// Stored bounds that lie on no screen (a screen since unplugged, a
// hand-edited file) would open the window where nobody sees it: it comes to
// the middle of the primary screen, no larger than that screen.
void TProjectManager::KeepOnScreen() {
  const QRect bounds(pos(), size());
  for (const QScreen* screen : QGuiApplication::screens())
    if (screen->availableGeometry().intersects(bounds)) return;
  const QScreen* primary = QGuiApplication::primaryScreen();
  if (!primary) return;
  const QRect area = primary->availableGeometry();
  resize(size().boundedTo(area.size()));
  move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
}

void TProjectManager::WriteSettings(int code) {
  if (!(code & 1)) return;
  TEnvironmentSettings s = Settings();
  if (FProjects->Current() != QLatin1String("DEFAULT")) s.Project = windowTitle();
  auto section = FDataFile->GetApplicationSection();
  s.Write(*section);
  FDataFile->SetApplicationSection(std::move(section));
}
