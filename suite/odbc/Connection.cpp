#include "Connection.h"

#include <odbcinst.h>
#include <sqlext.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "Catalog.h"
#include "ConnectionHandle_p.h"
#include "ConnectionString.h"
#include "Environment.h"
#include "Error.h"
#include "Statement.h"
#include "WideText_p.h"

using namespace Qt::StringLiterals;

namespace suite::odbc {

namespace detail {

ConnectionHandle::~ConnectionHandle() {
  if (connected) {
    SQLDisconnect(handle);
  }
  if (handle != SQL_NULL_HDBC) {
    SQLFreeHandle(SQL_HANDLE_DBC, handle);
  }
}

}  // namespace detail

namespace {

using detail::ConnectionHandle;

[[noreturn]] void fail(const ConnectionHandle& state, const QString& action) {
  throw Error(action, Diagnostics::collect(SQL_HANDLE_DBC, state.handle));
}

// The keywords that turn the PostgreSQL driver's communication log and debug log off for a connection. Its
// setup tools write them on into data sources, and Debian registers the driver with CommLog=1; either way the
// driver writes every connection's login, password included, into a file in /tmp that every local user can
// read.
constexpr QLatin1String kDriverLogsOff("CommLog=0;Debug=0;");

QString fileNameOf(const QString& path) {
  return path.mid(path.lastIndexOf(u'/') + 1);
}

// The driver manager keeps the position of its enumerations in the environment, which every thread shares,
// and its profile functions share their caches as well.
std::mutex& registrationMutex() {
  static std::mutex mutex;
  return mutex;
}

QString textOf(const SQLWCHAR* buffer, SQLSMALLINT length, qsizetype capacity) {
  return detail::fromWide(buffer, std::clamp<qsizetype>(length, 0, capacity - 1));
}

// One of the driver manager's lists, of data sources (SQLDataSourcesW) or of drivers (SQLDriversW): each
// entry a name and a text.
using Listing = SQLRETURN (*)(SQLHENV, SQLUSMALLINT, SQLWCHAR*, SQLSMALLINT, SQLSMALLINT*, SQLWCHAR*,
                              SQLSMALLINT, SQLSMALLINT*);

// Walks the list's entries, name and text, until `visit` returns true or the list ends. Called with the
// registration mutex held.
template <class Visit>
void walkList(Listing list, Visit visit) {
  const std::shared_ptr<Environment> environment = Environment::shared();
  SQLWCHAR entry[256];
  SQLWCHAR text[4096];
  SQLSMALLINT entryLength = 0;
  SQLSMALLINT textLength = 0;
  for (SQLUSMALLINT direction = SQL_FETCH_FIRST;; direction = SQL_FETCH_NEXT) {
    if (!detail::succeeded(list(environment->handle(), direction, entry, std::size(entry), &entryLength, text,
                                std::size(text), &textLength))) {
      return;
    }
    if (visit(textOf(entry, entryLength, std::size(entry)), textOf(text, textLength, std::size(text))))
      return;
  }
}

// The text of the list's entry of that name, compared as the driver manager compares names, without regard
// to case: a data source's driver, a driver's attributes. None when the list has no such entry. Called with
// the registration mutex held.
std::optional<QString> listedText(Listing list, const QString& name) {
  std::optional<QString> found;
  walkList(list, [&](const QString& entry, const QString& text) {
    if (entry.compare(name, Qt::CaseInsensitive) != 0) return false;
    found = text;
    return true;
  });
  return found;
}

// The file name of the library of a driver registered under that name (or the name itself, for a driver
// that is not registered). Called with the registration mutex held.
QString registeredLibraryOf(const QString& driver) {
  // The attributes are "key=value" texts one after the other, each ended by a NUL, the list by another.
  const QString attributes = listedText(SQLDriversW, driver).value_or(QString());
  for (const QString& attribute : attributes.split(QChar(0), Qt::SkipEmptyParts)) {
    if (attribute.startsWith(u"Driver=", Qt::CaseInsensitive)) return fileNameOf(attribute.mid(7).trimmed());
  }
  return fileNameOf(driver);
}

// The file name of the driver library behind a data source, found as the driver manager finds it: the data
// source's Driver entry is either a library or the name of a registered driver. Empty when the data source is
// unknown.
QString driverLibraryOf(const QString& dataSource) {
  std::lock_guard lock(registrationMutex());
  const std::optional<QString> driver = listedText(SQLDataSourcesW, dataSource);
  if (!driver) return {};
  return driver->contains(u'/') ? fileNameOf(*driver) : registeredLibraryOf(*driver);
}

// The file names of the driver libraries that a connection string may reach: its DRIVER's and its DSN's (the
// driver manager takes one of the two, and which one depends on their order and on the manager).
QStringList driverLibrariesOfString(const ConnectionString& connectionString) {
  QStringList libraries;
  if (const std::optional<QString> driver = connectionString.value(u"DRIVER"_s)) {
    if (driver->contains(u'/')) {
      libraries << fileNameOf(*driver);
    } else {
      std::lock_guard lock(registrationMutex());
      libraries << registeredLibraryOf(*driver);
    }
  }
  libraries << driverLibraryOf(connectionString.value(u"DSN"_s).value_or(u"DEFAULT"_s));
  return libraries;
}

bool isPostgreSqlDriver(const QString& library) {
  return library.startsWith(u"psqlodbc", Qt::CaseInsensitive);
}

bool isSqliteDriver(const QString& library) {
  return library.startsWith(u"libsqlite3odbc", Qt::CaseInsensitive);
}

[[noreturn]] void refuse(const QString& reason) {
  Diagnostics refusal;
  refusal.records.push_back({u"HY000"_s, 0, reason});
  throw Error(u"SQLDriverConnect"_s, std::move(refusal));
}

// The PostgreSQL driver's debug log, when the driver's registration turns it on, is on from the moment the
// driver is loaded, and the first thing it writes is the connection string it is given, password included,
// into a file in /tmp that every local user can read: before it reads the Debug=0 that the string carries.
// No connection can turn that off, so none is made. The driver reads the setting from the registration
// named after itself ("PostgreSQL Unicode" for psqlodbcw, "PostgreSQL ANSI" for psqlodbca), whichever
// registration the data source names, as a number (1 or more is on), through the driver manager's profile
// functions, as this does. A connection that goes on notes where the driver's communication log goes, for the
// environment to remove what the driver writes there at the last disconnect.
void refuseDriverDebugLog(const QString& library) {
  const char* section =
      library.startsWith(u"psqlodbca", Qt::CaseInsensitive) ? "PostgreSQL ANSI" : "PostgreSQL Unicode";
  char value[32] = {};
  {
    std::lock_guard lock(registrationMutex());
    SQLGetPrivateProfileString(section, "Debug", "", value, sizeof(value), "ODBCINST.INI");
  }
  if (std::atoi(value) <= 0) {
    char folder[4096] = {};
    {
      std::lock_guard lock(registrationMutex());
      SQLGetPrivateProfileString(section, "Logdir", "", folder, sizeof(folder), "ODBCINST.INI");
    }
    Environment::noteDriverLogFolder(QString::fromLocal8Bit(folder).trimmed());
    return;
  }
  refuse(
      u"El controlador de PostgreSQL está registrado con su registro de depuración encendido (Debug en "
      u"la sección [%1] de odbcinst.ini), que escribiría la contraseña en un archivo que todos los usuarios "
      u"del equipo pueden leer. Con Debug=0 en esa sección se puede conectar."_s.arg(QLatin1String(section)));
}

// The connection string that hands the PostgreSQL driver a login exactly: the data-source and user names as
// they are (the driver takes them literally), the password in braces with "}" doubled (the driver unbraces a
// password, and would read one without braces as URL-encoded).
QString postgreSqlLogin(const QString& dataSource, const QString& user, const QString& password) {
  const auto literal = [](const QString& value) {
    return !value.contains(u';') && !value.startsWith(u'{') && !value.contains(QChar(0));
  };
  if (!literal(dataSource) || !literal(user)) {
    refuse(
        u"El controlador de PostgreSQL no puede recibir un nombre de origen de datos o de usuario que "
        u"lleve «;» o empiece por «{»."_s);
  }
  QString text = u"DSN="_s + dataSource + u';';
  if (!user.isEmpty()) text += u"UID="_s + user + u';';
  if (!password.isEmpty()) {
    QString braced = password;
    braced.replace(u'}', u"}}"_s);
    text += u"PWD={"_s + braced + u"};"_s;
  }
  return text + kDriverLogsOff;
}

// The libpq options that give a PostgreSQL connection its lock wait from the login on (the server's
// lock_timeout in the start-up message, where a SET would cost a round trip to the server of its own), added
// to the libpq options that the data source itself gives the driver (its pqopt: certificates, a service),
// which a pqopt in the connection string would otherwise replace. None when the data source's own options
// already hold libpq's "options" (which a second one would replace) or braces, which the driver could not
// read back inside ours: the lock wait is then set by a statement, as for any other database.
std::optional<QString> postgreSqlLockWaitOption(const QString& dataSource, std::chrono::milliseconds wait) {
  if (wait.count() <= 0) return std::nullopt;
  char own[4096] = {};
  {
    std::lock_guard lock(registrationMutex());
    SQLGetPrivateProfileString(dataSource.toLocal8Bit().constData(), "pqopt", "", own, sizeof(own),
                               "odbc.ini");
  }
  const QString options = QString::fromLocal8Bit(own).trimmed();
  if (options.contains(u"options"_s, Qt::CaseInsensitive) || options.contains(u'{') || options.contains(u'}'))
    return std::nullopt;
  return u"pqopt={"_s + (options.isEmpty() ? QString() : options + u' ') + u"options='-c lock_timeout="_s +
         QString::number(wait.count()) + u"'};"_s;
}

QString infoText(const ConnectionHandle& state, SQLUSMALLINT item) {
  SQLWCHAR buffer[256] = {};
  SQLSMALLINT bytes = 0;
  SQLRETURN rc = SQLGetInfoW(state.handle, item, buffer, sizeof(buffer), &bytes);
  if (!detail::succeeded(rc)) {
    return {};
  }
  qsizetype length = std::min<qsizetype>(bytes / sizeof(SQLWCHAR), std::size(buffer) - 1);
  return detail::fromWide(buffer, length);
}

std::shared_ptr<ConnectionHandle> allocate(int loginTimeoutSeconds) {
  auto state = std::make_shared<ConnectionHandle>();
  state->environment = Environment::shared();
  if (SQLAllocHandle(SQL_HANDLE_DBC, state->environment->handle(), &state->handle) == SQL_ERROR) {
    Diagnostics diagnostics = Diagnostics::collect(SQL_HANDLE_ENV, state->environment->handle());
    throw Error(QStringLiteral("SQLAllocHandle(SQL_HANDLE_DBC)"), std::move(diagnostics));
  }
  if (loginTimeoutSeconds > 0) {
    SQLRETURN rc = SQLSetConnectAttrW(state->handle, SQL_ATTR_LOGIN_TIMEOUT,
                                      reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(loginTimeoutSeconds)),
                                      SQL_IS_UINTEGER);
    if (rc == SQL_ERROR) {
      fail(*state, QStringLiteral("SQLSetConnectAttr(SQL_ATTR_LOGIN_TIMEOUT)"));
    }
  }
  return state;
}

void readInfo(ConnectionHandle& state) {
  state.dbmsName = infoText(state, SQL_DBMS_NAME);
  state.identifierQuote = infoText(state, SQL_IDENTIFIER_QUOTE_CHAR);
  state.searchPatternEscape = infoText(state, SQL_SEARCH_PATTERN_ESCAPE);
}

}  // namespace

Connection::Connection(std::shared_ptr<ConnectionHandle> state) : state_(std::move(state)) {}
Connection::Connection(Connection&&) noexcept = default;
Connection& Connection::operator=(Connection&&) noexcept = default;
Connection::~Connection() = default;

Connection Connection::connect(const QString& dataSource, const QString& user, const QString& password,
                               int loginTimeoutSeconds, std::chrono::milliseconds lockWait) {
  const QString library = driverLibraryOf(dataSource);
  if (isPostgreSqlDriver(library)) {
    refuseDriverDebugLog(library);
    const std::optional<QString> lockWaitOption = postgreSqlLockWaitOption(dataSource, lockWait);
    return open(postgreSqlLogin(dataSource, user, password) + lockWaitOption.value_or(QString()),
                loginTimeoutSeconds, lockWaitOption ? lockWait : std::chrono::milliseconds{});
  }
  // SQLite's driver reads the database's schema while it connects, waiting for a lock as long as its data
  // source's Timeout says (20 s in the demo's); only a connection string can give it another wait. SQLite has
  // no login, so the user and the password are not needed.
  const bool plainName =
      !dataSource.contains(u';') && !dataSource.contains(u'{') && !dataSource.contains(u'}');
  if (lockWait.count() > 0 && isSqliteDriver(library) && plainName && !dataSource.trimmed().isEmpty()) {
    return open(u"DSN="_s + dataSource + u";Timeout="_s + QString::number(lockWait.count()) + u";"_s,
                loginTimeoutSeconds);
  }
  std::shared_ptr<ConnectionHandle> state = allocate(loginTimeoutSeconds);
  SQLRETURN rc =
      SQLConnectW(state->handle, detail::wide(dataSource), detail::wideLength(dataSource), detail::wide(user),
                  detail::wideLength(user), detail::wide(password), detail::wideLength(password));
  if (!detail::succeeded(rc)) {
    fail(*state, u"SQLConnect"_s);
  }
  state->connected = true;
  state->login.dataSource = dataSource;
  state->login.user = user;
  state->login.password = password;
  state->login.loginTimeoutSeconds = loginTimeoutSeconds;
  readInfo(*state);
  return Connection(std::move(state));
}

Connection Connection::connectWithString(const QString& connectionString, int loginTimeoutSeconds) {
  QString text = connectionString;
  if (!text.trimmed().isEmpty() && !text.trimmed().endsWith(u';')) text += u';';
  // Read by the grammar the report runner reads its strings with, so that a key the driver manager would
  // take one way and a driver another (given twice, or in a brace left open) reaches neither.
  std::optional<ConnectionString> parsed;
  try {
    parsed = ConnectionString::parse(text);
  } catch (const std::invalid_argument& e) {
    refuse(QString::fromUtf8(e.what()));
  }
  for (const QString& library : driverLibrariesOfString(*parsed)) {
    if (isPostgreSqlDriver(library)) refuseDriverDebugLog(library);
  }
  return open(text + kDriverLogsOff, loginTimeoutSeconds);
}

Connection Connection::open(const QString& connectionString, int loginTimeoutSeconds,
                            std::chrono::milliseconds lockWaitAtLogin) {
  std::shared_ptr<ConnectionHandle> state = allocate(loginTimeoutSeconds);
  SQLSMALLINT outLength = 0;
  SQLRETURN rc =
      SQLDriverConnectW(state->handle, nullptr, detail::wide(connectionString),
                        detail::wideLength(connectionString), nullptr, 0, &outLength, SQL_DRIVER_NOPROMPT);
  if (!detail::succeeded(rc)) {
    fail(*state, u"SQLDriverConnect"_s);
  }
  state->connected = true;
  state->login.byString = true;
  state->login.connectionString = connectionString;
  state->login.loginTimeoutSeconds = loginTimeoutSeconds;
  state->login.lockWaitAtLogin = lockWaitAtLogin;
  readInfo(*state);
  return Connection(std::move(state));
}

Connection Connection::openAnother() const {
  return opener()();
}

std::function<Connection()> Connection::opener() const {
  return [state = state_] {
    const detail::ConnectionHandle::Login& login = state->login;
    // A string kept is the one the driver was given, its logs already turned off in it.
    return login.byString ? open(login.connectionString, login.loginTimeoutSeconds, login.lockWaitAtLogin)
                          : connect(login.dataSource, login.user, login.password, login.loginTimeoutSeconds);
  };
}

int Connection::queryTimeout() const {
  return state_->queryTimeoutSeconds;
}

void Connection::setQueryTimeout(int seconds) {
  state_->queryTimeoutSeconds = std::max(0, seconds);
}

QString Connection::dbmsName() const {
  return state_->dbmsName;
}

bool Connection::cutsTextAtNul() const {
  return state_->dbmsName == u"SQLite"_s;
}

QString Connection::textAsBytes(const QString& quotedColumn) {
  return u"CAST("_s + quotedColumn + u" AS BLOB)"_s;
}

QString Connection::identifierQuote() const {
  return state_->identifierQuote;
}

QString Connection::searchPatternEscape() const {
  return state_->searchPatternEscape;
}

QString Connection::quoteIdentifier(const QString& name) const {
  if (name.isEmpty() || name.contains(QChar(0))) {
    throw std::invalid_argument("an identifier must be a non-empty text without NUL characters");
  }
  const QString quote = state_->identifierQuote.trimmed();
  if (quote.isEmpty()) {
    if (!isPlainIdentifier(name)) {
      throw std::invalid_argument(
          "the driver cannot quote identifiers, and the name is not a plain identifier");
    }
    return name;
  }
  QString quoted = name;
  quoted.replace(quote, quote + quote);
  return quote + quoted + quote;
}

qint64 Connection::execute(const QString& sql, const QVariantList& parameters) {
  Statement statement(*this);
  statement.execute(sql, parameters);
  return statement.rowsAffected();
}

bool Connection::isDead() const {
  SQLUINTEGER dead = SQL_CD_FALSE;
  const SQLRETURN rc =
      SQLGetConnectAttrW(state_->handle, SQL_ATTR_CONNECTION_DEAD, &dead, SQL_IS_UINTEGER, nullptr);
  return detail::succeeded(rc) && dead == SQL_CD_TRUE;
}

bool Connection::setLockTimeout(std::chrono::milliseconds wait) {
  // 0 would mean "no wait" to SQLite but "wait for ever" to PostgreSQL.
  const qint64 milliseconds = std::max<qint64>(1, wait.count());
  if (state_->dbmsName == u"SQLite"_s) {
    execute(u"PRAGMA busy_timeout = %1"_s.arg(milliseconds));
    return true;
  }
  if (state_->dbmsName == u"PostgreSQL"_s) {
    if (state_->login.lockWaitAtLogin.count() == milliseconds) return true;  // the login carried it
    execute(u"SET lock_timeout = %1"_s.arg(milliseconds));
    return true;
  }
  return false;
}

SQLHDBC Connection::handle() const {
  return state_->handle;
}

QStringList dataSourceNames() {
  try {
    std::lock_guard lock(registrationMutex());
    // A name that is both the user's and the machine's is listed twice.
    QStringList names;
    walkList(SQLDataSourcesW, [&names](const QString& name, const QString&) {
      if (!names.contains(name, Qt::CaseInsensitive)) names.push_back(name);
      return false;
    });
    return names;
  } catch (const Error&) {
    return {};
  }
}

}  // namespace suite::odbc
