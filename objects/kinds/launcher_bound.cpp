/*
 * Shows the icon of a chosen program, launcher or file on the panel and starts it on a double
 * click. SetFile, SetIconPath and SetIconIndex each change one part of what is shown and end in
 * ShowIcon. ShowIcon takes the icon path when one is set, otherwise the file, and sizes the
 * picture to the panel. The record holds file, icon path and icon index as fields 10 to 12; paths
 * are contracted on writing and expanded on reading. Arrange draws the icon again whenever the
 * panel's size differs from the size it was last drawn for.
 */
#include "launcher_bound.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPixmap>

#include "paths.h"
#include "prefence_edit.h"
#include "program_icons.h"
#include "regular_file.h"
#include "prompt_service.h"
#include "string_list_ex.h"

// Each filter is a list of name|patterns pairs joined by |; PrefenceOpen gives FileFilter to the
// File item and IconFilter to the IconPath item.
const QString TLauncherBound::FileFilter =
    QStringLiteral("Programs (*)|*|Launchers (*.desktop)|*.desktop");
const QString TLauncherBound::IconFilter = QStringLiteral(
    "All Files (*)|*|Icons (*.ico *.png *.svg *.xpm)|*.ico;*.png;*.svg;*.xpm|Programs (*)|*|Launchers "
    "(*.desktop)|*.desktop");

namespace {

// The picture an icon source gives at a size: an icon file's image number
// `index`, a launcher's icon, a program's icon, a picture, or the icon of the
// file's type.
QPixmap IconPicture(const QString& source, int index, int size) {
  // Only the .ico branch throws; every other source falls back step by step and ends at the file
  // type's icon.
  const QFileInfo fi(source);
  const QString ext = fi.suffix().toLower();
  QFile file;
  if (ext == QLatin1String("ico")) {
    QString why;
    if (!OpenRegularFile(source, file, &why)) throw std::runtime_error((source + QStringLiteral(": ") + why).toStdString());
    QImageReader reader(&file);
    // Image 0 is the reader's first image, so only a later index needs a jump.
    if (index > 0) reader.jumpToImage(index);
    const QImage image = reader.read();
    if (!image.isNull()) return QPixmap::fromImage(image);
    throw std::runtime_error((source + QStringLiteral(": ") + reader.errorString()).toStdString());
  }
  if (!fi.exists()) return QIcon::fromTheme(source).pixmap(size);  // a theme icon's name
  if (IsShortcutFile(source)) return DesktopEntryIcon(source).pixmap(size);
  if (IsProgramFile(source)) return ProgramIcon(source).pixmap(size);
  // A file that opens but does not decode as a picture falls through to the icon of its file type.
  if (OpenRegularFile(source, file)) {
    QImageReader reader(&file);
    const QImage image = reader.read();
    if (!image.isNull()) return QPixmap::fromImage(image);
  }
  return FileTypeIcon(source).pixmap(size);
}

}  // namespace

TLauncherBound::TLauncherBound(QWidget* mainWindow) : TCustomBound(mainWindow, "TLauncherBound") {
  IncKindLevel();
  RecvMask = 0;
  SendMask = 0;
  FIconView = new QLabel(Panel());
  FIconView->setObjectName(QStringLiteral("IconView"));
  FIconView->setAlignment(Qt::AlignCenter);
  // The icon label stays hidden until SetParentControl gives it the panel's size and shows it.
  FIconView->hide();
  Panel()->RouteMouse(FIconView);
  Panel()->OnDblClick = [this](QWidget*) { Launch(); };
  LocalizePopup();
}

void TLauncherBound::SetParentControl(QWidget* parent) {
  TCustomBound::SetParentControl(parent);
  Panel()->SetCaption(QStringLiteral("Launcher"));
  FIconView->setGeometry(Panel()->rect());
  FIconView->show();
  ShowIcon(FFileName);
  Arrange();
}

void TLauncherBound::ShowIcon(const QString& fileName) {
  const auto framed = [this](const QString& caption) {
    FIconView->clear();
    Panel()->SetCaption(caption);
    Panel()->SetBevelInner(TOverallPanel::TBevel::None);
    Panel()->SetBevelOuter(TOverallPanel::TBevel::Raised);
  };
  // An empty name and a missing file both return before FFileName is assigned, so the name held
  // before is kept.
  if (fileName.isEmpty()) return framed(QStringLiteral("Launcher"));
  if (!QFileInfo::exists(fileName)) return framed(QStringLiteral("NotFound."));
  FFileName = fileName;
  try {
    const QString source = FIconPath.isEmpty() ? FFileName : FIconPath;
    // The side is the panel's smaller side less 8, kept within 16 to 256: a 100 by 60 panel gives
    // 52, and a 20 by 20 panel gives 12, raised to 16.
    const int size = qBound(16, qMin(Panel()->width(), Panel()->height()) - 8, 256);
    QPixmap picture = IconPicture(source, FIconIndex, size);
    if (picture.isNull()) picture = FileTypeIcon(FFileName).pixmap(size);
    // A large icon file or picture is shown whole, scaled into the panel.
    if (picture.width() > size || picture.height() > size)
      picture = picture.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    FIconView->setPixmap(picture);
    // Arrange compares this size with the panel's current size to decide whether to draw the icon
    // again.
    FIconShownFor = Panel()->size();
    Panel()->SetBevelInner(TOverallPanel::TBevel::None);
    Panel()->SetBevelOuter(TOverallPanel::TBevel::None);
    Panel()->SetCaption(QString());
  } catch (const std::exception& e) {
    // When a .ico source fails to read, the label keeps its earlier picture and bevels, but
    // FFileName already holds the new name.
    ShowMessage(QStringLiteral("Loading fail"), QString::fromStdString(e.what()));
  }
}

void TLauncherBound::SetFile(const QString& path) {
  // Giving the same path again returns before the reset below, so the icon path and index are
  // kept.
  if (path == FFileName) return;
  FIconPath.clear();
  FIconIndex = 0;
  if (IsShortcutFile(path)) {
    const TShellLink link = ReadShellLink(path);
    // A shortcut whose target is missing changes nothing, and neither does a path that is neither
    // a shortcut nor a program; the old icon is simply drawn again.
    if (link.Ok && QFileInfo::exists(link.Target)) {
      // An application's launcher is kept itself, so that its whole Exec
      // line runs; other shortcuts stand for their target.
      FFileName = IsApplicationLauncher(path) ? path : link.Target;
      WorkPath = link.WorkingFolder;
    }
  } else if (IsProgramFile(path)) {
    FFileName = path;
  }
  ShowIcon(FFileName);
}

void TLauncherBound::SetIconPath(const QString& path) {
  if (path == FIconPath) return;
  // A new icon source starts again at its first image.
  FIconPath = path;
  FIconIndex = 0;
  ShowIcon(FFileName);
}

void TLauncherBound::SetIconIndex(int n) {
  if (n == FIconIndex) return;
  FIconIndex = n;
  ShowIcon(FFileName);
}

void TLauncherBound::Launch() {
  if (FFileName.isEmpty() || !QFileInfo::exists(FFileName)) {
    PrefenceOpen(Panel());
    return;
  }
  QString why;
  // A failed start is reported as a warning that carries LaunchFile's reason.
  if (!LaunchFile(FFileName, WorkPath, &why)) ShowMessage(why, TMsgKind::Warning);
}

QString TLauncherBound::GetRecord() {
  return ExtendRecord(TCustomBound::GetRecord(), QStringLiteral("App"),
                      {ContractPath(FFileName), ContractPath(FIconPath), QString::number(FIconIndex)});
}

void TLauncherBound::SetRecord(const QString& text) {
  TCustomBound::SetRecord(text);
  TStringListEx fields;
  fields.SetCommaText(text);
  // Unlike SetFile, the record's file is taken as it stands, and the icon path and index are not
  // reset.
  FFileName = ExpandPath(RecordField(fields, 10));
  FIconPath = ExpandPath(RecordField(fields, 11));
  // An index field that is missing or not a number becomes 0.
  FIconIndex = StrToIntDef(RecordField(fields, 12), 0);
  ShowIcon(FFileName);
  Arrange();
}

void TLauncherBound::Arrange() {
  TCustomBound::Arrange();
  if (!ParentControl()) return;
  FIconView->setGeometry(Panel()->rect());
  if (!Panel()->isVisible()) Panel()->show();
  // The icon's size follows the panel's.
  if (!FFileName.isEmpty() && FIconShownFor.isValid() && FIconShownFor != Panel()->size()) ShowIcon(FFileName);
  FIconView->update();
}

void TLauncherBound::PrefenceOpen(QObject* sender) {
  TCustomBound::PrefenceOpen(sender);
  if (!Prefence()->IsOpen()) return;
  Prefence()->FileFilter = FileFilter;
  Prefence()->AddItem(QStringLiteral("File"), QStringLiteral("FileDialog"), FFileName);
  Prefence()->AddItem(QStringLiteral("WorkPath"), QStringLiteral("EditText"), WorkPath);
  Prefence()->FileFilter = IconFilter;
  Prefence()->AddItem(QStringLiteral("IconPath"), QStringLiteral("FileDialog"), FIconPath);
  Prefence()->AddItem(QStringLiteral("IconIndex"), QStringLiteral("Integer"), QString::number(FIconIndex));
}

void TLauncherBound::PrefenceChanged(QObject* sender) {
  // SetFile runs first because it clears the icon path and index when the file changes; the two
  // lines after it then put the dialog's values back.
  SetFile(Prefence()->GetValue(QStringLiteral("File")));
  WorkPath = Prefence()->GetValue(QStringLiteral("WorkPath"));
  FIconPath = Prefence()->GetValue(QStringLiteral("IconPath"));
  FIconIndex = StrToIntDef(Prefence()->GetValue(QStringLiteral("IconIndex")), 0);
  TCustomBound::PrefenceChanged(sender);
}

void TLauncherBound::ReceiveDroppedFile(const QString& file, const TShellLink* shortcut) {
  SetFile(file);
  if (!shortcut) return;
  WorkPath = shortcut->WorkingFolder;
  // SetIconPath resets the index to 0, so the shortcut's index is set after it.
  SetIconPath(shortcut->IconFile);
  SetIconIndex(shortcut->IconIndex);
}
