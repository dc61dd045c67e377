/*
 * Answers questions about tables and columns through the driver's catalog functions instead of SQL
 * text. A lookup runs in two stages: findTable turns a name in any letter case into the database's
 * own spelling, and tableColumns takes that TableName to list the columns. findColumn chains the
 * two, and tableExists uses the first alone. Both stages open a Statement of their own, bind local
 * buffers to the catalog result, filter the fetched rows here and unbind before they return.
 */
#include "Catalog.h"

#include <sqlext.h>

#include "Connection.h"
#include "Statement.h"
#include "WideText_p.h"

namespace suite::odbc {

std::optional<TableName> findTable(Connection& connection, const QString& name) {
  // A blank name is answered without asking the driver.
  if (name.trimmed().isEmpty()) {
    return std::nullopt;
  }
  // All tables and views, compared here: catalog patterns treat "_" and "%" as wildcards and compare with the
  // database's own letter case, and drivers differ in how they honour the escape character.
  Statement statement(connection);
  const QString all = QStringLiteral("%");
  const QString types = QStringLiteral("TABLE,VIEW");
  statement.check(SQLTablesW(statement.handle(), nullptr, 0, nullptr, 0, detail::wide(all),
                             detail::wideLength(all), detail::wide(types), detail::wideLength(types)),
                  "SQLTables");
  // TABLE_CAT, TABLE_SCHEM, TABLE_NAME, TABLE_TYPE: bound here, since SQLTables does not go through
  // execute().
  std::optional<TableName> found;
  SQLWCHAR buffer[4][512];
  SQLLEN indicators[4] = {};
  for (SQLUSMALLINT i = 0; i < 4; ++i) {
    // ODBC numbers columns from 1, so buffer[2] receives column 3, TABLE_NAME. The driver keeps
    // these addresses and every fetch overwrites the same buffers, so a value must be copied out
    // before the next fetch.
    statement.check(
        SQLBindCol(statement.handle(), i + 1, SQL_C_WCHAR, buffer[i], sizeof buffer[i], &indicators[i]),
        "SQLBindCol");
  }
  // Indicators count bytes while fromWide takes characters: with a two-byte SQLWCHAR, 16 bytes are
  // 8 characters. A NULL catalog or schema becomes an empty string, which tableColumns later reads
  // as "no restriction".
  auto field = [&](int i) {
    return indicators[i] == SQL_NULL_DATA ? QString()
                                          : detail::fromWide(buffer[i], indicators[i] / sizeof(SQLWCHAR));
  };
  while (statement.fetch()) {
    // The first match wins: if two schemas hold the name, or two names differ only in case, the
    // result is the one the driver lists first.
    if (field(2).compare(name, Qt::CaseInsensitive) == 0) {
      found = TableName{field(0), field(1), field(2), field(3)};
      break;
    }
  }
  // The statement outlives the buffers declared after it, so the driver must let go of their
  // addresses first.
  SQLFreeStmt(statement.handle(), SQL_UNBIND);
  return found;
}

bool tableExists(Connection& connection, const QString& name) {
  return findTable(connection, name).has_value();
}

// The name must be spelled exactly as the catalog has it, as findTable returns it, because the
// rows are compared with regard to case. A table that matches no row gives an empty list, not an
// error.
std::vector<ColumnInfo> tableColumns(Connection& connection, const TableName& table) {
  Statement statement(connection);
  // A null pointer leaves the catalog or schema unrestricted; an empty string would ask ODBC for
  // tables that have none.
  auto argument = [](const QString& text) { return text.isEmpty() ? nullptr : detail::wide(text); };
  auto length = [](const QString& text) {
    return text.isEmpty() ? SQLSMALLINT(0) : detail::wideLength(text);
  };
  const QString all = QStringLiteral("%");
  statement.check(SQLColumnsW(statement.handle(), argument(table.catalog), length(table.catalog),
                              argument(table.schema), length(table.schema), detail::wide(table.name),
                              detail::wideLength(table.name), detail::wide(all), detail::wideLength(all)),
                  "SQLColumns");
  std::vector<ColumnInfo> columns;
  // SQLColumns result: 3 TABLE_NAME, 4 COLUMN_NAME, 5 DATA_TYPE, 7 COLUMN_SIZE, 9 DECIMAL_DIGITS, 11
  // NULLABLE. The table name is a pattern to the driver, so rows of look-alike tables ("_" matches any
  // character) are dropped here.
  SQLWCHAR tableName[512];
  SQLWCHAR columnName[512];
  SQLLEN tableLength = 0, columnLength = 0, typeIndicator = 0, sizeIndicator = 0, digitsIndicator = 0,
         nullableIndicator = 0;
  SQLSMALLINT dataType = 0, digits = 0, nullable = SQL_NULLABLE_UNKNOWN;
  SQLINTEGER size = 0;
  SQLHSTMT h = statement.handle();
  statement.check(SQLBindCol(h, 3, SQL_C_WCHAR, tableName, sizeof tableName, &tableLength), "SQLBindCol");
  statement.check(SQLBindCol(h, 4, SQL_C_WCHAR, columnName, sizeof columnName, &columnLength), "SQLBindCol");
  statement.check(SQLBindCol(h, 5, SQL_C_SSHORT, &dataType, 0, &typeIndicator), "SQLBindCol");
  statement.check(SQLBindCol(h, 7, SQL_C_SLONG, &size, 0, &sizeIndicator), "SQLBindCol");
  statement.check(SQLBindCol(h, 9, SQL_C_SSHORT, &digits, 0, &digitsIndicator), "SQLBindCol");
  statement.check(SQLBindCol(h, 11, SQL_C_SSHORT, &nullable, 0, &nullableIndicator), "SQLBindCol");
  while (statement.fetch()) {
    if (tableLength == SQL_NULL_DATA || columnLength == SQL_NULL_DATA ||
        detail::fromWide(tableName, tableLength / sizeof(SQLWCHAR)) != table.name) {
      continue;
    }
    ColumnInfo column;
    column.name = detail::fromWide(columnName, columnLength / sizeof(SQLWCHAR));
    // A NULL leaves the bound number untouched, so the indicator has to be looked at first.
    // Otherwise a text column listed after a NUMERIC(10, 2) could show that column's 2 decimal
    // digits as its own.
    column.sqlType = typeIndicator == SQL_NULL_DATA ? SQL_UNKNOWN_TYPE : dataType;
    // SQLULEN is unsigned, so a negative size such as -4 would turn into a huge width; it is
    // stored as 0, not known.
    column.size = sizeIndicator == SQL_NULL_DATA || size < 0 ? 0 : static_cast<SQLULEN>(size);
    column.decimalDigits = digitsIndicator == SQL_NULL_DATA ? 0 : digits;
    column.nullability = nullableIndicator == SQL_NULL_DATA ? Nullability::Unknown
                         : nullable == SQL_NO_NULLS         ? Nullability::NoNulls
                         : nullable == SQL_NULLABLE         ? Nullability::Nullable
                                                            : Nullability::Unknown;
    columns.push_back(std::move(column));
  }
  SQLFreeStmt(h, SQL_UNBIND);
  return columns;
}

std::optional<QString> findColumn(Connection& connection, const QString& table, const QString& column) {
  std::optional<TableName> found = findTable(connection, table);
  if (!found) {
    return std::nullopt;
  }
  // The comparison ignores case but the catalog's spelling is returned, ready for quoting. With
  // both "Id" and "ID" in the table, the earlier one is returned.
  for (const ColumnInfo& info : tableColumns(connection, *found)) {
    if (info.name.compare(column, Qt::CaseInsensitive) == 0) {
      return info.name;
    }
  }
  return std::nullopt;
}

// Connection::quoteIdentifier relies on this when the driver has no quote character. "_2024"
// passes, while "2024_a", "a b" and the empty name do not. Letters are Unicode letters, so "año"
// passes too.
bool isPlainIdentifier(const QString& name) {
  if (name.isEmpty() || name.front().isDigit()) {
    return false;
  }
  for (QChar c : name) {
    if (!(c.isLetterOrNumber() || c == u'_')) {
      return false;
    }
  }
  return true;
}

}  // namespace suite::odbc
