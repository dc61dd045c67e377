/*
 * Follows a typed range bound on its way into SQL: buildSelection writes the criteria as formula
 * text, parseFormula reads that text into a tree, and toSql turns the tree into a condition with
 * parameters or with inline SQLite literals. The first two tests compare the formula text alone,
 * while the parameterised one sends awkward strings through all three steps and expects them back
 * unchanged. SQLite itself reads the literals, so the quoting is judged by something other than
 * the code that wrote it.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>

#include "suite/report_runner/report/Formula.h"
#include "suite/report_runner/report/Selection.h"
#include "suite/report_runner/report/SqlWriter.h"

using namespace suite::report_runner;
using components::RangeCriteria;

namespace {

// The criteria count from 1 and the suffixes from 0, hence i - 1: c[2] gets
// {V_MA_ARTICULOS.idrubro}. From and To stay unset for each test to fill.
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
  // An upper bound alone gives one comparison, and the untouched indexes 2 and 3 must not leave a
  // stray AND.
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
  // In a numeric field 10 is written bare, but a bound that is no number stays a quoted text and
  // cannot become a condition.
  c[2].To = QStringLiteral("1 OR 1=1");
  EXPECT_EQ(buildSelection(c).toStdString(),
            "{V_MA_ARTICULOS.idrubro} >= 10 AND {V_MA_ARTICULOS.idrubro} <= '1 OR 1=1'");
}

// What SQLite itself reads from a literal: the text of "SELECT literal".
std::optional<QString> sqliteReads(const QString& literal) {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  const QByteArray sql = (QStringLiteral("SELECT ") + literal).toUtf8();
  sqlite3_stmt* statement = nullptr;
  const char* rest = nullptr;
  std::optional<QString> text;
  // Prepare stops after the first statement, so text left at rest means that the literal ended
  // early.
  if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &statement, &rest) == SQLITE_OK &&
      *rest == 0 && sqlite3_column_count(statement) == 1 && sqlite3_step(statement) == SQLITE_ROW) {
    text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
                             sqlite3_column_bytes(statement, 0));
  }
  // The column's text belongs to the statement, so it is copied into the QString before this call.
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return text;
}

// Whatever a user types into a bound comes back from the parser as exactly that text, bound as one parameter
// or, on SQLite, as one literal that SQLite reads as that text: it can select rows by its literal text but
// never add SQL.
class HostileBound : public ::testing::TestWithParam<const char16_t*> {};

TEST_P(HostileBound, RoundTripsAsOneParameterOrOneLiteral) {
  const QString bound = QString::fromUtf16(GetParam());
  RangeCriteria c = fiveEmpty();
  c[5].From = bound;
  c[5].To = bound;
  const QString selection = buildSelection(c);
  const NodePtr tree = parseFormula(selection);
  // Fields resolve to the bare column name, which is why the expected SQL says Descripcion without
  // its view.
  const FieldResolver text = [](const FieldRef& f) { return SqlColumn{f.column, true}; };
  const SqlCondition sql = toSql(tree.get(), text);
  EXPECT_EQ(sql.sql, QStringLiteral("(UPPER(Descripcion) >= UPPER(?)) AND (UPPER(Descripcion) <= UPPER(?))"));
  ASSERT_EQ(sql.parameters.size(), 2);
  EXPECT_EQ(sql.parameters[0].toString(), bound);
  EXPECT_EQ(sql.parameters[1].toString(), bound);

  const SqlCondition inlined = toSql(tree.get(), text, TextValues::SqliteLiterals);
  const std::optional<QString> literal = sqliteText(bound);
  ASSERT_TRUE(literal);
  EXPECT_EQ(inlined.sql,
            QStringLiteral("(UPPER(Descripcion) >= UPPER(%1)) AND (UPPER(Descripcion) <= UPPER(%1))")
                .arg(*literal));
  EXPECT_TRUE(inlined.parameters.isEmpty());
  EXPECT_EQ(sqliteReads(*literal), bound);
}

// The last value has outer spaces that must survive: a blank bound counts as none, but any other
// is kept untrimmed.
INSTANTIATE_TEST_SUITE_P(Characters, HostileBound,
                         ::testing::Values(u"O'Brien", u"''", u"'", u"a' OR '1'='1", u"\"quoted\"",
                                           u"{V_MA_ARTICULOS.Stock}", u"}{",
                                           u"x; DROP TABLE MA_ARTICULOS; --", u"-- comment", u"/* c */",
                                           u"%_[]\\", u"?", u"Ñandú ç € 漢字 😀", u"tab\there", u"line\nbreak",
                                           u" inner  spaces "));

}  // namespace
