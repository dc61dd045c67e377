// Renders an SVG picture as square PNG files of the given sizes: the icon theme's fixed sizes for the
// install, and the pictures the program carries, so that it decodes small PNG files at start rather than
// drawing the vector originals.
//
//   render_icon SVG SIZE PNG [SIZE PNG ...]
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QSvgRenderer>
#include <cstdio>

namespace {

QImage rendered(QSvgRenderer& renderer, int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter);
  painter.end();
  return image;
}

// All of it or nothing: a build stopped half-way leaves no cut file for the next build to take as done.
bool written(const QImage& image, const QString& path) {
  QSaveFile file(path);
  return file.open(QIODevice::WriteOnly) && image.save(&file, "PNG") && file.commit();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc % 2 != 0) {
    std::fprintf(stderr, "usage: render_icon SVG SIZE PNG [SIZE PNG ...]\n");
    return 2;
  }
  // No display is needed, nor wanted at build time.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
  if (!renderer.isValid()) {
    std::fprintf(stderr, "render_icon: cannot read %s\n", argv[1]);
    return 1;
  }
  for (int i = 2; i < argc; i += 2) {
    bool isNumber = false;
    const int size = QByteArray(argv[i]).toInt(&isNumber);
    if (!isNumber || size <= 0 || size > 4096) {
      std::fprintf(stderr, "render_icon: %s is no size\n", argv[i]);
      return 2;
    }
    if (!written(rendered(renderer, size), QString::fromLocal8Bit(argv[i + 1]))) {
      std::fprintf(stderr, "render_icon: cannot write %s\n", argv[i + 1]);
      return 1;
    }
  }
  return 0;
}
