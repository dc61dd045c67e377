// Any input either parses or is refused with FormulaError; nothing else may escape, crash or hang. What
// parses must turn into SQL whose only identifiers came from the resolver and whose markers match its
// parameters, whose only other text is keywords, operators and numbers, and a text quoted by quoteText must
// read back as itself.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "suite/report_runner/Formula.h"
#include "suite/report_runner/SqlWriter.h"

using namespace suite::report_runner;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  try {
    const NodePtr tree = parseFormula(input);
    const SqlCondition sql = toSql(tree.get(), [](const FieldRef&) { return QStringLiteral("c"); });
    if (sql.sql.count(u'?') != sql.parameters.size()) {
      std::abort();
    }
    // Numbers are written inline; nothing else of the input may be. With every field resolved to "c", the SQL
    // holds only keywords, operators, markers and number characters, and never starts a comment.
    for (const QChar ch : sql.sql) {
      if (!QStringLiteral("c?=<>() ANDORT0123456789.e+-").contains(ch)) {
        std::abort();
      }
    }
    if (sql.sql.contains(QStringLiteral("--"))) {
      std::abort();
    }
    describeFormula(tree.get());
  } catch (const FormulaError&) {
  }
  try {
    parseSortField(input);
  } catch (const FormulaError&) {
  }

  const NodePtr quoted = parseFormula(QStringLiteral("{T.c} = ") + quoteText(input));
  const SqlCondition back = toSql(quoted.get(), [](const FieldRef&) { return QStringLiteral("c"); });
  if (back.parameters.size() != 1 || back.parameters[0].toString() != input) {
    std::abort();
  }
  return 0;
}
