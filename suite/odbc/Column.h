#pragma once

#include <sql.h>

#include <QMetaType>
#include <QString>

namespace suite::odbc {

enum class Nullability { NoNulls, Nullable, Unknown };

// How this layer reads a column's values, chosen from its SQL type.
enum class ValueKind {
  Text,       // QString
  Integer,    // int, or qlonglong for BIGINT and for values beyond an int
  Real,       // double; also DECIMAL and NUMERIC
  Boolean,    // bool (BIT)
  Date,       // QDate
  Time,       // QTime
  Timestamp,  // QDateTime
  Binary,     // QByteArray
};

// A column of a result set or of a table, as the driver describes it.
struct ColumnInfo {
  QString name;
  SQLSMALLINT sqlType = SQL_UNKNOWN_TYPE;
  SQLULEN size = 0;  // characters for text, precision for numbers; 0 when the driver does not know
  SQLSMALLINT decimalDigits = 0;
  // A table's column only (Catalog.h); a result's columns leave it Unknown (see Statement::describeResult).
  Nullability nullability = Nullability::Unknown;
  // The values come as the UTF-8 bytes of a text and read as text (Statement::readTextFromBytes).
  bool textFromBytes = false;

  ValueKind kind() const;
  // The QVariant type that values of this column come as; a NULL comes as a null QVariant of this type.
  QMetaType metaType() const;
};

}  // namespace suite::odbc
