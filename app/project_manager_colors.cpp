// The "Fore/Back Color" command: the colour-scheme dialog and taking its
// result into the settings.
#include "bg_color_form.h"
#include "project_manager.h"

void TProjectManager::BackgroundColorClick() {
  TWindowColors values = FSettings.Colors;
  if (TBgColorForm::Open(FProgramFolder, values, this)) ApplyColorScheme(values);
}

void TProjectManager::ApplyColorScheme(const TWindowColors& scheme) {
  FSettings.Colors = scheme;
  ApplyMainColors();
  ApplyWindowColors();
}
