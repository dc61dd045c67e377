#pragma once

#include <sql.h>

#include <QString>
#include <QVariantList>
#include <functional>
#include <memory>

namespace suite::odbc {

namespace detail {
struct ConnectionHandle;
}

// An open connection to a data source. Move-only; disconnects when the last of it and its statements is gone.
// Every failure throws odbc::Error, whose text never contains the password given here.
class Connection {
 public:
  // Connects by data-source name with SQLConnect, so user and password need no connection-string quoting.
  // loginTimeoutSeconds: how long the driver may try to reach the database; 0 means the driver's default.
  static Connection connect(const QString& dataSource, const QString& user, const QString& password,
                            int loginTimeoutSeconds = 0);
  // Connects with a full connection string (SQLDriverConnect, never prompting) for callers that need other
  // keywords. A "PWD=" value is scrubbed from diagnostics; `secret`, when given, is scrubbed as well.
  static Connection connectWithString(const QString& connectionString, int loginTimeoutSeconds = 0,
                                      const QString& secret = {});

  // Another connection to the same data source, made the same way with the same login and login time-out
  // (not this one's query time-out), for work that must not share this one (another thread's reads). Safe
  // from any thread while this connection lives. Throws odbc::Error, scrubbed of the password as the first
  // was.
  Connection openAnother() const;
  // The same, later: a function that makes such a connection whenever it is called, from any thread. It keeps
  // what it needs alive (this connection's handle among it), so it may outlive this object.
  std::function<Connection()> opener() const;

  Connection(Connection&&) noexcept;
  Connection& operator=(Connection&&) noexcept;
  ~Connection();

  // Seconds that each statement made afterwards on this connection may run before the driver cancels it; 0 is
  // no limit.
  int queryTimeout() const;
  void setQueryTimeout(int seconds);

  // What the driver reports as SQL_DBMS_NAME, e.g. "SQLite" or "PostgreSQL". What differs between the two
  // where our SQL meets it:
  //   - unquoted names: PostgreSQL folds them to lower case, SQLite keeps them as written; compare names
  //     without regard to case and take real names from the catalog (Catalog.h) before quoting them;
  //   - LIKE: case-insensitive in SQLite (ASCII letters only), case-sensitive in PostgreSQL; UPPER() folds
  //     only ASCII letters in SQLite, so "ñ" and "Ñ" stay different there;
  //   - declared text lengths: enforced by PostgreSQL, not by SQLite (its driver reports the declared size);
  //   - SQLite's driver accepts a query time-out and ignores it;
  //   - LIMIT n OFFSET m, DOUBLE PRECISION, NUMERIC(p, s) and VARCHAR(n) read the same on both.
  QString dbmsName() const;
  // SQL_IDENTIFIER_QUOTE_CHAR; a blank when the driver supports no quoted identifiers.
  QString identifierQuote() const;
  // The name between identifier quotes, embedded quote characters doubled, so it can only ever be read as one
  // identifier. Throws std::invalid_argument for an empty name or one with a NUL character, and, when the
  // driver has no quote character, for any name that is not a plain identifier.
  QString quoteIdentifier(const QString& name) const;
  // SQL_SEARCH_PATTERN_ESCAPE, for catalog-function patterns.
  QString searchPatternEscape() const;

  // Runs one statement that returns no rows (DDL, INSERT, UPDATE, DELETE); returns the rows affected, or -1
  // when the driver cannot tell.
  qint64 execute(const QString& sql, const QVariantList& parameters = {});

  SQLHDBC handle() const;

 private:
  friend class Statement;
  explicit Connection(std::shared_ptr<detail::ConnectionHandle> state);
  std::shared_ptr<detail::ConnectionHandle> state_;
};

}  // namespace suite::odbc
