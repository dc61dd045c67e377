// The window's controls and life cycle.
#include "Dalvemo.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QWindow>
#include <initializer_list>
#include <vector>

#include "HandlerGuard.h"
#include "ProperCase.h"
#include "TextBox.h"
#include "Twips.h"
#include "components/Components.h"
#include "runtime/CheckValue.h"
#include "runtime/KeyCodes.h"
#include "session/ModGlobal.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int kClientWidth = 7380;
constexpr int kLaidOutClientHeight = 4620;
constexpr int kShortOuterHeight = 4995;  // "&Ficha de Control": the price-class frame out of view
constexpr int kTallOuterHeight = 5865;   // "Valorizado": the price-class frame in view
// The outer height that the program asked for, kept so that the client area can follow once the window system
// reports the real frame.
constexpr char kOuterHeightProperty[] = "OuterHeightTwips";

void place(QWidget& control, int left, int top, int width, int height) {
  const int dpiX = control.logicalDpiX();
  const int dpiY = control.logicalDpiY();
  control.setGeometry(report_window::TwipsToPixels(left, dpiX), report_window::TwipsToPixels(top, dpiY),
                      report_window::TwipsToPixels(width, dpiX), report_window::TwipsToPixels(height, dpiY));
}

template <class Control>
Control* named(Control* control, const QString& name) {
  control->setObjectName(name);
  return control;
}

QGroupBox* frame(QWidget* container, const QString& caption, int left, int top, int width, int height) {
  auto* control = new QGroupBox(caption, container);
  control->setProperty("Tag", QString());
  place(*control, left, top, width, height);
  return control;
}

QLabel* label(QWidget* container, const QString& caption, int left, int top, int width, int height) {
  auto* control = new QLabel(caption, container);
  control->setProperty("Tag", QString());
  place(*control, left, top, width, height);
  return control;
}

QLineEdit* textBox(QWidget* container, int left, int top, int width, int height, const QString& tag,
                   int maxLength, const QString& dataField) {
  auto* control = new QLineEdit(container);
  control->setProperty("Tag", tag);
  report_window::SetTypingLimit(*control, maxLength);
  control->setProperty("DataField", dataField);
  place(*control, left, top, width, height);
  return control;
}

QCheckBox* checkBox(QWidget* container, const QString& caption, int left, int top, int width, int height,
                    const QString& tag = {}) {
  auto* control = new QCheckBox(caption, container);
  control->setProperty("Tag", tag);
  runtime::KeepUserClicksTwoState(*control);
  place(*control, left, top, width, height);
  return control;
}

QRadioButton* option(QWidget* container, const QString& caption, int left, int top, int width, int height,
                     const QString& tag = {}) {
  auto* control = new QRadioButton(caption, container);
  control->setProperty("Tag", tag);
  place(*control, left, top, width, height);
  return control;
}

// An option group is one stop of the tab order, at its selected option. Qt's auto-exclusive buttons make the
// focused one the group's stop only once one of them has had the focus, and not when code selects another, so
// the stop follows the selection here; with none selected the group's first option in tab order is the stop.
void keepOneTabStop(const std::vector<QRadioButton*>& group) {
  const auto fix = [group] {
    QRadioButton* stop = group.front();
    for (QRadioButton* member : group) {
      if (member->isChecked()) stop = member;
    }
    for (QRadioButton* member : group) {
      const Qt::FocusPolicy policy = member->focusPolicy();
      member->setFocusPolicy(member == stop ? Qt::FocusPolicy(policy | Qt::TabFocus)
                                            : Qt::FocusPolicy(policy & ~Qt::TabFocus));
    }
  };
  for (QRadioButton* member : group) QObject::connect(member, &QRadioButton::toggled, member, fix);
  fix();
}

int frameHeight(const QWidget& window) {
  const QWindow* handle = window.windowHandle();
  const QMargins frame = handle ? handle->frameMargins() : QMargins();
  // The window's outer heights count a title bar and borders. Without a window manager (a bare X server) no
  // frame is reported at all, and before the window is first shown none is known; the offscreen platform
  // reports a thin border and no title bar. In these cases the window takes the frame its heights were chosen
  // for, 375 twips (4995 outer for a client area of 4620), so that at the shorter height the client area is
  // as laid out.
  if (frame.top() > frame.bottom()) return frame.top() + frame.bottom();
  return report_window::TwipsToPixels(kShortOuterHeight - kLaidOutClientHeight, window.logicalDpiY());
}

// Fixes the window's size to the laid-out client width and to the client height that gives the outer height
// asked for.
void fitToOuterHeight(QWidget& window) {
  const QVariant outer = window.property(kOuterHeightProperty);
  if (!outer.isValid()) return;
  const int height = report_window::TwipsToPixels(outer.toInt(), window.logicalDpiY()) - frameHeight(window);
  const QSize size(report_window::TwipsToPixels(kClientWidth, window.logicalDpiX()), height);
  if (window.minimumSize() != size || window.maximumSize() != size) window.setFixedSize(size);
}

void setOuterHeight(QWidget& window, int twips) {
  window.setProperty(kOuterHeightProperty, twips);
  fitToOuterHeight(window);
}

// The unload handler ignores every failure of a step (failures are exceptions derived from std::exception).
template <class Step>
void ignoringFailure(Step step) {
  try {
    step();
  } catch (const std::exception&) {
  }
}

}  // namespace

Dalvemo::Dalvemo(QWidget* parent) : QWidget(parent) {
  TheDalvemo = this;
  createControls();
  connect(TBarRep1, &components::TBarRep::ButtonClick, this, [this](const QString& key) {
    QString Key = key;
    report_window::RunHandler([&] { TBarRep1_ButtonClick(Key); });
  });
  installEventFilter(this);
  for (int index : txtFields.Indexes()) txtFields(index).installEventFilter(this);
  for (int index : OptTipoReporte.Indexes()) OptTipoReporte(index).installEventFilter(this);
  report_window::RunHandler([this] { Form_Load(); });
}

Dalvemo::~Dalvemo() {
  if (TheDalvemo == this) TheDalvemo = nullptr;
}

void Dalvemo::Form_Load() {
  ModGlobal::StartSession();
  QVariant mode = QVariant::fromValue<int16_t>(0);
  components::generalTools().PrepareWindow(*this, mode);
  ModGlobal::DressForm(*this);
  TBarRep1->SetLookupButtonEnabled(false);
  TablaPrincipal = u"V_MA_ARTICULOS"_s;
  OptTipoReporte_MouseDown(0, runtime::mouse::kLeftButton, 0, 0, 0);
  frmCodigo->setTitle(report_window::ArticleCodeTitle(ModGlobal::Cfg(u"NombreArticulos"_s)));
  components::generalTools().ApplyWindowSettings(*this);
  // From 0, not from the array's lower bound: a missing member 0 is an error, as it is in the suite.
  for (int i = 0; i <= OptTipoReporte.UBound(); ++i) {
    if (OptTipoReporte(i).isChecked()) {
      OptTipoReporte_MouseDown(static_cast<int16_t>(i), runtime::mouse::kLeftButton, 0, 0, 0);
      break;
    }
  }
}

void Dalvemo::Form_Unload(int16_t& Cancel) {
  (void)Cancel;  // never set: an unload is never refused
  ignoringFailure([this] { components::generalTools().ReleaseWindow(*this); });
  ignoringFailure([this] { hide(); });
  ignoringFailure([] { TheDalvemo = nullptr; });
  ignoringFailure([] { components::platform().EndProgram(0); });
}

void Dalvemo::OptTipoReporte_MouseDown(int16_t Index, int16_t, int16_t, float, float) {
  setOuterHeight(*this, Index == 0 ? kShortOuterHeight : kTallOuterHeight);
}

bool Dalvemo::eventFilter(QObject* watched, QEvent* event) {
  if (watched == this) {
    // The window manager's frame becomes known only after the window is shown, with its first moves.
    if (event->type() == QEvent::Show || event->type() == QEvent::Move) fitToOuterHeight(*this);
    return false;
  }
  for (int index : txtFields.Indexes()) {
    if (watched == &txtFields(index)) {
      bool consumed = false;
      report_window::RunHandler([&] { consumed = routeFieldEvent(txtFields(index), event); });
      return consumed;
    }
  }
  if (event->type() == QEvent::MouseButtonPress) {
    for (int index : OptTipoReporte.Indexes()) {
      if (watched != &OptTipoReporte(index)) continue;
      // Before the option's own handling: a press runs the handler whether or not it ends in a click.
      const auto& press = static_cast<const QMouseEvent&>(*event);
      const QPointF at = press.position();
      report_window::RunHandler([&] {
        OptTipoReporte_MouseDown(static_cast<int16_t>(index), runtime::MouseButtonOf(press.button()),
                                 runtime::ShiftStateOf(press.modifiers()),
                                 report_window::PixelsToTwips(at.x(), logicalDpiX()),
                                 report_window::PixelsToTwips(at.y(), logicalDpiY()));
      });
      break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void Dalvemo::closeEvent(QCloseEvent* event) {
  int16_t Cancel = 0;
  report_window::RunHandler([&] { Form_Unload(Cancel); });
  if (Cancel != 0) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

void Dalvemo::createControls() {
  setObjectName(u"Dalvemo"_s);
  setWindowTitle(u"Dalvemo"_s);
  // A fixed border: no maximise button, and the size is fixed by the report type.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setOuterHeight(*this, kShortOuterHeight);

  TBarRep1 = named(components::TBarRep::Create(this), u"TBarRep1"_s);
  // The toolbar keeps a font of its own; Qt has no character set to give (the toolbar's is 0, Western).
  QFont toolbarFont(u"MS Sans Serif"_s);
  toolbarFont.setPointSizeF(8.25);
  toolbarFont.setWeight(QFont::Normal);
  TBarRep1->setFont(toolbarFont);
  place(*TBarRep1, 0, 0, 7335, 735);

  frmCodigo = named(frame(this, u"Co&digo"_s, 0, 720, 5175, 615), u"frmCodigo"_s);
  txtFields.Add(0, textBox(frmCodigo, 720, 240, 1815, 285, u"V_MA_ARTICULOS"_s, 25, u"codigo_desde"_s));
  txtFields.Add(1, textBox(frmCodigo, 3360, 240, 1695, 285, u"V_MA_ARTICULOS"_s, 25, u"codigo_Hasta"_s));
  Label1 = named(label(frmCodigo, u"Desde:"_s, 120, 240, 1575, 255), u"Label1"_s);
  Label2 = named(label(frmCodigo, u"Hasta:"_s, 2760, 240, 615, 255), u"Label2"_s);

  frmOrden = named(frame(this, u"Ordenado por"_s, 5280, 720, 2055, 1575), u"frmOrden"_s);
  chkorden = named(checkBox(frmOrden, u"D&escendente"_s, 120, 1200, 1695, 255), u"chkorden"_s);
  optOrden.Add(0, option(frmOrden, u"&Código"_s, 120, 240, 975, 255, u".idArticulo}"_s));
  optOrden.Add(1, option(frmOrden, u"&Rubro"_s, 120, 480, 1095, 255, u".idrubro}"_s));
  optOrden.Add(2, option(frmOrden, u"Pro&veedor"_s, 120, 720, 1215, 255, u".cuentaproveedor}"_s));
  optOrden.Add(3, option(frmOrden, u"&Descripción"_s, 120, 960, 1215, 255, u".descripcion}"_s));

  Frame2 = named(frame(this, u"Tipo Reporte"_s, 5280, 2280, 2055, 855), u"Frame2"_s);
  OptTipoReporte.Add(1, option(Frame2, u"Valorizado"_s, 120, 480, 1815, 255));
  OptTipoReporte.Add(0, option(Frame2, u"&Ficha de Control"_s, 120, 240, 1815, 255));

  frmProveedores = named(frame(this, u"Proveedo&res"_s, 0, 1320, 5175, 615), u"frmProveedores"_s);
  txtFields.Add(5, textBox(frmProveedores, 3360, 240, 1575, 285, u"MA_CUENTAS"_s, 15, u"prov_Hasta"_s));
  txtFields.Add(4, textBox(frmProveedores, 720, 240, 1575, 285, u"MA_CUENTAS"_s, 15, u"prov_desde"_s));
  Label6 = named(label(frmProveedores, u"Hasta:"_s, 2760, 240, 495, 255), u"Label6"_s);
  Label5 = named(label(frmProveedores, u"Desde:"_s, 120, 240, 1215, 255), u"Label5"_s);

  Frame5 = named(frame(this, u"Descripcio&nes"_s, 0, 1920, 5175, 975), u"Frame5"_s);
  txtFields.Add(9, textBox(Frame5, 720, 600, 4335, 285, QString(), 50, u"Descripcion_Hasta"_s));
  txtFields.Add(8, textBox(Frame5, 720, 240, 4335, 285, QString(), 50, u"Descripcion_desde"_s));
  Label4.Add(2, label(Frame5, u"Hasta:"_s, 120, 600, 495, 255));
  Label3.Add(2, label(Frame5, u"Desde:"_s, 120, 240, 615, 255));

  frmRubros = named(frame(this, u"Rubros"_s, 0, 2880, 5175, 615), u"frmRubros"_s);
  txtFields.Add(2, textBox(frmRubros, 720, 240, 735, 285, u"V_TA_RUBROS"_s, 4, u"rubros_desde"_s));
  txtFields.Add(3, textBox(frmRubros, 3360, 240, 735, 285, u"V_TA_RUBROS"_s, 4, u"rubros_Hasta"_s));
  Label3.Add(0, label(frmRubros, u"Desde:"_s, 120, 240, 615, 255));
  Label4.Add(0, label(frmRubros, u"Hasta:"_s, 2760, 240, 495, 255));

  Frame1 = named(frame(this, u"Tipo de Artículo"_s, 0, 3480, 5175, 615), u"Frame1"_s);
  txtFields.Add(7, textBox(Frame1, 3360, 240, 735, 285, u"V_TA_TIPOARTICULO"_s, 4, u"TIPO_Hasta"_s));
  txtFields.Add(6, textBox(Frame1, 720, 240, 735, 285, u"V_TA_TIPOARTICULO"_s, 4, u"TIPO_desde"_s));
  Label4.Add(1, label(Frame1, u"Hasta:"_s, 2760, 240, 615, 255));
  Label3.Add(1, label(Frame1, u"Desde:"_s, 120, 240, 615, 255));

  Frame3 = named(frame(this, u"Adicionales"_s, 0, 4080, 7335, 495), u"Frame3"_s);
  ChkFiltro.Add(
      3, checkBox(Frame3, u"S&uspendido"_s, 5160, 240, 1335, 195, u"{V_MA_ARTICULOS.SUSPENDIDO}= 1"_s));
  ChkFiltro.Add(2, checkBox(Frame3, u"E&xento"_s, 3720, 240, 855, 195, u"{V_MA_ARTICULOS.EXENTO}= 1"_s));
  ChkFiltro.Add(1, checkBox(Frame3, u"Usa &Lote"_s, 1920, 240, 1095, 195, u"{V_MA_ARTICULOS.USALOTE}= 1"_s));
  ChkFiltro.Add(0,
                checkBox(Frame3, u"Usa &Serie"_s, 240, 240, 1335, 195, u"{V_MA_ARTICULOS.USASERIE} = 1"_s));

  Frame4 = named(frame(this, QString(), 0, 4560, 7335, 855), u"Frame4"_s);
  ChkIVA = named(checkBox(Frame4, u"Incluir &IVA"_s, 3720, 240, 1095, 255), u"ChkIVA"_s);
  OptClPrecio.Add(5, option(Frame4, u"Clase &5"_s, 2280, 480, 975, 195, u"precio5"_s));
  OptClPrecio.Add(4, option(Frame4, u"Clase &4"_s, 2280, 240, 975, 195, u"Precio4"_s));
  OptClPrecio.Add(3, option(Frame4, u"Clase &3"_s, 1200, 480, 975, 195, u"Precio3"_s));
  OptClPrecio.Add(2, option(Frame4, u"Clase &2"_s, 1200, 240, 975, 195, u"Precio2"_s));
  OptClPrecio.Add(1, option(Frame4, u"Clase &1"_s, 120, 480, 975, 195, u"Precio1"_s));
  OptClPrecio.Add(0, option(Frame4, u"Costo"_s, 120, 240, 975, 195, u"Costo"_s));

  ChkFiltroRubro = named(checkBox(this, u"Agrupar Por &Rubro"_s, 5280, 3240, 1935, 255), u"ChkFiltroRubro"_s);
  ChkFiltroTipo = named(checkBox(this, u"Agrupar por &Tipo"_s, 5280, 3480, 1935, 255), u"ChkFiltroTipo"_s);

  optOrden(0).setChecked(true);
  OptTipoReporte(0).setChecked(true);
  OptClPrecio(1).setChecked(true);
  keepOneTabStop({&optOrden(3), &optOrden(2), &optOrden(1), &optOrden(0)});
  keepOneTabStop({&OptTipoReporte(0), &OptTipoReporte(1)});
  keepOneTabStop(
      {&OptClPrecio(0), &OptClPrecio(1), &OptClPrecio(2), &OptClPrecio(3), &OptClPrecio(4), &OptClPrecio(5)});

  // Places 0 to 49 of the tab order. Frames, labels and a toolbar without a focusable part hold a place but
  // take no focus.
  const std::initializer_list<QWidget*> tabOrder = {&txtFields(0),
                                                    &txtFields(1),
                                                    &txtFields(4),
                                                    &txtFields(5),
                                                    &txtFields(8),
                                                    &txtFields(9),
                                                    &txtFields(2),
                                                    &txtFields(3),
                                                    &txtFields(6),
                                                    &txtFields(7),
                                                    frmOrden,
                                                    &optOrden(3),
                                                    &optOrden(2),
                                                    &optOrden(1),
                                                    &optOrden(0),
                                                    frmRubros,
                                                    &Label4(0),
                                                    &Label3(0),
                                                    frmCodigo,
                                                    Label2,
                                                    Label1,
                                                    TBarRep1,
                                                    Frame1,
                                                    &Label3(1),
                                                    &Label4(1),
                                                    frmProveedores,
                                                    Label5,
                                                    Label6,
                                                    Frame2,
                                                    &OptTipoReporte(0),
                                                    &OptTipoReporte(1),
                                                    Frame3,
                                                    &ChkFiltro(0),
                                                    &ChkFiltro(1),
                                                    &ChkFiltro(2),
                                                    &ChkFiltro(3),
                                                    Frame4,
                                                    &OptClPrecio(0),
                                                    &OptClPrecio(1),
                                                    &OptClPrecio(2),
                                                    &OptClPrecio(3),
                                                    &OptClPrecio(4),
                                                    &OptClPrecio(5),
                                                    chkorden,
                                                    Frame5,
                                                    &Label3(2),
                                                    &Label4(2),
                                                    ChkFiltroRubro,
                                                    ChkFiltroTipo,
                                                    ChkIVA};
  QWidget* previous = nullptr;
  for (QWidget* control : tabOrder) {
    if (control->focusPolicy() == Qt::NoFocus) continue;
    if (previous) setTabOrder(previous, control);
    previous = control;
  }
}
