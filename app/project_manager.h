#pragma once

#include <functional>
#include <memory>

#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QUrl>

#include "colors.h"
#include "environment_settings.h"
#include "menu_commands.h"
#include "object_placement.h"
#include "project_controller.h"
#include "owned.h"

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QStatusBar;
class QTimer;
class QToolButton;
class TBoundRelater;
#include "projects_form.h"
#include "pipeline_form.h"
#include "viewer_form.h"
#include "help_window.h"
#include "custom_bound.h"
class TDataFileManager;
class TGauge;
class TPictureLoader;
class TGridScrollBox;
class TLocalize;

// The main window: owner of the data file, the settings, the menus and the
// project window (the grid scroll box).
class TProjectManager : public QMainWindow {
  Q_OBJECT
public:
  explicit TProjectManager(const QString& programFolder, QWidget* parent = nullptr);
  ~TProjectManager() override;

  // The windows that live as long as the program, made once the main window
  // is complete and in this order: the Projects dialog, the image viewer,
  // the Pipeline window, the Add-on manager. (The input dialog is made anew
  // for each question.) Nothing in the constructor may rely on them.
  void CreateStartupWindows();

  TDataFileManager* DataFile() const { return FDataFile.get(); }
  TGridScrollBox* ScrollBox() const { return FScrollBox; }
  TPictureLoader* PictureLoader() const { return FPictureLoader; }

  // Data file notifications: bit 0 applies the settings, bit 1 rebuilds the
  // Projects menu; then the temporary folder is made to exist.
  void DataFileChanged(int code);

  // Settings of the [Application] section.
  void ApplySettings();
  void WriteSettings(int code);
  // The settings as they stand: the window, its menus and the rest.
  TEnvironmentSettings Settings() const;
  void ApplyWindowColors();
  // What every new object is offered (picture quality, the temporary folder,
  // the drop question, the image viewer, button pictures).
  TObjectServices ObjectServices();
  QString DefaultTemporaryPath() const;

  // Projects.
  void OpenProject(const QString& name);
  void StoreProject(const QString& name, const QString& records);
  void StoreDefaultProject();
  // The records of every object in list order, as comma text.
  QString ProjectRecords() const;
  void RebuildProjectsMenu();
  void ClearObjects();
  // The stored projects and which one is open.
  TProjectController& Projects() const { return *FProjects; }
  QString LastProject() const { return FSettings.Project; }

  // True when the layout was stored under a name.
  bool SaveProject();
  void SaveProjectClick() { SaveProject(); }
  // Before the open layout is left (another project, New Project): when it
  // has changes not yet stored, asks Save / Discard / Cancel. False: stay.
  bool ConfirmLeaveLayout();
  void NewProjectClick();
  void MaintenanceClick();
  TForm2* ProjectsForm() const { return FProjectsForm; }

  TForm3* ImageView() const { return FImageView; }
  TPipelineForm* PipelineForm() const { return FPipelineForm; }
  // The user guide's window, once Help or F1 has opened it.
  THelpWindow* HelpWindow() const { return FHelpWindow; }

  // Layout of the project window.
  void FitObjectsToWindow(bool loading);
  void InitReferencePoints();
  void RestoreClick();
  void FullScreenClick();
  void HideMenuClick();
  void MenuRecallTick();

  // Files dropped on the window, and the services for the file panes.
  // at: where they were dropped on the project window (its host's
  // coordinates); the objects go there or, where that is taken, beside.
  void DropFiles(const QStringList& files, QPoint at = QPoint(-1, -1));
  void DropUrls(const QList<QUrl>& urls, QPoint at = QPoint(-1, -1));
  void ConfirmFileOperation(int& result);
  void OpenPictureRequest(QObject* sender, const QString& file, const QStringList& files, const QString& kind);
  void AddonClick();
  // Another start of the program while this one runs: the window comes
  // forward (out of being minimised) and takes the keys; "folder PATH" lines
  // open a list pane there, "file PATH" lines of pictures open the viewer.
  void SecondStart(const QStringList& lines);
  // The session asks the program to end (a logout, a shutdown, `kill`, its
  // terminal closed): the window closes as when the user closes it, so the
  // workspace, the settings and the session state are stored. It waits until
  // no question, menu or operation window is open and no project is opening;
  // a file operation on a disk that does not answer is not waited for.
  // A close request that comes while a file operation waits goes the same way.
  void EndRequested();

  // The objects and where they sit (the list, the selection, the fit).
  TObjectPlacement& Placement() const { return *FPlacement; }
  // Makes an object of a record; asks first when FitToWindow would move it.
  TCustomBound* CreateObject(const QString& record, bool loading);
  void DeleteClick();
  bool FollowsAnchors() const;
  void UpdateAnchorFollowing();

  void ShowStatusText(const QString& text);
  QString StatusText(int panel) const;
  static QString CreditLine();
  static QString HomePage();

  // Settings state (menu check marks hold the rest).
  QString TemporaryPath() const { return FSettings.TemporaryPath; }
  bool LoggingFileOperation() const { return FSettings.LoggingFileOperation; }
  bool LoadDefaultAtStart() const { return FSettings.LoadDefaultAtStart; }
  bool DefaultPlugin() const { return FSettings.DefaultPlugin; }
  bool DynamicPath() const { return FSettings.DynamicPath; }
  TColor Color() const { return FSettings.Colors.MainBackground; }
  TColor FontColor() const { return FSettings.Colors.MainText; }
  TColor WindowTextColor() const { return FSettings.Colors.ClientText; }
  TColor WindowBackgroundColor() const { return FSettings.Colors.ClientBackground; }
  bool WindowBorder() const { return FSettings.Colors.Border; }

  // The menu items (main menu and the drop-confirmation popup
  // "popFileControl") and what they do, by their names ("Locked1", ...).
  TMenuCommands& Commands() { return FCommands; }
  const TMenuCommands& Commands() const { return FCommands; }
  // Button pictures: 0..2 for list panes, 5 locked, 6 unlocked.
  QIcon ButtonImage(int index) const { return FImageList.value(index); }

  // Menu commands.
  void FitToGridClick();
  void FitToWindowClick();
  void BevelsClick();
  void ExpertClick();
  void LockedClick();
  void CreateObjectByDropClick();
  void SetCursorMode(bool dynamic);
  void SetPictureProcessing(bool fast);
  void ExitClick();
  void FormClick();
  // Makes an object of a kind and places it where there is room (under the
  // mouse when the Objects menu was opened over the project window).
  void CreateObjectFromMenu(const QString& keyword);
  void TemporaryClick();
  void HelpClick();
  void AboutClick();

  // The Relation Manager (project_manager_relations.cpp) and the colour schemes
  // (project_manager_colors.cpp).
  void RelationClick();
  // No resize while the Relation Manager is shown.
  bool ResizeAllowed() const;
  void BackgroundColorClick();
  // Takes the five colour settings and hands them to the objects.
  void ApplyColorScheme(const TWindowColors& scheme);

protected:
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QAction* Item(const char* name) const { return FCommands.Action(QLatin1String(name)); }
  QMenu* Menu(const QString& name) const { return FCommands.Menu(name); }
  bool IsChecked(const char* name) const { return FCommands.IsOn(QLatin1String(name)); }
  bool Toggle(const char* name) { return FCommands.Toggle(QLatin1String(name)); }
  void BuildMenus();
  void MakeProjectsForm();
  void KeepOnScreen();
  void BuildStatusBar();
  void BuildImageList();
  void SetTopMenusEnabled(bool enabled);
  void StartTimerFired();
  void ApplyMainColors();
  void EnsureTemporaryFolder();
  TBoundRelater* Objects() const;
  // Writes the data file now, without "Saved."; a failure is reported. Save
  // Project and the Projects dialog's APPLY reach the disk at once, so a
  // crash or power loss cannot take saved projects with it.
  bool SaveProjectsNow();
  // Code waits below the current event for something to end (a file
  // operation, a menu, a drag): the objects must not go now.
  bool WaitUnderway() const;
  // The status bar and the Delete item follow the selection.
  void ShowSelection(TCustomBound* object);
  TObjectPlacement::TSwitches PlacementSwitches() const;

  QString FProgramFolder;
  TMenuCommands FCommands;
  QStatusBar* FStatusBar = nullptr;
  QLabel* FStatusPanels[3] = {};
  QToolButton* FLock = nullptr;  // the lock button over the first panel
  QList<QIcon> FImageList;
  QTimer* FMenuRecall = nullptr;  // brings a hidden menu bar back
  QPoint FObjectsMenuAt{-1, -1};  // the mouse over the project window as the Objects menu opened
  std::unique_ptr<TLocalize> FOwnLocalize;
  std::unique_ptr<TPictureLoader> FOwnPictureLoader;
  TPictureLoader* FPictureLoader = nullptr;
  TGridScrollBox* FScrollBox = nullptr;
  TGauge* FGauge = nullptr;
  std::unique_ptr<TDataFileManager> FDataFile;
  std::unique_ptr<TProjectController> FProjects;
  std::unique_ptr<TObjectPlacement> FPlacement;
  std::unique_ptr<class TSessionFile> FSession;  // read at start, written at exit
  void ApplySession();
  void WriteSession();
  // The settings that no menu item holds (colours, switches, folders, the
  // last-project name); Settings() adds the menus' ones.
  TEnvironmentSettings FSettings;

  QPointer<TForm2> FProjectsForm;
  TOwned<TForm3> FImageView;          // top-level windows of their own,
  TOwned<TPipelineForm> FPipelineForm;  // freed with the main window
  QPointer<THelpWindow> FHelpWindow;
  QPointer<class TAddOnMgr> FAddOnMgr;  // made with the other long-lived windows
  QRect FSavedBounds;            // the window before full screen
  bool FSavedMaximized = false;  // and whether it was maximised then
  bool FPendingRefit = false;    // a state change waits for its resize
  bool FFullScreenRefit = false;  // full screen switched: refit at the next resize
  bool FAskingResize = false;
  QSize FLastSize;
  QTimer* FResizeEnd = nullptr;  // fires once an interactive resize has ended
  void ResizeEnded();
  bool FShowHandlerAttached = true;
  bool FShownOnce = false;
  QPointer<QTimer> FStartTimer;
  class TLoadingBlock;
  bool FLoading = false;            // a project is being opened
  bool FCloseAfterLoading = false;  // and a close request waits for it
  QPointer<QTimer> FEndTimer;       // an end the session asked for waits for a free moment
  // The window's size limits from before the Relation Manager fixed its size.
  QSize FMinimumSizeBeforeRelations, FMaximumSizeBeforeRelations;
};
