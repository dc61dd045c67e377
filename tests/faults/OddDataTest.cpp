// Odd data in the database's rows, through the real runner to the preview and its three exports: texts
// longer than any buffer the rows are read into, figures beyond a 64-bit integer and beyond what a double
// sums exactly, bidirectional controls that would reorder a description, and a NUL inside a text (SQLite).
// Every report prints them, each as the database holds it (a NUL as its mark wherever a reader would take it
// for the text's end); nothing fails, nothing wraps, nothing is applied.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "FaultsSupport.h"
#include "odbc/DataSources.h"
#include "runner/RunnerTestSupport.h"
#include "runner/Workbook.h"
#include "suite/odbc/Connection.h"
#include "suite/report_runner/ReportRunner.h"
#include "suite/report_runner/preview/PreviewWindow.h"
#include "suite/report_runner/production/PageProduction.h"
#include "support/Doubles.h"
#include "support/Eventually.h"

namespace {

using namespace Qt::StringLiterals;
using namespace faults_test;

// Two articles of one unit ("un", whole units) that the report selects alone, and what their figures and
// their unit's total must read as in the report's locale and in a CSV.
struct OddRows {
  QString description;  // of the first article
  double stock;         // of the first; the second has 12.5
  QString stockShown;   // the first's stock in the report
  QString stockPlain;   // and in the CSV
  QString totalShown;   // the unit's total: 12.5 more, so in the column's own three decimals
};

OddRows oddRows(bool postgres) {
  // PostgreSQL holds its declared widths (50 characters, NUMERIC(14, 3)); SQLite holds any length and any
  // number in the same columns.
  if (postgres) {
    return {u"\u202egnp.exe"_s + QString(41, u'p'), 99999999999.0, u"99.999.999.999"_s, u"99999999999"_s,
            u"100.000.000.011,500"_s};
  }
  QString longText = u"Tornillo \u202egnp.exe "_s;
  while (longText.size() < 300) longText += u"autoperforante ñandú "_s;
  longText = longText.left(299) + u"Z"_s;
  return {longText, 1e20, u"100.000.000.000.000.000.000"_s, u"100000000000000000000"_s,
          u"100.000.000.000.000.000.012,500"_s};
}

// The rows go into databases of the fault tests' own, since other tests count the shared ones' articles.
class OddDataOwnDatabase : public ::testing::TestWithParam<dbtest::DataSource> {};

TEST_P(OddDataOwnDatabase, LongTextsHugeFiguresAndBidiControlsPrintAsTheDatabaseHoldsThem) {
  const bool postgres = GetParam().label == "PostgreSQL";
  const QString dataSource = postgres ? kOwnServer + u"_TEST"_s : u"STOCK_FAULTS"_s;
  DBTEST_SKIP_UNLESS_REGISTERED(dataSource);
  if (postgres) ownServer("resume");  // in case a case that stops it stopped short of starting it again
  const OddRows odd = oddRows(postgres);
  auto db = suite::odbc::Connection::connect(dataSource, {}, {}, dbtest::kLoginSeconds);
  const QString first = dbtest::uniqueKey(u"ZZODD"_s);
  const QString second = first + u"B"_s;
  const auto insert = [&](const QString& code, const QString& description, double stock) {
    db.execute(
        u"INSERT INTO MA_ARTICULOS (IdArticulo, Descripcion, IdUnidad, Stock) VALUES (?, ?, 'UN', ?)"_s,
        {code, description, stock});
  };
  insert(first, odd.description, odd.stock);
  insert(second, u"Arandela"_s, 12.5);
  // SQLite holds a NUL inside a text (PostgreSQL refuses one); written by the database itself, since a bound
  // text would reach it only up to the NUL.
  if (!postgres) {
    db.execute(u"UPDATE MA_ARTICULOS SET Descripcion = 'abc' || char(0) || 'def' WHERE IdArticulo = ?"_s,
               {second});
  }
  const auto cleanUp = qScopeGuard([&] {
    db.execute(u"DELETE FROM MA_ARTICULOS WHERE IdArticulo IN (?, ?)"_s, {first, second});
  });

  doubles::InstalledDoubles d;
  suite::report_runner::ReportRunner runner;
  runner.SetAppFolder(QStringLiteral(DALVEMO_SOURCE_DIR "/"));
  runner_test::Request r;
  r.connection = dbtest::windowConnectionString(dataSource);
  r.criteria[1].From = first;
  r.criteria[1].To = second;
  runner.SetDestination(runner.ScreenDestination());
  runner_test::run(runner, r);
  suite::report_runner::PreviewWindow* preview = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* p = qobject_cast<suite::report_runner::PreviewWindow*>(w); p && p->isVisible()) preview = p;
  }
  ASSERT_NE(preview, nullptr) << (d.platform->messages.empty()
                                      ? std::string()
                                      : dbtest::redacted(d.platform->messages[0].second));
  const auto closePreview = qScopeGuard([&] {
    preview->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  });
  ASSERT_EVENTUALLY(!preview->production().isRunning());
  ASSERT_TRUE(preview->isFinished()) << preview->error().toStdString();

  QTemporaryDir dir;
  const QString pdf = dir.filePath(u"r.pdf"_s), csv = dir.filePath(u"r.csv"_s),
                xlsx = dir.filePath(u"r.xlsx"_s);
  ASSERT_TRUE(preview->exportPdf(pdf));
  ASSERT_TRUE(preview->exportCsv(csv));
  ASSERT_TRUE(preview->exportXlsx(xlsx));
  const QString marked = QString(odd.description).replace(u'\u202e', u'\ufffd');

  // The page: the description cut by its column with an ellipsis, its override a mark; every digit of the
  // figures and of the unit's total.
  const QString page = runner_test::pdfText(pdf);
  EXPECT_TRUE(page.contains(u"Tornillo \ufffdgnp.exe"_s) || page.contains(u"\ufffdgnp.exe"_s))
      << page.toStdString();
  EXPECT_FALSE(page.contains(u'\u202e'));
  if (!postgres) {
    EXPECT_TRUE(page.contains(u'…')) << "the layout cuts what does not fit its column";
  }
  EXPECT_TRUE(page.contains(odd.stockShown)) << page.toStdString();
  EXPECT_TRUE(page.contains(odd.totalShown)) << page.toStdString();
  EXPECT_FALSE(page.contains(u"9.223.372"_s)) << "a wrapped integer";
  if (!postgres) {
    EXPECT_TRUE(page.contains(u"abc\ufffddef"_s)) << "a NUL as a mark, and what follows it";
  }

  // The CSV (rows only, no totals): the whole description, every digit as programs read them.
  QFile file(csv);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(file.readAll());
  EXPECT_TRUE(text.contains(odd.description)) << "the whole text, as the database holds it";
  EXPECT_TRUE(text.contains(u","_s + odd.stockPlain + u","_s)) << text.toStdString();
  if (!postgres) {
    EXPECT_TRUE(text.contains(u",abc\ufffddef,"_s))
        << "a NUL, which a CSV reader takes for an end, as its mark";
  }

  // The workbook: the whole description, the figure as a number, and a total that no number of a sheet holds
  // as the report wrote it.
  const runner_test::Workbook book = runner_test::readWorkbook(xlsx);
  ASSERT_TRUE(book.read) << qPrintable(book.error);
  const int row = book.rowStarting(1, first);
  ASSERT_GT(row, 0);
  EXPECT_EQ(book.cell(1, row, 1)->value, odd.description);
  ASSERT_NE(book.cell(1, row, 3), nullptr);
  EXPECT_EQ(book.cell(1, row, 3)->type, u"n"_s);
  EXPECT_EQ(book.cell(1, row, 3)->value.toDouble(), odd.stock);
  if (!postgres) {
    const int nul = book.rowStarting(1, second);
    ASSERT_GT(nul, 0);
    EXPECT_EQ(book.cell(1, nul, 1)->value, u"abc\ufffddef"_s) << "XML holds no NUL: its mark";
  }
  const runner_test::SheetCell* total = nullptr;
  for (const auto& [number, cells] : book.sheets.at(1)) {
    if (const auto c = cells.find(3); number > row + 1 && c != cells.end()) total = &c->second;
  }
  ASSERT_NE(total, nullptr) << "the unit's total";
  if (postgres) {
    EXPECT_EQ(total->type, u"n"_s);
    EXPECT_EQ(total->value.toDouble(), 100000000011.5);
  } else {
    EXPECT_EQ(total->type, u"s"_s) << "a number of a sheet would change its last digits";
    EXPECT_EQ(total->value, odd.totalShown);
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, OddDataOwnDatabase, ::testing::ValuesIn(dbtest::dataSources()),
                         dbtest::rowName);

}  // namespace
