#pragma once

#include <QString>

// The lookup dialog's column catalogue: a fixed list of rules over the suite's table and view names.
namespace Def_QConsulta {

// For a table or view name, the columns the lookup dialog shows: the description the user reads, the key the
// dialog hands back, and an extra column (often empty). The three outputs are assigned together when a rule
// knows the name; otherwise none is touched and each keeps the caller's value. The name is used as passed,
// untrimmed; derived keys keep its letters.
void LookupColumns(const QString& table, QString& descriptionColumn, QString& keyColumn,
                   QString& extraColumn);

}  // namespace Def_QConsulta
