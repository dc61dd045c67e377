/*
 * Checks the suite's window icons as pictures, pixel by pixel. One list of module names drives the
 * tests: the icon set must list exactly these names, and each name must load an icon that paints a
 * tile, matches its SVG source at each size and differs from the others. Two helpers turn a loaded
 * icon and an SVG file into images of one pixel format, so that they can be compared directly. The
 * last tests cover the lookup itself: letter case is ignored, but a name that differs in any other
 * way gives a null icon.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSet>
#include <QSvgRenderer>
#include <algorithm>

#include "suite/icons/Icons.h"

namespace {

using namespace Qt::StringLiterals;

// The names the workstations' INI files may give, after the suite's modules.
const QStringList kModules = {
    u"AGENDA"_s,       u"ARTICULOS"_s,  u"AUDITORIA"_s,   u"AYUDA"_s,         u"BACKUP"_s,
    u"BANCOS"_s,       u"CAJA"_s,       u"CALENDARIO"_s,  u"CHEQUES"_s,       u"CHOFERES"_s,
    u"CLIENTES"_s,     u"COBRANZAS"_s,  u"COMPRAS"_s,     u"CONFIGURACION"_s, u"CONSULTAS"_s,
    u"CONTABILIDAD"_s, u"CORREO"_s,     u"COSTOS"_s,      u"CUENTAS"_s,       u"DEPOSITOS"_s,
    u"DESTINOS"_s,     u"EJERCICIOS"_s, u"EMPRESAS"_s,    u"ESTADISTICAS"_s,  u"EXPORTAR"_s,
    u"FACTURACION"_s,  u"GRAFICOS"_s,   u"ICONZEL"_s,     u"IMPORTAR"_s,      u"IMPUESTOS"_s,
    u"INVENTARIO"_s,   u"IVA"_s,        u"LISTAS"_s,      u"LOGISTICA"_s,     u"MENSAJES"_s,
    u"MODELOS"_s,      u"PAGOS"_s,      u"PEDIDOS"_s,     u"PERCEPCIONES"_s,  u"PERSONAL"_s,
    u"PRESUPUESTOS"_s, u"PRODUCCION"_s, u"PROVEEDORES"_s, u"REMITOS"_s,       u"REPORTES"_s,
    u"RETENCIONES"_s,  u"RUBROS"_s,     u"SEGURIDAD"_s,   u"SERVICIOS"_s,     u"SISTEMA"_s,
    u"STOCK"_s,        u"SUCURSALES"_s, u"SUELDOS"_s,     u"TAREAS"_s,        u"TESORERIA"_s,
    u"TRANSPORTE"_s,   u"USUARIOS"_s,   u"UTILIDADES"_s,  u"VEHICULOS"_s,     u"VENDEDORES"_s,
    u"VENTAS"_s,
};

// QIcon may return a pixmap smaller than asked for but does not scale one up, so callers check the
// size or compare with an image of the full size.
QImage Render(const QIcon& icon, int size) {
  return icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// How much of the square the icon covers, and in how many colours.
struct Painted {
  double opaqueShare = 0;
  int colours = 0;
};

// Only fully opaque pixels count, so the half-transparent ones at a smoothed outer edge add
// neither area nor colours. The image must not be empty, since the share divides by its area.
Painted Inspect(const QImage& image) {
  int opaque = 0;
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (qAlpha(p) == 255) {
        ++opaque;
        colours.insert(p);
      }
    }
  }
  return {double(opaque) / (image.width() * image.height()), int(colours.size())};
}

// The lists are compared in order as well. The tests below run over kModules, so this one keeps a
// module added to the set from going untested.
TEST(IconNames, AreTheSuitesModules) {
  EXPECT_EQ(suite::icons::iconNames(), kModules);
}

class ModuleIcon : public ::testing::TestWithParam<QString> {};

// A tile with a pictogram on it: most of the square opaque, and more than the tile's one colour.
TEST_P(ModuleIcon, PaintsATileWithAPictogram) {
  const QIcon icon = suite::icons::loadIconResource(GetParam());
  ASSERT_FALSE(icon.isNull());
  for (int size : {16, 32}) {
    const QImage image = Render(icon, size);
    ASSERT_EQ(image.size(), QSize(size, size));
    const Painted painted = Inspect(image);
    // At 16 px the square has 256 pixels, so at least 180 must be opaque.
    EXPECT_GT(painted.opaqueShare, 0.7) << size << " px";
    EXPECT_GE(painted.colours, 2) << size << " px";
  }
}

QImage RenderedSource(const QString& name, int size) {
  QSvgRenderer source(QStringLiteral(DALVEMO_ICON_SOURCES "/") + name + u".svg"_s);
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised memory, and the pixels the picture leaves bare must be
  // transparent for the exact comparison.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  source.render(&painter);
  painter.end();
  return image.convertToFormat(QImage::Format_ARGB32);
}

// The icon holds its SVG picture drawn at each size a window icon is drawn at, and at twice it for a screen
// at scale factor 2: there it is drawn from the larger picture, not scaled up from the smaller one.
TEST_P(ModuleIcon, IsItsPictureAtEachSizeAndTwiceIt) {
  const QIcon icon = suite::icons::loadIconResource(GetParam());
  const QList<QSize> expectedSizes = {{16, 16}, {32, 32}, {64, 64}, {128, 128}};
  QList<QSize> sizes = icon.availableSizes();
  // The order of availableSizes is not relied on; the widths all differ, so sorting by width
  // settles it.
  std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
  ASSERT_EQ(sizes, expectedSizes);
  for (const QSize& size : sizes) {
    EXPECT_EQ(Render(icon, size.width()), RenderedSource(GetParam(), size.width())) << size.width() << " px";
  }
  // 128 is left out because its double, 256, is not among the sizes the icon holds.
  for (int size : {16, 32, 64}) {
    const QImage sharp = icon.pixmap(QSize(size, size), 2.0).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(sharp, RenderedSource(GetParam(), 2 * size)) << size << " px at scale factor 2";
  }
}

INSTANTIATE_TEST_SUITE_P(Modules, ModuleIcon, ::testing::ValuesIn(kModules.begin(), kModules.end()),
                         [](const ::testing::TestParamInfo<QString>& info) {
                           // gtest takes only letters, digits and underscores in these names,
                           // which the module names satisfy as they are.
                           return info.param.toStdString();
                         });

TEST(ModuleIcons, AreAllDifferentPictures) {
  QSet<QByteArray> pictures;
  for (const QString& name : kModules) {
    const QImage image = Render(suite::icons::loadIconResource(name), 32);
    // The bytes are copied because the image is gone after each pass. Equal pictures collapse into
    // one entry, so the set ends up smaller than the list if two modules share one.
    pictures.insert(QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
  }
  EXPECT_EQ(pictures.size(), kModules.size());
}

TEST(LoadIconResource, IgnoresLetterCase) {
  const QImage upper = Render(suite::icons::loadIconResource(u"CLIENTES"_s), 32);
  EXPECT_EQ(Render(suite::icons::loadIconResource(u"Clientes"_s), 32), upper);
}

struct Unknown {
  // Names the test case, since the icon names below hold spaces, dots and slashes that gtest would
  // reject.
  const char* tag;
  QString name;
};

class UnknownIcon : public ::testing::TestWithParam<Unknown> {};

TEST_P(UnknownIcon, IsNull) {
  EXPECT_TRUE(suite::icons::loadIconResource(GetParam().name).isNull());
}

INSTANTIATE_TEST_SUITE_P(Names, UnknownIcon,
                         ::testing::Values(Unknown{"NotInTheSet", u"FERRETERIA"_s}, Unknown{"Empty", u""_s},
                                           Unknown{"NotTrimmed", u" CLIENTES"_s},
                                           Unknown{"FileNameWithSuffix", u"CLIENTES.svg"_s},
                                           Unknown{"PathOutOfTheFolder", u"../icons/CLIENTES"_s}),
                         [](const ::testing::TestParamInfo<Unknown>& info) {
                           return std::string(info.param.tag);
                         });

}  // namespace
