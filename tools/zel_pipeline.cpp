// zel-pipeline INPUT OUTPUT [--pipeline TEXT] [--size WxH]
//
// Loads a picture as the viewer does (plug-ins from the program folder),
// runs a filter pipeline into a destination of the given size and writes
// the result as a 24-bit BMP or PNG. Prints the pipeline's validation and
// what each filter cost.
#include <cstdio>
#include <exception>

#include <QCoreApplication>
#include <QFileInfo>
#include <QImageWriter>
#include <QStringList>

#include "bitmap24.h"
#include "environment.h"
#include "graphics_filters.h"
#include "worker_pool.h"
#include "load_picture_file.h"
#include "picture_loader.h"
#include "tool_cli.h"

namespace {

using ToolCli::BadUsage;
using ToolCli::Fail;
using ToolCli::Failed;

const char* Usage =
    "usage: zel-pipeline INPUT OUTPUT [--pipeline TEXT] [--size WxH]\n"
    "  INPUT     any picture the program reads (plug-in formats included)\n"
    "  OUTPUT    the result, written as a 24-bit .bmp or .png\n"
    "  --pipeline TEXT  filter steps as comma text, e.g. \"SoftFilter,Contrast,Level=20,Complement\"\n"
    "                   (default: Complement)\n"
    "  --size WxH       the destination size (default: the picture's size)\n";

// The text is lowered, so "1920X1080" is read as 1920 by 1080. "1920x" fails because its empty
// second part does not convert, and "1x2x3" fails with three parts. Negative numbers still parse,
// so the caller checks the range.
bool ParseSize(const QString& text, QSize& size) {
  const QStringList parts = text.toLower().split(u'x');
  if (parts.size() != 2) return false;
  bool okW = false, okH = false;
  const int w = parts[0].toInt(&okW), h = parts[1].toInt(&okH);
  if (!okW || !okH) return false;
  size = QSize(w, h);
  return true;
}

// Every entry must name a filter, or be a Name=Value parameter after one.
QString CheckPipeline(const TGraphicsFilters& filters) {
  // A Name=Value entry is accepted only once some filter entry has come before it.
  // "Level=20,Contrast" fails at "Level=20", while "Contrast,Level=20" passes. A filter name is
  // tried first, so it never counts as a parameter.
  bool afterFilter = false;
  for (const QString& entry : filters.Pipeline().Lines()) {
    if (filters.FindFilter(entry)) {
      afterFilter = true;
    } else if (!entry.contains(u'=') || !afterFilter) {
      QStringList names;
      // The error message lists every filter keyword the collection holds.
      for (int i = 0; i < filters.FilterCount(); ++i) names.append(filters.GetFilter(i)->Keyword());
      return QStringLiteral("\"%1\" in the pipeline is neither a filter nor a Name=Value parameter after one "
                            "(filters: %2)")
          .arg(entry, names.join(QStringLiteral(", ")));
    }
  }
  return {};
}

int Run(const QStringList& args) {
  QString input, output, pipeline = QStringLiteral("Complement"), sizeText;
  QStringList positional;
  // The loop is indexed so that a value option can take the next word with ++i.
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
      return ToolCli::Help();
    }
    if (a == QLatin1String("--pipeline") || a == QLatin1String("--size")) {
      // A value option given as the last word has nothing to take, so it is refused.
      if (i + 1 >= args.size()) return Fail(BadUsage, a + QStringLiteral(" needs a value"));
      (a == QLatin1String("--pipeline") ? pipeline : sizeText) = args[++i];
    } else if (a.startsWith(QLatin1String("--"))) {
      return Fail(BadUsage, QStringLiteral("unknown option %1").arg(a));
    } else {
      positional.append(a);
    }
  }
  // Exactly two positional words are needed: the first is the input and the second the output.
  if (positional.size() != 2) return Fail(BadUsage, QStringLiteral("need INPUT and OUTPUT"));
  input = positional[0];
  output = positional[1];

  // The suffix is lowered, so "out.PNG" is accepted. The same suffix later chooses the
  // QImageWriter format.
  const QString outExt = QFileInfo(output).suffix().toLower();
  if (outExt != QLatin1String("bmp") && outExt != QLatin1String("png"))
    return Fail(BadUsage, QStringLiteral("OUTPUT must end in .bmp or .png: %1").arg(output));
  QSize size;
  if (!sizeText.isEmpty()) {
    if (!ParseSize(sizeText, size)) return Fail(BadUsage, QStringLiteral("--size must be WxH, e.g. 1920x1080: %1").arg(sizeText));
    // Size limits are checked before any picture is loaded: at least 1 by 1, then SizeAllowed
    // against the allocation limit.
    if (size.width() < 1 || size.height() < 1)
      return Fail(BadUsage, QStringLiteral("--size must be at least 1x1: %1").arg(sizeText));
    if (!Bitmap24::SizeAllowed(size.width(), size.height()))
      return Fail(BadUsage, QStringLiteral("--size %1 is larger than a picture may be (%2 MB)")
                                .arg(sizeText).arg(Bitmap24::AllocationLimitMB));
  }

  TGraphicsFilters filters;
  filters.SetPipelineText(pipeline);
  filters.SetThreads(TWorkerPool::Global().ThreadCount());
  // The pipeline is checked before the input is touched, so a bad pipeline reports BadUsage even
  // when the input is missing.
  if (const QString why = CheckPipeline(filters); !why.isEmpty()) return Fail(BadUsage, why);

  const QFileInfo in(input);
  if (!in.exists()) return Fail(Failed, QStringLiteral("%1: no such file").arg(input));
  if (!in.isFile()) return Fail(Failed, QStringLiteral("%1: not a file").arg(input));

  TPictureLoader loader;
  loader.SetPluginDir(Environment::ProgramFolder());
  bool unreadable = false;
  // The failure callback only marks the file as unreadable. A null image counts as a failure as
  // well.
  const QImage source = LoadPictureFile(input, [&](QImage&, const QString&) { unreadable = true; });
  if (unreadable || source.isNull())
    return Fail(Failed, QStringLiteral("%1: not a picture this program can read (or too large)").arg(input));
  // Without --size, the destination takes the source picture's own size.
  if (!size.isValid()) size = source.size();

  QImage dest = Bitmap24::New(size.width(), size.height());
  QString message;
  // The validation message is printed as it comes, and the run goes ahead whatever it says.
  filters.Validate(message);
  std::printf("Validation: %s\n", qPrintable(message));
  // An exception thrown while a filter runs becomes a Failed exit that carries its text.
  try {
    filters.Apply(source, dest);
  } catch (const std::exception& e) {
    return Fail(Failed, QStringLiteral("the pipeline failed: %1").arg(QString::fromUtf8(e.what())));
  }
  std::printf("Pipeline: %s\n", qPrintable(filters.PipelineText()));
  // Costs are printed per pipeline entry. Parameter entries find no filter and are skipped, so a
  // filter named twice prints twice.
  for (const QString& entry : filters.Pipeline().Lines())
    if (const TCustomGraphicsFilter* f = filters.FindFilter(entry))
      std::printf("  %-18s %-22s %dms.\n", qPrintable(f->Keyword()), qPrintable(f->GetParamText()), f->Cost());
  std::printf("Picture: %dx%d -> %dx%d\n", source.width(), source.height(), dest.width(), dest.height());

  // The format is the lowered suffix, "bmp" or "png", checked above.
  QImageWriter writer(output, outExt.toLatin1());
  if (!writer.write(dest)) return Fail(Failed, QStringLiteral("cannot write %1: %2").arg(output, writer.errorString()));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ToolCli::Begin("zel-pipeline", Usage);
  Environment::SetProgramFolder(QCoreApplication::applicationDirPath());
  // Any std::exception that escapes Run, including one from argument handling, ends the tool with
  // Failed and its text.
  try {
    return Run(app.arguments().mid(1));
  } catch (const std::exception& e) {
    return Fail(Failed, QString::fromUtf8(e.what()));
  }
}
