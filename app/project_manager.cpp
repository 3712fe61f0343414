#include "project_manager.h"

#include <QActionGroup>
#include <QApplication>
#include <QCursor>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include "file_undo.h"
#include "file_operation_dialog.h"
#include "about_form.h"
#include "help_window.h"
#include "addon_mgr.h"
#include "bound_relater.h"
#include "custom_bound.h"
#include "data_file_manager.h"
#include "debug_bound.h"
#include "dll_instances.h"
#include "gauge.h"
#include "register_addon.h"
#include "register_kinds.h"
#include "environment.h"
#include "private_folder.h"
#include "file_operations.h"
#include "grid_scroll_box.h"
#include "object_placement.h"
#include "localize.h"
#include "paths.h"
#include "picture_formats.h"
#include "picture_loader.h"
#include "pipeline_form.h"
#include "viewer_form.h"
#include "project_controller.h"
#include "prompt_service.h"
#include "safe_file.h"
#include "session_file.h"
#include "shell_verbs.h"
#include "zel_shell_ctrl.h"

namespace {

// A padlock drawn in the palette's text colour, for themes without one.
QIcon PadlockIcon(bool locked) {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor c = QApplication::palette().color(QPalette::WindowText);
  p.setPen(QPen(c, 1.6));
  p.setBrush(Qt::NoBrush);
  if (locked)
    p.drawArc(QRectF(4.5, 1.5, 7, 8), 0, 180 * 16);
  else
    p.drawArc(QRectF(7.5, 0.5, 7, 8), 0, 180 * 16);
  p.drawLine(QPointF(4.5, 5.5), QPointF(4.5, 7.5));
  p.drawLine(QPointF(11.5, 5.5), QPointF(11.5, locked ? 7.5 : 4.5));
  p.setBrush(c);
  p.drawRoundedRect(QRectF(2.5, 7.5, 11, 7.5), 1.5, 1.5);
  return QIcon(pm);
}

QIcon ThemeIcon(std::initializer_list<const char*> names, const QIcon& fallback) {
  for (const char* n : names) {
    const QIcon i = QIcon::fromTheme(QLatin1String(n));
    if (!i.isNull()) return i;
  }
  return fallback;
}

}  // namespace

TProjectManager::TProjectManager(const QString& programFolder, QWidget* parent)
    : QMainWindow(parent), FProgramFolder(programFolder) {
  setObjectName(QStringLiteral("ProjectManager"));
  setWindowTitle(QStringLiteral("Deskloom"));
  resize(600, 440);
  SetPromptParent(this);
  // Drops of files on the panes ask the Copy/Move/Cancel question.
  SetConfirmFileOperation([this](int& result) { ConfirmFileOperation(result); });

  BuildImageList();
  BuildMenus();
  BuildStatusBar();

  // Window colours before any setting is read.
  FSettings.Colors.ClientText = clWindowText;
  FSettings.Colors.ClientBackground = clWindow;
  FSettings.Colors.Border = true;

  if (!GlobalLocalize()) {
    FOwnLocalize = std::make_unique<TLocalize>(FProgramFolder);
    SetGlobalLocalize(FOwnLocalize.get());
  }

  // The one picture loader of the program, with the plug-ins beside it.
  if (!TPictureLoader::Current()) FOwnPictureLoader = std::make_unique<TPictureLoader>();
  FPictureLoader = TPictureLoader::Current();
  FPictureLoader->SetPluginDir(FProgramFolder);
  QStringList pluginExtensions;
  for (int i = 0; i < FPictureLoader->Extensions().Count(); ++i)
    pluginExtensions << FPictureLoader->Extensions().Get(i);
  SetExtraPictureExtensions(pluginExtensions);
  SetPicturePreviewReader([](const QString& path, const QSize& box) {
    try {
      return PictureFormats::LoadPicture(path, box);
    } catch (const std::exception&) {
      return QImage();
    }
  });


  // Pictures the program reads open in its own viewer where the desktop
  // registers no application for them ("Open With..." always offers it).
  SetOwnViewer({tr("Deskloom Image Viewer"),
                [](const QString& path) {
                  const QString ext = QFileInfo(path).suffix().toLower();
                  return !ext.isEmpty() && PictureExtensions().contains(ext);
                },
                [this](const QString& path, QWidget* owner) {
                  QObject* source = nullptr;
                  QStringList files;
                  for (QWidget* w = owner; w; w = w->parentWidget())
                    if (auto* list = qobject_cast<TZelShellListView*>(w)) {
                      source = list;
                      files = list->AllPathsText().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
                      break;
                    }
                  OpenPictureRequest(source, path, files, QStringLiteral("IMAGE"));
                }});

  FScrollBox = new TGridScrollBox(this);
  setCentralWidget(FScrollBox);
  connect(FScrollBox, &TGridScrollBox::Clicked, this, &TProjectManager::FormClick);
  FGauge = new TGauge(this);
  FGauge->hide();
  FMenuRecall = new QTimer(this);
  FMenuRecall->setObjectName(QStringLiteral("Timer1"));
  FMenuRecall->setInterval(1000);
  connect(FMenuRecall, &QTimer::timeout, this, &TProjectManager::MenuRecallTick);
  FResizeEnd = new QTimer(this);
  FResizeEnd->setSingleShot(true);
  FResizeEnd->setInterval(150);
  connect(FResizeEnd, &QTimer::timeout, this, &TProjectManager::ResizeEnded);
  ApplyMainColors();

  // Saves of a run that was killed midway leave their temporary files behind.
  for (const QString& folder : {FProgramFolder, FProgramFolder + QStringLiteral("/memo"),
                                Environment::DataHome() + QStringLiteral("/Deskloom/memo")})
    SafeFile::RemoveStaleTemporaries(folder);
  FDataFile = std::make_unique<TDataFileManager>(FProgramFolder);
  FPlacement = std::make_unique<TObjectPlacement>(this, FScrollBox);
  FProjects = std::make_unique<TProjectController>(*FDataFile, *FPlacement);
  FPlacement->OnSelect = [this](TCustomBound* o) { ShowSelection(o); };
  static const bool kindsRegistered = [] {
    RegisterBuiltInKinds();
    RegisterAddOnKinds();
    // Debug objects list the loaded add-on libraries.
    SetLibraryListDescriber([] { return DLLInstances().Describe(); });
    return true;
  }();
  Q_UNUSED(kindsRegistered);

  GlobalLocalize()->LocalizeMenu(menuBar());
  GlobalLocalize()->LocalizeMenu(Menu(QStringLiteral("popFileControl")));

  FDataFile->OnChange = [this](TDataFileManager*, int code) { DataFileChanged(code); };
  FDataFile->OnBeforeSave = [this](TDataFileManager*, int code) { WriteSettings(code); };
  FDataFile->Load();
  // A module that crashes takes the program with it: what is stored is
  // written before one is loaded.
  DLLInstances().BeforeLoad = [self = QPointer<TProjectManager>(this)] {
    if (self && !self->FDataFile->SaveBlocked) self->SaveProjectsNow();
  };
  // A first start brings the workspace back next time; a data file that
  // exists keeps its own choice.
  if (FDataFile->Fresh) FSettings.LoadDefaultAtStart = true;
  FSession = std::make_unique<TSessionFile>();
  FSession->Read(TSessionFile::FileName(FProgramFolder));
  // The undo history of file operations survives a restart; one that cannot
  // be used is set aside, and the user is told once the window is up.
  QString undoMessage;
  StartUndoHistory(FProgramFolder + QStringLiteral("/FILEOP.UNDO"), &undoMessage);
  if (!undoMessage.isEmpty())
    QTimer::singleShot(0, this, [undoMessage] { ShowMessage(undoMessage, TMsgKind::Warning); });

  ShowStatusText(CreditLine());
  FLock->setIcon(FImageList.value(6));
}

void TProjectManager::CreateStartupWindows() {
  if (!FProjectsForm) MakeProjectsForm();
  // The viewer and the Pipeline window are windows of their own, freed
  // with the main window.
  if (!FImageView) FImageView = new TForm3();
  if (!FPipelineForm) FPipelineForm = new TPipelineForm(this);
  FImageView->SetPipelineForm(FPipelineForm);
  if (FSession) FImageView->RestoreSession(FSession->Of(QStringLiteral("Viewer")));
  if (!FAddOnMgr) FAddOnMgr = new TAddOnMgr(this);
}

void TProjectManager::MakeProjectsForm() {
  FProjectsForm = new TForm2(this);
  FProjectsForm->OnApplied = [this] { SaveProjectsNow(); };
}

TProjectManager::~TProjectManager() {
  // Before the objects: the viewer may still show a pane of one of them.
  FPipelineForm.reset();
  FImageView.reset();
  ClearObjects();
  FPlacement.reset();
  FOwnPictureLoader.reset();
  if (FOwnLocalize && GlobalLocalize() == FOwnLocalize.get()) SetGlobalLocalize(nullptr);
  if (PromptParent() == this) SetPromptParent(nullptr);
  SetConfirmFileOperation(nullptr);
  SetOwnViewer({});
  StopUndoHistory();
}

void TProjectManager::BuildImageList() {
  FImageList.resize(7);
  // The list panes' buttons: full location or display name, up, home.
  FImageList[0] = ThemeIcon({"view-list-details", "view-list-text", "view-list-symbolic"}, QIcon());
  FImageList[1] = ThemeIcon({"go-up", "go-up-symbolic"}, QIcon());
  FImageList[2] = ThemeIcon({"go-home", "user-home", "go-home-symbolic"}, QIcon());
  FImageList[5] = ThemeIcon({"object-locked", "changes-prevent", "changes-prevent-symbolic"}, PadlockIcon(true));
  FImageList[6] = ThemeIcon({"object-unlocked", "changes-allow", "changes-allow-symbolic"}, PadlockIcon(false));
}

void TProjectManager::BuildMenus() {
  menuBar()->setObjectName(QStringLiteral("MainMenu1"));
  FCommands.Build(this, menuBar());

  const struct {
    const char* Name;
    void (TProjectManager::*Command)();
  } commands[] = {
      {"New1", &TProjectManager::NewProjectClick},
      {"Save1", &TProjectManager::SaveProjectClick},
      {"Temp1", &TProjectManager::TemporaryClick},
      {"About1", &TProjectManager::AboutClick},
      {"Exit1", &TProjectManager::ExitClick},
      {"CreateObjectbyDrop1", &TProjectManager::CreateObjectByDropClick},
      {"Expert1", &TProjectManager::ExpertClick},
      {"BackgroundColor1", &TProjectManager::BackgroundColorClick},
      {"Bevels1", &TProjectManager::BevelsClick},
      {"Locked1", &TProjectManager::LockedClick},
      {"Maintenance1", &TProjectManager::MaintenanceClick},
      {"Delete1", &TProjectManager::DeleteClick},
      {"Addon1", &TProjectManager::AddonClick},
      {"Relation1", &TProjectManager::RelationClick},
      {"FitToGrid1", &TProjectManager::FitToGridClick},
      {"FitToWindow1", &TProjectManager::FitToWindowClick},
      {"FullScreen1", &TProjectManager::FullScreenClick},
      {"HideMenu1", &TProjectManager::HideMenuClick},
      {"InitReferencePoint1", &TProjectManager::InitReferencePoints},
      {"Restore1", &TProjectManager::RestoreClick},
      {"Help1", &TProjectManager::HelpClick},
  };
  for (const auto& c : commands) FCommands.Bind(c.Name, [this, command = c.Command] { (this->*command)(); });
  FCommands.BindKinds([this](const QString& kind) { CreateObjectFromMenu(kind); });
  connect(Menu(QStringLiteral("Objects1")), &QMenu::aboutToShow, this, [this] {
    const QPoint at = FScrollBox->viewport()->mapFromGlobal(QCursor::pos());
    FObjectsMenuAt = FScrollBox->viewport()->rect().contains(at) ? FScrollBox->Host()->mapFromGlobal(QCursor::pos())
                                                                  : QPoint(-1, -1);
  });
  // The pane with the focus keeps its own keys (Delete deletes files there);
  // the key deletes the selected object only from outside pane content.
  Item("Delete1")->installEventFilter(this);
  FCommands.Bind("Nearest1", [this] { SetPictureProcessing(true); });
  FCommands.Bind("Complement1", [this] { SetPictureProcessing(false); });
  FCommands.Bind("Static1", [this] { SetCursorMode(false); });
  FCommands.Bind("Dynamic1", [this] { SetCursorMode(true); });
}

void TProjectManager::ExitClick() { close(); }

void TProjectManager::BuildStatusBar() {
  FStatusBar = statusBar();
  FStatusBar->setObjectName(QStringLiteral("StatusBar1"));
  FStatusBar->setSizeGripEnabled(true);
  const int widths[3] = {25, 100, 50};
  for (int i = 0; i < 3; ++i) {
    FStatusPanels[i] = new QLabel(FStatusBar);
    FStatusPanels[i]->setObjectName(QStringLiteral("Panel%1").arg(i));
    FStatusPanels[i]->setFrameShape(QFrame::StyledPanel);
    FStatusPanels[i]->setFrameShadow(QFrame::Sunken);
    FStatusPanels[i]->setMinimumWidth(widths[i]);
    if (i < 2) FStatusPanels[i]->setFixedWidth(widths[i]);
    FStatusBar->addWidget(FStatusPanels[i], i == 2 ? 1 : 0);
  }
  FLock = new QToolButton(FStatusBar);
  FLock->setObjectName(QStringLiteral("btnLock"));
  FLock->setAutoRaise(true);
  FLock->setFocusPolicy(Qt::NoFocus);
  FLock->setToolTip(tr("Lock or unlock the objects"));
  connect(FLock, &QToolButton::clicked, this, &TProjectManager::LockedClick);
  FStatusBar->installEventFilter(this);
}

bool TProjectManager::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Shortcut && watched == Item("Delete1") && FPlacement->FocusInContent()) return true;
  if (watched == FStatusBar) {
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest) {
      // The lock button sits over the first panel.
      FLock->setGeometry(1, 3, FStatusPanels[0]->geometry().right() + 1, qMax(8, FStatusBar->height() - 4));
      FLock->raise();
    } else if (event->type() == QEvent::MouseButtonDblClick) {
      if (FStatusPanels[2]->text() == CreditLine()) QDesktopServices::openUrl(QUrl(HomePage()));
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

QString TProjectManager::CreditLine() { return QStringLiteral("Deskloom by QUORVANE"); }
QString TProjectManager::HomePage() { return QStringLiteral("https://quorvane.example/deskloom/"); }

void TProjectManager::ShowStatusText(const QString& text) { FStatusPanels[2]->setText(text); }
QString TProjectManager::StatusText(int panel) const { return FStatusPanels[panel]->text(); }

void TProjectManager::DataFileChanged(int code) {
  if (code & 1) ApplySettings();
  if (code & 2) RebuildProjectsMenu();
  EnsureTemporaryFolder();
}

void TProjectManager::EnsureTemporaryFolder() {
  QString refusal;
  const QString usable = PrivateFolder::UsableCacheFolder(FSettings.TemporaryPath, &refusal);
  if (!refusal.isEmpty())
    ShowMessage(Translate(QStringLiteral("MSGID_PM120:The folder for thumbnails is not private to you and is not "
                                         "used:\\n%1\\nThumbnails are kept in %2 instead."))
                    .arg(refusal, usable.isEmpty() ? QStringLiteral("-") : usable),
                TMsgKind::Warning);
  FSettings.TemporaryPath = usable;
}

QString TProjectManager::DefaultTemporaryPath() const { return PrivateFolder::DefaultCacheFolder(); }

void TProjectManager::SetTopMenusEnabled(bool enabled) {
  for (QAction* a : menuBar()->actions()) a->setEnabled(enabled);
}

void TProjectManager::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!FShowHandlerAttached || FShownOnce) return;
  FShownOnce = true;
  // A first start has nothing to bring back yet.
  if (!FSettings.LoadDefaultAtStart || FDataFile->Fresh) return;
  SetTopMenusEnabled(false);
  FStartTimer = new QTimer(this);
  FStartTimer->setObjectName(QStringLiteral("StartTimer"));
  FStartTimer->setSingleShot(true);
  FStartTimer->setInterval(1500);
  connect(FStartTimer, &QTimer::timeout, this, &TProjectManager::StartTimerFired);
  FStartTimer->start();
}

void TProjectManager::StartTimerFired() {
  QTimer* timer = FStartTimer;
  if (timer) timer->stop();
  OpenProject(QStringLiteral("DEFAULT"));
  setWindowTitle(FSettings.Project + QStringLiteral(" (inherited)"));
  FProjects->SetCurrent(QStringLiteral("DEFAULT"));
  ApplySession();
  SetTopMenusEnabled(true);
  // A timer may not be freed inside its own event.
  if (timer) timer->deleteLater();
}

void TProjectManager::closeEvent(QCloseEvent* event) {
  if (FLoading) {
    // Half a project must not become DEFAULT: close once it is all there.
    FCloseAfterLoading = true;
    event->ignore();
    return;
  }
  if (WaitUnderway()) {
    // A file operation (or a menu, a drag) waits here for its end, and the
    // objects whose code waits with it must outlive it: the close comes
    // once it has returned, as the session's end does. An operation whose
    // disk does not answer no longer holds it (SetFileOperationsEnding).
    event->ignore();
    EndRequested();
    return;
  }
  SetFileOperationsEnding(false);
  TDataFileManager::TQuietScope quiet(*FDataFile);
  StoreDefaultProject();
  WriteSession();
  if (!FDataFile->Save(false)) {
    const TMsgResult r = ShowMessage(
        Translate(QStringLiteral("MSGID_PM004:Environments Saving Fail.Press OK to exit the application.,Abort "
                                 "to prevent terminate.")),
        TMsgKind::Warning, TMsgButtons::OkAbort);
    if (r != TMsgResult::Ok) {
      event->ignore();
      return;
    }
  }
  setAttribute(Qt::WA_DeleteOnClose);
  event->accept();
  // The objects go now, while the window is there for anything they have to
  // say; afterwards nothing may ask a question.
  ClearObjects();
}

bool TProjectManager::WaitUnderway() const {
  return FileOperationWaiting() || QThread::currentThread()->loopLevel() > 1;
}

void TProjectManager::EndRequested() {
  // The file operations under way go on, but a disk that does not answer
  // no longer holds the end.
  SetFileOperationsEnding(true);
  if (FEndTimer) return;
  // Not from inside a question, a menu, a file operation's wait or a project
  // being opened: closing frees the objects whose code waits there. Their
  // end comes first, as it does when the user closes the window after them.
  FEndTimer = new QTimer(this);
  FEndTimer->setInterval(50);
  connect(FEndTimer, &QTimer::timeout, this, [this] {
    if (FLoading || WaitUnderway() || QApplication::activeModalWidget() || QApplication::activePopupWidget())
      return;
    FEndTimer->stop();
    FEndTimer->deleteLater();
    close();
  });
  FEndTimer->start();
}

void TProjectManager::ApplySession() {
  if (!FSession) return;
  for (TCustomBound* o : FPlacement->Items()) {
    const QMap<QString, QString> state = FSession->Of(o->ID);
    // Only to the object the state was taken from.
    if (!state.isEmpty() && state.value(QStringLiteral("kind")) == o->Kind) o->RestoreSession(state);
  }
}

void TProjectManager::WriteSession() {
  TSessionFile session;
  // The objects' states describe DEFAULT, the workspace that opens at start.
  for (TCustomBound* o : FPlacement->Items()) {
    QMap<QString, QString> state = o->SessionState();
    if (state.isEmpty()) continue;
    state.insert(QStringLiteral("kind"), o->Kind);
    session.Put(o->ID, state);
  }
  if (FImageView) session.Put(QStringLiteral("Viewer"), FImageView->SessionState());
  // Nothing to bring back: no file (one from before stays as it is).
  if (session.Values.isEmpty()) return;
  // Losing it costs a person only their place: no message at exit.
  session.Write(TSessionFile::FileName(FProgramFolder));
}

void TProjectManager::RebuildProjectsMenu() {
  const QList<QAction*> items = Menu(QStringLiteral("Projects1"))->actions();
  for (int i = 2; i < items.size(); ++i) {
    Menu(QStringLiteral("Projects1"))->removeAction(items[i]);
    items[i]->deleteLater();
  }
  for (const QString& name : FProjects->Names()) {
    QAction* a = Menu(QStringLiteral("Projects1"))->addAction(name);
    // The name travels in the item's data: a style may add accelerators to its text.
    a->setData(name);
    a->setObjectName(QStringLiteral("Project:") + name);
    connect(a, &QAction::triggered, this, [this, a] {
      if (!ConfirmLeaveLayout()) return;
      StoreDefaultProject();
      if (!FDataFile->SaveBlocked) SaveProjectsNow();
      OpenProject(a->data().toString());
    });
  }
}

void TProjectManager::ApplyMainColors() {
  QPalette p = palette();
  p.setColor(QPalette::Window, ColorToQColor(FSettings.Colors.MainBackground));
  p.setColor(QPalette::WindowText, ColorToQColor(FSettings.Colors.MainText));
  FScrollBox->setPalette(p);
  FScrollBox->setFont(font());
}


void TProjectManager::TemporaryClick() {
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(FSettings.TemporaryPath)))
    ShowMessage(Translate(QStringLiteral("MSGID_PM204:No program to open this folder was found:\\n")) +
                FSettings.TemporaryPath);
}

void TProjectManager::HelpClick() {
  // The guide shipped in the program folder; F1 in a pane opens its kind's page.
  QString page;
  if (const TCustomBound* o = FPlacement->ObjectHolding(QApplication::focusWidget())) page = THelpWindow::PageOfKind(o->Kind);
  if (!FHelpWindow) {
    FHelpWindow = new THelpWindow(FProgramFolder + QStringLiteral("/help"), this);
    FHelpWindow->OnMissing = [this] { ShowMessage(Translate(QStringLiteral("MSGID_PM203:Help file not found."))); };
  }
  FHelpWindow->ShowPage(page);
}

void TProjectManager::AboutClick() {
  TAboutForm form(this);
  form.exec();
}
