#include <gtest/gtest.h>

#include "suite/report_runner/Formula.h"
#include "suite/report_runner/SqlWriter.h"

using namespace suite::report_runner;

namespace {

// Field references resolve to "[column]" so that the expected SQL shows which text became an identifier.
SqlCondition sqlOf(const QString& formula) {
  const NodePtr tree = parseFormula(formula);
  return toSql(tree.get(), [](const FieldRef& f) { return u'[' + f.column + u']'; });
}

struct Accepted {
  const char* name;
  const char16_t* formula;
  const char16_t* sql;
  QVariantList parameters;
};

class FormulaAccepted : public ::testing::TestWithParam<Accepted> {};

TEST_P(FormulaAccepted, BecomesSqlWithBoundTextAndInlineNumbers) {
  const Accepted& row = GetParam();
  const SqlCondition c = sqlOf(QString::fromUtf16(row.formula));
  EXPECT_EQ(c.sql.toStdString(), QString::fromUtf16(row.sql).toStdString());
  EXPECT_EQ(c.parameters, row.parameters);
}

const QVariantList none;

INSTANTIATE_TEST_SUITE_P(
    Table, FormulaAccepted,
    ::testing::Values(
        Accepted{"Empty", u"   ", u"", none},
        Accepted{"WindowRange",
                 u"{V_MA_ARTICULOS.IdArticulo} >= 'A' AND {V_MA_ARTICULOS.IdArticulo} <= 'B'",
                 u"([IdArticulo] >= ?) AND ([IdArticulo] <= ?)",
                 {QStringLiteral("A"), QStringLiteral("B")}},
        Accepted{"WindowFiltersAndSuspended",
                 u"( ({V_MA_ARTICULOS.USALOTE}= 1) OR ({V_MA_ARTICULOS.EXENTO}= 1) ) AND  "
                 u"{V_MA_ARTICULOS.SUSPENDIDO} =0 ",
                 u"(([USALOTE] = 1) OR ([EXENTO] = 1)) AND ([SUSPENDIDO] = 0)", none},
        Accepted{"AndBindsTighterThanOr", u"{T.a}=1 OR {T.b}=2 AND {T.c}=3",
                 u"([a] = 1) OR (([b] = 2) AND ([c] = 3))", none},
        Accepted{"NotAndKeywordsAnyCase",
                 u"not {T.a} <> 'x' and NoT({T.b}!=2)",
                 u"(NOT ([a] <> ?)) AND (NOT ([b] <> 2))",
                 {QStringLiteral("x")}},
        Accepted{"EveryComparison", u"{T.a}<1 or {T.a}<=2 or {T.a}>3 or {T.a}>=4",
                 u"((([a] < 1) OR ([a] <= 2)) OR ([a] > 3)) OR ([a] >= 4)", none},
        Accepted{"DoubledQuotesAndDoubleQuotedText",
                 u"{T.a} = 'O''Brien' OR {T.a} = \"say \"\"hi\"\"\"",
                 u"([a] = ?) OR ([a] = ?)",
                 {QStringLiteral("O'Brien"), QStringLiteral("say \"hi\"")}},
        Accepted{"HostileTextStaysText",
                 u"{T.a} = '; DROP TABLE x; -- {T.b} ) OR 1=1'",
                 u"[a] = ?",
                 {QStringLiteral("; DROP TABLE x; -- {T.b} ) OR 1=1")}},
        Accepted{"NegativeAndDecimalNumbers", u"{T.a} > -2.5 AND {T.a} < -3 AND {T.a} <> 0.1",
                 u"(([a] > -2.5) AND ([a] < -3)) AND ([a] <> 0.1)", none},
        // Written from the parsed value, not copied: leading zeros go, a whole number past the
        // 64-bit range becomes the double it was read as, a decimal keeps what the double holds.
        Accepted{"NumbersAsParsed",
                 u"{T.a} = 007 OR {T.a} = 9223372036854775807 OR {T.a} = -9223372036854775807 OR "
                 u"{T.a} = 99999999999999999999 OR {T.a} = 1.50 OR {T.a} = 0.000001",
                 u"((((([a] = 7) OR ([a] = 9223372036854775807)) OR ([a] = -9223372036854775807)) "
                 u"OR ([a] = 1e+20)) OR ([a] = 1.5)) OR ([a] = 1e-06)",
                 none},
        Accepted{"TextThatLooksLikeANumberStaysBound",
                 u"{T.a} = '1' OR {T.a} = \"-2.5\" OR {T.a} = 3",
                 u"(([a] = ?) OR ([a] = ?)) OR ([a] = 3)",
                 {QStringLiteral("1"), QStringLiteral("-2.5")}},
        Accepted{"FieldOnTheRightAndTwoFields", u"1 = {T.a} AND {T.a} = { T . b }",
                 u"(1 = [a]) AND ([a] = [b])", none},
        Accepted{"NonAsciiText", u"{T.a} = 'Ñandú €'", u"[a] = ?", {QStringLiteral("Ñandú €")}}),
    [](const auto& info) { return std::string(info.param.name); });

struct Refused {
  const char* name;
  const char16_t* formula;
  qsizetype position;  // where the parser must say it stopped
};

class FormulaRefused : public ::testing::TestWithParam<Refused> {};

TEST_P(FormulaRefused, SaysWhereItStopped) {
  const Refused& row = GetParam();
  try {
    parseFormula(QString::fromUtf16(row.formula));
    FAIL() << "accepted";
  } catch (const FormulaError& e) {
    EXPECT_EQ(e.position(), row.position) << e.what();
    EXPECT_FALSE(e.reason().isEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, FormulaRefused,
    ::testing::Values(
        Refused{"UnclosedText", u"{T.a} = 'abc", 8}, Refused{"UnclosedField", u"{T.a = 1", 0},
        Refused{"FieldWithoutTable", u"{a} = 1", 0}, Refused{"BraceInsideField", u"{T.{a} = 1", 0},
        Refused{"MissingOperator", u"{T.a} 'x'", 6}, Refused{"MissingRightOperand", u"{T.a} =", 7},
        Refused{"TrailingText", u"{T.a} = 1 {T.b}", 10}, Refused{"UnclosedParenthesis", u"({T.a} = 1", 10},
        Refused{"StrayClose", u"{T.a} = 1)", 9}, Refused{"DanglingAnd", u"{T.a} = 1 AND", 13},
        Refused{"UnknownWord", u"{T.a} LIKE 'x%'", 6},
        Refused{"SqlCommentIsNotSyntax", u"{T.a} = 1 -- x", 10}, Refused{"Semicolon", u"{T.a} = 1; DROP", 9},
        Refused{"NoFieldInComparison", u"1 = 1", 0}, Refused{"MalformedNumber", u"{T.a} = 12ab", 10},
        Refused{"BangAlone", u"{T.a} ! 1", 6}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Formula, RefusesNestingAndLengthThatWouldExhaustTheStack) {
  EXPECT_THROW(parseFormula(QString(5000, u'(') + QStringLiteral("{T.a}=1") + QString(5000, u')')),
               FormulaError);
  EXPECT_THROW(parseFormula(QString(5000, u'N').replace(QStringLiteral("N"), QStringLiteral("NOT ")) +
                            QStringLiteral("{T.a}=1")),
               FormulaError);
  QString chain = QStringLiteral("{T.a}=1");
  for (int i = 0; i < 2000; ++i) chain += QStringLiteral(" AND {T.a}=1");
  EXPECT_THROW(parseFormula(chain), FormulaError);
}

struct SortRow {
  const char* name;
  const char16_t* text;
  bool present;
  bool descending;
  const char16_t* column;
};
class SortFieldTable : public ::testing::TestWithParam<SortRow> {};

TEST_P(SortFieldTable, ReadsSignAndField) {
  const SortRow& row = GetParam();
  const auto sort = parseSortField(QString::fromUtf16(row.text));
  ASSERT_EQ(sort.has_value(), row.present);
  if (sort) {
    EXPECT_EQ(sort->descending, row.descending);
    EXPECT_EQ(sort->field.column, QString::fromUtf16(row.column));
    EXPECT_EQ(sort->field.table, QStringLiteral("V_MA_ARTICULOS"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SortFieldTable,
    ::testing::Values(SortRow{"Ascending", u"+{V_MA_ARTICULOS.idArticulo}", true, false, u"idArticulo"},
                      SortRow{"Descending", u"-{V_MA_ARTICULOS.descripcion}", true, true, u"descripcion"},
                      SortRow{"NoSign", u"{V_MA_ARTICULOS.idrubro}", true, false, u"idrubro"},
                      SortRow{"Empty", u"  ", false, false, u""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SortField, RefusesAnythingButOneField) {
  for (const char16_t* text : {u"+", u"+{T.a} , {T.b}", u"+'x'", u"--{T.a}"}) {
    EXPECT_THROW(parseSortField(QString::fromUtf16(text)), FormulaError)
        << QString::fromUtf16(text).toStdString();
  }
}

}  // namespace
