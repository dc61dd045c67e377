/*
 * Checks how selection formulas and sort fields written as text are parsed, and what SQL the
 * parsed formulas become. Accepted formulas run through parseFormula and toSql, and the SQL text
 * and the list of bound values are compared with a table row; refused ones must throw a
 * FormulaError carrying the expected position. The limits on nesting and length are tested from
 * both sides: excessive input has to be refused, and deep or long input that is accepted has to be
 * prepared by a real in-memory SQLite. New cases mostly belong in the tables, whose rows the
 * parameterised tests read one at a time.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "suite/report_runner/report/Formula.h"
#include "suite/report_runner/report/SqlWriter.h"

using namespace suite::report_runner;

namespace {

// Field references resolve to "[column]" so that the expected SQL shows which text became an identifier; the
// columns n and those written in capitals but for IdArticulo hold numbers, the others text.
SqlColumn column(const FieldRef& f) {
  // The name n is listed by itself because it differs from its capital form: "USALOTE" equals its
  // own toUpper and counts as a number, while "a" becomes "A" and counts as text. The flag
  // returned is the negation, true for text, and it decides whether UPPER is expected around a
  // comparison.
  const bool number = f.column == u"n" || (f.column != u"IdArticulo" && f.column == f.column.toUpper());
  return {u'[' + f.column + u']', !number};
}

SqlCondition sqlOf(const QString& formula, TextValues texts = TextValues::Bound) {
  // The tree has to stay in a local variable, since toSql works on the raw pointer and the nodes
  // must outlive that call.
  const NodePtr tree = parseFormula(formula);
  return toSql(tree.get(), column, texts);
}

struct Accepted {
  const char* name;
  const char16_t* formula;
  const char16_t* sql;
  // One value for each ? in sql, from left to right, with the formula's quotes removed and its
  // doubled quotes made single.
  QVariantList parameters;
  // Last and with a default, so that a row says nothing about it unless it wants SQLite literals.
  TextValues texts = TextValues::Bound;
};

class FormulaAccepted : public ::testing::TestWithParam<Accepted> {};

TEST_P(FormulaAccepted, BecomesSqlWithTextFoldedAndInlineNumbers) {
  const Accepted& row = GetParam();
  const SqlCondition c = sqlOf(QString::fromUtf16(row.formula), row.texts);
  // Compared as std::string so that a mismatch prints as readable text.
  EXPECT_EQ(c.sql.toStdString(), QString::fromUtf16(row.sql).toStdString());
  EXPECT_EQ(c.parameters, row.parameters);
}

const QVariantList none;
constexpr TextValues kSqlite = TextValues::SqliteLiterals;

// The expected SQL follows a few rules. Each operand of an AND, OR or NOT gets its own
// parentheses, while a comparison standing alone gets none. UPPER goes on both sides when a text
// column meets quoted text or another text column; a numeric literal or a number column on either
// side leaves both bare, so {T.a} = 3 gives [a] = 3 and {T.a} = {T.n} gives [a] = [n]. The lambda
// at the end makes the row's name part of the test's name, so names must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, FormulaAccepted,
    ::testing::Values(
        Accepted{"Empty", u"   ", u"", none},
        Accepted{"WindowRange",
                 u"{V_MA_ARTICULOS.IdArticulo} >= 'A' AND {V_MA_ARTICULOS.IdArticulo} <= 'B'",
                 u"(UPPER([IdArticulo]) >= UPPER(?)) AND (UPPER([IdArticulo]) <= UPPER(?))",
                 {QStringLiteral("A"), QStringLiteral("B")}},
        Accepted{"WindowFiltersAndSuspended",
                 u"( ({V_MA_ARTICULOS.USALOTE}= 1) OR ({V_MA_ARTICULOS.EXENTO}= 1) ) AND  "
                 u"{V_MA_ARTICULOS.SUSPENDIDO} =0 ",
                 u"(([USALOTE] = 1) OR ([EXENTO] = 1)) AND ([SUSPENDIDO] = 0)", none},
        Accepted{"AndBindsTighterThanOr", u"{T.a}=1 OR {T.b}=2 AND {T.c}=3",
                 u"([a] = 1) OR (([b] = 2) AND ([c] = 3))", none},
        Accepted{"NotAndKeywordsAnyCase",
                 u"not {T.a} <> 'x' and NoT({T.b}!=2)",
                 u"(NOT (UPPER([a]) <> UPPER(?))) AND (NOT ([b] <> 2))",
                 {QStringLiteral("x")}},
        Accepted{"EveryComparison", u"{T.n}<1 or {T.n}<=2 or {T.n}>3 or {T.n}>=4",
                 u"([n] < 1) OR ([n] <= 2) OR ([n] > 3) OR ([n] >= 4)", none},
        Accepted{"DoubledQuotesAndDoubleQuotedText",
                 u"{T.a} = 'O''Brien' OR {T.a} = \"say \"\"hi\"\"\"",
                 u"(UPPER([a]) = UPPER(?)) OR (UPPER([a]) = UPPER(?))",
                 {QStringLiteral("O'Brien"), QStringLiteral("say \"hi\"")}},
        Accepted{"HostileTextStaysText",
                 u"{T.a} = '; DROP TABLE x; -- {T.b} ) OR 1=1'",
                 u"UPPER([a]) = UPPER(?)",
                 {QStringLiteral("; DROP TABLE x; -- {T.b} ) OR 1=1")}},
        Accepted{"NegativeAndDecimalNumbers", u"{T.n} > -2.5 AND {T.n} < -3 AND {T.n} <> 0.1",
                 u"([n] > -2.5) AND ([n] < -3) AND ([n] <> 0.1)", none},
        // Written from the parsed value, not copied: leading zeros go, a whole number past the
        // 64-bit range becomes the double it was read as, a decimal keeps what the double holds.
        Accepted{"NumbersAsParsed",
                 u"{T.n} = 007 OR {T.n} = 9223372036854775807 OR {T.n} = -9223372036854775807 OR "
                 u"{T.n} = 99999999999999999999 OR {T.n} = 1.50 OR {T.n} = 0.000001",
                 u"([n] = 7) OR ([n] = 9223372036854775807) OR ([n] = -9223372036854775807) "
                 u"OR ([n] = 1e+20) OR ([n] = 1.5) OR ([n] = 1e-06)",
                 none},
        Accepted{"TextThatLooksLikeANumberStaysText",
                 u"{T.a} = '1' OR {T.a} = \"-2.5\" OR {T.a} = 3",
                 u"(UPPER([a]) = UPPER(?)) OR (UPPER([a]) = UPPER(?)) OR ([a] = 3)",
                 {QStringLiteral("1"), QStringLiteral("-2.5")}},
        Accepted{"FieldOnTheRightAndTwoTextFields",
                 u"'x' = {T.a} AND {T.a} = { T . b } AND {T.a} = {T.n}",
                 u"(UPPER(?) = UPPER([a])) AND (UPPER([a]) = UPPER([b])) AND ([a] = [n])",
                 {QStringLiteral("x")}},
        Accepted{"TextAgainstANumberColumnIsNotFolded",
                 u"{T.n} = 'x' OR {T.SUSPENDIDO} <> 'Ñ'",
                 u"([n] = ?) OR ([SUSPENDIDO] <> ?)",
                 {QStringLiteral("x"), QStringLiteral("Ñ")}},
        Accepted{"NonAsciiText", u"{T.a} = 'Ñandú €'", u"UPPER([a]) = UPPER(?)", {QStringLiteral("Ñandú €")}},
        // On SQLite, text goes into the statement as a literal by SQLite's rules, so that nothing is bound.
        Accepted{"SqliteLiterals",
                 u"{T.IdArticulo} >= 'alm' AND {T.a} <= 'O''Brien' AND {T.n} = 'x' AND {T.n} = 2",
                 u"(UPPER([IdArticulo]) >= UPPER('alm')) AND (UPPER([a]) <= UPPER('O''Brien')) AND "
                 u"([n] = 'x') AND ([n] = 2)",
                 none, kSqlite},
        Accepted{"SqliteLiteralsHoldWhatWouldBeSyntaxOutside",
                 u"{T.a} = '?' OR {T.a} = '{fn UCASE(x)}' OR {T.a} = '''; DROP TABLE x; --' OR {T.a} = ''",
                 u"(UPPER([a]) = UPPER('?')) OR (UPPER([a]) = UPPER('{fn UCASE(x)}')) OR "
                 u"(UPPER([a]) = UPPER('''; DROP TABLE x; --')) OR (UPPER([a]) = UPPER(''))",
                 none, kSqlite},
        // Only ASCII goes into the statement's text: other characters by their code points.
        Accepted{"SqliteTextBeyondAscii", u"{T.a} = 'Ñandú €' OR {T.a} = 'é'",
                 u"(UPPER([a]) = UPPER((char(209) || 'and' || char(250) || ' ' || char(8364)))) OR "
                 u"(UPPER([a]) = UPPER(char(233)))",
                 none, kSqlite}),
    [](const auto& info) { return std::string(info.param.name); });

// A NUL and half a surrogate pair are bound rather than written, as they always were; a character beyond the
// 16-bit range is written whole.
TEST(SqlWriter, SqliteTextThatNoLiteralCarriesIsBound) {
  // Built by hand instead of in the table, because QString::fromUtf16 without a length stops at
  // the first NUL and would cut the formula there.
  const QString nul = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
  const QString halfPair(QChar(0xd800));
  // The two-argument arg fills both places in one pass, so text put in for %1 is not searched for
  // %2. The last character is stored as the pair D83D DE00, which has to be joined again: 65536 +
  // 61 * 1024 + 512 = 128512, the number expected in char().
  const QString formula = QStringLiteral("{T.a} = %1 OR {T.a} = %2 OR {T.a} = '\U0001F600'")
                              .arg(quoteText(nul), quoteText(halfPair));
  const SqlCondition c = sqlOf(formula, kSqlite);
  EXPECT_EQ(c.sql, QStringLiteral("(UPPER([a]) = UPPER(?)) OR (UPPER([a]) = UPPER(?)) OR "
                                  "(UPPER([a]) = UPPER(char(128512)))"));
  // Both forms can meet in one statement: even when literals are asked for, a caller must still
  // bind whatever parameters come back, in this order.
  EXPECT_EQ(c.parameters, (QVariantList{nul, halfPair}));
}

struct Refused {
  const char* name;
  const char16_t* formula;
  qsizetype position;  // where the parser must say it stopped
};

class FormulaRefused : public ::testing::TestWithParam<Refused> {};

// Only FormulaError is caught, so an exception of another type also fails the test.
TEST_P(FormulaRefused, SaysWhereItStopped) {
  const Refused& row = GetParam();
  try {
    parseFormula(QString::fromUtf16(row.formula));
    // FAIL returns from the test function, so the handler below is not reached by it.
    FAIL() << "accepted";
  } catch (const FormulaError& e) {
    EXPECT_EQ(e.position(), row.position) << e.what();
    EXPECT_FALSE(e.reason().isEmpty());
  }
}

// Positions count UTF-16 units from 0. Something left unclosed is reported where it opens, as the
// quote at 8 in {T.a} = 'abc, except a parenthesis, which is reported at the end of the text, 10.
// A missing operand also gives the end: {T.a} = 1 AND is 13 long. A malformed number gives the
// first character that does not fit, the a of 12ab at 10, and a comparison without a field gives
// its start.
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
  // replace does not look again at what it inserted, so the 5000 letters become exactly 5000 NOTs.
  EXPECT_THROW(parseFormula(QString(5000, u'N').replace(QStringLiteral("N"), QStringLiteral("NOT ")) +
                            QStringLiteral("{T.a}=1")),
               FormulaError);
  // No parentheses here: 2001 comparisons joined by AND are refused for their number alone. Since
  // a later test needs 500 to be accepted, the parser's limit has to stay between the two.
  QString chain = QStringLiteral("{T.a}=1");
  for (int i = 0; i < 2000; ++i) chain += QStringLiteral(" AND {T.a}=1");
  EXPECT_THROW(parseFormula(chain), FormulaError);
}

// Whether SQLite's parser takes the condition, with the fields' columns in a table of its own.
bool sqlitePrepares(const QString& condition) {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  // Only columns a and b exist, so a condition naming any other column fails to prepare.
  sqlite3_exec(db, "CREATE TABLE t ([a] TEXT, [b] TEXT)", nullptr, nullptr, nullptr);
  // The statement is compiled but never run, so the table needs no rows. The length passed on
  // below is that of the UTF-8 bytes, not of the QString.
  const QByteArray sql = (QStringLiteral("SELECT 1 FROM t WHERE ") + condition).toUtf8();
  sqlite3_stmt* statement = nullptr;
  const bool prepared =
      sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &statement, nullptr) == SQLITE_OK;
  // The message belongs to the connection, so it is read before the statement is finalized and the
  // connection closed.
  if (!prepared) ADD_FAILURE() << sqlite3_errmsg(db);
  // Must come before sqlite3_close, which refuses to close a connection that still has statements.
  // After a failed prepare the pointer is null, and finalizing null does nothing.
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return prepared;
}

// The deepest formula the parser takes, in the shape whose SQL nests most (each level an OR whose term is an
// AND holding the next level), and the longest chain of comparisons it takes, are SQL that SQLite prepares: a
// selection is never accepted only to fail at the database.
TEST(Formula, TheDeepestAndLongestAcceptedAreSqlThatSqlitePrepares) {
  QString deep = QStringLiteral("{T.a}='x'");
  int levels = 0;
  // Ends only when the parser refuses, so without a nesting limit in the parser this loop would
  // not stop.
  for (;; ++levels) {
    const QString deeper = QStringLiteral("{T.a}='x' OR {T.b}='y' AND (%1)").arg(deep);
    try {
      parseFormula(deeper);
    } catch (const FormulaError&) {
      break;
    }
    // Reached only after deeper was accepted, so on leaving the loop deep holds the last accepted
    // formula and levels the number of times it was wrapped.
    deep = deeper;
  }
  EXPECT_GE(levels, 10) << "deep enough for any formula a person writes";
  EXPECT_TRUE(sqlitePrepares(sqlOf(deep, TextValues::SqliteLiterals).sql)) << levels << " levels";

  QString chain = QStringLiteral("{T.a}='x'");
  // Adds 499 comparisons to the first, alternating b and a, which makes 500. SQLite reads a run of
  // ANDs as a tree that grows one level deeper with each, so a long flat chain tests its
  // expression depth just as parentheses do.
  for (int i = 1; i < 500; ++i)
    chain += (i % 2 ? QStringLiteral(" AND {T.b}='y'") : QStringLiteral(" AND {T.a}='x'"));
  EXPECT_TRUE(sqlitePrepares(sqlOf(chain, TextValues::SqliteLiterals).sql));
}

struct SortRow {
  const char* name;
  const char16_t* text;
  // False means that blank text gives no sort field, without an error; descending and column are
  // then not looked at.
  bool present;
  bool descending;
  const char16_t* column;
};
class SortFieldTable : public ::testing::TestWithParam<SortRow> {};

TEST_P(SortFieldTable, ReadsSignAndField) {
  const SortRow& row = GetParam();
  const auto sort = parseSortField(QString::fromUtf16(row.text));
  // An assertion that ends the test, because the checks below are meaningless if presence itself
  // is wrong.
  ASSERT_EQ(sort.has_value(), row.present);
  if (sort) {
    EXPECT_EQ(sort->descending, row.descending);
    // The column keeps the capitals it was written with, as in idArticulo.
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
  // In turn: a sign without a field, two fields, quoted text in place of a field, and two signs.
  // Unlike blank text, these must throw and not count as an absent sort.
  for (const char16_t* text : {u"+", u"+{T.a} , {T.b}", u"+'x'", u"--{T.a}"}) {
    EXPECT_THROW(parseSortField(QString::fromUtf16(text)), FormulaError)
        << QString::fromUtf16(text).toStdString();
  }
}

}  // namespace
