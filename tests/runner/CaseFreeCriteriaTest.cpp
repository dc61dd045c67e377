// How the runner compares the window's criteria on each database: bounds typed in lower case select the rows
// that their exact forms select, the indexes serve the case-free ranges and orders, and the text that goes
// into SQLite's statements reads back through the real driver as exactly what was typed.

#include <gtest/gtest.h>

#include <QDir>
#include <clocale>
#include <string>

#include "RunnerTestSupport.h"
#include "odbc/DataSources.h"
#include "suite/report_runner/report/NamedFormulas.h"
#include "suite/report_runner/report/ReportDefinition.h"
#include "suite/report_runner/report/SqlWriter.h"
#include "suite/report_runner/rows/ReportPlan.h"

using namespace runner_test;
using namespace suite::report_runner;

namespace {

// A range of the window, typed in lower case, and its exact form as the demo data stores it.
struct Criterion {
  const char* name;
  int index;           // in the window's ranges: 1 code, 2 category, 3 supplier, 4 type, 5 description
  const char* column;  // of V_MA_ARTICULOS
  const char16_t* typedFrom;
  const char16_t* typedTo;
  const char16_t* exactFrom;
  const char16_t* exactTo;
};
void PrintTo(const Criterion& c, std::ostream* out) {
  *out << c.name;
}

const Criterion kCriteria[] = {
    {"ArticleCode", 1, "IdArticulo", u"alm0000100", u"alm0000400", u"ALM0000100", u"ALM0000400"},
    {"Category", 2, "idrubro", u"beb", u"bebi", u"BEB", u"BEBI"},
    {"Supplier", 3, "cuentaproveedor", u"p0003", u"p0004", u"P0003", u"P0004"},
    {"Type", 4, "idTipo", u"imp", u"imp", u"IMP", u"IMP"},
    {"Description", 5, "Descripcion", u"martillo", u"martillo de carpintero zz", u"Martillo",
     u"Martillo de carpintero zz"},
    {"LowerBoundOnly", 1, "IdArticulo", u"seg0002900", u"", u"SEG0002900", u""},
};

class LowerCaseCriteria : public ::testing::TestWithParam<std::tuple<dbtest::DataSource, Criterion>> {
 protected:
  void SetUp() override {
    DBTEST_SKIP_UNLESS_REGISTERED(source().readOnly);
    ASSERT_TRUE(dir.isValid());
    runner.SetAppFolder(QStringLiteral(DALVEMO_SOURCE_DIR "/"));
    runner.setPdfOutput(dir.filePath(QStringLiteral("report.pdf")));
  }
  const dbtest::DataSource& source() const { return std::get<0>(GetParam()); }
  const Criterion& criterion() const { return std::get<1>(GetParam()); }

  // The article codes of the control sheet for the range.
  QStringList codes(const char16_t* from, const char16_t* to) {
    Request r;
    r.connection = dbtest::windowConnectionString(source().readOnly);
    r.criteria[criterion().index].From = QString::fromUtf16(from);
    r.criteria[criterion().index].To = QString::fromUtf16(to);
    run(runner, r);
    QStringList rows;
    // The page header repeats the bounds; only the rows' lines count.
    for (const QString& line : pdfText(dir.filePath(QStringLiteral("report.pdf"))).split(u'\n')) {
      if (!line.contains(QStringLiteral(">= ")) && !line.contains(QStringLiteral("<= "))) rows << line;
    }
    return codesIn(rows.join(u'\n'));
  }

  QTemporaryDir dir;
  suite::report_runner::ReportRunner runner;
};

TEST_P(LowerCaseCriteria, SelectTheRowsOfTheirExactForm) {
  const Criterion& c = criterion();
  // The exact form's rows as plain SQL selects them, comparing the texts as they are.
  QString sql = QStringLiteral("SELECT IdArticulo FROM V_MA_ARTICULOS WHERE SUSPENDIDO = 0 AND %1 >= ?")
                    .arg(QString::fromLatin1(c.column));
  QVariantList bounds{QString::fromUtf16(c.exactFrom)};
  if (*c.exactTo != 0) {
    sql += QStringLiteral(" AND %1 <= ?").arg(QString::fromLatin1(c.column));
    bounds << QString::fromUtf16(c.exactTo);
  }
  const QStringList expected =
      firstColumn(query(source().readOnly, sql + QStringLiteral(" ORDER BY IdArticulo"), bounds));
  ASSERT_FALSE(expected.isEmpty()) << "the range selects nothing in the demo data";

  EXPECT_EQ(codes(c.typedFrom, c.typedTo), expected);
  EXPECT_EQ(codes(c.exactFrom, c.exactTo), expected);
}

INSTANTIATE_TEST_SUITE_P(, LowerCaseCriteria,
                         ::testing::Combine(::testing::ValuesIn(dbtest::dataSources()),
                                            ::testing::ValuesIn(kCriteria)),
                         [](const auto& info) {
                           return std::get<0>(info.param).label + "_" + std::get<1>(info.param).name;
                         });

// ---- the query plans ----

// A request as the window makes it, and the index that must serve its rows and, when it counts by group or
// within a range, its count.
struct PlanCase {
  const char* name;
  int range;  // the window's range typed in lower case, 0 for none
  const char16_t* from;
  const char16_t* to;
  const char16_t* sort;
  bool byCategory;
  const char* index;
  bool countByIndex;
};
void PrintTo(const PlanCase& c, std::ostream* out) {
  *out << c.name;
}

const PlanCase kPlans[] = {
    {"CodeRangeInCodeOrder", 1, u"alm0000100", u"alm0000200", u"+{V_MA_ARTICULOS.idArticulo}", false,
     "IX_ARTICULOS_CODIGO", true},
    {"DescendingCodes", 1, u"beb", u"", u"-{V_MA_ARTICULOS.idArticulo}", false, "IX_ARTICULOS_CODIGO", true},
    {"SupplierRangeInSupplierOrder", 3, u"p0003", u"p0004", u"+{V_MA_ARTICULOS.cuentaproveedor}", false,
     "IX_ARTICULOS_PROVEEDOR", true},
    {"DescriptionOrder", 0, u"", u"", u"+{V_MA_ARTICULOS.descripcion}", false, "IX_ARTICULOS_DESCRIPCION",
     false},
    {"CategoryOrder", 0, u"", u"", u"+{V_MA_ARTICULOS.idrubro}", false, "IX_ARTICULOS_RUBRO", false},
    {"CategoryGroupsWithARange", 2, u"alma", u"bebi", u"+{V_MA_ARTICULOS.idArticulo}", true,
     "IX_ARTICULOS_RUBRO", true},
};

class CaseFreePlan : public ::testing::TestWithParam<std::tuple<dbtest::DataSource, PlanCase>> {
 protected:
  void SetUp() override { DBTEST_SKIP_UNLESS_REGISTERED(source().readOnly); }
  const dbtest::DataSource& source() const { return std::get<0>(GetParam()); }

  ReportPlan plan(suite::odbc::Connection& db) const {
    const PlanCase& c = std::get<1>(GetParam());
    Request r;
    if (c.range > 0) {
      r.criteria[c.range].From = QString::fromUtf16(c.from);
      r.criteria[c.range].To = QString::fromUtf16(c.to);
    }
    suite::report_runner::ReportRunner runner;
    const NamedFormulas formulas = NamedFormulas::parse(
        {c.byCategory ? QStringLiteral("FiltraRubro='-1'") : QStringLiteral("FiltraRubro='0'")});
    return buildPlan(db, ReportDefinition::load(QStringLiteral(DALVEMO_SOURCE_DIR "/reports/MA_Inv1.rep")),
                     formulas, selectionOf(runner, r), QString::fromUtf16(c.sort));
  }

  // The plan the database makes for a statement, one line per step.
  static QString explain(suite::odbc::Connection& db, const QString& sql, const QVariantList& parameters) {
    const bool sqlite = db.dbmsName() == u"SQLite";
    suite::odbc::Statement statement(db);
    statement.execute((sqlite ? QStringLiteral("EXPLAIN QUERY PLAN ") : QStringLiteral("EXPLAIN ")) + sql,
                      parameters);
    QStringList steps;
    while (statement.fetch()) {
      // SQLite: id, parent, unused, detail; PostgreSQL: one column of text.
      if (sqlite) {
        statement.value(0);
        statement.value(1);
        statement.value(2);
        steps << statement.value(3).toString();
      } else {
        steps << statement.value(0).toString();
      }
    }
    return steps.join(u'\n');
  }
};

// The rows' statement walks the index in its order, and the count's walks it to its range and groups: on
// SQLite the planner picks the index by itself; on PostgreSQL, whose choice on a small table is a sequential
// scan and a sort, both are forbidden, so that a plan without them shows that the index matches the
// expressions. (The count also counts each group's rows by unit, which the index does not order.)
TEST_P(CaseFreePlan, WalksTheIndexWithoutASort) {
  auto db = suite::odbc::Connection::connect(source().readOnly, {}, {});
  const bool sqlite = db.dbmsName() == u"SQLite";
  if (!sqlite) {
    db.execute(QStringLiteral("SET enable_seqscan = off"));
    db.execute(QStringLiteral("SET enable_sort = off"));
  }
  const ReportPlan p = plan(db);
  const PlanCase& c = std::get<1>(GetParam());
  const QString index = QString::fromLatin1(c.index);
  EXPECT_TRUE(p.where.parameters.isEmpty() || !sqlite)
      << "SQLite streams only a statement without parameters";

  const QString rows = explain(db, p.rowsSql(), p.where.parameters);
  EXPECT_TRUE(rows.contains(index, Qt::CaseInsensitive)) << p.rowsSql().toStdString() << "\n"
                                                         << rows.toStdString();
  static const QRegularExpression sort(QStringLiteral("TEMP B-TREE|(^|->)\\s*(Incremental )?Sort\\b"),
                                       QRegularExpression::MultilineOption);
  EXPECT_FALSE(rows.contains(sort)) << p.rowsSql().toStdString() << "\n" << rows.toStdString();
  if (c.countByIndex) {
    const QString count = explain(db, p.countSql(), p.where.parameters);
    EXPECT_TRUE(count.contains(index, Qt::CaseInsensitive)) << p.countSql().toStdString() << "\n"
                                                            << count.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(, CaseFreePlan,
                         ::testing::Combine(::testing::ValuesIn(dbtest::dataSources()),
                                            ::testing::ValuesIn(kPlans)),
                         [](const auto& info) {
                           return std::get<0>(info.param).label + "_" + std::get<1>(info.param).name;
                         });

// ---- text written into SQLite's statements ----

// Every character that a statement's text can carry, through the driver manager and the SQLite driver, under
// a UTF-8 locale and under the C locale, where the driver manager narrows the statement's text to ASCII.
TEST(SqliteText, ReadsBackThroughTheDriverAsExactlyTheText) {
  DBTEST_SKIP_UNLESS_REGISTERED(QStringLiteral("STOCK"));
  const std::string before = std::setlocale(LC_CTYPE, nullptr);
  for (const char* locale : {"C.UTF-8", "C"}) {
    SCOPED_TRACE(locale);
    ASSERT_NE(std::setlocale(LC_CTYPE, locale), nullptr);
    // The driver manager picks its conversion when it connects.
    auto db = suite::odbc::Connection::connect(QStringLiteral("STOCK"), {}, {});
    QStringList texts{QStringLiteral("O'Brien ''; -- /* ? {fn x} \\ %_"), QString(),
                      QStringLiteral("Ñandú €"), QString::fromUcs4(U"caja 📦 de 🔩 𝄞")};
    QString chunk;
    for (char32_t c = 1; c <= 0xffff; ++c) {
      if (QChar::isSurrogate(c)) continue;
      chunk += QChar(char16_t(c));
      if (chunk.size() == 2000) texts << std::exchange(chunk, QString());
    }
    texts << chunk;
    for (const QString& text : texts) {
      const std::optional<QString> written = sqliteText(text);
      ASSERT_TRUE(written);
      for (const QChar c : *written) ASSERT_LT(c.unicode(), 0x80) << "only ASCII goes into the statement";
      suite::odbc::Statement statement(db);
      statement.execute(QStringLiteral("SELECT ") + *written);
      ASSERT_TRUE(statement.fetch());
      EXPECT_EQ(statement.value(0).toString(), text) << written->left(200).toStdString();
    }
  }
  std::setlocale(LC_CTYPE, before.c_str());
}

}  // namespace
