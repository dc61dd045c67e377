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
  const QString fromEnvironment = qEnvironmentVariable("BENCH_DSN");
  return fromEnvironment.isEmpty() ? QStringLiteral("STOCK") : fromEnvironment;
}

void printReport(suite::report_runner::ReportRunner& runner, const QString& dataSource, ReportKind kind) {
  runner.SetAppFolder(appFolder());
  const QString price = kind == ReportKind::Valued ? QStringLiteral("queprecio = 'Precio1'") : QString();
  runner.PrintReport(reportFileOf(kind), {QStringLiteral("+{V_MA_ARTICULOS.idArticulo}")},
                     QStringLiteral(" {V_MA_ARTICULOS.SUSPENDIDO} =0 "), connectionOf(dataSource),
                     QStringLiteral("NombreEmpresa = 'Ferretería Los Andes S.A.'"),
                     QStringLiteral("ORDENADO = 'Ordenado por: &Código'"), price,
                     QStringLiteral("FiltraRubro='0'"), QStringLiteral("FiltraTipo='0'"));
}

}  // namespace bench
