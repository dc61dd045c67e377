#include "PreparedReport.h"

#include <QFileInfo>
#include <algorithm>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "ErrorNumbers.h"
#include "runtime/RuntimeError.h"
#include "suite/jobs/CancelToken.h"
#include "suite/jobs/Pool.h"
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

// What the catalogue said of each report's source, by login and source name.
class SourceCatalog {
 public:
  static SourceCatalog& shared() {
    static SourceCatalog catalog;
    return catalog;
  }
  std::optional<SourceDescription> find(const ReportConnection& login, const QString& source) {
    const std::lock_guard lock(mutex_);
    for (const Entry& entry : entries_) {
      if (entry.login == login && entry.source == source.toLower()) return entry.description;
    }
    return std::nullopt;
  }
  void store(const ReportConnection& login, const QString& source, SourceDescription description) {
    forget(login, source);
    const std::lock_guard lock(mutex_);
    entries_.push_back({login, source.toLower(), std::move(description)});
  }
  void forget(const ReportConnection& login, const QString& source) {
    const std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const Entry& e) { return e.login == login && e.source == source.toLower(); });
  }

 private:
  struct Entry {
    ReportConnection login;
    QString source;
    SourceDescription description;
  };
  std::mutex mutex_;
  std::vector<Entry> entries_;
};

// The one connection kept between reports, and the login being made for it in the background.
class KeptConnection {
 public:
  // Never destroyed: the runner closes it as it ends, and the runner is itself destroyed among the
  // program's last static objects, after a kept connection made by its first report would have been.
  static KeptConnection& shared() {
    static auto* kept = new KeptConnection;
    return *kept;
  }

  std::optional<odbc::Connection> take(const ReportConnection& login) {
    const std::lock_guard lock(mutex_);
    if (!kept_ || !(kept_->first == login)) return std::nullopt;
    odbc::Connection connection = std::move(kept_->second);
    kept_.reset();
    if (connection.isDead()) return std::nullopt;
    return connection;
  }
  void keep(const ReportConnection& login, odbc::Connection connection) {
    std::optional<std::pair<ReportConnection, odbc::Connection>> replaced;
    const std::lock_guard lock(mutex_);
    replaced = std::exchange(kept_, std::make_pair(login, std::move(connection)));
  }
  void close() {
    std::optional<std::pair<ReportConnection, odbc::Connection>> closing;
    {
      const std::lock_guard lock(mutex_);
      closing = std::exchange(kept_, std::nullopt);
      ++generation_;
      jobs::Pool::shared().cancel(warming_);
    }
  }
  void warm(const ReportConnection& login, const QStringList& sources) {
    const std::lock_guard lock(mutex_);
    if ((kept_ && kept_->first == login) || warmingFor_ == login) return;
    warmingFor_ = login;
    warming_ = jobs::CancelToken();
    const int generation = generation_;
    const bool started =
        jobs::Pool::shared().start(warming_, [this, login, sources, generation, token = warming_] {
          std::optional<odbc::Connection> made;
          try {
            if (!token.isCancelled()) made = login.open();
            // What the catalogue says of the sources, kept as a report keeps it (not for SQLite, see
            // openReport).
            if (made && made->dbmsName() != QStringLiteral("SQLite")) {
              for (const QString& source : sources) {
                if (token.isCancelled()) break;
                if (!SourceCatalog::shared().find(login, source)) {
                  SourceCatalog::shared().store(login, source, describeSource(*made, source));
                }
              }
            }
          } catch (const std::exception&) {
            // A report asks again, and says what fails.
          }
          const std::lock_guard lock(mutex_);
          if (warmingFor_ == login) warmingFor_.reset();
          // Kept unless a report has left one since, or everything kept was closed meanwhile.
          if (made && !kept_ && generation == generation_) kept_.emplace(login, std::move(*made));
        });
    if (!started) warmingFor_.reset();
  }

 private:
  std::mutex mutex_;
  std::optional<std::pair<ReportConnection, odbc::Connection>> kept_;
  std::optional<ReportConnection> warmingFor_;
  jobs::CancelToken warming_;
  int generation_ = 0;
};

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

std::unique_ptr<ReportProducer> openReport(const PreparedReport& report, const jobs::CancelToken& token,
                                           bool kept) {
  std::optional<odbc::Connection> taken;
  if (kept) taken = KeptConnection::shared().take(report.connection);
  odbc::Connection db = taken ? std::move(*taken) : report.connection.open();
  token.throwIfCancelled();
  const QString& source = report.definition.source;
  // A request that does not fit what the catalogue said before (a column added since) is checked once more
  // against what it says now, so that a kept answer never fails a report that a new one would let through.
  // Nothing is kept for SQLite: it reads a quoted name that no column has as a text, so a statement written
  // on a column dropped since would run and print the name; and its catalogue is a file of this machine.
  const bool keepsDescription = db.dbmsName() != QStringLiteral("SQLite");
  for (bool cached = keepsDescription;; cached = false) {
    std::optional<SourceDescription> described;
    if (cached) described = SourceCatalog::shared().find(report.connection, source);
    const bool fromCache = described.has_value();
    try {
      if (!described) {
        described = describeSource(db, source);
        if (keepsDescription) SourceCatalog::shared().store(report.connection, source, *described);
      }
      ReportPlan plan =
          buildPlan(db, *described, report.definition, report.formulas, report.selection, report.sortField);
      token.throwIfCancelled();
      auto producer = std::make_unique<ReportProducer>(std::move(db), std::move(plan));
      producer->describedBefore = fromCache;
      return producer;
    } catch (const ReportFileError& e) {
      forgetSource(report);
      if (fromCache) continue;
      throw RuntimeError(ErrorNumbers::kUnknownColumn, fileMessage(report.fileName, e));
    } catch (const FormulaError& e) {
      forgetSource(report);
      if (fromCache) continue;
      throw RuntimeError(
          ErrorNumbers::kFormulaInvalid,
          QStringLiteral("La fórmula de selección o de orden no se puede leer: %1, en el carácter %2.")
              .arg(e.reason())
              .arg(e.position() + 1));
    } catch (const std::invalid_argument& e) {
      forgetSource(report);
      if (fromCache) continue;
      throw RuntimeError(ErrorNumbers::kFormulaValue, QString::fromUtf8(e.what()));
    } catch (const odbc::Error& e) {
      forgetSource(report);
      throw readFailure(e);
    }
  }
}

bool sourceKept(const ReportConnection& login, const QString& source) {
  return SourceCatalog::shared().find(login, source).has_value();
}

void forgetSource(const PreparedReport& report) {
  SourceCatalog::shared().forget(report.connection, report.definition.source);
}

void readReport(const PreparedReport& report, const jobs::CancelToken& token,
                std::unique_ptr<ReportProducer>& producer, const std::function<void(ReportProducer&)>& read) {
  for (bool again = true;; again = false) {
    try {
      read(*producer);
      break;
    } catch (const odbc::Error& e) {
      forgetSource(report);
      // Before the rows' statement ran: a kept connection lost since the last report, or a statement written
      // on a kept description of the source that the database no longer has (a column dropped).
      const bool kept = e.connectionLost() || producer->describedBefore;
      if (!again || producer->executed() || !kept) throw readFailure(e);
    }
    producer = openReport(report, token, false);
  }
  keepConnection(report.connection, std::move(*producer).takeConnection());
}

void keepConnection(const ReportConnection& login, odbc::Connection connection) {
  KeptConnection::shared().keep(login, std::move(connection));
}

void closeKeptConnection() {
  KeptConnection::shared().close();
}

void warmConnection(const ReportConnection& login, const QStringList& sources) {
  KeptConnection::shared().warm(login, sources);
}

}  // namespace suite::report_runner
