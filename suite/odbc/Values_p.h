#pragma once

// Conversions between the ODBC date and time structures and Qt's types, for Statement and BlockReader.

#include <sql.h>
#include <sqlext.h>

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace odbc::detail {

inline QDate toQDate(const SQL_DATE_STRUCT& d) {
  return QDate(d.year, d.month, d.day);
}

inline QTime toQTime(const SQL_TIME_STRUCT& t) {
  return QTime(t.hour, t.minute, t.second);
}

// The fraction is in nanoseconds; Qt keeps milliseconds.
inline QDateTime toQDateTime(const SQL_TIMESTAMP_STRUCT& ts) {
  return QDateTime(QDate(ts.year, ts.month, ts.day),
                   QTime(ts.hour, ts.minute, ts.second, static_cast<int>(ts.fraction / 1000000)));
}

}  // namespace odbc::detail
