#include "Selection.h"

#include <QRegularExpression>
#include <QStringList>

#include "Formula.h"

namespace suite::report_runner {

namespace {

// ADO's numeric data types: smallint, integer, single, double, currency, decimal, tinyint to unsigned
// bigint, numeric, varnumeric.
bool isNumericType(int16_t type) {
  switch (type) {
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 14:
    case 16:
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
    case 131:
    case 139:
      return true;
    default:
      return false;
  }
}

QString literal(const QString& bound, int16_t type) {
  static const QRegularExpression number(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
  if (isNumericType(type) && number.match(bound).hasMatch()) {
    return bound;
  }
  return quoteText(bound);
}

}  // namespace

QString buildSelection(const components::RangeCriteria& criteria) {
  QStringList terms;
  for (const auto& [index, c] : criteria) {
    // Blank means "no bound"; a bound that is given goes in as it came.
    if (!c.From.trimmed().isEmpty()) {
      terms << c.Field + QStringLiteral(" >= ") + literal(c.From, c.DataType);
    }
    if (!c.To.trimmed().isEmpty()) {
      terms << c.Field + QStringLiteral(" <= ") + literal(c.To, c.DataType);
    }
  }
  return terms.join(QStringLiteral(" AND "));
}

}  // namespace suite::report_runner
