/*
 * Copies the diagnostic records that ODBC keeps on a handle into plain values that outlast it.
 * collect() reads them in order through readRecord(), the single-value accessors answer from the
 * first record, and toString() uses them all. Collect straight after the failed call, since the
 * next ODBC call on the same handle discards its records.
 */
#include "Diagnostics.h"

#include <sqlext.h>

#include <QStringList>
#include <optional>

#include "WideText_p.h"

using namespace Qt::StringLiterals;

namespace suite::odbc {

namespace {

constexpr SQLSMALLINT kMaxRecords = 32;  // a driver in a loop must not keep us reading forever

std::optional<DiagnosticRecord> readRecord(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT number) {
  SQLWCHAR state[SQL_SQLSTATE_SIZE + 1] = {};
  SQLINTEGER nativeError = 0;
  SQLSMALLINT length = 0;
  // Asks only for the message length, so that the buffer below can be made to fit.
  SQLRETURN rc = SQLGetDiagRecW(handleType, handle, number, state, &nativeError, nullptr, 0, &length);
  if (!detail::succeeded(rc)) {
    return std::nullopt;
  }
  // The length leaves out the terminating NUL: a message of 40 characters needs 41 units.
  std::vector<SQLWCHAR> message(static_cast<size_t>(length) + 1);
  rc = SQLGetDiagRecW(handleType, handle, number, state, &nativeError, message.data(),
                      static_cast<SQLSMALLINT>(message.size()), &length);
  if (!detail::succeeded(rc)) {
    return std::nullopt;
  }
  DiagnosticRecord record;
  record.sqlState = detail::fromWide(state, -1);
  record.nativeError = static_cast<int>(nativeError);
  // The second call reports a length again; the cap keeps the read inside the buffer whatever it
  // says.
  record.message =
      detail::fromWide(message.data(), std::min<qsizetype>(length, message.size() - 1)).trimmed();
  return record;
}

}  // namespace

Diagnostics Diagnostics::collect(SQLSMALLINT handleType, SQLHANDLE handle) {
  Diagnostics diagnostics;
  if (handle == SQL_NULL_HANDLE) {
    return diagnostics;
  }
  // Records count from 1, and the first one that cannot be read ends the list.
  for (SQLSMALLINT number = 1; number <= kMaxRecords; ++number) {
    std::optional<DiagnosticRecord> record = readRecord(handleType, handle, number);
    if (!record) {
      break;
    }
    diagnostics.records.push_back(std::move(*record));
  }
  return diagnostics;
}

// ODBC puts the most important record first, so it speaks for the whole failure; without records
// the result is empty.
QString Diagnostics::sqlState() const {
  return records.empty() ? QString() : records.front().sqlState;
}

int Diagnostics::nativeError() const {
  return records.empty() ? 0 : records.front().nativeError;
}

QString Diagnostics::message() const {
  return records.empty() ? QString() : records.front().message;
}

QString Diagnostics::toString() const {
  QStringList lines;
  for (const DiagnosticRecord& record : records) {
    lines << u"[%1] %2"_s.arg(record.sqlState, record.message);
  }
  return lines.join(u'\n');
}

}  // namespace suite::odbc
