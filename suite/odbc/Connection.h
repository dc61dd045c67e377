#pragma once

#include <sql.h>

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <chrono>
#include <functional>
#include <memory>

namespace suite::odbc {

namespace detail {
struct ConnectionHandle;
}

// An open connection to a data source. Move-only; disconnects when the last of it and its statements is gone.
// Every failure throws odbc::Error.
//
// Every connection turns off the driver's own logs where the driver lets a connection do so (the PostgreSQL
// driver's CommLog and Debug), whatever the data source or the driver's registration asks for: those logs
// write the login, password included, into world-readable files. The one log no connection can turn off (the
// PostgreSQL driver's Debug set in its registration, which writes the first login before it reads the
// connection's settings) makes every connection to that driver fail with SQLSTATE HY000 and a message that
// says where to turn it off, before the driver is given any login.
class Connection {
 public:
  // Connects by data-source name; the user and the password reach the driver exactly as given. Most drivers
  // get them as SQLConnect's own arguments, which need no quoting. The PostgreSQL driver gets a connection
  // string instead (SQLDriverConnect, never prompting), since only there can its logs be turned off; the
  // password goes in braces, which that driver reads back character for character. A data-source or user
  // name that it cannot read back (one holding ";" or beginning with "{") is refused with SQLSTATE HY000.
  // An empty user or password leaves the one the data source holds. loginTimeoutSeconds: how long the driver
  // may try to reach the database; 0 means the driver's default. lockWait, when given, bounds how long a
  // driver that reads the database while it connects (SQLite's) waits there for a lock another connection
  // holds, instead of the data source's own wait; a PostgreSQL connection is given it as its lock_timeout
  // with the login (see setLockTimeout).
  static Connection connect(const QString& dataSource, const QString& user, const QString& password,
                            int loginTimeoutSeconds = 0, std::chrono::milliseconds lockWait = {});
  // Connects with a full connection string (SQLDriverConnect, never prompting) for callers that need other
  // keywords. The keywords that turn the PostgreSQL driver's logs off are added last, so they win; drivers
  // that do not know them pass over them, as ODBC has drivers do with keywords they do not know. A string
  // that ConnectionString::parse refuses (a part without "=", a brace left open, a key given twice) is
  // refused with SQLSTATE HY000 before any driver is loaded.
  static Connection connectWithString(const QString& connectionString, int loginTimeoutSeconds = 0);

  // Another connection to the same data source, made the same way with the same login and login time-out
  // (not this one's query time-out), for work that must not share this one (another thread's reads). Safe
  // from any thread while this connection lives. Throws odbc::Error.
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
  // Whether the driver gives a text value only up to its first NUL character: SQLite's measures every text as
  // a C string, whatever type it is read as. Such a text is read whole as its bytes: selected as
  // textAsBytes(column), and the column marked with Statement::readTextFromBytes.
  bool cutsTextAtNul() const;
  // A quoted column as its bytes: "CAST(column AS BLOB)". Never under the column's name: SQLite reads a
  // result's name in ORDER BY and GROUP BY before the table's columns, so the rows would be sorted by the
  // bytes, past the column's index.
  static QString textAsBytes(const QString& quotedColumn);
  // SQL_IDENTIFIER_QUOTE_CHAR; a blank when the driver supports no quoted identifiers.
  QString identifierQuote() const;
  // The name between identifier quotes, embedded quote characters doubled, so it can only ever be read as one
  // identifier. Throws std::invalid_argument for an empty name or one with a NUL character, and, when the
  // driver has no quote character, for any name that is not a plain identifier.
  QString quoteIdentifier(const QString& name) const;
  // SQL_SEARCH_PATTERN_ESCAPE, for catalog-function patterns.
  QString searchPatternEscape() const;

  // Whether the driver knows the link to the database to be lost (SQL_ATTR_CONNECTION_DEAD), so that a
  // statement cannot succeed on this connection again; false when the driver cannot tell.
  bool isDead() const;

  // How long each statement of this connection waits for a lock that another connection holds before it
  // fails: SQLite's busy time-out, PostgreSQL's lock_timeout. The SQLite driver's own wait (the Timeout of
  // its data source) is replaced. Returns false, changing nothing, for a database that offers neither. A
  // PostgreSQL connection whose login already gave it this very wait (connect's lockWait) sends nothing.
  bool setLockTimeout(std::chrono::milliseconds wait);

  // Runs one statement that returns no rows (DDL, INSERT, UPDATE, DELETE); returns the rows affected, or -1
  // when the driver cannot tell.
  qint64 execute(const QString& sql, const QVariantList& parameters = {});

  SQLHDBC handle() const;

 private:
  friend class Statement;
  explicit Connection(std::shared_ptr<detail::ConnectionHandle> state);
  static Connection open(const QString& connectionString, int loginTimeoutSeconds,
                         std::chrono::milliseconds lockWaitAtLogin = {});
  std::shared_ptr<detail::ConnectionHandle> state_;
};

// The names of the data sources that the driver manager lists (the user's and the machine's), in its order,
// each once; none when it lists none or cannot be asked.
QStringList dataSourceNames();

}  // namespace suite::odbc
