#include "Connection.h"

#include <sqlext.h>

#include <stdexcept>

#include "Catalog.h"
#include "ConnectionHandle_p.h"
#include "Error.h"
#include "Statement.h"
#include "WideText_p.h"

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
  Diagnostics diagnostics = Diagnostics::collect(SQL_HANDLE_DBC, state.handle);
  diagnostics.scrub(state.secret);
  throw Error(action, std::move(diagnostics));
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

std::shared_ptr<ConnectionHandle> allocate(int loginTimeoutSeconds, QString secret) {
  auto state = std::make_shared<ConnectionHandle>();
  state->environment = Environment::shared();
  state->secret = std::move(secret);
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
                               int loginTimeoutSeconds) {
  std::shared_ptr<ConnectionHandle> state = allocate(loginTimeoutSeconds, password);
  SQLRETURN rc =
      SQLConnectW(state->handle, detail::wide(dataSource), detail::wideLength(dataSource), detail::wide(user),
                  detail::wideLength(user), detail::wide(password), detail::wideLength(password));
  if (!detail::succeeded(rc)) {
    fail(*state, QStringLiteral("SQLConnect"));
  }
  state->connected = true;
  state->login.dataSource = dataSource;
  state->login.user = user;
  state->login.password = password;
  state->login.loginTimeoutSeconds = loginTimeoutSeconds;
  readInfo(*state);
  return Connection(std::move(state));
}

Connection Connection::connectWithString(const QString& connectionString, int loginTimeoutSeconds,
                                         const QString& secret) {
  std::shared_ptr<ConnectionHandle> state = allocate(loginTimeoutSeconds, secret);
  SQLSMALLINT outLength = 0;
  SQLRETURN rc =
      SQLDriverConnectW(state->handle, nullptr, detail::wide(connectionString),
                        detail::wideLength(connectionString), nullptr, 0, &outLength, SQL_DRIVER_NOPROMPT);
  if (!detail::succeeded(rc)) {
    fail(*state, QStringLiteral("SQLDriverConnect"));
  }
  state->connected = true;
  state->login.byString = true;
  state->login.connectionString = connectionString;
  state->login.loginTimeoutSeconds = loginTimeoutSeconds;
  readInfo(*state);
  return Connection(std::move(state));
}

Connection Connection::openAnother() const {
  return opener()();
}

std::function<Connection()> Connection::opener() const {
  return [state = state_] {
    const detail::ConnectionHandle::Login& login = state->login;
    return login.byString
               ? connectWithString(login.connectionString, login.loginTimeoutSeconds, state->secret)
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

SQLHDBC Connection::handle() const {
  return state_->handle;
}

}  // namespace suite::odbc
