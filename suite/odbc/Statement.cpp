#include "Statement.h"

#include <sqlext.h>

#include "Connection.h"
#include "ConnectionHandle_p.h"
#include "Error.h"
#include "Values_p.h"
#include "WideText_p.h"

namespace suite::odbc {

// The buffers of one bound parameter; the driver reads them at execute time, so they live in the statement.
struct Statement::Parameter {
  QString text;
  qint64 integer = 0;
  double real = 0;
  QByteArray bytes;
  SQLLEN indicator = 0;
};

Statement::Statement(const Connection& connection) : connection_(connection.state_) {
  if (SQLAllocHandle(SQL_HANDLE_STMT, connection_->handle, &handle_) == SQL_ERROR) {
    throw Error(QStringLiteral("SQLAllocHandle(SQL_HANDLE_STMT)"),
                Diagnostics::collect(SQL_HANDLE_DBC, connection_->handle));
  }
  if (connection_->queryTimeoutSeconds > 0) {
    setQueryTimeout(connection_->queryTimeoutSeconds);
  }
  // Allocated here, in the thread that makes the statement: allocating touches the driver's list of the
  // connection's statements, which SQLite's driver does not guard.
  if (connection_->dbmsName == QStringLiteral("SQLite") &&
      !detail::succeeded(SQLAllocHandle(SQL_HANDLE_STMT, connection_->handle, &canceller_))) {
    canceller_ = SQL_NULL_HSTMT;
  }
}

Statement::Statement(Statement&& other) noexcept
    : connection_(std::move(other.connection_)),
      handle_(std::exchange(other.handle_, SQLHSTMT{SQL_NULL_HSTMT})),
      canceller_(std::exchange(other.canceller_, SQLHSTMT{SQL_NULL_HSTMT})),
      parameters_(std::move(other.parameters_)),
      columns_(std::move(other.columns_)),
      textFromBytes_(std::move(other.textFromBytes_)),
      queryTimeoutSeconds_(other.queryTimeoutSeconds_) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    if (handle_ != SQL_NULL_HSTMT) {
      SQLFreeHandle(SQL_HANDLE_STMT, handle_);
    }
    if (canceller_ != SQL_NULL_HSTMT) {
      SQLFreeHandle(SQL_HANDLE_STMT, canceller_);
    }
    connection_ = std::move(other.connection_);
    handle_ = std::exchange(other.handle_, SQLHSTMT{SQL_NULL_HSTMT});
    canceller_ = std::exchange(other.canceller_, SQLHSTMT{SQL_NULL_HSTMT});
    parameters_ = std::move(other.parameters_);
    columns_ = std::move(other.columns_);
    textFromBytes_ = std::move(other.textFromBytes_);
    queryTimeoutSeconds_ = other.queryTimeoutSeconds_;
  }
  return *this;
}

Statement::~Statement() {
  if (handle_ != SQL_NULL_HSTMT) {
    SQLFreeHandle(SQL_HANDLE_STMT, handle_);
  }
  if (canceller_ != SQL_NULL_HSTMT) {
    SQLFreeHandle(SQL_HANDLE_STMT, canceller_);
  }
}

void Statement::fail(const QString& action) const {
  throw Error(action, Diagnostics::collect(SQL_HANDLE_STMT, handle_));
}

void Statement::check(SQLRETURN rc, const char* action) const {
  if (!detail::succeeded(rc)) {
    fail(QString::fromLatin1(action));
  }
}

void Statement::prepare(const QString& sql) {
  columns_.clear();
  check(SQLPrepareW(handle_, detail::wide(sql), static_cast<SQLINTEGER>(sql.size())), "SQLPrepare");
}

void Statement::bindParameter(int number, const QVariant& value) {
  auto parameter = std::make_unique<Parameter>();
  SQLSMALLINT cType = SQL_C_WCHAR;
  SQLSMALLINT sqlType = SQL_WVARCHAR;
  SQLULEN columnSize = 1;
  SQLPOINTER buffer = nullptr;
  SQLLEN bufferBytes = 0;

  const int typeId = value.metaType().id();
  switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Bool:
      cType = SQL_C_SBIGINT;
      sqlType = SQL_BIGINT;
      parameter->integer = value.toLongLong();
      buffer = &parameter->integer;
      columnSize = 19;
      break;
    case QMetaType::Double:
    case QMetaType::Float:
      cType = SQL_C_DOUBLE;
      sqlType = SQL_DOUBLE;
      parameter->real = value.toDouble();
      buffer = &parameter->real;
      columnSize = 15;
      break;
    case QMetaType::QByteArray:
      cType = SQL_C_BINARY;
      sqlType = SQL_VARBINARY;
      parameter->bytes = value.toByteArray();
      buffer = parameter->bytes.data();
      bufferBytes = parameter->bytes.size();
      columnSize = std::max<SQLULEN>(1, parameter->bytes.size());
      parameter->indicator = bufferBytes;
      break;
    default:
      parameter->text = value.toString();
      buffer = detail::wide(parameter->text);
      bufferBytes = static_cast<SQLLEN>(parameter->text.size() * sizeof(SQLWCHAR));
      columnSize = std::max<SQLULEN>(1, parameter->text.size());
      parameter->indicator = bufferBytes;
      break;
  }
  if (value.isNull()) {
    parameter->indicator = SQL_NULL_DATA;
  }
  SQLRETURN rc = SQLBindParameter(handle_, static_cast<SQLUSMALLINT>(number), SQL_PARAM_INPUT, cType, sqlType,
                                  columnSize, 0, buffer, bufferBytes, &parameter->indicator);
  check(rc, "SQLBindParameter");
  parameters_[number] = std::move(parameter);
}

void Statement::clearParameters() {
  SQLFreeStmt(handle_, SQL_RESET_PARAMS);
  parameters_.clear();
}

void Statement::execute() {
  columns_.clear();
  const InCall inCall(*this);
  SQLRETURN rc = SQLExecute(handle_);
  if (rc != SQL_NO_DATA) {  // a searched UPDATE or DELETE that touched no row
    check(rc, "SQLExecute");
  }
  describeResult();
}

void Statement::execute(const QString& sql, const QVariantList& parameters) {
  if (parameters.isEmpty()) {
    columns_.clear();
    const InCall inCall(*this);
    SQLRETURN rc = SQLExecDirectW(handle_, detail::wide(sql), static_cast<SQLINTEGER>(sql.size()));
    if (rc != SQL_NO_DATA) {
      check(rc, "SQLExecDirect");
    }
    describeResult();
    return;
  }
  prepare(sql);
  clearParameters();
  for (int i = 0; i < parameters.size(); ++i) {
    bindParameter(i + 1, parameters[i]);
  }
  execute();
}

void Statement::describeResult() {
  SQLSMALLINT count = 0;
  check(SQLNumResultCols(handle_, &count), "SQLNumResultCols");
  columns_.resize(count);
  for (SQLUSMALLINT i = 0; i < count; ++i) {
    ColumnInfo& column = columns_[i];
    std::vector<SQLWCHAR> name(256);
    SQLSMALLINT nameLength = 0;
    // Neither the type nor the nullability is asked of SQLDescribeCol: for either, the PostgreSQL driver
    // looks up every table that a result reads in the server's catalogue, the first time on each connection,
    // a query of its own and two round trips to reset the statement time-out around it. The type comes from
    // the column's descriptor instead (SQL_DESC_TYPE, which it answers from the result alone), and no caller
    // needs a result's nullability.
    auto describe = [&](SQLSMALLINT* type) {
      return SQLDescribeColW(handle_, i + 1, name.data(), static_cast<SQLSMALLINT>(name.size()), &nameLength,
                             type, &column.size, &column.decimalDigits, nullptr);
    };
    check(describe(nullptr), "SQLDescribeCol");
    if (nameLength >= static_cast<SQLSMALLINT>(name.size())) {
      name.resize(static_cast<size_t>(nameLength) + 1);
      check(describe(nullptr), "SQLDescribeCol");
    }
    column.name = detail::fromWide(name.data(), nameLength);
    SQLLEN type = SQL_UNKNOWN_TYPE;
    check(SQLColAttributeW(handle_, i + 1, SQL_DESC_TYPE, nullptr, 0, nullptr, &type), "SQLColAttribute");
    column.sqlType = static_cast<SQLSMALLINT>(type);
    // A date, time or interval has a verbose type there that names only its family; the PostgreSQL driver
    // leaves its subcode out, so the concise type is asked as before.
    if (type == SQL_DATETIME || type == SQL_INTERVAL) check(describe(&column.sqlType), "SQLDescribeCol");
    column.nullability = Nullability::Unknown;
  }
  for (int index : textFromBytes_) {
    if (index < 0 || index >= count) continue;
    // The driver describes such a column by its first value (binary, or text when there are no rows).
    ColumnInfo& column = columns_[static_cast<size_t>(index)];
    column.sqlType = SQL_WVARCHAR;
    column.textFromBytes = true;
  }
}

int Statement::columnIndex(const QString& name) const {
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (columns_[i].name.compare(name, Qt::CaseInsensitive) == 0) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

qint64 Statement::rowsAffected() const {
  SQLLEN rows = -1;
  check(SQLRowCount(handle_, &rows), "SQLRowCount");
  return rows;
}

bool Statement::fetch() {
  const InCall inCall(*this);
  SQLRETURN rc = SQLFetch(handle_);
  if (rc == SQL_NO_DATA) {
    return false;
  }
  check(rc, "SQLFetch");
  return true;
}

QVariant Statement::value(int column) {
  const ColumnInfo& info = columns_.at(static_cast<size_t>(column));
  const SQLUSMALLINT number = static_cast<SQLUSMALLINT>(column + 1);
  SQLLEN indicator = 0;
  auto get = [&](SQLSMALLINT cType, SQLPOINTER target, SQLLEN size) {
    check(SQLGetData(handle_, number, cType, target, size, &indicator), "SQLGetData");
    return indicator != SQL_NULL_DATA;
  };
  const QVariant null{info.metaType()};
  switch (info.kind()) {
    case ValueKind::Text: {
      if (info.textFromBytes) {
        const QByteArray bytes = readBinary(column);
        return bytes.isNull() ? null : QVariant(detail::textOfBytes(bytes));
      }
      QString text = readText(column);
      return text.isNull() ? null : QVariant(text);
    }
    case ValueKind::Binary: {
      QByteArray bytes = readBinary(column);
      return bytes.isNull() ? null : QVariant(bytes);
    }
    case ValueKind::Integer: {
      qint64 v = 0;
      if (!get(SQL_C_SBIGINT, &v, sizeof v)) {
        return null;
      }
      return detail::integerValue(v, info.sqlType);
    }
    case ValueKind::Real: {
      double v = 0;
      return get(SQL_C_DOUBLE, &v, sizeof v) ? QVariant(v) : null;
    }
    case ValueKind::Boolean: {
      unsigned char v = 0;
      return get(SQL_C_BIT, &v, sizeof v) ? QVariant(v != 0) : null;
    }
    case ValueKind::Date: {
      SQL_DATE_STRUCT v{};
      return get(SQL_C_TYPE_DATE, &v, sizeof v) ? QVariant(detail::toQDate(v)) : null;
    }
    case ValueKind::Time: {
      SQL_TIME_STRUCT v{};
      return get(SQL_C_TYPE_TIME, &v, sizeof v) ? QVariant(detail::toQTime(v)) : null;
    }
    case ValueKind::Timestamp: {
      SQL_TIMESTAMP_STRUCT v{};
      return get(SQL_C_TYPE_TIMESTAMP, &v, sizeof v) ? QVariant(detail::toQDateTime(v)) : null;
    }
  }
  return null;
}

// Long values come in pieces: each call fills the buffer, zero-terminated, until the last piece.
QString Statement::readText(int column) {
  constexpr qsizetype kChunk = 1024;
  SQLWCHAR buffer[kChunk];
  QString text;
  for (;;) {
    SQLLEN indicator = 0;
    SQLRETURN rc = SQLGetData(handle_, static_cast<SQLUSMALLINT>(column + 1), SQL_C_WCHAR, buffer,
                              sizeof buffer, &indicator);
    if (rc == SQL_NO_DATA) {
      break;
    }
    check(rc, "SQLGetData");
    if (indicator == SQL_NULL_DATA) {
      return {};
    }
    const bool more =
        indicator == SQL_NO_TOTAL || indicator > static_cast<SQLLEN>(sizeof buffer - sizeof(SQLWCHAR));
    const qsizetype length = more ? kChunk - 1 : indicator / static_cast<SQLLEN>(sizeof(SQLWCHAR));
    text.append(detail::viewOfWide(buffer, length));
    if (!more) {
      break;
    }
  }
  if (text.isNull()) {
    text = QStringLiteral("");  // an empty value is not NULL
  }
  return text;
}

QByteArray Statement::readBinary(int column) {
  constexpr qsizetype kChunk = 4096;
  char buffer[kChunk];
  QByteArray bytes;
  for (;;) {
    SQLLEN indicator = 0;
    SQLRETURN rc =
        SQLGetData(handle_, static_cast<SQLUSMALLINT>(column + 1), SQL_C_BINARY, buffer, kChunk, &indicator);
    if (rc == SQL_NO_DATA) {
      break;
    }
    check(rc, "SQLGetData");
    if (indicator == SQL_NULL_DATA) {
      return {};
    }
    const bool more = indicator == SQL_NO_TOTAL || indicator > kChunk;
    bytes.append(buffer, more ? kChunk : indicator);
    if (!more) {
      break;
    }
  }
  if (bytes.isNull()) {
    bytes = QByteArray("");
  }
  return bytes;
}

void Statement::closeCursor() {
  SQLFreeStmt(handle_, SQL_CLOSE);
}

bool Statement::nextResult() {
  columns_.clear();
  const InCall inCall(*this);
  const SQLRETURN rc = SQLMoreResults(handle_);
  if (rc == SQL_NO_DATA) return false;
  check(rc, "SQLMoreResults");
  describeResult();
  return true;
}

void Statement::cancel() noexcept {
  // SQLite's driver cancels by interrupting the connection's database, which is safe from any thread, and
  // then closes the cancelled statement's result without a lock on Unix, in the middle of the call that
  // another thread is making on it. Cancelled through another statement of the same connection, the
  // interrupt still stops that call, and the close touches only the idle handle. PostgreSQL's driver sends
  // the server a cancel request for a statement that is executing, and does nothing to one that is not; but
  // the driver manager takes a cancel of a statement with an open cursor for a close, and SQLite's interrupt
  // would fail the next fetch: between calls, nothing is done. The call cannot end between the look and the
  // SQLCancel: a cancel that reached the driver manager just after it had returned would be taken for a
  // close, run beside the next call on the same statement (a cancel takes no lock there), and free the result
  // that call reads.
  const std::lock_guard lock(cancelling_);
  if (calls_ == 0) return;
  if (canceller_ != SQL_NULL_HSTMT) {
    SQLCancel(canceller_);
  } else if (handle_ != SQL_NULL_HSTMT) {
    SQLCancel(handle_);
  }
}

bool Statement::isCancellation(const Error& error) {
  // HY008: operation cancelled; HYT00: time-out expired; 57014: PostgreSQL's query_canceled, for a cancel and
  // for its statement time-out alike. SQLite's driver reports its interrupt as a general error.
  const QString state = error.sqlState();
  return state == QStringLiteral("HY008") || state == QStringLiteral("HYT00") ||
         state == QStringLiteral("57014") ||
         (state == QStringLiteral("HY000") && error.description().contains(QStringLiteral("interrupted")));
}

void Statement::setQueryTimeout(int seconds) {
  seconds = std::max(0, seconds);
  SQLRETURN rc =
      SQLSetStmtAttrW(handle_, SQL_ATTR_QUERY_TIMEOUT,
                      reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(seconds)), SQL_IS_UINTEGER);
  if (rc == SQL_ERROR) {
    // A driver without time-outs still runs statements; refusing them all would help nobody.
    if (Diagnostics::collect(SQL_HANDLE_STMT, handle_).sqlState() != QStringLiteral("HYC00")) {
      fail(QStringLiteral("SQLSetStmtAttr(SQL_ATTR_QUERY_TIMEOUT)"));
    }
  }
  queryTimeoutSeconds_ = seconds;
}

}  // namespace suite::odbc
