#pragma once

#include <QString>
#include <QVariantList>
#include <functional>

#include "Formula.h"

namespace suite::report_runner {

// A WHERE clause with `?` markers and the values to bind to them, in order.
struct SqlCondition {
  QString sql;
  QVariantList parameters;
};

// Turns a field reference into the SQL that names the column (quoted by the caller's connection), or throws
// FormulaError when the reference names no column of the report's source.
using FieldResolver = std::function<QString(const FieldRef&)>;

// The formula tree as SQL. No text of the formula other than resolved field names reaches the SQL: a text
// literal is a parameter, and a number literal is written as we format its parsed value (see SqlWriter.cpp
// for why). A null tree gives an empty condition.
SqlCondition toSql(const Node* node, const FieldResolver& resolve);

}  // namespace suite::report_runner
