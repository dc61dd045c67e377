/*
 * Turns a Request into the file, sort, selection and formulas that the report runner takes. Both
 * printReport and planOf get them from argumentsOf, so a printed report and a plan made for the
 * same Request start from identical inputs; a change to the selection or formulas belongs there,
 * not in either caller.
 */
#include "RunnerRequest.h"

#include "suite/jobs/CancelToken.h"
#include "suite/report_runner/ReportRunner.h"
#include "suite/report_runner/production/PreparedReport.h"
#include "suite/report_runner/rows/ReportPlan.h"
#include "suite/report_runner/rows/ReportProducer.h"

namespace bench {

QString appFolder() {
  // The slash is joined to the macro at compile time, so the macro must be a string literal;
  // planOf relies on that slash when it appends the file name.
  return QStringLiteral(DALVEMO_SOURCE_DIR "/");
}

QString connectionOf(const QString& dataSource) {
  return QStringLiteral("DSN=%1; UID=; PWD=").arg(dataSource);
}

QString dataSource() {
  const QString fromEnvironment = qEnvironmentVariable("BENCH_DSN");
  // A BENCH_DSN that is set but empty counts as unset.
  return fromEnvironment.isEmpty() ? QStringLiteral("STOCK") : fromEnvironment;
}

namespace {

// What the window hands the runner for the request.
struct Arguments {
  QString file;
  QString sort = QStringLiteral("+{V_MA_ARTICULOS.idArticulo}");
  QString selection;
  QStringList formulas;
};

Arguments argumentsOf(const Request& request) {
  const ReportKind kind = request.kind;
  const QString price = kind == ReportKind::Valued ? QStringLiteral("queprecio = 'Precio1'") : QString();
  Arguments a;
  a.file = reportFileOf(kind);
  a.selection =
      request.textBound
          ? QStringLiteral("{V_MA_ARTICULOS.IdArticulo} >= '%1' AND  {V_MA_ARTICULOS.SUSPENDIDO} =0 ")
                .arg(textBoundValue())
          : QStringLiteral(" {V_MA_ARTICULOS.SUSPENDIDO} =0 ");
  // Order matters: printReport passes these by index, 0 to 4. For a ControlSheet, price is an
  // empty string but keeps slot 2, so FiltraRubro stays at 3 and FiltraTipo at 4.
  a.formulas = {QStringLiteral("NombreEmpresa = 'Ferretería Los Andes S.A.'"),
                QStringLiteral("ORDENADO = 'Ordenado por: &Código'"), price,
                QStringLiteral("FiltraRubro='0'"), QStringLiteral("FiltraTipo='0'")};
  return a;
}

}  // namespace

void printReport(suite::report_runner::ReportRunner& runner, const QString& dataSource,
                 const Request& request) {
  runner.SetAppFolder(appFolder());
  const Arguments a = argumentsOf(request);
  runner.PrintReport(a.file, {a.sort}, a.selection, connectionOf(dataSource), a.formulas[0], a.formulas[1],
                     a.formulas[2], a.formulas[3], a.formulas[4]);
}

suite::report_runner::ReportPlan planOf(const QString& dataSource, const Request& request) {
  using namespace suite::report_runner;
  const Arguments a = argumentsOf(request);
  const PreparedReport report =
      PreparedReport::prepare(appFolder() + a.file, PreparedReport::readFormulas(a.formulas), a.selection,
                              a.sort, connectionOf(dataSource));
  // Returned by value, so the caller's plan does not depend on the opened report, a temporary that
  // ends with this statement.
  return openReport(report, suite::jobs::CancelToken())->plan();
}

}  // namespace bench
