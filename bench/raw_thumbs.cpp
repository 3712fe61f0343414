// Thumbnails of a folder of camera RAW photos against a folder of JPEG
// photos of the same sizes, through the picture loader's small-picture path
// and the reduction a thumbnail sheet makes, single thread.
//
//   zel-rawbench make PHOTOS RAW_FOLDER JPEG_FOLDER COUNT
//       writes COUNT digital negatives of 6000 x 4000 (24 MP, 16-bit sensor,
//       a full-size JPEG preview as cameras store it) cut from the JPEG
//       photographs below PHOTOS, and the same previews as JPEG files
//   zel-rawbench thumbs PROGRAM_FOLDER BOX RUNS FOLDER...
//       thumbnails (BOX x BOX) of every file of each FOLDER with the
//       plug-ins of PROGRAM_FOLDER; prints the median time of RUNS passes,
//       the folders taking turns
//   zel-rawbench develop PROGRAM_FOLDER FILE
//       the time of developing one RAW photo whole
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>

#include "bitmap24.h"
#include "dng_writer.h"
#include "load_picture_file.h"
#include "picture_loader.h"
#include "resampling_filters.h"

namespace {

constexpr int Width = 6000, Height = 4000;

double Milliseconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// The photograph cut to 3:2 and scaled to the camera's size.
QImage CameraSized(const QImage& photo) {
  QImage rgb = photo.convertToFormat(QImage::Format_RGB888);
  const int w = rgb.width(), h = rgb.height();
  const QRect crop = qint64(w) * 2 > qint64(h) * 3 ? QRect((w - h * 3 / 2) / 2, 0, h * 3 / 2, h)
                                                     : QRect(0, (h - w * 2 / 3) / 2, w, w * 2 / 3);
  return rgb.copy(crop).scaled(Width, Height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

int Make(const QString& photos, const QString& rawFolder, const QString& jpegFolder, int count) {
  QDir().mkpath(rawFolder);
  QDir().mkpath(jpegFolder);
  // The largest photographs first, each once as far as they go.
  QList<std::pair<qint64, QString>> found;
  QDirIterator it(photos, {"*.jpg", "*.jpeg", "*.JPG"}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QSize size = QImageReader(path).size();
    if (qint64(size.width()) * size.height() >= 2'000'000) found.append({qint64(size.width()) * size.height(), path});
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return a.first > b.first || (a.first == b.first && a.second < b.second);
  });
  QStringList sources;
  for (const auto& f : found) sources << f.second;
  if (sources.isEmpty()) {
    std::fprintf(stderr, "zel-rawbench: no photographs of 2 MP or more below %s\n", qPrintable(photos));
    return 2;
  }
  for (int k = 0; k < count; ++k) {
    const QString name = QStringLiteral("IMG_%1").arg(k + 1, 4, 10, QLatin1Char('0'));
    const QString dng = rawFolder + "/" + name + ".dng", jpg = jpegFolder + "/" + name + ".jpg";
    if (QFile::exists(dng) && QFile::exists(jpg)) continue;
    const QImage picture = CameraSized(QImage(sources.at(k % sources.size())));
    TestDng::TDng file;
    file.Width = Width;
    file.Height = Height;
    file.AsShotNeutral = {0.48, 1.0, 0.71};  // a daylight balance as cameras record it
    file.Mosaic = TestDng::MosaicOf(picture, file.AsShotNeutral);
    file.PreviewSize = QSize(Width, Height);
    file.Preview = TestDng::Jpeg(picture, 90);
    for (const auto& [path, bytes] : {std::pair{jpg, file.Preview}, std::pair{dng, TestDng::Encode(file)}}) {
      QFile out(path + ".part");
      if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.flush()) return 2;
      out.close();
      QFile::remove(path);
      QFile::rename(path + ".part", path);
    }
    std::printf("zel-rawbench: %s (%.0f MB) and its JPEG from %s\n", qPrintable(name),
                double(QFileInfo(dng).size()) / 1e6, qPrintable(QFileInfo(sources.at(k % sources.size())).fileName()));
    std::fflush(stdout);
  }
  return 0;
}

// What a thumbnail sheet does with a picture: read it for the box, fit it
// into the box with the area average.
QSize Thumbnail(const QString& path, int box, TComplement& complement) {
  const QImage picture = LoadPictureFile(path, [](QImage& b, const QString&) { b = Bitmap24::New(1, 1); }, QSize(box, box));
  const QSize fit = CalcFitSize(picture.width(), picture.height(), box, box);
  QImage thumb = Bitmap24::New(std::max(1, fit.width()), std::max(1, fit.height()));
  complement.Interpolate(&picture, &thumb);
  return picture.size();
}

// The folders' passes take turns, so that a change in the machine's load
// falls on all of them alike.
int Thumbs(const QString& program, int box, int runs, const QStringList& folders) {
  TPictureLoader loader;
  loader.SetPluginDir(program);
  QImage scratch;
  TComplement complement(&scratch);
  std::vector<std::vector<double>> times(size_t(folders.size()));
  std::vector<QSize> renditions(size_t(folders.size()));
  for (int run = 0; run <= runs; ++run) {  // the first pass fills the page cache
    for (qsizetype k = 0; k < folders.size(); ++k) {
      const QStringList files = QDir(folders[k]).entryList(QDir::Files, QDir::Name);
      if (files.isEmpty()) return 2;
      const auto start = std::chrono::steady_clock::now();
      for (const QString& f : files) renditions[size_t(k)] = Thumbnail(folders[k] + "/" + f, box, complement);
      if (run > 0) times[size_t(k)].push_back(Milliseconds(start) / double(files.size()));
    }
  }
  for (qsizetype k = 0; k < folders.size(); ++k) {
    std::vector<double>& t = times[size_t(k)];
    std::sort(t.begin(), t.end());
    const qsizetype files = QDir(folders[k]).entryList(QDir::Files).size();
    std::printf("thumbs %s files=%lld box=%d per_file_ms=%.2f ms=%.1f decoded=%dx%d\n",
                qPrintable(QDir(folders[k]).dirName()), static_cast<long long>(files), box, t[t.size() / 2],
                t[t.size() / 2] * double(files), renditions[size_t(k)].width(), renditions[size_t(k)].height());
  }
  return 0;
}

int Develop(const QString& program, const QString& file) {
  TPictureLoader loader;
  loader.SetPluginDir(program);
  const auto start = std::chrono::steady_clock::now();
  const QImage picture = LoadPictureFile(file, {});
  std::printf("develop %s %dx%d ms=%.0f\n", qPrintable(QFileInfo(file).fileName()), picture.width(), picture.height(),
              Milliseconds(start));
  return picture.isNull() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QStringList a = app.arguments();
  if (a.size() == 6 && a[1] == "make") return Make(a[2], a[3], a[4], a[5].toInt());
  if (a.size() >= 6 && a[1] == "thumbs") return Thumbs(a[2], a[3].toInt(), a[4].toInt(), a.mid(5));
  if (a.size() == 4 && a[1] == "develop") return Develop(a[2], a[3]);
  std::fprintf(stderr, "usage: zel-rawbench make PHOTOS RAW_FOLDER JPEG_FOLDER COUNT\n"
                       "       zel-rawbench thumbs PROGRAM_FOLDER BOX RUNS FOLDER...\n"
                       "       zel-rawbench develop PROGRAM_FOLDER FILE\n");
  return 2;
}
