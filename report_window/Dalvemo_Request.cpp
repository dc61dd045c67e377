// The report request builder and the toolbar commands.
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QStringList>
#include <array>

#include "Dalvemo.h"
#include "components/Components.h"
#include "runtime/CheckValue.h"
#include "runtime/Runtime.h"
#include "session/ModGlobal.h"

namespace {

// Appends a condition to a formula. The joiner depends on whether the formula already says anything, so a
// formula of blanks gets no joiner, yet keeps its blanks: the runner's own text is never rewritten.
void AppendCondition(QString& formula, const QString& joiner, const QString& condition) {
  if (!runtime::Trim(formula).isEmpty()) formula += joiner;
  formula += condition;
}

struct RangeSource {
  const char16_t* suffix;
  const char16_t* fromField;
  const char16_t* toField;
};

// The criteria by index 1 to 5. Two of the names differ in letter case from the boxes' bound fields
// ("codigo_Hasta", "TIPO_Hasta"); the field tools' lookup ignores case, so they are asked for as they stand.
constexpr std::array<RangeSource, 5> kRanges{{
    {u".IdArticulo", u"codigo_desde", u"codigo_hasta"},
    {u".idrubro", u"rubros_desde", u"rubros_Hasta"},
    {u".cuentaproveedor", u"prov_desde", u"prov_Hasta"},
    {u".idTipo", u"TIPO_desde", u"TIPO_hasta"},
    {u".Descripcion", u"Descripcion_desde", u"Descripcion_Hasta"},
}};

QString Tag(const QWidget& control) {
  return control.property("Tag").toString();
}

}  // namespace

void Dalvemo::RunReport() {
  QString selection;
  QStringList sortFields{QString()};
  QStringList extraFormulas{QString()};
  QString companyFormula;
  QString sortCaptionFormula;
  QString priceFormula;
  QString categoryFormula;
  QString typeFormula;
  QString reportName;
  QString reportFile;

  // Nothing of an earlier request may reach this one, not even a bound of a box that fails to be found.
  Criteria.clear();
  for (int index = 1; index <= static_cast<int>(kRanges.size()); ++index) Criteria[index] = {};

  auto& fieldTools = components::fieldTools();
  auto boundText = [&](const char16_t* fieldName) {
    return runtime::Trim(txtFields(fieldTools.IndexOfField(QString::fromUtf16(fieldName), txtFields)).text());
  };
  for (int index = 1; index <= static_cast<int>(kRanges.size()); ++index) {
    const RangeSource& range = kRanges[index - 1];
    components::RangeCriterion& criterion = Criteria[index];
    criterion.Field = QLatin1Char('{') + TablaPrincipal + QString::fromUtf16(range.suffix) + QLatin1Char('}');
    criterion.From = boundText(range.fromField);
    criterion.To = boundText(range.toField);
    criterion.DataType = components::kAdChar;
  }

  auto& runner = components::reportRunner();
  runner.BuildSelection(Criteria, selection);

  // A greyed box is no descending order: only a plain tick reverses the sort.
  const QString sign = runtime::CheckValue(*chkorden) == 1 ? QStringLiteral("-") : QStringLiteral("+");
  for (int index : optOrden.Indexes()) {
    const QRadioButton& option = optOrden(index);
    if (option.isChecked()) {
      sortFields[0] = sign + QLatin1Char('{') + TablaPrincipal + Tag(option);
      sortCaptionFormula = QStringLiteral("ORDENADO = 'Ordenado por: ") + option.text() + QLatin1Char('\'');
      break;
    }
  }

  if (!BuildFilterExpression().isEmpty()) {
    AppendCondition(selection, QStringLiteral(" AND "), BuildFilterExpression());
  }
  // A ticked "suspended" box already selects the suspended articles through its own term.
  if (runtime::CheckValue(ChkFiltro(3)) == 0) {
    AppendCondition(selection, QStringLiteral(" AND "), QStringLiteral(" {V_MA_ARTICULOS.SUSPENDIDO} =0 "));
  }

  runner.SetFlagB(-1);
  runner.SetFlagA(-1);

  // As stored, apostrophes included: the report runner reads the formula text as it stands.
  companyFormula =
      QStringLiteral("NombreEmpresa = '") + ModGlobal::Cfg(QStringLiteral("NOMBRE")) + QLatin1Char('\'');
  priceFormula.clear();

  // Unlike the other formulas, these two have no spaces around the equals sign; the runner reads them so.
  const QString byCategory =
      runtime::CheckValue(*ChkFiltroRubro) != 0 ? QStringLiteral("-1") : QStringLiteral("0");
  const QString byType =
      runtime::CheckValue(*ChkFiltroTipo) != 0 ? QStringLiteral("-1") : QStringLiteral("0");
  categoryFormula = QStringLiteral("FiltraRubro='") + byCategory + QLatin1Char('\'');
  typeFormula = QStringLiteral("FiltraTipo=") + QLatin1Char('\'') + byType + QLatin1Char('\'');

  if (runtime::CheckValue(*ChkIVA) != 0) {
    extraFormulas[0] = QStringLiteral("IVA = '") + ModGlobal::Cfg(QStringLiteral("PIVA")) + QLatin1Char('\'');
  } else {
    extraFormulas[0] = QStringLiteral("IVA = ''");
  }

  if (OptTipoReporte(0).isChecked()) {
    // The control sheet shows no prices, so it takes no VAT formula either.
    extraFormulas[0].clear();
    reportName = QStringLiteral("MA_Inv1");
  } else {
    // The valued report takes a price class and no grouping.
    priceFormula.clear();
    categoryFormula.clear();
    typeFormula.clear();
    for (int index : OptClPrecio.Indexes()) {
      const QRadioButton& option = OptClPrecio(index);
      if (option.isChecked()) {
        priceFormula = QStringLiteral("queprecio = '") + Tag(option) + QLatin1Char('\'');
        break;
      }
    }
    reportName = QStringLiteral("MA_Inv2");
  }

  runner.ExtraFormulas(extraFormulas, 5);
  reportFile = ModGlobal::NombreReporte(reportName, QString());
  runner.PrintReport(reportFile, sortFields, selection, ModGlobal::SessionSettings.ConnectionString,
                     companyFormula, sortCaptionFormula, priceFormula, categoryFormula, typeFormula);
  runner.PostPrint(20);
}

QString Dalvemo::BuildFilterExpression() {
  QString expression;
  int16_t count = 0;
  for (int index : ChkFiltro.Indexes()) {
    const QCheckBox& box = ChkFiltro(index);
    if (runtime::CheckValue(box) != 0) {
      ++count;
      AppendCondition(expression, QStringLiteral(" OR "), QLatin1Char('(') + Tag(box) + QLatin1Char(')'));
    }
  }
  if (!expression.isEmpty() && count > 1)
    expression = QStringLiteral("( ") + expression + QStringLiteral(" )");
  return expression;
}

void Dalvemo::TBarRep1_ButtonClick(QString& Key) {
  // The toolbar's keys are compared without regard to case but never trimmed: a key with blanks is no
  // command.
  const QString command = Key.toUpper();
  auto is = [&](QStringView name) { return command.compare(name, Qt::CaseInsensitive) == 0; };

  if (is(u"PANTALLA")) {
    auto& runner = components::reportRunner();
    runner.SetDestination(runner.ScreenDestination());
    RunReport();
  } else if (is(u"IMPRESORA")) {
    auto& runner = components::reportRunner();
    runner.SetDestination(runner.PrinterDestination());
    RunReport();
  } else if (is(u"CERRAR")) {
    int16_t cancel = 0;
    Form_Unload(cancel);
  } else if (is(u"CONSULTAR")) {
    LookupCurrentField();
  }
}
