/*
 * Describes the window's controls as one constant table, with positions and sizes in twips
 * relative to the container, and works out nesting and overlap from it. The window creates its
 * widgets in table order and looks up each container among those already made, so a frame must
 * stand before the controls it holds. Tab order comes from a column of its own, not from the row
 * order. Containers are linked by name; the functions below follow those links to get window
 * coordinates, from which they find the labels and frames that must be stacked under a control
 * that takes input.
 */
#include "Dalvemo_Controls.h"

#include <array>

namespace report_window {

namespace {

using K = ControlKind;

// Tags and fields are the texts that the request builder and the lookups read; captions are shown as written,
// "&" marking the access key.
// clang-format off
constexpr std::array<ControlEntry, 50> kControls = {{
    {u"TBarRep1", -1, K::Toolbar, {}, {}, 0, 0, 7335, 735, 21, {}, 0, {}, false},
    {u"frmCodigo", -1, K::Frame, {}, u"Co&digo", 0, 720, 5175, 615, 18, {}, 0, {}, false},
    {u"txtFields", 0, K::TextBox, u"frmCodigo", {}, 720, 240, 1815, 285, 0, u"V_MA_ARTICULOS", 25, u"codigo_desde", false},
    {u"txtFields", 1, K::TextBox, u"frmCodigo", {}, 3360, 240, 1695, 285, 1, u"V_MA_ARTICULOS", 25, u"codigo_Hasta", false},
    {u"Label1", -1, K::Label, u"frmCodigo", u"Desde:", 120, 240, 1575, 255, 20, {}, 0, {}, false},
    {u"Label2", -1, K::Label, u"frmCodigo", u"Hasta:", 2760, 240, 615, 255, 19, {}, 0, {}, false},
    {u"frmOrden", -1, K::Frame, {}, u"Ordenado por", 5280, 720, 2055, 1575, 10, {}, 0, {}, false},
    {u"chkorden", -1, K::CheckBox, u"frmOrden", u"D&escendente", 120, 1200, 1695, 255, 43, {}, 0, {}, false},
    {u"optOrden", 0, K::OptionButton, u"frmOrden", u"&Código", 120, 240, 975, 255, 14, u".idArticulo}", 0, {}, true},
    {u"optOrden", 1, K::OptionButton, u"frmOrden", u"&Rubro", 120, 480, 1095, 255, 13, u".idrubro}", 0, {}, false},
    {u"optOrden", 2, K::OptionButton, u"frmOrden", u"Pro&veedor", 120, 720, 1215, 255, 12, u".cuentaproveedor}", 0, {}, false},
    {u"optOrden", 3, K::OptionButton, u"frmOrden", u"&Descripción", 120, 960, 1215, 255, 11, u".descripcion}", 0, {}, false},
    {u"Frame2", -1, K::Frame, {}, u"Tipo Reporte", 5280, 2280, 2055, 855, 28, {}, 0, {}, false},
    {u"OptTipoReporte", 1, K::OptionButton, u"Frame2", u"Valorizado", 120, 480, 1815, 255, 30, {}, 0, {}, false},
    {u"OptTipoReporte", 0, K::OptionButton, u"Frame2", u"&Ficha de Control", 120, 240, 1815, 255, 29, {}, 0, {}, true},
    {u"frmProveedores", -1, K::Frame, {}, u"Proveedo&res", 0, 1320, 5175, 615, 25, {}, 0, {}, false},
    {u"txtFields", 5, K::TextBox, u"frmProveedores", {}, 3360, 240, 1575, 285, 3, u"MA_CUENTAS", 15, u"prov_Hasta", false},
    {u"txtFields", 4, K::TextBox, u"frmProveedores", {}, 720, 240, 1575, 285, 2, u"MA_CUENTAS", 15, u"prov_desde", false},
    {u"Label6", -1, K::Label, u"frmProveedores", u"Hasta:", 2760, 240, 495, 255, 27, {}, 0, {}, false},
    {u"Label5", -1, K::Label, u"frmProveedores", u"Desde:", 120, 240, 1215, 255, 26, {}, 0, {}, false},
    {u"Frame5", -1, K::Frame, {}, u"Descripcio&nes", 0, 1920, 5175, 975, 44, {}, 0, {}, false},
    {u"txtFields", 9, K::TextBox, u"Frame5", {}, 720, 600, 4335, 285, 5, {}, 50, u"Descripcion_Hasta", false},
    {u"txtFields", 8, K::TextBox, u"Frame5", {}, 720, 240, 4335, 285, 4, {}, 50, u"Descripcion_desde", false},
    {u"Label4", 2, K::Label, u"Frame5", u"Hasta:", 120, 600, 495, 255, 46, {}, 0, {}, false},
    {u"Label3", 2, K::Label, u"Frame5", u"Desde:", 120, 240, 615, 255, 45, {}, 0, {}, false},
    {u"frmRubros", -1, K::Frame, {}, u"Rubros", 0, 2880, 5175, 615, 15, {}, 0, {}, false},
    {u"txtFields", 2, K::TextBox, u"frmRubros", {}, 720, 240, 735, 285, 6, u"V_TA_RUBROS", 4, u"rubros_desde", false},
    {u"txtFields", 3, K::TextBox, u"frmRubros", {}, 3360, 240, 735, 285, 7, u"V_TA_RUBROS", 4, u"rubros_Hasta", false},
    {u"Label3", 0, K::Label, u"frmRubros", u"Desde:", 120, 240, 615, 255, 17, {}, 0, {}, false},
    {u"Label4", 0, K::Label, u"frmRubros", u"Hasta:", 2760, 240, 495, 255, 16, {}, 0, {}, false},
    {u"Frame1", -1, K::Frame, {}, u"Tipo de Artículo", 0, 3480, 5175, 615, 22, {}, 0, {}, false},
    {u"txtFields", 7, K::TextBox, u"Frame1", {}, 3360, 240, 735, 285, 9, u"V_TA_TIPOARTICULO", 4, u"TIPO_Hasta", false},
    {u"txtFields", 6, K::TextBox, u"Frame1", {}, 720, 240, 735, 285, 8, u"V_TA_TIPOARTICULO", 4, u"TIPO_desde", false},
    {u"Label4", 1, K::Label, u"Frame1", u"Hasta:", 2760, 240, 615, 255, 24, {}, 0, {}, false},
    {u"Label3", 1, K::Label, u"Frame1", u"Desde:", 120, 240, 615, 255, 23, {}, 0, {}, false},
    {u"Frame3", -1, K::Frame, {}, u"Adicionales", 0, 4080, 7335, 495, 31, {}, 0, {}, false},
    {u"ChkFiltro", 3, K::CheckBox, u"Frame3", u"S&uspendido", 5160, 240, 1335, 195, 35, u"{V_MA_ARTICULOS.SUSPENDIDO}= 1", 0, {}, false},
    {u"ChkFiltro", 2, K::CheckBox, u"Frame3", u"E&xento", 3720, 240, 855, 195, 34, u"{V_MA_ARTICULOS.EXENTO}= 1", 0, {}, false},
    {u"ChkFiltro", 1, K::CheckBox, u"Frame3", u"Usa &Lote", 1920, 240, 1095, 195, 33, u"{V_MA_ARTICULOS.USALOTE}= 1", 0, {}, false},
    {u"ChkFiltro", 0, K::CheckBox, u"Frame3", u"Usa &Serie", 240, 240, 1335, 195, 32, u"{V_MA_ARTICULOS.USASERIE} = 1", 0, {}, false},
    {u"Frame4", -1, K::Frame, {}, {}, 0, 4560, 7335, 855, 36, {}, 0, {}, false},
    {u"ChkIVA", -1, K::CheckBox, u"Frame4", u"Incluir &IVA", 3720, 240, 1095, 255, 49, {}, 0, {}, false},
    {u"OptClPrecio", 5, K::OptionButton, u"Frame4", u"Clase &5", 2280, 480, 975, 195, 42, u"precio5", 0, {}, false},
    {u"OptClPrecio", 4, K::OptionButton, u"Frame4", u"Clase &4", 2280, 240, 975, 195, 41, u"Precio4", 0, {}, false},
    {u"OptClPrecio", 3, K::OptionButton, u"Frame4", u"Clase &3", 1200, 480, 975, 195, 40, u"Precio3", 0, {}, false},
    {u"OptClPrecio", 2, K::OptionButton, u"Frame4", u"Clase &2", 1200, 240, 975, 195, 39, u"Precio2", 0, {}, false},
    {u"OptClPrecio", 1, K::OptionButton, u"Frame4", u"Clase &1", 120, 480, 975, 195, 38, u"Precio1", 0, {}, true},
    {u"OptClPrecio", 0, K::OptionButton, u"Frame4", u"Costo", 120, 240, 975, 195, 37, u"Costo", 0, {}, false},
    {u"ChkFiltroRubro", -1, K::CheckBox, {}, u"Agrupar Por &Rubro", 5280, 3240, 1935, 255, 47, {}, 0, {}, false},
    {u"ChkFiltroTipo", -1, K::CheckBox, {}, u"Agrupar por &Tipo", 5280, 3480, 1935, 255, 48, {}, 0, {}, false},
}};
// clang-format on

const ControlEntry* containerOf(const ControlEntry& control) {
  // Null means that the control lies directly on the window, and it ends the upward walks in holds
  // and WindowArea. A container name that is not in the table gives null as well, so a misspelt
  // one would pass here for the window itself.
  return control.container.isEmpty() ? nullptr : FindControl(control.container);
}

// Walks up from the control's container, so a control does not hold itself. The walk ends only if
// the container names form no cycle.
bool holds(const ControlEntry& container, const ControlEntry& control) {
  for (const ControlEntry* at = containerOf(control); at != nullptr; at = containerOf(*at)) {
    // Compares addresses, not contents: both arguments must be entries of the table itself, since
    // a copy would never match.
    if (at == &container) return true;
  }
  return false;
}

}  // namespace

// The span views static storage, so entry addresses stay the same between calls. The window relies
// on this: it keys its created widgets by entry address and takes an entry's distance from the
// start of the span as its widget's position.
std::span<const ControlEntry> DalvemoControls() {
  return kControls;
}

bool TakesInput(ControlKind kind) {
  // Tests for the two passive kinds, so the toolbar counts as taking input, and so would any kind
  // added later unless it is excluded here.
  return kind != ControlKind::Frame && kind != ControlKind::Label;
}

// Adds the offset of each enclosing container and leaves the size alone. For example, txtFields 0
// at (720, 240) inside frmCodigo at (0, 720) gives (720, 960), still 1815 by 285.
QRect WindowArea(const ControlEntry& control) {
  QRect area(control.left, control.top, control.width, control.height);
  for (const ControlEntry* at = containerOf(control); at != nullptr; at = containerOf(*at)) {
    area.translate(at->left, at->top);
  }
  return area;
}

const ControlEntry* FindControl(QStringView name, int index) {
  for (const ControlEntry& control : kControls) {
    // Both parts must match, as array members share a name; a control outside any array has index
    // -1. Row position says nothing about the index: txtFields 5 stands before txtFields 4.
    if (control.name == name && control.index == index) return &control;
  }
  return nullptr;
}

std::vector<ControlOverlap> ControlOverlaps() {
  std::vector<ControlOverlap> overlaps;
  for (const ControlEntry& beneath : kControls) {
    // Only frames and labels can be the lower part of a pair; two controls that take input are
    // never compared.
    if (TakesInput(beneath.kind)) continue;
    for (const ControlEntry& above : kControls) {
      // A frame is always behind the controls inside it, so without this test nearly every framed
      // control would be reported against its own frame.
      if (!TakesInput(above.kind) || holds(beneath, above)) continue;
      // Areas that merely touch give an empty intersection. Label1 spans 120 to 1695 across and
      // txtFields 0 starts at 720, so they share a strip 975 wide and 255 high. The toolbar ends
      // at 735 and frmCodigo starts at 720, which leaves 15 twips of that frame under the toolbar.
      const QRect area = WindowArea(beneath) & WindowArea(above);
      // The pair points into the table, which lets the window find both widgets by entry address.
      if (!area.isEmpty()) overlaps.push_back({&beneath, &above, area});
    }
  }
  return overlaps;
}

}  // namespace report_window
