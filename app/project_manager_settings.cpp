// The [Application] section: the settings value read into the main window
// and collected from it again before the data file is saved.
#include <QAction>

#include "data_file_manager.h"
#include "grid_scroll_box.h"
#include "picture_loader.h"
#include "project_manager.h"
#include "string_list_ex.h"

TEnvironmentSettings TProjectManager::Settings() const {
  TEnvironmentSettings s = FSettings;
  // Full screen counts as maximized: the placement to come back to is the one before it.
  s.Maximized = isMaximized() || isFullScreen();
  s.Bounds = QRect(x(), y(), width(), height());
  s.ConfirmRequest = ConfirmRequest1->isChecked();
  s.Fast = Nearest1->isChecked();
  s.DynamicCursor = Dynamic1->isChecked();
  s.Expert = Expert1->isChecked();
  s.FitToWindow = FitToWindow1->isChecked();
  s.FitToGrid = FitToGrid1->isChecked();
  s.CreateObjectByDrop = CreateObjectbyDrop1->isChecked();
  s.Bevels = Bevels1->isChecked();
  s.Debug = DEBUG1->isVisible();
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
  }
  if (s.Maximized) setWindowState(windowState() | Qt::WindowMaximized);
  FSettings.Project = s.Project;

  // The radio items only show the choice; nothing is sent to the objects.
  (s.ConfirmRequest ? ConfirmRequest1 : Default1)->setChecked(true);
  (s.Fast ? Nearest1 : Complement1)->setChecked(true);
  (s.DynamicCursor ? Dynamic1 : Static1)->setChecked(true);

  // The switches go on (Bevels off) as their menu commands do it.
  if (s.Expert && !Expert1->isChecked()) ExpertClick();
  if (s.FitToWindow && !FitToWindow1->isChecked()) FitToWindowClick();
  if (s.FitToGrid && !FitToGrid1->isChecked()) FitToGridClick();
  if (s.DefaultPlugin) {
    // The loader takes its default plug-in only once.
    if (FPictureLoader) FPictureLoader->AddDefaultPlugin();
    FSettings.DefaultPlugin = true;
  }
  if (s.CreateObjectByDrop && !CreateObjectbyDrop1->isChecked()) CreateObjectByDropClick();

  FSettings.BackgroundColor = s.BackgroundColor;
  FSettings.TextColor = s.TextColor;
  FSettings.WindowBackgroundColor = s.WindowBackgroundColor;
  FSettings.WindowTextColor = s.WindowTextColor;
  FSettings.WindowBorder = s.WindowBorder;

  if (!s.Bevels && Bevels1->isChecked()) BevelsClick();

  ApplyMainColors();

  FSettings.LoggingFileOperation = s.LoggingFileOperation;
  FSettings.LoadDefaultAtStart = s.LoadDefaultAtStart;
  FSettings.TemporaryPath = s.TemporaryPath;
  DEBUG1->setVisible(s.Debug);
  FSettings.DynamicPath = s.DynamicPath;
}

void TProjectManager::WriteSettings(int code) {
  if (!(code & 1)) return;
  TEnvironmentSettings s = Settings();
  if (FCurrentProject != QLatin1String("DEFAULT")) s.Project = windowTitle();
  auto section = FDataFile->GetApplicationSection();
  s.Write(*section);
  FDataFile->SetApplicationSection(std::move(section));
}
