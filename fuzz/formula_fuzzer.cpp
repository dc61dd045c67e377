// Any input either parses or is refused with FormulaError; nothing else may escape, crash or hang. What
// parses must turn into SQL whose only identifiers came from the resolver and whose markers match its
// parameters, whose only other text is keywords, operators and numbers, and a text quoted by quoteText must
// read back as itself.
//
// Written for SQLite, the same SQL must be the bound statement with text expressions in place of markers, so
// that no input changes the statement's shape, and SQLite itself must read each of those expressions as
// exactly the text it replaces: as a whole statement it prepares with nothing left over and no parameter, and
// outside its quoted runs it holds only char(), digits, commas and ||, so it can start no comment.

#include <sqlite3.h>

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "suite/report_runner/report/Formula.h"
#include "suite/report_runner/report/SqlWriter.h"

using namespace suite::report_runner;

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

sqlite3* database() {
  static sqlite3* db = [] {
    sqlite3* opened = nullptr;
    check(sqlite3_open(":memory:", &opened) == SQLITE_OK);
    check(sqlite3_exec(opened, "CREATE TABLE t (c TEXT)", nullptr, nullptr, nullptr) == SQLITE_OK);
    return opened;
  }();
  return db;
}

// Prepares one whole statement: false when SQLite refuses it; otherwise its parameters and columns.
bool prepare(const QString& sql, int& parameters, int& columns, sqlite3_stmt** kept = nullptr) {
  const QByteArray text = sql.toUtf8();
  sqlite3_stmt* statement = nullptr;
  const char* rest = nullptr;
  if (sqlite3_prepare_v2(database(), text.constData(), int(text.size()), &statement, &rest) != SQLITE_OK) {
    sqlite3_finalize(statement);
    return false;
  }
  check(statement != nullptr && rest == text.constData() + text.size());
  parameters = sqlite3_bind_parameter_count(statement);
  columns = sqlite3_column_count(statement);
  if (kept) {
    *kept = statement;
  } else {
    sqlite3_finalize(statement);
  }
  return true;
}

// The expression's characters outside its quoted runs are only those of char(), numbers and ||.
void checkExpressionText(const QString& expression) {
  bool quoted = false;
  for (const QChar c : expression) {
    check(c.unicode() < 0x80);
    if (c == u'\'') {
      quoted = !quoted;  // a doubled apostrophe leaves and enters again
    } else if (!quoted) {
      check(QStringLiteral("char(0123456789, )|").contains(c));
    }
  }
  check(!quoted);
}

// SQLite reads the expression as exactly the text.
void checkReadsBack(const QString& expression, const QString& text) {
  checkExpressionText(expression);
  sqlite3_stmt* statement = nullptr;
  int parameters = 0, columns = 0;
  check(prepare(QStringLiteral("SELECT ") + expression, parameters, columns, &statement));
  check(parameters == 0 && columns == 1);
  check(sqlite3_step(statement) == SQLITE_ROW);
  const QByteArray expected = text.toUtf8();
  check(sqlite3_column_type(statement, 0) == SQLITE_TEXT);
  check(sqlite3_column_bytes(statement, 0) == expected.size());
  check(QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), int(expected.size())) ==
        expected);
  sqlite3_finalize(statement);
}

void checkSqlite(const Node* tree, const FieldResolver& resolve, const SqlCondition& bound) {
  const SqlCondition written = toSql(tree, resolve, TextValues::SqliteLiterals);
  // The bound statement with each text that SQLite's rules carry put in the place of its marker.
  QString expected;
  QVariantList left;
  qsizetype next = 0;
  for (const QChar c : bound.sql) {
    if (c != u'?') {
      expected += c;
      continue;
    }
    const QVariant& value = bound.parameters[next++];
    const std::optional<QString> text =
        value.typeId() == QMetaType::QString ? sqliteText(value.toString()) : std::nullopt;
    if (text) {
      checkReadsBack(*text, value.toString());
      expected += *text;
    } else {
      expected += c;
      left << value;
    }
  }
  check(written.sql == expected);
  check(written.parameters == left);
  int parameters = 0, columns = 0;
  if (!written.sql.isEmpty()) {
    check(prepare(QStringLiteral("SELECT 1 FROM t WHERE ") + written.sql, parameters, columns));
    check(parameters == int(written.parameters.size()));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  // Fields alternate between text and numbers by the length of their name, so both kinds of comparison occur.
  const FieldResolver resolve = [](const FieldRef& f) {
    return SqlColumn{QStringLiteral("c"), f.column.size() % 2 == 0};
  };
  try {
    const NodePtr tree = parseFormula(input);
    const SqlCondition sql = toSql(tree.get(), resolve);
    check(sql.sql.count(u'?') == sql.parameters.size());
    // Numbers are written inline; nothing else of the input may be. With every field resolved to "c", the SQL
    // holds only keywords, UPPER, operators, markers and number characters, and never starts a comment.
    for (const QChar ch : sql.sql) {
      check(QStringLiteral("c?=<>() ANDORTUPE0123456789.e+-").contains(ch));
    }
    check(!sql.sql.contains(QStringLiteral("--")));
    checkSqlite(tree.get(), resolve, sql);
    describeFormula(tree.get());
  } catch (const FormulaError&) {
  }
  try {
    parseSortField(input);
  } catch (const FormulaError&) {
  }

  const NodePtr quoted = parseFormula(QStringLiteral("{T.c} = ") + quoteText(input));
  const SqlCondition back = toSql(quoted.get(), resolve);
  check(back.parameters.size() == 1 && back.parameters[0].toString() == input);
  if (const std::optional<QString> text = sqliteText(input)) checkReadsBack(*text, input);
  return 0;
}
