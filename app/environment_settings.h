#pragma once

#include <QRect>
#include <QString>

#include "colors.h"

class TStringListEx;

// The main window's settings as the [Application] lines of zel32.ini hold
// them: a plain value, read from and written to those lines. The window
// applies it (menus, colours, placement) and collects it again before a save.
struct TEnvironmentSettings {
  bool Maximized = false;        // WindowState
  QRect Bounds;                  // Left, Top, Width, Height
  QString Project;               // the last-project name
  bool ConfirmRequest = false;   // DragnDrop
  bool Fast = true;              // PictureProcessing
  bool DynamicCursor = false;    // CursorMode
  bool Expert = false;
  TWindowColors Colors;  // TextColor, BackgroundColor, WindowTextColor, WindowBackgroundColor, WindowBorder
  bool FitToWindow = false;
  bool FitToGrid = false;
  bool DefaultPlugin = false;
  bool CreateObjectByDrop = false;
  bool LoggingFileOperation = false;
  bool LoadDefaultAtStart = false;
  QString TemporaryPath;
  bool Bevels = true;
  bool Debug = false;            // the DEBUG item is shown
  bool DynamicPath = false;

  // The settings the lines give, starting from current. Maximized says
  // whether the lines ask for it. A placement or colour that is no number,
  // and an empty or unknown word, keeps the current value; the three choices
  // (DragnDrop, PictureProcessing, CursorMode) fall back to their second
  // word; Expert, FitToWindow, FitToGrid, DefaultPlugin and
  // CreateObjectByDrop are only ever switched on, Bevels only off, by
  // reading. Project is taken as it stands; an empty TemporaryPath gives
  // defaultTemporaryPath.
  static TEnvironmentSettings Read(const TStringListEx& lines, const TEnvironmentSettings& current,
                                   const QString& defaultTemporaryPath);
  // Sets every key in the file's order (placement only when not maximized);
  // other lines stay where they are. DynamicPath is never written.
  void Write(TStringListEx& lines) const;
};
