/*
 * Translates a benchmark request into the report runner's own arguments, with the same report kind
 * and text bound that the ODBC reading uses, so the two can be compared.
 */
#include "RunnerRequest.h"

#include "suite/report_runner/ReportRunner.h"

namespace bench {

QString appFolder() {
  return QStringLiteral(DALVEMO_SOURCE_DIR "/");
}

QString connectionOf(const QString& dataSource) {
  return QStringLiteral("DSN=%1; UID=; PWD=").arg(dataSource);
}

QString dataSource() {
  // A variable that is set but empty counts as unset.
  const QString fromEnvironment = qEnvironmentVariable("BENCH_DSN");
  return fromEnvironment.isEmpty() ? QStringLiteral("STOCK") : fromEnvironment;
}

void printReport(suite::report_runner::ReportRunner& runner, const QString& dataSource,
                 const Request& request) {
  runner.SetAppFolder(appFolder());
  const ReportKind kind = request.kind;
  // Left empty for the control sheet, whose columns include no price.
  const QString price = kind == ReportKind::Valued ? QStringLiteral("queprecio = 'Precio1'") : QString();
  // Here the bound is written into the formula as a quoted literal, {V_MA_ARTICULOS.IdArticulo} >=
  // 'A', whereas floorSql uses a parameter marker.
  const QString selection =
      request.textBound
          ? QStringLiteral("{V_MA_ARTICULOS.IdArticulo} >= '%1' AND  {V_MA_ARTICULOS.SUSPENDIDO} =0 ")
                .arg(textBoundValue())
          : QStringLiteral(" {V_MA_ARTICULOS.SUSPENDIDO} =0 ");
  runner.PrintReport(reportFileOf(kind), {QStringLiteral("+{V_MA_ARTICULOS.idArticulo}")}, selection,
                     connectionOf(dataSource), QStringLiteral("NombreEmpresa = 'Ferretería Los Andes S.A.'"),
                     QStringLiteral("ORDENADO = 'Ordenado por: &Código'"), price,
                     QStringLiteral("FiltraRubro='0'"), QStringLiteral("FiltraTipo='0'"));
}

}  // namespace bench
