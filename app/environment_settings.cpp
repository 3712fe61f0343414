/*
 * Converts between the settings value and the key=value lines of the application section. Read
 * starts from a copy of the current settings and overrides only what the lines give, with a
 * different rule for each key. Write sets every key through SetValue.
 */
#include "environment_settings.h"

#include "string_list_ex.h"

TEnvironmentSettings TEnvironmentSettings::Read(const TStringListEx& lines, const TEnvironmentSettings& current,
                                                const QString& defaultTemporaryPath) {
  TEnvironmentSettings s = current;
  const auto value = [&lines](const char* key) { return lines.Values(QLatin1String(key)); };
  const auto is = [&value](const char* key, const char* word) { return value(key) == QLatin1String(word); };

  qint32 v;
  // moveLeft and moveTop keep the size, and setWidth and setHeight keep the top-left corner, so
  // the order of these four does not matter.
  if (TryStrToInt(value("Left"), v)) s.Bounds.moveLeft(v);
  if (TryStrToInt(value("Top"), v)) s.Bounds.moveTop(v);
  if (TryStrToInt(value("Width"), v)) s.Bounds.setWidth(v);
  if (TryStrToInt(value("Height"), v)) s.Bounds.setHeight(v);
  // Anything but the exact word, a missing key included, means not maximized.
  s.Maximized = is("WindowState", "Maximized");
  s.Project = value("Project");

  s.ConfirmRequest = is("DragnDrop", "ConfirmRequest");
  // Only "HighQuality" turns Fast off; any other word or none keeps it on.
  s.Fast = !is("PictureProcessing", "HighQuality");
  s.DynamicCursor = is("CursorMode", "Dynamic");
  if (is("Expert", "Expert")) s.Expert = true;
  if (is("FitToWindow", "Yes")) s.FitToWindow = true;
  if (is("FitToGrid", "Yes")) s.FitToGrid = true;
  if (is("DefaultPlugin", "True")) s.DefaultPlugin = true;
  if (is("CreateObjectByDrop", "True")) s.CreateObjectByDrop = true;

  const auto color = [&value](const char* key, TColor& into) {
    TColor c;
    // Stored colours are parsed as written by ColorToText, prefix included, unlike colors.txt;
    // unreadable text keeps the current colour.
    if (!value(key).isEmpty() && TextToColor(value(key), c)) into = c;
  };
  color("BackgroundColor", s.Colors.MainBackground);
  color("TextColor", s.Colors.MainText);
  color("WindowBackgroundColor", s.Colors.ClientBackground);
  color("WindowTextColor", s.Colors.ClientText);
  if (!value("WindowBorder").isEmpty()) s.Colors.Border = IsTrueWord(value("WindowBorder"));
  if (is("Bevels", "No")) s.Bevels = false;

  if (!value("LoggingFileOperation").isEmpty()) s.LoggingFileOperation = IsTrueWord(value("LoggingFileOperation"));
  if (!value("LoadDefaultAtStart").isEmpty()) s.LoadDefaultAtStart = IsTrueWord(value("LoadDefaultAtStart"));
  // Taken even when empty, then replaced by the default path.
  s.TemporaryPath = value("TemporaryPath");
  if (s.TemporaryPath.isEmpty()) s.TemporaryPath = defaultTemporaryPath;
  // DEBUG and DynamicPath are read as yes/no words; the other optional flags use true/false words.
  if (!value("DEBUG").isEmpty()) s.Debug = IsYesWord(value("DEBUG"));
  if (!value("DynamicPath").isEmpty()) s.DynamicPath = IsYesWord(value("DynamicPath"));
  return s;
}

void TEnvironmentSettings::Write(TStringListEx& lines) const {
  const auto set = [&lines](const char* key, const QString& text) { lines.SetValue(QLatin1String(key), text); };
  // When maximized, the placement keys are not set, so the lines keep the placement they already
  // hold.
  if (Maximized) {
    set("WindowState", QStringLiteral("Maximized"));
  } else {
    set("WindowState", QStringLiteral("Normal"));
    set("Left", QString::number(Bounds.left()));
    set("Top", QString::number(Bounds.top()));
    set("Width", QString::number(Bounds.width()));
    set("Height", QString::number(Bounds.height()));
  }
  set("Project", Project);
  set("DragnDrop", ConfirmRequest ? QStringLiteral("ConfirmRequest") : QStringLiteral("Default"));
  set("PictureProcessing", Fast ? QStringLiteral("Fast") : QStringLiteral("HighQuality"));
  set("CursorMode", DynamicCursor ? QStringLiteral("Dynamic") : QStringLiteral("Static"));
  set("Expert", Expert ? QStringLiteral("Expert") : QStringLiteral("Beginner"));
  set("BackgroundColor", ColorToText(Colors.MainBackground));
  set("TextColor", ColorToText(Colors.MainText));
  set("WindowTextColor", ColorToText(Colors.ClientText));
  set("WindowBackgroundColor", ColorToText(Colors.ClientBackground));
  set("WindowBorder", TrueFalseWord(Colors.Border));
  set("FitToWindow", YesNoWord(FitToWindow));
  set("FitToGrid", YesNoWord(FitToGrid));
  set("DefaultPlugin", TrueFalseWord(DefaultPlugin));
  set("CreateObjectByDrop", TrueFalseWord(CreateObjectByDrop));
  set("LoggingFileOperation", TrueFalseWord(LoggingFileOperation));
  set("LoadDefaultAtStart", TrueFalseWord(LoadDefaultAtStart));
  set("TemporaryPath", TemporaryPath);
  set("Bevels", YesNoWord(Bevels));
  set("DEBUG", YesNoWord(Debug));
}
