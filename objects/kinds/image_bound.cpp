#include "image_bound.h"

#include <cmath>
#include <memory>

#include <QAction>
#include <QDateTime>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImageReader>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QWaitCondition>
#include <QDeadlineTimer>

#include "command_trace.h"
#include "bitmap24.h"
#include "command_words.h"
#include "hex_dump.h"
#include "io_threads.h"
#include "lock_guard.h"
#include "load_picture_file.h"
#include "picture_formats.h"
#include "regular_file.h"
#include "prefence_edit.h"
#include "prompt_service.h"
#include "resampling_filters.h"
#include "string_list_ex.h"

namespace {

// Transparent parts of a picture show the picture area's background.
QImage OverBackground(const QImage& picture, const QColor& background) {
  if (!picture.hasAlphaChannel()) return Bitmap24::As24(picture);
  QImage canvas(picture.size(), QImage::Format_RGB32);
  canvas.fill(background);
  QPainter p(&canvas);
  p.drawImage(0, 0, picture);
  p.end();
  return canvas.convertToFormat(Bitmap24::Format);
}

constexpr qint64 kMaxRenderedPixels = 40'000'000;
constexpr qint64 kMaxCachedPixels = 16'000'000;

// The size a built-in reader announces for a file (empty when unknown).
QSize AnnouncedSize(const QString& fileName) {
  if (PictureFormats::Find(QFileInfo(fileName).suffix())) return {};
  QFile file;
  if (!OpenRegularFile(fileName, file)) return {};
  QImageReader reader(&file);
  return reader.size();
}

// Whether decoding the whole picture would go beyond what is worth holding
// or what the reader may allocate at all (a photo of hundreds of megapixels).
bool Oversized(const QSize& size) {
  const qint64 pixels = qint64(size.width()) * size.height();
  return pixels > kMaxCachedPixels || pixels * 4 > qint64(QImageReader::allocationLimit()) * 1024 * 1024;
}

// The box an oversized picture is decoded for: the panel, within the most
// that is ever shown.
QSize DecodeBox(const QSize& panel) {
  QSize box = panel.expandedTo(QSize(1, 1));
  const qint64 area = qint64(box.width()) * box.height();
  if (area > kMaxRenderedPixels) {
    const double shrink = std::sqrt(double(kMaxRenderedPixels) / double(area));
    box = QSize(qMax(1, int(box.width() * shrink)), qMax(1, int(box.height() * shrink)));
  }
  return box;
}
}  // namespace

TImageBound::TImageBound(QWidget* mainWindow) : TCustomBound(mainWindow, "TImageBound") {
  IncKindLevel();
  RecvMask = MBTAR_FILE | MBFLG_TEST;
  SendMask = 0;
  DumpTextColor = clWindowText;
  DumpBackColor = clWindow;
  FImageView = new QLabel(Panel());
  FImageView->setObjectName(QStringLiteral("ImageView"));
  FImageView->setAlignment(Qt::AlignCenter);
  FImageView->hide();
  Panel()->RouteMouse(FImageView);
  Panel()->OnDblClick = [this](QWidget*) { PrefenceOpen(Panel()); };
  FLoadPoll = new QTimer(this);
  FLoadPoll->setInterval(30);
  connect(FLoadPoll, &QTimer::timeout, this, &TImageBound::PollLoad);
  PopupMenu()->addSeparator();
  for (int percent : {25, 50, 100, 200, 400}) AddMenuItem(QStringLiteral("%1%").arg(percent), TagZoomBase + percent);
  LocalizePopup();
}

TImageBound::~TImageBound() = default;

void TImageBound::SetParentControl(QWidget* parent) {
  TCustomBound::SetParentControl(parent);
  FImageView->setGeometry(Panel()->rect());
  FImageView->show();
  ShowFile(FFileName);
  Arrange();
}

// One reading of the pane's file on an I/O thread: whether it is there, its
// version, the picture decoded for the panel, or the dump of its first bytes.
struct TPictureLoad : THandOver {
  // Given.
  QString FileName;
  QSize Panel;
  QColor Background;
  int DumpBytesPerLine = 8;
  QString HeldStamp;  // the version whose picture the pane holds already
  // Found; read by the pane once it saw Finished.
  bool IsFile = false;
  bool Held = false;  // the file is the version held: nothing was decoded
  QString Stamp;      // the version read, empty when it is not to be kept
  QImage Source;
  QSize Whole;
  QString Dump;

  void Read() {
    const QFileInfo fi(FileName);
    IsFile = fi.isFile();
    if (IsFile) {
      // Decode once per file version; resizing only scales again.
      const QString stamp = fi.absoluteFilePath() + u'|' + QString::number(fi.size()) + u'|' +
                            QString::number(fi.lastModified().toMSecsSinceEpoch()) + u'|' +
                            QString::number(Background.rgb());
      if (stamp == HeldStamp) {
        Held = true;
      } else {
        // A picture too large to decode whole is decoded at about the size
        // it is shown at, so real photos always show as pictures.
        const QSize box = Oversized(AnnouncedSize(FileName)) ? DecodeBox(Panel) : QSize();
        QImage picture;
        try {
          picture = PictureFormats::LoadPicture(FileName, box, &Whole);
        } catch (const std::exception&) {
          picture = QImage();
        }
        if (!picture.isNull() && qint64(picture.width()) * picture.height() >= 1) {
          Source = OverBackground(picture, Background);
          if (!Whole.isValid() || Whole.isEmpty()) Whole = picture.size();
          // Reduced for this panel size: decoded again for another one.
          if (!box.isValid()) Stamp = stamp;
        } else {
          Dump = HexDumpText(FileName, DumpBytesPerLine);
          Dump.prepend(QStringLiteral(">-DUMP (LESS THAN 1024 BYTES)-\r\n"));
          Dump.prepend(u'>' + fi.fileName() + QStringLiteral("\r\n"));
          Dump.prepend(u'>' + fi.absolutePath() + QStringLiteral("/\r\n"));
          Dump.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        }
      }
    }
  }
};

void TImageBound::ShowFile(const QString& fileName) {
  FFileName = fileName;
  if (fileName.isEmpty()) {
    ShowNothing();
    return;
  }
  // The file is read on an I/O thread, which may wait on its disk; the pane
  // waits a moment for it, and otherwise keeps what it shows until then.
  auto load = std::make_shared<TPictureLoad>();
  load->FileName = fileName;
  load->Panel = Panel()->size();
  load->Background = ColorToQColor(DumpBackColor);
  load->DumpBytesPerLine = DumpBytesPerLine(Panel()->width() - 8, QFontMetrics(DumpFont()).horizontalAdvance(u'A'));
  load->HeldStamp = FSource.isNull() ? QString() : FSourceStamp;
  FLoad = load;
  TIoThreads::Global().Post([load]() mutable {
    load->Read();
    THandOver::Finish(load);
  });
  if (load->Await(TIoThreads::Grace())) {
    TakeLoad();
  } else {
    FLoadClock.start();
    FLoadPoll->start();
  }
}

void TImageBound::PollLoad() {
  if (!FLoad) {
    FLoadPoll->stop();
    return;
  }
  if (!FLoad->IsFinished()) {
    // An empty pane says what it waits for.
    if (FRendered.isNull() && !FDumpMemo) {
      FImageView->hide();
      Panel()->SetCaption(FLoadClock.elapsed() >= 3000 ? QStringLiteral("The file does not answer. Still waiting...")
                                                       : QStringLiteral("Loading..."));
    }
    return;
  }
  FLoadPoll->stop();
  TakeLoad();
}

void TImageBound::ShowNothing() {
  PictureWidth = PictureHeight = 0;
  FRendered = QImage();
  FImageView->clear();
  Panel()->SetCaption(QStringLiteral("IMAGE (%1x%2)").arg(FImageView->width()).arg(FImageView->height()));
  Panel()->SetBevelInner(TOverallPanel::TBevel::None);
  Panel()->SetBevelOuter(TOverallPanel::TBevel::Raised);
}

void TImageBound::TakeLoad() {
  const std::shared_ptr<TPictureLoad> load = std::move(FLoad);
  FLoad.reset();
  if (load->FileName != FFileName) return;  // another file was asked for meanwhile
  if (!load->IsFile) {
    // A picture on a medium that is not mounted now comes back with it: the
    // record keeps the name.
    FMissingName = FFileName;
    FFileName.clear();
    ShowNothing();
    return;
  }
  FMissingName.clear();
  if (load->Held && FSource.isNull()) {
    // The picture held was let go meanwhile: read again.
    FSourceStamp.clear();
    ShowFile(FFileName);
    return;
  }
  try {
    QSize whole = FSourceWhole;
    if (!load->Held) {
      FSource = load->Source;
      FSourceStamp = load->Stamp;
      FSourceWhole = whole = load->Whole;
    }
    if (FSource.isNull()) {
      ShowDump(load->Dump);
      return;
    }
    FreeDump();
    const QImage source = FSource;
    // Large photos are decoded again when needed rather than held by every object.
    if (qint64(FSource.width()) * FSource.height() > kMaxCachedPixels || FSourceStamp.isEmpty()) {
      FSource = QImage();
      FSourceStamp.clear();
    }
    // The picture's own size (the zoom items scale it), also when it was
    // decoded smaller.
    PictureWidth = whole.width();
    PictureHeight = whole.height();
    QSize fit = CalcFitSize(source.width(), source.height(), Panel()->width(), Panel()->height());
    // A zoomed panel can be far larger than any screen; the picture shown in
    // it is kept within kMaxRenderedPixels.
    const qint64 area = qint64(fit.width()) * fit.height();
    if (area > kMaxRenderedPixels) {
      const double shrink = std::sqrt(double(kMaxRenderedPixels) / double(area));
      fit = QSize(qMax(1, int(fit.width() * shrink)), qMax(1, int(fit.height() * shrink)));
    }
    QImage work;
    QImage dest = Bitmap24::New(qMax(1, fit.width()), qMax(1, fit.height()));
    std::unique_ptr<TCustomGraphicsFilter> filter;
    if (Fast)
      filter = std::make_unique<TNearest>(&work);
    else
      filter = std::make_unique<TComplement>(&work);
    if (!filter->Interpolate(&source, &dest)) throw EZelError(QStringLiteral("The picture could not be scaled."));
    FRendered = dest;
    FImageView->setPixmap(QPixmap::fromImage(dest));
    FImageView->setGeometry(Panel()->rect());
    FImageView->show();
    Panel()->SetBevelInner(TOverallPanel::TBevel::None);
    Panel()->SetBevelOuter(TOverallPanel::TBevel::None);
    Panel()->SetCaption(QString());
  } catch (const std::exception&) {
    ShowDump(load->Dump);
  }
}

QFont TImageBound::DumpFont() { return QFontDatabase::systemFont(QFontDatabase::FixedFont); }

void TImageBound::ShowDump(const QString& text) {
  try {
    if (!FDumpMemo) {
      FDumpMemo = new QPlainTextEdit(Panel());
      FDumpMemo->setObjectName(QStringLiteral("DumpMemo"));
      FDumpMemo->setFont(DumpFont());
      FDumpMemo->setReadOnly(true);
      FDumpMemo->setFrameShape(QFrame::NoFrame);
      // A vertical scroll bar only: lines wider than the view wrap.
      FDumpMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
      FDumpMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      FDumpMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }
    FDumpMemo->setGeometry(4, 4, Panel()->width() - 8, Panel()->height() - 8);
    ApplyDumpColors();
    FDumpMemo->setPlainText(text);
    FDumpMemo->show();
    FImageView->hide();
    FRendered = QImage();
  } catch (const std::exception& e) {
    ShowMessage(QStringLiteral("Loading fail"), QString::fromStdString(e.what()));
  }
}

void TImageBound::FreeDump() {
  FDumpMemo.reset();
}

void TImageBound::ApplyDumpColors() {
  if (!FDumpMemo) return;
  QPalette p = FDumpMemo->palette();
  p.setColor(QPalette::Base, ColorToQColor(DumpBackColor));
  p.setColor(QPalette::Text, ColorToQColor(DumpTextColor));
  FDumpMemo->setPalette(p);
}

void TImageBound::SetFile(const QString& fileName) {
  if (fileName != FFileName) ShowFile(fileName);
}

void TImageBound::SetFast(bool fast) {
  Fast = fast;
  ShowFile(FFileName);
  Arrange();
}

void TImageBound::SetDumpColors(TColor text, TColor back) {
  DumpTextColor = text;
  DumpBackColor = back;
  ApplyDumpColors();
  QPalette p = FImageView->palette();
  p.setColor(QPalette::Window, ColorToQColor(back));
  p.setColor(QPalette::WindowText, ColorToQColor(text));
  FImageView->setPalette(p);
  FImageView->setAutoFillBackground(true);
  if (!FFileName.isEmpty()) ShowFile(FFileName);
}

void TImageBound::MenuClick(QAction* sender) {
  TCustomBound::MenuClick(sender);
  const int tag = sender ? sender->data().toInt() : 0;
  if (FFileName.isEmpty() || tag <= TagZoomBase) return;
  const int percent = tag - TagZoomBase;
  int w = PictureWidth, h = PictureHeight;
  switch (percent) {
    case 25: w /= 4; h /= 4; break;
    case 50: w /= 2; h /= 2; break;
    case 100: break;
    case 200: w *= 2; h *= 2; break;
    case 400: w *= 4; h *= 4; break;
    default: return;
  }
  Panel()->resize(qBound(20, w, 32000), qBound(20, h, 32000));
  ShowFile(FFileName);
}

void TImageBound::Arrange() {
  TCustomBound::Arrange();
  if (ParentControl() && Panel()->isVisible()) {
    if (FDumpMemo) FDumpMemo->setGeometry(4, 4, Panel()->width() - 8, Panel()->height() - 8);
    FImageView->setGeometry(Panel()->rect());
    if (Panel()->width() != LastWidth || Panel()->height() != LastHeight) {
      LastWidth = Panel()->width();
      LastHeight = Panel()->height();
      ShowFile(FFileName);
    }
    // The dump keeps the colours it was given (the window colours at first).
    ApplyDumpColors();
    FImageView->update();
  }
  if (ParentControl() && !Panel()->isVisible()) Panel()->show();
}

QString TImageBound::GetRecord() {
  return ExtendRecord(TCustomBound::GetRecord(), QStringLiteral("Image"),
                      {ContractPath(FFileName.isEmpty() ? FMissingName : FFileName)});
}

void TImageBound::SetRecord(const QString& text) {
  TCustomBound::SetRecord(text);
  TStringListEx fields;
  fields.SetCommaText(text);
  FFileName = ExpandPath(RecordField(fields, 10));
  ShowFile(FFileName);
  Arrange();
}

void TImageBound::PrefenceOpen(QObject* sender) {
  TCustomBound::PrefenceOpen(sender);
  if (Prefence()->IsOpen()) Prefence()->AddItem(QStringLiteral("File"), QStringLiteral("PictureDialog"), FFileName);
}

void TImageBound::PrefenceChanged(QObject* sender) {
  SetFile(Prefence()->GetValue(QStringLiteral("File")));
  TCustomBound::PrefenceChanged(sender);
}

bool TImageBound::RecvCommand(TCustomBound* sender, uint32_t& word, const char* data, int size) {
  TCustomBound::RecvCommand(sender, word, data, size);
  const TCommandWord w(word);
  if (!w.IsText() || !w.Has(MBTAR_FILE)) return false;
  switch (w.Command()) {
    case MBCMD_READ: SetFile(PayloadToText(data)); return true;
    case MBCMD_UPDATE:
      SetFile(PayloadToText(data));
      ShowFile(FFileName);
      return true;
    default: return false;
  }
}

void TImageBound::ReceiveDroppedFile(const QString& file, const TShellLink*) { SetFile(file); }
