#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "suite/report_runner/report/NamedFormulas.h"
#include "suite/report_runner/report/ReportDefinition.h"

namespace suite::jobs {
class CancelToken;
}
namespace suite::odbc {
class Connection;
class Error;
}  // namespace suite::odbc
namespace runtime {
class RuntimeError;
}

namespace suite::report_runner {

class ReportProducer;

// The database a report is read from, as the request's connection string names it: read once where the
// request comes in, connected to in whatever thread reads the report.
class ReportConnection {
 public:
  // Throws runtime::RuntimeError 20500 for a connection string that does not read.
  static ReportConnection parse(const QString& text);
  // Throws runtime::RuntimeError 20510 when the database cannot be reached; the description carries the
  // driver's reason, never the password.
  odbc::Connection open() const;

  // The same database with the same login (the password among it).
  bool operator==(const ReportConnection&) const = default;

 private:
  bool plain_ =
      false;  // DSN, UID and PWD only: connected with SQLConnect, which takes the values as they are
  QString dataSource_;
  QString user_;
  QString password_;
  QString driverString_;  // otherwise, the whole string for SQLDriverConnect
};

// A report request made ready where it came in, without the database: its named formulas, its file read, the
// connection it is to be read over. Everything that needs the database (connecting, checking the request
// against it, the rows) happens later, in a job: openReport(). A copy is the whole request.
struct PreparedReport {
  QString path;      // the report file
  QString fileName;  // its name, for messages
  ReportDefinition definition;
  NamedFormulas formulas;
  QString selection;
  QString sortField;
  ReportConnection connection;

  // The named formulas of a request. Throws runtime::RuntimeError 20500 for one that does not read.
  static NamedFormulas readFormulas(const QStringList& texts);
  // Reads the rest of the request. The report file must exist. Throws runtime::RuntimeError 20500 (the
  // connection string does not read) and 20502 (the report file does not read).
  static PreparedReport prepare(const QString& path, NamedFormulas formulas, const QString& selection,
                                const QString& sortField, const QString& connection);
};

// Connects and checks the request against the database (its source, columns, selection and sort, named
// formulas): the producer that reads it. For a job: the token is looked at between the steps. Throws
// runtime::RuntimeError 20510, 20503, 20504, 20505 and 20511, and jobs::Cancelled.
//
// Two answers of the database are kept for the next report over the same login, since each costs round
// trips to a server across a network before page 1 can come: the connection (see keepConnection; a login is
// five round trips to PostgreSQL) and what the catalogue said of the report's source (three). The source's
// description is dropped by any failure of a report over it (forgetSource), so that a table changed since
// is asked about again. kept: false to log in anew whatever is kept.
std::unique_ptr<ReportProducer> openReport(const PreparedReport& report, const jobs::CancelToken& token,
                                           bool kept = true);
// Drops what the catalogue said of the report's source.
void forgetSource(const PreparedReport& report);
// Whether what the catalogue said of the source is kept for the login (for tests, which wait for it).
bool sourceKept(const ReportConnection& login, const QString& source);

// Reads the report's rows with `read` on the producer of openReport; a kept connection that turns out lost
// before the rows' statement could run (a server restarted since the last report) is given up for a new
// login, and the report opened and read once more. A report that has read its rows leaves its connection to
// be kept. Throws what openReport and `read` throw, an odbc::Error as readFailure.
void readReport(const PreparedReport& report, const jobs::CancelToken& token,
                std::unique_ptr<ReportProducer>& producer, const std::function<void(ReportProducer&)>& read);

// A report that has read its rows leaves its connection here, idle, for the next report over the same login
// to take. One connection is kept, the last one left; closeKeptConnection() closes it (the runner's end
// does).
void keepConnection(const ReportConnection& login, odbc::Connection connection);
void closeKeptConnection();
// Logs in for the login in a job of the program's pool and keeps the connection, unless one is kept for it
// already or being made, so that the first report needs no login either, and asks the catalogue about the
// sources as a report would (keeping it as openReport does). A login or a question that fails is let go: the
// report tries again and says why.
void warmConnection(const ReportConnection& login, const QStringList& sources = {});

// The error for a database that failed while the report was read (20511).
runtime::RuntimeError readFailure(const odbc::Error& error);

}  // namespace suite::report_runner
