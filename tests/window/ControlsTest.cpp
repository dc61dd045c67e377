// The window's controls against the table of them: one row per control (name, kind, container, caption,
// geometry, tab place, settings, initial state), and what must hold of the layout as a whole, derived from
// the rows: every control lies inside its container, the Tab key visits them in the order of their tab
// places, and no two controls overlap more than the table lays them over each other.
#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "WindowFixture.h"
#include "runtime/CheckValue.h"
#include "support/Eventually.h"

using namespace Qt::StringLiterals;

namespace window_test {
namespace {

enum class K { Toolbar, Frame, TextBox, Label, CheckBox, Option };

struct Control {
  QString name;
  int index;  // -1: not a member of a control array
  K kind;
  QString container;
  QString caption;               // as shown once the window has loaded
  int left, top, width, height;  // twips, within the container
  int tab;                       // the place in the tab order
  QString tag;
  int maxLength;
  QString dataField;
  bool selected;  // the option selected when the window opens

  std::string caseName() const {
    return name.toStdString() + (index >= 0 ? "_" + std::to_string(index) : std::string());
  }
  bool takesFocus() const { return kind == K::TextBox || kind == K::CheckBox || kind == K::Option; }
};
void PrintTo(const Control& row, std::ostream* os) {
  *os << row.caseName();
}

// In the order the window creates them. The article-code frame shows the configured name, "Código" without
// one.
// clang-format off
const Control kControls[] = {
    {u"TBarRep1"_s, -1, K::Toolbar, u"Dalvemo"_s, {}, 0, 0, 7335, 735, 21, {}, 0, {}, false},
    {u"frmCodigo"_s, -1, K::Frame, u"Dalvemo"_s, u"Código"_s, 0, 720, 5175, 615, 18, {}, 0, {}, false},
    {u"txtFields"_s, 0, K::TextBox, u"frmCodigo"_s, {}, 720, 240, 1815, 285, 0, u"V_MA_ARTICULOS"_s, 25, u"codigo_desde"_s, false},
    {u"txtFields"_s, 1, K::TextBox, u"frmCodigo"_s, {}, 3360, 240, 1695, 285, 1, u"V_MA_ARTICULOS"_s, 25, u"codigo_Hasta"_s, false},
    {u"Label1"_s, -1, K::Label, u"frmCodigo"_s, u"Desde:"_s, 120, 240, 1575, 255, 20, {}, 0, {}, false},
    {u"Label2"_s, -1, K::Label, u"frmCodigo"_s, u"Hasta:"_s, 2760, 240, 615, 255, 19, {}, 0, {}, false},
    {u"frmOrden"_s, -1, K::Frame, u"Dalvemo"_s, u"Ordenado por"_s, 5280, 720, 2055, 1575, 10, {}, 0, {}, false},
    {u"chkorden"_s, -1, K::CheckBox, u"frmOrden"_s, u"D&escendente"_s, 120, 1200, 1695, 255, 43, {}, 0, {}, false},
    {u"optOrden"_s, 0, K::Option, u"frmOrden"_s, u"&Código"_s, 120, 240, 975, 255, 14, u".idArticulo}"_s, 0, {}, true},
    {u"optOrden"_s, 1, K::Option, u"frmOrden"_s, u"&Rubro"_s, 120, 480, 1095, 255, 13, u".idrubro}"_s, 0, {}, false},
    {u"optOrden"_s, 2, K::Option, u"frmOrden"_s, u"Pro&veedor"_s, 120, 720, 1215, 255, 12, u".cuentaproveedor}"_s, 0, {}, false},
    {u"optOrden"_s, 3, K::Option, u"frmOrden"_s, u"&Descripción"_s, 120, 960, 1215, 255, 11, u".descripcion}"_s, 0, {}, false},
    {u"Frame2"_s, -1, K::Frame, u"Dalvemo"_s, u"Tipo Reporte"_s, 5280, 2280, 2055, 855, 28, {}, 0, {}, false},
    {u"OptTipoReporte"_s, 1, K::Option, u"Frame2"_s, u"Valorizado"_s, 120, 480, 1815, 255, 30, {}, 0, {}, false},
    {u"OptTipoReporte"_s, 0, K::Option, u"Frame2"_s, u"&Ficha de Control"_s, 120, 240, 1815, 255, 29, {}, 0, {}, true},
    {u"frmProveedores"_s, -1, K::Frame, u"Dalvemo"_s, u"Proveedo&res"_s, 0, 1320, 5175, 615, 25, {}, 0, {}, false},
    {u"txtFields"_s, 5, K::TextBox, u"frmProveedores"_s, {}, 3360, 240, 1575, 285, 3, u"MA_CUENTAS"_s, 15, u"prov_Hasta"_s, false},
    {u"txtFields"_s, 4, K::TextBox, u"frmProveedores"_s, {}, 720, 240, 1575, 285, 2, u"MA_CUENTAS"_s, 15, u"prov_desde"_s, false},
    {u"Label6"_s, -1, K::Label, u"frmProveedores"_s, u"Hasta:"_s, 2760, 240, 495, 255, 27, {}, 0, {}, false},
    {u"Label5"_s, -1, K::Label, u"frmProveedores"_s, u"Desde:"_s, 120, 240, 1215, 255, 26, {}, 0, {}, false},
    {u"Frame5"_s, -1, K::Frame, u"Dalvemo"_s, u"Descripcio&nes"_s, 0, 1920, 5175, 975, 44, {}, 0, {}, false},
    {u"txtFields"_s, 9, K::TextBox, u"Frame5"_s, {}, 720, 600, 4335, 285, 5, {}, 50, u"Descripcion_Hasta"_s, false},
    {u"txtFields"_s, 8, K::TextBox, u"Frame5"_s, {}, 720, 240, 4335, 285, 4, {}, 50, u"Descripcion_desde"_s, false},
    {u"Label4"_s, 2, K::Label, u"Frame5"_s, u"Hasta:"_s, 120, 600, 495, 255, 46, {}, 0, {}, false},
    {u"Label3"_s, 2, K::Label, u"Frame5"_s, u"Desde:"_s, 120, 240, 615, 255, 45, {}, 0, {}, false},
    {u"frmRubros"_s, -1, K::Frame, u"Dalvemo"_s, u"Rubros"_s, 0, 2880, 5175, 615, 15, {}, 0, {}, false},
    {u"txtFields"_s, 2, K::TextBox, u"frmRubros"_s, {}, 720, 240, 735, 285, 6, u"V_TA_RUBROS"_s, 4, u"rubros_desde"_s, false},
    {u"txtFields"_s, 3, K::TextBox, u"frmRubros"_s, {}, 3360, 240, 735, 285, 7, u"V_TA_RUBROS"_s, 4, u"rubros_Hasta"_s, false},
    {u"Label3"_s, 0, K::Label, u"frmRubros"_s, u"Desde:"_s, 120, 240, 615, 255, 17, {}, 0, {}, false},
    {u"Label4"_s, 0, K::Label, u"frmRubros"_s, u"Hasta:"_s, 2760, 240, 495, 255, 16, {}, 0, {}, false},
    {u"Frame1"_s, -1, K::Frame, u"Dalvemo"_s, u"Tipo de Artículo"_s, 0, 3480, 5175, 615, 22, {}, 0, {}, false},
    {u"txtFields"_s, 7, K::TextBox, u"Frame1"_s, {}, 3360, 240, 735, 285, 9, u"V_TA_TIPOARTICULO"_s, 4, u"TIPO_Hasta"_s, false},
    {u"txtFields"_s, 6, K::TextBox, u"Frame1"_s, {}, 720, 240, 735, 285, 8, u"V_TA_TIPOARTICULO"_s, 4, u"TIPO_desde"_s, false},
    {u"Label4"_s, 1, K::Label, u"Frame1"_s, u"Hasta:"_s, 2760, 240, 615, 255, 24, {}, 0, {}, false},
    {u"Label3"_s, 1, K::Label, u"Frame1"_s, u"Desde:"_s, 120, 240, 615, 255, 23, {}, 0, {}, false},
    {u"Frame3"_s, -1, K::Frame, u"Dalvemo"_s, u"Adicionales"_s, 0, 4080, 7335, 495, 31, {}, 0, {}, false},
    {u"ChkFiltro"_s, 3, K::CheckBox, u"Frame3"_s, u"S&uspendido"_s, 5160, 240, 1335, 195, 35, u"{V_MA_ARTICULOS.SUSPENDIDO}= 1"_s, 0, {}, false},
    {u"ChkFiltro"_s, 2, K::CheckBox, u"Frame3"_s, u"E&xento"_s, 3720, 240, 855, 195, 34, u"{V_MA_ARTICULOS.EXENTO}= 1"_s, 0, {}, false},
    {u"ChkFiltro"_s, 1, K::CheckBox, u"Frame3"_s, u"Usa &Lote"_s, 1920, 240, 1095, 195, 33, u"{V_MA_ARTICULOS.USALOTE}= 1"_s, 0, {}, false},
    {u"ChkFiltro"_s, 0, K::CheckBox, u"Frame3"_s, u"Usa &Serie"_s, 240, 240, 1335, 195, 32, u"{V_MA_ARTICULOS.USASERIE} = 1"_s, 0, {}, false},
    {u"Frame4"_s, -1, K::Frame, u"Dalvemo"_s, {}, 0, 4560, 7335, 855, 36, {}, 0, {}, false},
    {u"ChkIVA"_s, -1, K::CheckBox, u"Frame4"_s, u"Incluir &IVA"_s, 3720, 240, 1095, 255, 49, {}, 0, {}, false},
    {u"OptClPrecio"_s, 5, K::Option, u"Frame4"_s, u"Clase &5"_s, 2280, 480, 975, 195, 42, u"precio5"_s, 0, {}, false},
    {u"OptClPrecio"_s, 4, K::Option, u"Frame4"_s, u"Clase &4"_s, 2280, 240, 975, 195, 41, u"Precio4"_s, 0, {}, false},
    {u"OptClPrecio"_s, 3, K::Option, u"Frame4"_s, u"Clase &3"_s, 1200, 480, 975, 195, 40, u"Precio3"_s, 0, {}, false},
    {u"OptClPrecio"_s, 2, K::Option, u"Frame4"_s, u"Clase &2"_s, 1200, 240, 975, 195, 39, u"Precio2"_s, 0, {}, false},
    {u"OptClPrecio"_s, 1, K::Option, u"Frame4"_s, u"Clase &1"_s, 120, 480, 975, 195, 38, u"Precio1"_s, 0, {}, true},
    {u"OptClPrecio"_s, 0, K::Option, u"Frame4"_s, u"Costo"_s, 120, 240, 975, 195, 37, u"Costo"_s, 0, {}, false},
    {u"ChkFiltroRubro"_s, -1, K::CheckBox, u"Dalvemo"_s, u"Agrupar Por &Rubro"_s, 5280, 3240, 1935, 255, 47, {}, 0, {}, false},
    {u"ChkFiltroTipo"_s, -1, K::CheckBox, u"Dalvemo"_s, u"Agrupar por &Tipo"_s, 5280, 3480, 1935, 255, 48, {}, 0, {}, false},
};
// clang-format on

QWidget* find(QWidget& window, const QString& name, int index) {
  for (QWidget* widget : window.findChildren<QWidget*>(name)) {
    const QVariant member = widget->property("Index");
    if (index < 0 ? !member.isValid() : member == index) return widget;
  }
  return nullptr;
}
QWidget* find(QWidget& window, const Control& row) {
  return find(window, row.name, row.index);
}

const char* className(K kind) {
  switch (kind) {
    case K::Toolbar:
      return "components::TBarRep";
    case K::Frame:
      return "QGroupBox";
    case K::TextBox:
      return "QLineEdit";
    case K::Label:
      return "QLabel";
    case K::CheckBox:
      return "QCheckBox";
    case K::Option:
      return "QRadioButton";
  }
  return "";
}

QString captionOf(QWidget& control) {
  if (auto* frame = qobject_cast<QGroupBox*>(&control)) return frame->title();
  if (auto* label = qobject_cast<QLabel*>(&control)) return label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(&control)) return button->text();
  return {};
}

class ControlTable : public WindowTest, public ::testing::WithParamInterface<Control> {};

TEST_P(ControlTable, IsCreatedAsTheRowSays) {
  const Control& expected = GetParam();
  open();
  QWidget* control = find(*window, expected);
  ASSERT_NE(control, nullptr);
  EXPECT_TRUE(control->inherits(className(expected.kind))) << control->metaObject()->className();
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

  EXPECT_EQ(control->property("Tag").toString(), expected.tag);
  if (auto* field = qobject_cast<QLineEdit*>(control)) {
    EXPECT_EQ(field->maxLength(), expected.maxLength);
    EXPECT_EQ(control->property("DataField").toString(), expected.dataField);
    EXPECT_TRUE(field->text().isEmpty());
  }
  if (auto* box = qobject_cast<QCheckBox*>(control)) {
    EXPECT_EQ(runtime::CheckValue(*box), 0);
  }
  if (auto* option = qobject_cast<QRadioButton*>(control)) {
    EXPECT_EQ(option->isChecked(), expected.selected);
  }
  EXPECT_TRUE(control->isEnabled());
  EXPECT_FALSE(control->isHidden());
}

INSTANTIATE_TEST_SUITE_P(Window, ControlTable, ::testing::ValuesIn(kControls),
                         [](const auto& info) { return info.param.caseName(); });

// The controls of the window itself, not the parts of a control (the toolbar's buttons).
QList<QWidget*> windowControls(QWidget& window, QWidget* toolbar) {
  QList<QWidget*> controls;
  for (QWidget* widget : window.findChildren<QWidget*>()) {
    if (widget == toolbar || !toolbar->isAncestorOf(widget)) controls << widget;
  }
  return controls;
}

TEST_F(WindowTest, HoldsTheControlsOfTheTableAndNoOthersAndTheArraysByIndex) {
  open();
  const QList<QWidget*> controls = windowControls(*window, window->TBarRep1);
  EXPECT_EQ(controls.size(), static_cast<qsizetype>(std::size(kControls)));
  for (const Control& row : kControls) EXPECT_TRUE(controls.contains(find(*window, row))) << row.caseName();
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

// At the height of the valued report, where the whole price-class frame is in view.
TEST_F(WindowTest, EveryControlLiesInsideItsContainer) {
  open();
  showActive();
  QTest::mouseClick(&window->OptTipoReporte(1), Qt::LeftButton);
  ASSERT_NEAR(outerHeightTwips(), 5865, pixelTwipsY());
  for (const Control& row : kControls) {
    QWidget* control = find(*window, row);
    ASSERT_NE(control, nullptr) << row.caseName();
    EXPECT_TRUE(control->parentWidget()->rect().contains(control->geometry()))
        << row.caseName() << " lies outside " << row.container.toStdString();
  }
}

// The Tab key from the first place of the order once round the window: the controls that take the focus in
// the order of their tab places, an option group once, at its selected option; then back to the first. Shift
// and Tab go the other way.
TEST_F(WindowTest, TabVisitsTheControlsInTheOrderOfTheirTabPlacesAndEachOptionGroupOnce) {
  open();
  showActive();
  std::vector<const Control*> rows;
  for (const Control& row : kControls) rows.push_back(&row);
  std::sort(rows.begin(), rows.end(), [](const Control* a, const Control* b) { return a->tab < b->tab; });
  std::vector<QWidget*> stops;
  for (const Control* row : rows) {
    if (row->takesFocus() && (row->kind != K::Option || row->selected)) stops.push_back(find(*window, *row));
  }
  ASSERT_EQ(stops.size(), 21u) << "ten criteria fields, three option groups, eight check boxes";

  stops.front()->setFocus();
  ASSERT_TRUE(support::focusReaches(stops.front()));
  for (size_t i = 1; i <= stops.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(support::focusReaches(stops[i % stops.size()])) << "after Tab number " << i;
  }
  for (size_t i = stops.size(); i-- > 0;) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(support::focusReaches(stops[i])) << "after Shift+Tab back to place " << i;
  }
}

// Two controls of one container may share an edge: the rows lie on a grid of 240 twips with heights of 255
// and frames abut, so neighbours overlap by 15 twips, a pixel on a screen of 96 dpi. Deeper than that, a
// control may overlap another only where the table itself lays the two over each other, and there the table
// lays only labels over text boxes ("Desde:" over the code and supplier boxes); that the box lies on top and
// takes the press is the overlap test's (OverlapTest.cpp), derived from the same geometry.
TEST_F(WindowTest, NoTwoControlsOverlapMoreThanTheTableLaysThemOverEachOther) {
  open();
  show();
  const double edgeX = 15 + 1440.0 / window->logicalDpiX(), edgeY = 15 + pixelTwipsY();
  const auto depth = [](int start1, int length1, int start2, int length2) {
    return std::min(start1 + length1, start2 + length2) - std::max(start1, start2);
  };
  for (size_t i = 0; i < std::size(kControls); ++i) {
    for (size_t j = i + 1; j < std::size(kControls); ++j) {
      const Control& a = kControls[i];
      const Control& b = kControls[j];
      if (a.container != b.container) continue;
      const QRect ra = find(*window, a)->geometry(), rb = find(*window, b)->geometry();
      const double overX = twipsX(depth(ra.x(), ra.width(), rb.x(), rb.width()));
      const double overY = twipsY(depth(ra.y(), ra.height(), rb.y(), rb.height()));
      if (overX <= 0 || overY <= 0 || overX <= edgeX || overY <= edgeY) continue;

      const int tableX = depth(a.left, a.width, b.left, b.width);
      const int tableY = depth(a.top, a.height, b.top, b.height);
      EXPECT_TRUE(tableX > 15 && tableY > 15)
          << a.caseName() << " and " << b.caseName() << " overlap by " << overX << " x " << overY
          << " twips, which the table does not lay out";
      const bool labelOverBox =
          (a.kind == K::Label && b.kind == K::TextBox) || (a.kind == K::TextBox && b.kind == K::Label);
      EXPECT_TRUE(labelOverBox) << a.caseName() << " and " << b.caseName() << " overlap";
    }
  }
}

TEST_F(WindowTest, KeepsItsWidthAndCannotBeResized) {
  open();
  show();
  EXPECT_NEAR(twipsX(window->width()), 7380, 1440.0 / window->logicalDpiX());
  EXPECT_EQ(window->minimumSize(), window->maximumSize());
  EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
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
