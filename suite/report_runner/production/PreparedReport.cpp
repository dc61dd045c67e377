#include "PreparedReport.h"

#include <QFileInfo>
#include <stdexcept>

#include "ErrorNumbers.h"
#include "runtime/RuntimeError.h"
#include "suite/jobs/CancelToken.h"
#include "suite/odbc/Connection.h"
#include "suite/odbc/ConnectionString.h"
#include "suite/odbc/Error.h"
#include "suite/report_runner/report/Formula.h"
#include "suite/report_runner/rows/ReportPlan.h"
#include "suite/report_runner/rows/ReportProducer.h"

namespace suite::report_runner {

using odbc::ConnectionString;
using odbc::readWindowLogin;
using odbc::WindowLogin;
using runtime::RuntimeError;

namespace {

QString fileMessage(const QString& fileName, const ReportFileError& e) {
  return e.line() > 0 ? QStringLiteral("%1, línea %2: %3").arg(fileName).arg(e.line()).arg(e.reason())
                      : QStringLiteral("%1: %2").arg(fileName, e.reason());
}

}  // namespace

ReportConnection ReportConnection::parse(const QString& text) {
  ReportConnection c;
  // The report window's login is taken back exactly as the window wrote it and handed to the driver as it is;
  // any other connection string is read by the general rules.
  if (const std::optional<WindowLogin> login = readWindowLogin(text)) {
    c.plain_ = true;
    c.dataSource_ = login->dataSource;
    c.user_ = login->user;
    c.password_ = login->password;
    return c;
  }
  try {
    const ConnectionString parsed = ConnectionString::parse(text);
    c.plain_ = parsed.isPlainDataSource();
    c.password_ = parsed.value(QStringLiteral("PWD")).value_or(QString());
    if (c.plain_) {
      c.dataSource_ = *parsed.value(QStringLiteral("DSN"));
      c.user_ = parsed.value(QStringLiteral("UID")).value_or(QString());
    } else {
      c.driverString_ = parsed.toDriverString();
    }
  } catch (const std::invalid_argument& e) {
    throw RuntimeError(ErrorNumbers::kBadRequest, QString::fromUtf8(e.what()));
  }
  return c;
}

odbc::Connection ReportConnection::open() const {
  try {
    // SQLConnect takes the three values as they are, so no driver's reading of a connection string matters.
    return plain_ ? odbc::Connection::connect(dataSource_, user_, password_)
                  : odbc::Connection::connectWithString(driverString_);
  } catch (const odbc::Error& e) {
    // The driver's diagnostics as it wrote them, unmasked: the password reaches the driver only as a login
    // value, which no driver repeats in a message (see odbc::Error).
    throw RuntimeError(ErrorNumbers::kConnectionFailed,
                       QStringLiteral("No se pudo conectar con la base de datos: %1").arg(e.description()));
  }
}

NamedFormulas PreparedReport::readFormulas(const QStringList& texts) {
  try {
    return NamedFormulas::parse(texts);
  } catch (const std::invalid_argument& e) {
    throw RuntimeError(ErrorNumbers::kBadRequest, QString::fromUtf8(e.what()));
  }
}

PreparedReport PreparedReport::prepare(const QString& path, NamedFormulas formulas, const QString& selection,
                                       const QString& sortField, const QString& connection) {
  PreparedReport r;
  r.formulas = std::move(formulas);
  r.path = path;
  r.fileName = QFileInfo(path).fileName();
  try {
    r.definition = ReportDefinition::load(path);
  } catch (const ReportFileError& e) {
    throw RuntimeError(ErrorNumbers::kReportFileInvalid, fileMessage(r.fileName, e));
  }
  r.connection = ReportConnection::parse(connection);
  r.selection = selection;
  r.sortField = sortField;
  return r;
}

RuntimeError readFailure(const odbc::Error& error) {
  return RuntimeError(
      ErrorNumbers::kDatabaseFailed,
      QStringLiteral("La base de datos falló al leer el informe: %1").arg(error.description()));
}

std::unique_ptr<ReportProducer> openReport(const PreparedReport& report, const jobs::CancelToken& token) {
  odbc::Connection db = report.connection.open();
  token.throwIfCancelled();
  try {
    ReportPlan plan = buildPlan(db, report.definition, report.formulas, report.selection, report.sortField);
    token.throwIfCancelled();
    return std::make_unique<ReportProducer>(std::move(db), std::move(plan));
  } catch (const ReportFileError& e) {
    throw RuntimeError(ErrorNumbers::kUnknownColumn, fileMessage(report.fileName, e));
  } catch (const FormulaError& e) {
    throw RuntimeError(
        ErrorNumbers::kFormulaInvalid,
        QStringLiteral("La fórmula de selección o de orden no se puede leer: %1, en el carácter %2.")
            .arg(e.reason())
            .arg(e.position() + 1));
  } catch (const std::invalid_argument& e) {
    throw RuntimeError(ErrorNumbers::kFormulaValue, QString::fromUtf8(e.what()));
  } catch (const odbc::Error& e) {
    throw readFailure(e);
  }
}

}  // namespace suite::report_runner
