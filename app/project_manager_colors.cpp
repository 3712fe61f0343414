// The "Fore/Back Color" command: the colour-scheme dialog and taking its
// result into the settings.
#include "bg_color_form.h"
#include "project_manager.h"

void TProjectManager::BackgroundColorClick() {
  TColorScheme values;
  values.MainFG = FSettings.TextColor;
  values.MainBG = FSettings.BackgroundColor;
  values.ClientFG = FSettings.WindowTextColor;
  values.ClientBG = FSettings.WindowBackgroundColor;
  values.Border = FSettings.WindowBorder;
  if (TBgColorForm::Open(FProgramFolder, values, this)) ApplyColorScheme(values);
}

void TProjectManager::ApplyColorScheme(const TColorScheme& scheme) {
  FSettings.TextColor = scheme.MainFG;
  FSettings.BackgroundColor = scheme.MainBG;
  FSettings.WindowTextColor = scheme.ClientFG;
  FSettings.WindowBackgroundColor = scheme.ClientBG;
  FSettings.WindowBorder = scheme.Border;
  ApplyMainColors();
  ApplyWindowColors();
}
