#include <gtest/gtest.h>

#include "suite/report_runner/Formula.h"
#include "suite/report_runner/Selection.h"
#include "suite/report_runner/SqlWriter.h"

using namespace suite::report_runner;
using components::RangeCriteria;

namespace {

RangeCriteria fiveEmpty() {
  RangeCriteria c;
  const char16_t* suffixes[] = {u".IdArticulo", u".idrubro", u".cuentaproveedor", u".idTipo",
                                u".Descripcion"};
  for (int i = 1; i <= 5; ++i) {
    c[i].Field = QStringLiteral("{V_MA_ARTICULOS") + QString::fromUtf16(suffixes[i - 1]) + u'}';
    c[i].DataType = components::kAdChar;
  }
  return c;
}

TEST(BuildSelection, WritesGivenBoundsInIndexOrderAndNothingForEmptyOnes) {
  RangeCriteria c = fiveEmpty();
  EXPECT_EQ(buildSelection(c), QString());
  c[1].From = QStringLiteral("A");
  c[1].To = QStringLiteral("B");
  c[4].To = QStringLiteral("7");
  c[5].From = QStringLiteral("   ");  // blank: no bound
  EXPECT_EQ(buildSelection(c).toStdString(),
            "{V_MA_ARTICULOS.IdArticulo} >= 'A' AND {V_MA_ARTICULOS.IdArticulo} <= 'B' AND "
            "{V_MA_ARTICULOS.idTipo} <= '7'");
}

TEST(BuildSelection, NumericTypeWritesANumberOnlyWhenTheBoundIsOne) {
  RangeCriteria c = fiveEmpty();
  c[2].DataType = 3;  // adInteger
  c[2].From = QStringLiteral("10");
  c[2].To = QStringLiteral("1 OR 1=1");
  EXPECT_EQ(buildSelection(c).toStdString(),
            "{V_MA_ARTICULOS.idrubro} >= 10 AND {V_MA_ARTICULOS.idrubro} <= '1 OR 1=1'");
}

// Whatever a user types into a bound comes back from the parser as exactly that text, bound as one parameter:
// it can select rows by its literal text but never add SQL.
class HostileBound : public ::testing::TestWithParam<const char16_t*> {};

TEST_P(HostileBound, RoundTripsAsOneParameter) {
  const QString bound = QString::fromUtf16(GetParam());
  RangeCriteria c = fiveEmpty();
  c[5].From = bound;
  c[5].To = bound;
  const QString selection = buildSelection(c);
  const NodePtr tree = parseFormula(selection);
  const SqlCondition sql = toSql(tree.get(), [](const FieldRef& f) { return f.column; });
  EXPECT_EQ(sql.sql, QStringLiteral("(Descripcion >= ?) AND (Descripcion <= ?)"));
  ASSERT_EQ(sql.parameters.size(), 2);
  EXPECT_EQ(sql.parameters[0].toString(), bound);
  EXPECT_EQ(sql.parameters[1].toString(), bound);
}

INSTANTIATE_TEST_SUITE_P(Characters, HostileBound,
                         ::testing::Values(u"O'Brien", u"''", u"'", u"a' OR '1'='1", u"\"quoted\"",
                                           u"{V_MA_ARTICULOS.Stock}", u"}{",
                                           u"x; DROP TABLE MA_ARTICULOS; --", u"-- comment", u"/* c */",
                                           u"%_[]\\", u"?", u"Ñandú ç € 漢字 😀", u"tab\there", u"line\nbreak",
                                           u" inner  spaces "));

}  // namespace
