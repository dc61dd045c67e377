/*
 * Translates the driver's SQL type codes into the kinds of value this layer reads, and those into
 * QVariant types. metaType() builds on kind(), so a type code is classified in one place, and only
 * BIGINT is looked at again.
 */
#include "Column.h"

#include <sqlext.h>

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QTime>

namespace suite::odbc {

ValueKind ColumnInfo::kind() const {
  switch (sqlType) {
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
      return ValueKind::Integer;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_DECIMAL:
    case SQL_NUMERIC:
      return ValueKind::Real;
    case SQL_BIT:
      return ValueKind::Boolean;
    // Dates, times and timestamps each have an ODBC 3 code and an older ODBC 2 one; both are
    // accepted.
    case SQL_TYPE_DATE:
    case SQL_DATE:
      return ValueKind::Date;
    case SQL_TYPE_TIME:
    case SQL_TIME:
      return ValueKind::Time;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
      return ValueKind::Timestamp;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
      return ValueKind::Binary;
    // Character types land here, and so does any code not listed, SQL_UNKNOWN_TYPE included.
    default:
      return ValueKind::Text;
  }
}

QMetaType ColumnInfo::metaType() const {
  switch (kind()) {
    case ValueKind::Integer:
      // BIGINT needs 64 bits: 3000000000 is already past an int's 2147483647.
      return sqlType == SQL_BIGINT ? QMetaType::fromType<qlonglong>() : QMetaType::fromType<int>();
    case ValueKind::Real:
      return QMetaType::fromType<double>();
    case ValueKind::Boolean:
      return QMetaType::fromType<bool>();
    case ValueKind::Date:
      return QMetaType::fromType<QDate>();
    case ValueKind::Time:
      return QMetaType::fromType<QTime>();
    case ValueKind::Timestamp:
      return QMetaType::fromType<QDateTime>();
    case ValueKind::Binary:
      return QMetaType::fromType<QByteArray>();
    // With no default label, compilers can warn when a new ValueKind is not handled here.
    case ValueKind::Text:
      break;
  }
  return QMetaType::fromType<QString>();
}

}  // namespace suite::odbc
