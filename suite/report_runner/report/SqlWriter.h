#pragma once

#include <QString>
#include <QVariantList>
#include <functional>
#include <optional>

#include "Formula.h"

namespace suite::report_runner {

// A WHERE clause with `?` markers and the values to bind to them, in order.
struct SqlCondition {
  QString sql;
  QVariantList parameters;
};

// A column as a comparison sees it: the SQL that names it (quoted by the caller's connection), and whether it
// holds text, which is compared without regard to letter case.
struct SqlColumn {
  QString sql;
  bool text = false;
};

// Turns a field reference into its column, or throws FormulaError when the reference names no column of the
// report's source.
using FieldResolver = std::function<SqlColumn(const FieldRef&)>;

// Where the text values of a formula go.
enum class TextValues {
  Bound,  // always a parameter
  // Written into the statement by SQLite's rules (sqliteText) wherever that carries the text exactly, a
  // parameter elsewhere: Debian's SQLite ODBC driver reads a whole result into memory at execute as soon as a
  // single parameter is bound.
  SqliteLiterals,
};

// The formula tree as SQL. No text of the formula other than resolved field names reaches the SQL as it was
// written: a text value is a parameter or a literal that we quote, and a number is written as we format its
// parsed value. A comparison between a text column and text (a literal or another text column) compares the
// upper-case forms of both sides, as the database folds them (caseFree). A null tree gives an empty
// condition.
SqlCondition toSql(const Node* node, const FieldResolver& resolve, TextValues texts = TextValues::Bound);

// Text as it is compared and sorted without regard to letter case: "UPPER(sql)". SQLite folds the letters A
// to Z; PostgreSQL every letter that its locale knows the case of. An index on the same expression serves
// such comparisons and orders.
QString caseFree(const QString& sql);

// The text as an SQLite expression of plain ASCII that SQLite reads as exactly that text: runs of ASCII as
// string literals (between apostrophes, each apostrophe inside doubled: SQLite knows no other escape, and
// nothing inside a literal is syntax to it or to its ODBC driver), runs of other characters as char() of
// their code points, joined by ||: ('Semillas de c' || char(233) || 'sped'). Other characters never go into
// the statement's text because the driver manager hands the driver that text in the 8-bit encoding of the
// process's locale, not always UTF-8 (the values of parameters travel as UTF-16 whatever the locale). Empty
// when the text has a NUL or half a surrogate pair, which such an expression does not carry as the driver
// carries them in a parameter.
std::optional<QString> sqliteText(const QString& text);

}  // namespace suite::report_runner
