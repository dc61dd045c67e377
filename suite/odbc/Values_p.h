#pragma once

// Conversions between the ODBC value structures and Qt's types, for Statement and BlockReader.

#include <sql.h>
#include <sqlext.h>

#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVariant>
#include <limits>

namespace suite::odbc::detail {

// An integer column's value: int for INTEGER and smaller types, qlonglong for BIGINT, and qlonglong as well
// for a value that does not fit an int (SQLite keeps 64 bits in any INTEGER column), never a wrapped number.
inline QVariant integerValue(qint64 value, SQLSMALLINT sqlType) {
  const bool fitsInt = value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
  if (sqlType == SQL_BIGINT || !fitsInt) {
    return QVariant(qlonglong(value));
  }
  return QVariant(static_cast<int>(value));
}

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

// A text read as its bytes: decoded as UTF-8 (what SQLite holds), an empty value kept apart from NULL.
inline QString textOfBytes(QByteArrayView bytes) {
  QString text = QString::fromUtf8(bytes);
  if (text.isNull()) text = QStringLiteral("");
  return text;
}

}  // namespace suite::odbc::detail
