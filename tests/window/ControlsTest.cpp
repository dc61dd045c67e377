// The window's controls as laid out: names, kinds, containers, captions, geometry, settings, tab order and
// the check-box values.
#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <cmath>
#include <ostream>

#include "WindowFixture.h"
#include "runtime/CheckValue.h"
#include "support/Eventually.h"

using namespace Qt::StringLiterals;

namespace window_test {
namespace {

struct Control {
  const char* tag;  // the case name
  QString name;
  int index;  // -1: not a member of a control array
  const char* kind;
  QString container;
  QString caption;
  int left, top, width, height;
  QString dataTag;
  int maxLength = 0;
  QString dataField;
};
void PrintTo(const Control& row, std::ostream* os) {
  *os << row.tag;
}

const Control kControls[] = {
    {"TBarRep1", u"TBarRep1"_s, -1, "components::TBarRep", u"Dalvemo"_s, {}, 0, 0, 7335, 735, {}, 0, {}},
    {"frmCodigo", u"frmCodigo"_s, -1, "QGroupBox", u"Dalvemo"_s, u"Código"_s, 0, 720, 5175, 615, {}, 0, {}},
    {"txtFields0",
     u"txtFields"_s,
     0,
     "QLineEdit",
     u"frmCodigo"_s,
     {},
     720,
     240,
     1815,
     285,
     u"V_MA_ARTICULOS"_s,
     25,
     u"codigo_desde"_s},
    {"txtFields1",
     u"txtFields"_s,
     1,
     "QLineEdit",
     u"frmCodigo"_s,
     {},
     3360,
     240,
     1695,
     285,
     u"V_MA_ARTICULOS"_s,
     25,
     u"codigo_Hasta"_s},
    {"Label1", u"Label1"_s, -1, "QLabel", u"frmCodigo"_s, u"Desde:"_s, 120, 240, 1575, 255, {}, 0, {}},
    {"Label2", u"Label2"_s, -1, "QLabel", u"frmCodigo"_s, u"Hasta:"_s, 2760, 240, 615, 255, {}, 0, {}},
    {"frmOrden",
     u"frmOrden"_s,
     -1,
     "QGroupBox",
     u"Dalvemo"_s,
     u"Ordenado por"_s,
     5280,
     720,
     2055,
     1575,
     {},
     0,
     {}},
    {"chkorden",
     u"chkorden"_s,
     -1,
     "QCheckBox",
     u"frmOrden"_s,
     u"D&escendente"_s,
     120,
     1200,
     1695,
     255,
     {},
     0,
     {}},
    {"optOrden0",
     u"optOrden"_s,
     0,
     "QRadioButton",
     u"frmOrden"_s,
     u"&Código"_s,
     120,
     240,
     975,
     255,
     u".idArticulo}"_s,
     0,
     {}},
    {"optOrden1",
     u"optOrden"_s,
     1,
     "QRadioButton",
     u"frmOrden"_s,
     u"&Rubro"_s,
     120,
     480,
     1095,
     255,
     u".idrubro}"_s,
     0,
     {}},
    {"optOrden2",
     u"optOrden"_s,
     2,
     "QRadioButton",
     u"frmOrden"_s,
     u"Pro&veedor"_s,
     120,
     720,
     1215,
     255,
     u".cuentaproveedor}"_s,
     0,
     {}},
    {"optOrden3",
     u"optOrden"_s,
     3,
     "QRadioButton",
     u"frmOrden"_s,
     u"&Descripción"_s,
     120,
     960,
     1215,
     255,
     u".descripcion}"_s,
     0,
     {}},
    {"Frame2",
     u"Frame2"_s,
     -1,
     "QGroupBox",
     u"Dalvemo"_s,
     u"Tipo Reporte"_s,
     5280,
     2280,
     2055,
     855,
     {},
     0,
     {}},
    {"OptTipoReporte1",
     u"OptTipoReporte"_s,
     1,
     "QRadioButton",
     u"Frame2"_s,
     u"Valorizado"_s,
     120,
     480,
     1815,
     255,
     {},
     0,
     {}},
    {"OptTipoReporte0",
     u"OptTipoReporte"_s,
     0,
     "QRadioButton",
     u"Frame2"_s,
     u"&Ficha de Control"_s,
     120,
     240,
     1815,
     255,
     {},
     0,
     {}},
    {"frmProveedores",
     u"frmProveedores"_s,
     -1,
     "QGroupBox",
     u"Dalvemo"_s,
     u"Proveedo&res"_s,
     0,
     1320,
     5175,
     615,
     {},
     0,
     {}},
    {"txtFields5",
     u"txtFields"_s,
     5,
     "QLineEdit",
     u"frmProveedores"_s,
     {},
     3360,
     240,
     1575,
     285,
     u"MA_CUENTAS"_s,
     15,
     u"prov_Hasta"_s},
    {"txtFields4",
     u"txtFields"_s,
     4,
     "QLineEdit",
     u"frmProveedores"_s,
     {},
     720,
     240,
     1575,
     285,
     u"MA_CUENTAS"_s,
     15,
     u"prov_desde"_s},
    {"Label6", u"Label6"_s, -1, "QLabel", u"frmProveedores"_s, u"Hasta:"_s, 2760, 240, 495, 255, {}, 0, {}},
    {"Label5", u"Label5"_s, -1, "QLabel", u"frmProveedores"_s, u"Desde:"_s, 120, 240, 1215, 255, {}, 0, {}},
    {"Frame5",
     u"Frame5"_s,
     -1,
     "QGroupBox",
     u"Dalvemo"_s,
     u"Descripcio&nes"_s,
     0,
     1920,
     5175,
     975,
     {},
     0,
     {}},
    {"txtFields9",
     u"txtFields"_s,
     9,
     "QLineEdit",
     u"Frame5"_s,
     {},
     720,
     600,
     4335,
     285,
     {},
     50,
     u"Descripcion_Hasta"_s},
    {"txtFields8",
     u"txtFields"_s,
     8,
     "QLineEdit",
     u"Frame5"_s,
     {},
     720,
     240,
     4335,
     285,
     {},
     50,
     u"Descripcion_desde"_s},
    {"Label4_2", u"Label4"_s, 2, "QLabel", u"Frame5"_s, u"Hasta:"_s, 120, 600, 495, 255, {}, 0, {}},
    {"Label3_2", u"Label3"_s, 2, "QLabel", u"Frame5"_s, u"Desde:"_s, 120, 240, 615, 255, {}, 0, {}},
    {"frmRubros", u"frmRubros"_s, -1, "QGroupBox", u"Dalvemo"_s, u"Rubros"_s, 0, 2880, 5175, 615, {}, 0, {}},
    {"txtFields2",
     u"txtFields"_s,
     2,
     "QLineEdit",
     u"frmRubros"_s,
     {},
     720,
     240,
     735,
     285,
     u"V_TA_RUBROS"_s,
     4,
     u"rubros_desde"_s},
    {"txtFields3",
     u"txtFields"_s,
     3,
     "QLineEdit",
     u"frmRubros"_s,
     {},
     3360,
     240,
     735,
     285,
     u"V_TA_RUBROS"_s,
     4,
     u"rubros_Hasta"_s},
    {"Label3_0", u"Label3"_s, 0, "QLabel", u"frmRubros"_s, u"Desde:"_s, 120, 240, 615, 255, {}, 0, {}},
    {"Label4_0", u"Label4"_s, 0, "QLabel", u"frmRubros"_s, u"Hasta:"_s, 2760, 240, 495, 255, {}, 0, {}},
    {"Frame1",
     u"Frame1"_s,
     -1,
     "QGroupBox",
     u"Dalvemo"_s,
     u"Tipo de Artículo"_s,
     0,
     3480,
     5175,
     615,
     {},
     0,
     {}},
    {"txtFields7",
     u"txtFields"_s,
     7,
     "QLineEdit",
     u"Frame1"_s,
     {},
     3360,
     240,
     735,
     285,
     u"V_TA_TIPOARTICULO"_s,
     4,
     u"TIPO_Hasta"_s},
    {"txtFields6",
     u"txtFields"_s,
     6,
     "QLineEdit",
     u"Frame1"_s,
     {},
     720,
     240,
     735,
     285,
     u"V_TA_TIPOARTICULO"_s,
     4,
     u"TIPO_desde"_s},
    {"Label4_1", u"Label4"_s, 1, "QLabel", u"Frame1"_s, u"Hasta:"_s, 2760, 240, 615, 255, {}, 0, {}},
    {"Label3_1", u"Label3"_s, 1, "QLabel", u"Frame1"_s, u"Desde:"_s, 120, 240, 615, 255, {}, 0, {}},
    {"Frame3", u"Frame3"_s, -1, "QGroupBox", u"Dalvemo"_s, u"Adicionales"_s, 0, 4080, 7335, 495, {}, 0, {}},
    {"ChkFiltro3",
     u"ChkFiltro"_s,
     3,
     "QCheckBox",
     u"Frame3"_s,
     u"S&uspendido"_s,
     5160,
     240,
     1335,
     195,
     u"{V_MA_ARTICULOS.SUSPENDIDO}= 1"_s,
     0,
     {}},
    {"ChkFiltro2",
     u"ChkFiltro"_s,
     2,
     "QCheckBox",
     u"Frame3"_s,
     u"E&xento"_s,
     3720,
     240,
     855,
     195,
     u"{V_MA_ARTICULOS.EXENTO}= 1"_s,
     0,
     {}},
    {"ChkFiltro1",
     u"ChkFiltro"_s,
     1,
     "QCheckBox",
     u"Frame3"_s,
     u"Usa &Lote"_s,
     1920,
     240,
     1095,
     195,
     u"{V_MA_ARTICULOS.USALOTE}= 1"_s,
     0,
     {}},
    {"ChkFiltro0",
     u"ChkFiltro"_s,
     0,
     "QCheckBox",
     u"Frame3"_s,
     u"Usa &Serie"_s,
     240,
     240,
     1335,
     195,
     u"{V_MA_ARTICULOS.USASERIE} = 1"_s,
     0,
     {}},
    {"Frame4", u"Frame4"_s, -1, "QGroupBox", u"Dalvemo"_s, {}, 0, 4560, 7335, 855, {}, 0, {}},
    {"ChkIVA", u"ChkIVA"_s, -1, "QCheckBox", u"Frame4"_s, u"Incluir &IVA"_s, 3720, 240, 1095, 255, {}, 0, {}},
    {"OptClPrecio5",
     u"OptClPrecio"_s,
     5,
     "QRadioButton",
     u"Frame4"_s,
     u"Clase &5"_s,
     2280,
     480,
     975,
     195,
     u"precio5"_s,
     0,
     {}},
    {"OptClPrecio4",
     u"OptClPrecio"_s,
     4,
     "QRadioButton",
     u"Frame4"_s,
     u"Clase &4"_s,
     2280,
     240,
     975,
     195,
     u"Precio4"_s,
     0,
     {}},
    {"OptClPrecio3",
     u"OptClPrecio"_s,
     3,
     "QRadioButton",
     u"Frame4"_s,
     u"Clase &3"_s,
     1200,
     480,
     975,
     195,
     u"Precio3"_s,
     0,
     {}},
    {"OptClPrecio2",
     u"OptClPrecio"_s,
     2,
     "QRadioButton",
     u"Frame4"_s,
     u"Clase &2"_s,
     1200,
     240,
     975,
     195,
     u"Precio2"_s,
     0,
     {}},
    {"OptClPrecio1",
     u"OptClPrecio"_s,
     1,
     "QRadioButton",
     u"Frame4"_s,
     u"Clase &1"_s,
     120,
     480,
     975,
     195,
     u"Precio1"_s,
     0,
     {}},
    {"OptClPrecio0",
     u"OptClPrecio"_s,
     0,
     "QRadioButton",
     u"Frame4"_s,
     u"Costo"_s,
     120,
     240,
     975,
     195,
     u"Costo"_s,
     0,
     {}},
    {"ChkFiltroRubro",
     u"ChkFiltroRubro"_s,
     -1,
     "QCheckBox",
     u"Dalvemo"_s,
     u"Agrupar Por &Rubro"_s,
     5280,
     3240,
     1935,
     255,
     {},
     0,
     {}},
    {"ChkFiltroTipo",
     u"ChkFiltroTipo"_s,
     -1,
     "QCheckBox",
     u"Dalvemo"_s,
     u"Agrupar por &Tipo"_s,
     5280,
     3480,
     1935,
     255,
     {},
     0,
     {}},
};

// The controls of the window itself, not the parts of a control (the toolbar's buttons).
QList<QWidget*> windowControls(QWidget& window, QWidget* toolbar) {
  QList<QWidget*> controls;
  for (QWidget* widget : window.findChildren<QWidget*>()) {
    if (widget == toolbar || !toolbar->isAncestorOf(widget)) controls << widget;
  }
  return controls;
}

QWidget* find(QWidget& window, const QString& name, int index) {
  for (QWidget* widget : window.findChildren<QWidget*>(name)) {
    const QVariant member = widget->property("Index");
    if (index < 0 ? !member.isValid() : member == index) return widget;
  }
  return nullptr;
}

QString captionOf(QWidget& control) {
  if (auto* frame = qobject_cast<QGroupBox*>(&control)) return frame->title();
  if (auto* label = qobject_cast<QLabel*>(&control)) return label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(&control)) return button->text();
  return {};
}

class ControlTable : public WindowTest, public ::testing::WithParamInterface<Control> {};

TEST_P(ControlTable, IsCreatedAsLaidOut) {
  const Control& expected = GetParam();
  open();
  QWidget* control = find(*window, expected.name, expected.index);
  ASSERT_NE(control, nullptr);
  EXPECT_TRUE(control->inherits(expected.kind)) << control->metaObject()->className();
  ASSERT_NE(control->parentWidget(), nullptr);
  EXPECT_EQ(control->parentWidget()->objectName(), expected.container);
  EXPECT_EQ(captionOf(*control), expected.caption);

  // Within a pixel's rounding, at whatever resolution the screen has.
  const double slackX = 1440.0 / window->logicalDpiX(), slackY = pixelTwipsY();
  const QRect at = control->geometry();
  EXPECT_NEAR(twipsX(at.x()), expected.left, slackX);
  EXPECT_NEAR(twipsY(at.y()), expected.top, slackY);
  EXPECT_NEAR(twipsX(at.width()), expected.width, slackX);
  EXPECT_NEAR(twipsY(at.height()), expected.height, slackY);

  EXPECT_EQ(control->property("Tag").toString(), expected.dataTag);
  if (auto* field = qobject_cast<QLineEdit*>(control)) {
    EXPECT_EQ(field->maxLength(), expected.maxLength);
    EXPECT_EQ(control->property("DataField").toString(), expected.dataField);
    EXPECT_TRUE(field->text().isEmpty());
  }
  if (auto* box = qobject_cast<QCheckBox*>(control)) {
    EXPECT_EQ(runtime::CheckValue(*box), 0);
  }
  if (auto* option = qobject_cast<QRadioButton*>(control)) {
    const bool marked = (expected.name == u"optOrden"_s && expected.index == 0) ||
                        (expected.name == u"OptTipoReporte"_s && expected.index == 0) ||
                        (expected.name == u"OptClPrecio"_s && expected.index == 1);
    EXPECT_EQ(option->isChecked(), marked);
  }
  EXPECT_TRUE(control->isEnabled());
  EXPECT_FALSE(control->isHidden());
}

INSTANTIATE_TEST_SUITE_P(Window, ControlTable, ::testing::ValuesIn(kControls),
                         [](const auto& info) { return std::string(info.param.tag); });

TEST_F(WindowTest, HoldsExactlyTheFiftyControlsAndTheArraysByIndex) {
  open();
  EXPECT_EQ(windowControls(*window, window->TBarRep1).size(), 50);
  EXPECT_EQ(window->objectName(), u"Dalvemo"_s);
  EXPECT_EQ(window->windowTitle(), u"Dalvemo"_s);
  EXPECT_EQ(window->txtFields.Count(), 10);
  EXPECT_EQ(window->OptClPrecio.UBound(), 5);
  EXPECT_EQ(window->OptTipoReporte.UBound(), 1);
  EXPECT_EQ(&window->txtFields(8), find(*window, u"txtFields"_s, 8));
  EXPECT_EQ(&window->Label3(1), find(*window, u"Label3"_s, 1));
  // The toolbar keeps its own font.
  EXPECT_EQ(window->TBarRep1->font().family(), u"MS Sans Serif"_s);
  EXPECT_DOUBLE_EQ(window->TBarRep1->font().pointSizeF(), 8.25);
  EXPECT_EQ(window->TBarRep1->font().weight(), QFont::Normal);
}

TEST_F(WindowTest, KeepsItsWidthAndCannotBeResized) {
  open();
  show();
  EXPECT_NEAR(twipsX(window->width()), 7380, 1440.0 / window->logicalDpiX());
  EXPECT_EQ(window->minimumSize(), window->maximumSize());
  EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
}

// The Tab key from the article code "from" field once round the window: the criteria fields in the order of
// the ranges on screen, each option group once at its selected option, then back to the first field.
TEST_F(WindowTest, TabVisitsTheFieldsInScreenOrderAndEachOptionGroupOnce) {
  open();
  showActive();
  Dalvemo& w = *window;
  const std::vector<QWidget*> stops = {
      &w.txtFields(1),      &w.txtFields(4), &w.txtFields(5),  &w.txtFields(8), &w.txtFields(9),
      &w.txtFields(2),      &w.txtFields(3), &w.txtFields(6),  &w.txtFields(7), &w.optOrden(0),
      &w.OptTipoReporte(0), &w.ChkFiltro(0), &w.ChkFiltro(1),  &w.ChkFiltro(2), &w.ChkFiltro(3),
      &w.OptClPrecio(1),    w.chkorden,      w.ChkFiltroRubro, w.ChkFiltroTipo, w.ChkIVA,
      &w.txtFields(0)};
  w.txtFields(0).setFocus();
  ASSERT_TRUE(support::focusReaches(&w.txtFields(0)));
  for (QWidget* next : stops) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(support::focusReaches(next));
  }
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
  ASSERT_TRUE(support::focusReaches(w.ChkIVA));
}

TEST_F(WindowTest, TabEntersAnOptionGroupAtTheOptionSelectedByCodeFirst) {
  open();
  showActive();
  window->OptTipoReporte(1).setChecked(true);
  window->OptClPrecio(3).setChecked(true);
  window->optOrden(0).setFocus();
  ASSERT_TRUE(support::focusReaches(&window->optOrden(0)));
  QTest::keyClick(&window->optOrden(0), Qt::Key_Tab);
  ASSERT_TRUE(support::focusReaches(&window->OptTipoReporte(1)));
  window->ChkFiltro(3).setFocus();
  ASSERT_TRUE(support::focusReaches(&window->ChkFiltro(3)));
  QTest::keyClick(&window->ChkFiltro(3), Qt::Key_Tab);
  ASSERT_TRUE(support::focusReaches(&window->OptClPrecio(3)));
}

TEST_F(WindowTest, TabEntersAnOptionGroupAtTheOptionSelectedByCode) {
  open();
  showActive();
  // The group has had the focus at "&Ficha de Control"; then the settings select "Valorizado".
  window->OptTipoReporte(0).setFocus();
  ASSERT_TRUE(support::focusReaches(&window->OptTipoReporte(0)));
  QTest::keyClick(&window->OptTipoReporte(0), Qt::Key_Tab);
  ASSERT_TRUE(support::focusReaches(&window->ChkFiltro(0)));
  window->OptTipoReporte(1).setChecked(true);
  QTest::keyClick(&window->ChkFiltro(0), Qt::Key_Backtab, Qt::ShiftModifier);
  ASSERT_TRUE(support::focusReaches(&window->OptTipoReporte(1)));
}

// The suite numbers a box's states 0, 1, 2 (unticked, ticked, greyed); Qt numbers them 0, 2, 1.
TEST_F(WindowTest, CheckValuesMapToQtStatesAndAUserClickNeverGreysABox) {
  open();
  showActive();
  QCheckBox& box = window->ChkFiltro(1);
  runtime::SetCheckValue(box, 1);
  EXPECT_EQ(box.checkState(), Qt::Checked);
  EXPECT_EQ(runtime::CheckValue(box), 1);
  runtime::SetCheckValue(box, 2);
  EXPECT_EQ(box.checkState(), Qt::PartiallyChecked);
  EXPECT_EQ(runtime::CheckValue(box), 2);

  // From grey a click ticks the box; from then on clicks toggle between 0 and 1.
  const QPoint inside(5, box.height() / 2);
  for (int16_t expected : {1, 0, 1, 0}) {
    QTest::mouseClick(&box, Qt::LeftButton, {}, inside);
    EXPECT_EQ(runtime::CheckValue(box), expected);
  }
  // Greyed by someone who sets Qt's state directly, as restored settings may.
  box.setCheckState(Qt::PartiallyChecked);
  QTest::mouseClick(&box, Qt::LeftButton, {}, inside);
  QTest::mouseClick(&box, Qt::LeftButton, {}, inside);
  QTest::mouseClick(&box, Qt::LeftButton, {}, inside);
  EXPECT_EQ(runtime::CheckValue(box), 1);
  runtime::SetCheckValue(box, 0);
  EXPECT_EQ(box.checkState(), Qt::Unchecked);
}

}  // namespace
}  // namespace window_test
