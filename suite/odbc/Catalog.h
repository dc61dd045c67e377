#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "Column.h"

namespace suite::odbc {

class Connection;

// A table or view as the database names it.
struct TableName {
  QString catalog;
  QString schema;
  QString name;
  QString type;  // "TABLE" or "VIEW"
};

// The table or view of that name, compared without regard to case (PostgreSQL folds unquoted names to lower
// case, SQLite keeps them as written), as the database spells it; nullopt when there is none. The name is
// never put into SQL nor used as a search pattern, so any text is safe to ask about.
std::optional<TableName> findTable(Connection& connection, const QString& name);
bool tableExists(Connection& connection, const QString& name);

// The columns of a table or view, with their real names, in the table's order. Only the name, SQL type, size,
// decimal digits and nullability are filled in.
std::vector<ColumnInfo> tableColumns(Connection& connection, const TableName& table);
// The real name of a column of that table or view, compared without regard to case; nullopt when either the
// table or the column is missing.
std::optional<QString> findColumn(Connection& connection, const QString& table, const QString& column);

// True for names that need no quoting anywhere: a letter or "_" first, then letters, digits and "_".
bool isPlainIdentifier(const QString& name);

}  // namespace suite::odbc
