// Another X client reading the clipboard: prints the size of the picture on
// it and the colour at its centre, or "none".
#include <cstdio>

#include <QClipboard>
#include <QColor>
#include <QGuiApplication>
#include <QImage>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const QImage image = QGuiApplication::clipboard()->image();
  if (image.isNull()) {
    std::puts("none");
    return 1;
  }
  std::printf("%dx%d %s\n", image.width(), image.height(),
              qPrintable(QColor(image.pixel(image.width() / 2, image.height() / 2)).name()));
  return 0;
}
