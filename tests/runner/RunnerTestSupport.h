#pragma once

// What the runner's database tests share: a runner writing PDFs into a temporary folder, the request the
// window would build, the PDF read back as text, and an independent connection to ask the database what to
// expect.

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <memory>

#include "suite/odbc/Connection.h"
#include "suite/odbc/Statement.h"
#include "suite/report_runner/ReportRunner.h"
#include "support/Doubles.h"
#include "support/Eventually.h"

namespace runner_test {

// What the report window hands over for one request.
struct Request {
  QString reportFile = QStringLiteral("reports/MA_Inv1.rep");
  components::RangeCriteria criteria;
  QString extraSelection = QStringLiteral(" {V_MA_ARTICULOS.SUSPENDIDO} =0 ");
  QString sort = QStringLiteral("+{V_MA_ARTICULOS.idArticulo}");
  QString connection = QStringLiteral("DSN=STOCK; UID=; PWD=");
  QString company = QStringLiteral("NombreEmpresa = 'Ferretería Los Andes S.A.'");
  QString caption = QStringLiteral("ORDENADO = 'Ordenado por: &Código'");
  QString price;
  QString byCategory = QStringLiteral("FiltraRubro='0'");
  QString byType = QStringLiteral("FiltraTipo='0'");
  QString vat;

  Request() {
    const char16_t* suffixes[] = {u".IdArticulo", u".idrubro", u".cuentaproveedor", u".idTipo",
                                  u".Descripcion"};
    for (int i = 1; i <= 5; ++i) {
      criteria[i].Field = QStringLiteral("{V_MA_ARTICULOS") + QString::fromUtf16(suffixes[i - 1]) + u'}';
      criteria[i].DataType = components::kAdChar;
    }
  }
};

// The selection as the window joins it: the runner's ranges, then the extra conditions.
inline QString selectionOf(suite::report_runner::ReportRunner& runner, const Request& r) {
  QString selection;
  runner.BuildSelection(r.criteria, selection);
  if (!r.extraSelection.trimmed().isEmpty()) {
    selection += (selection.trimmed().isEmpty() ? QString() : QStringLiteral(" AND ")) + r.extraSelection;
  }
  return selection;
}

inline void run(suite::report_runner::ReportRunner& runner, const Request& r) {
  runner.SetFlagB(-1);
  runner.SetFlagA(-1);
  runner.ExtraFormulas({r.vat}, 5);
  runner.PrintReport(r.reportFile, {r.sort}, selectionOf(runner, r), r.connection, r.company, r.caption,
                     r.price, r.byCategory, r.byType);
  runner.PostPrint(20);
}

inline QString pdfText(const QString& path) {
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
  p.waitForFinished(support::kHangMs);
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The number of pages of a PDF file, as poppler reads it; -1 when it does not read.
inline int pdfPages(const QString& path) {
  QProcess p;
  p.start(QStringLiteral("pdfinfo"), {path});
  p.waitForFinished(60000);
  static const QRegularExpression pages(QStringLiteral("^Pages:\\s+(\\d+)"),
                                        QRegularExpression::MultilineOption);
  const QRegularExpressionMatch m = pages.match(QString::fromUtf8(p.readAllStandardOutput()));
  return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The article codes that begin the rows, in the order the text shows them (a code in the criteria line is no
// row).
inline QStringList codesIn(const QString& text) {
  static const QRegularExpression code(QStringLiteral("^\\s*([A-Z]{3}[0-9]{7})\\b"),
                                       QRegularExpression::MultilineOption);
  QStringList codes;
  for (auto it = code.globalMatch(text); it.hasNext();) codes << it.next().captured(1);
  return codes;
}

inline std::vector<QVariantList> query(const QString& dsn, const QString& sql,
                                       const QVariantList& params = {}) {
  auto db = suite::odbc::Connection::connect(dsn, QString(), QString());
  suite::odbc::Statement s(db);
  s.execute(sql, params);
  std::vector<QVariantList> rows;
  while (s.fetch()) {
    QVariantList row;
    for (int i = 0; i < int(s.columns().size()); ++i) row << s.value(i);
    rows.push_back(row);
  }
  return rows;
}

inline QStringList firstColumn(const std::vector<QVariantList>& rows) {
  QStringList out;
  for (const auto& r : rows) out << r.value(0).toString();
  return out;
}

}  // namespace runner_test
