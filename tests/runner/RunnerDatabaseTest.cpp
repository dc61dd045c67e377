#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLocale>
#include <QPrinterInfo>
#include <QTest>

#include "RunnerTestSupport.h"
#include "odbc/DataSources.h"
#include "suite/report_runner/PreviewWindow.h"
#include "support/Eventually.h"

using namespace runner_test;
using runtime::RuntimeError;

namespace {

const QLocale kAr(QStringLiteral("es_AR"));

// "SQLite_ByCategory": the data source, then the row's own name when it has one.
template <class Row>
std::string rowName(const ::testing::TestParamInfo<std::tuple<dbtest::DataSource, Row>>& info) {
  std::string name = std::get<0>(info.param).label;
  if constexpr (requires { std::get<1>(info.param).name; })
    name += std::string("_") + std::get<1>(info.param).name;
  return name;
}

// Every test runs on each data source of the demo data: the SQLite file, and the PostgreSQL test server when
// it could be started. Row is the test's own table row, if it has one.
struct NoRow {};

template <class Row = NoRow>
class OnDemo : public ::testing::TestWithParam<std::tuple<dbtest::DataSource, Row>> {
 protected:
  const dbtest::DataSource& source() const { return std::get<0>(this->GetParam()); }
  const Row& row() const { return std::get<1>(this->GetParam()); }
  // What the window hands over on this data source: its connection string, with the login if it has one.
  Request request() const {
    Request r;
    r.connection = dbtest::windowConnectionString(source().readOnly);
    return r;
  }
  std::vector<QVariantList> expect(const QString& sql) const { return query(source().readOnly, sql); }

  void SetUp() override {
    DBTEST_SKIP_UNLESS_REGISTERED(source().readOnly);
    ASSERT_TRUE(dir.isValid());
    ini = new doubles::FakeIniReader(log);
    components::Shared<components::IniReader>::Install(std::unique_ptr<components::IniReader>(ini));
    runner.SetAppFolder(QStringLiteral(DALVEMO_SOURCE_DIR "/"));
    pdf = dir.filePath(QStringLiteral("report.pdf"));
    runner.setPdfOutput(pdf);
  }
  void TearDown() override { components::Shared<components::IniReader>::Reset(); }

  QString print(const Request& r) {
    run(runner, r);
    // To look at what a test printed: RUNNER_KEEP_PDF=folder.
    if (const QString keep = qEnvironmentVariable("RUNNER_KEEP_PDF"); !keep.isEmpty()) {
      const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
      QString name = QString::fromUtf8(info->test_suite_name()) + u'_' + QString::fromUtf8(info->name());
      QFile::copy(pdf, QDir(keep).filePath(name.replace(u'/', u'_') + QStringLiteral(".pdf")));
    }
    return pdfText(pdf);
  }

  doubles::CallLog log;
  doubles::FakeIniReader* ini = nullptr;
  QTemporaryDir dir;
  QString pdf;
  suite::report_runner::ReportRunner runner;
};

using RunnerOnDemo = OnDemo<>;

TEST_P(RunnerOnDemo, ControlSheetShowsTheSelectedRowsInTheirOrderUnderTheHeader) {
  Request r = request();
  r.criteria[1].From = QStringLiteral("BEB");
  r.criteria[1].To = QStringLiteral("ELE9");
  r.sort = QStringLiteral("-{V_MA_ARTICULOS.idArticulo}");
  r.extraSelection = QStringLiteral(
      "( ({V_MA_ARTICULOS.USALOTE}= 1) OR ({V_MA_ARTICULOS.EXENTO}= 1) ) AND  "
      "{V_MA_ARTICULOS.SUSPENDIDO} =0 ");
  const QString text = print(r);

  const QStringList expected = firstColumn(expect(QStringLiteral(
      "SELECT IdArticulo FROM V_MA_ARTICULOS WHERE IdArticulo >= 'BEB' AND IdArticulo <= 'ELE9' "
      "AND (USALOTE = 1 OR EXENTO = 1) AND SUSPENDIDO = 0 ORDER BY IdArticulo DESC")));
  ASSERT_GT(expected.size(), 60);  // more than one page
  EXPECT_EQ(codesIn(text), expected);

  const int pages = int(text.count(u'\f')) + (text.endsWith(u'\f') ? 0 : 1);
  for (const char* header :
       {"Ferretería Los Andes S.A.", "Planilla de control de inventario", "Ordenado por: Código",
        "IdArticulo >= 'BEB' y IdArticulo <= 'ELE9'", "Código", "Descripción", "Contado"}) {
    EXPECT_TRUE(text.contains(QString::fromUtf8(header))) << header;
  }
  EXPECT_FALSE(text.contains(QStringLiteral("&Código")));
  EXPECT_TRUE(text.contains(QStringLiteral("Página 1 de %1").arg(pages)));
  EXPECT_TRUE(text.contains(QStringLiteral("Página %1 de %1").arg(pages)));
  EXPECT_TRUE(text.contains(QStringLiteral("Total de artículos (%1 artículos)").arg(expected.size())));
}

// The two groupings of the control sheet: a header per group, in the group's order, and a subtotal with the
// number of articles and their stock.
struct Grouping {
  const char* name;
  const char* formulaCategory;
  const char* formulaType;
  const char* keyColumn;
  const char* descriptionColumn;
  const char* caption;
};
using ControlSheetGrouping = OnDemo<Grouping>;

TEST_P(ControlSheetGrouping, HeadsEachGroupAndSubtotalsIt) {
  const Grouping& g = row();
  Request r = request();
  r.criteria[1].From = QStringLiteral("A");
  r.criteria[1].To = QStringLiteral("F");
  r.byCategory = QString::fromUtf8(g.formulaCategory);
  r.byType = QString::fromUtf8(g.formulaType);
  const QString text = print(r);

  const QString key = QString::fromUtf8(g.keyColumn), desc = QString::fromUtf8(g.descriptionColumn);
  const auto groups =
      expect(QStringLiteral("SELECT %1, %2, COUNT(*), SUM(Stock) FROM V_MA_ARTICULOS WHERE IdArticulo "
                            ">= 'A' AND IdArticulo <= 'F' AND SUSPENDIDO = 0 GROUP BY %1, %2 ORDER BY %1")
                 .arg(key, desc));
  ASSERT_GE(groups.size(), 2u);
  qsizetype at = 0;
  int largest = 0;
  QString largestLabel;
  for (const auto& row : groups) {
    const QString label =
        QStringLiteral("%1 %2 - %3").arg(QString::fromUtf8(g.caption), row[0].toString(), row[1].toString());
    const qsizetype header = text.indexOf(label, at);
    ASSERT_GE(header, 0) << label.toStdString();
    const QString subtotal = QStringLiteral("Subtotal %1 (%2 artículos)").arg(label).arg(row[2].toInt());
    const qsizetype footer = text.indexOf(subtotal, header);
    ASSERT_GT(footer, header) << subtotal.toStdString();
    const QString stock = kAr.toString(row[3].toDouble(), 'f', 3);
    const QString footerLine = text.mid(footer, text.indexOf(u'\n', footer) - footer);
    EXPECT_TRUE(footerLine.contains(stock)) << footerLine.toStdString() << " lacks " << stock.toStdString();
    at = footer;
    if (row[2].toInt() > largest) {
      largest = row[2].toInt();
      largestLabel = label;
    }
  }
  // A group longer than a page is named again on the next one; the count pass saw those lines too, so the
  // number of pages it announced is the number printed.
  ASSERT_GT(largest, 70);
  EXPECT_TRUE(text.contains(largestLabel + QStringLiteral(" (continuación)")));
  const int pages = int(text.count(u'\f')) + (text.endsWith(u'\f') ? 0 : 1);
  EXPECT_TRUE(text.contains(QStringLiteral("Página %1 de %1").arg(pages)));
}

INSTANTIATE_TEST_SUITE_P(
    Demo, ControlSheetGrouping,
    ::testing::Combine(::testing::ValuesIn(dbtest::dataSources()),
                       ::testing::Values(Grouping{"ByCategory", "FiltraRubro='-1'", "FiltraTipo='0'",
                                                  "idrubro", "DescRubro", "Rubro"},
                                         Grouping{"ByType", "FiltraRubro='0'", "FiltraTipo='-1'", "idTipo",
                                                  "DescTipo", "Tipo"})),
    rowName<Grouping>);

// The valued report with the chosen price, with and without VAT: every row's price and amount, and the
// totals.
struct Valued {
  const char* name;
  const char* vatFormula;
  double factor;
};
using ValuedReport = OnDemo<Valued>;

TEST_P(ValuedReport, PricesAmountsAndTotals) {
  Request r = request();
  r.reportFile = QStringLiteral("reports/MA_Inv2.rep");
  r.criteria[1].From = QStringLiteral("BEB");
  r.criteria[1].To = QStringLiteral("BEB9");
  r.byCategory.clear();
  r.byType.clear();
  r.price = QStringLiteral("queprecio = 'Precio2'");
  r.vat = QString::fromUtf8(row().vatFormula);
  const QString text = print(r);

  const auto rows =
      expect(QStringLiteral("SELECT IdArticulo, Stock, Precio2 FROM V_MA_ARTICULOS WHERE IdArticulo >= 'BEB' "
                            "AND IdArticulo <= 'BEB9' AND SUSPENDIDO = 0 ORDER BY IdArticulo"));
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(codesIn(text), firstColumn(rows));
  double quantity = 0, amount = 0;
  for (const auto& article : rows) {
    const double price = article[2].toDouble() * row().factor;
    quantity += article[1].toDouble();
    amount += article[1].toDouble() * price;
    const qsizetype at = text.indexOf(article[0].toString());
    const QString line = text.mid(at, text.indexOf(u'\n', at) - at);
    EXPECT_TRUE(line.contains(kAr.toString(price, 'f', 2))) << line.toStdString();
    EXPECT_TRUE(line.contains(kAr.toString(article[1].toDouble() * price, 'f', 2))) << line.toStdString();
  }
  const qsizetype total = text.indexOf(QStringLiteral("Total general (%1 artículos)").arg(rows.size()));
  ASSERT_GE(total, 0);
  const QString totalLine = text.mid(total, text.indexOf(u'\n', total) - total);
  EXPECT_TRUE(totalLine.contains(kAr.toString(quantity, 'f', 3))) << totalLine.toStdString();
  EXPECT_TRUE(totalLine.contains(kAr.toString(amount, 'f', 2))) << totalLine.toStdString();
  EXPECT_EQ(text.contains(QStringLiteral("Precios con IVA 21 %")), row().factor != 1);
}

INSTANTIATE_TEST_SUITE_P(Demo, ValuedReport,
                         ::testing::Combine(::testing::ValuesIn(dbtest::dataSources()),
                                            ::testing::Values(Valued{"WithoutVat", "IVA = ''", 1.0},
                                                              Valued{"WithVat", "IVA = '21'", 1.21})),
                         rowName<Valued>);

// A key besides DSN, UID and PWD takes the driver-connection path, with the string written back without
// blanks.
TEST_P(RunnerOnDemo, ConnectsByDriverStringWhenTheStringHasOtherKeys) {
  Request r = request();
  const dbtest::Login login = dbtest::login(source().readOnly);
  r.connection =
      QStringLiteral("DSN=%1; StepAPI=1; UID=%2; PWD=%3").arg(source().readOnly, login.user, login.password);
  r.criteria[1].From = QStringLiteral("BEB0000001");
  r.criteria[1].To = QStringLiteral("BEB0000001");
  const QString text = print(r);
  const auto article =
      expect(QStringLiteral("SELECT Descripcion FROM V_MA_ARTICULOS WHERE IdArticulo = 'BEB0000001'"));
  ASSERT_EQ(article.size(), 1u);
  EXPECT_TRUE(text.contains(article[0][0].toString()));
  EXPECT_TRUE(text.contains(QStringLiteral("Total de artículos (1 artículo)")));
}

TEST_P(RunnerOnDemo, NoMatchingArticleIsAPageThatSaysSo) {
  Request r = request();
  r.reportFile = QStringLiteral("MA_Inv1");  // no catalogue row: found by name
  r.criteria[1].From = QStringLiteral("ZZZ");
  const QString text = print(r);
  EXPECT_TRUE(text.contains(QStringLiteral("No hay artículos que cumplan las condiciones pedidas.")));
  EXPECT_TRUE(text.contains(QStringLiteral("Página 1 de 1")));
  EXPECT_TRUE(codesIn(text).isEmpty());
}

// Bounds full of quotes, braces, comment markers and semicolons select the article whose code is exactly that
// text, and change nothing else: the other hostile articles stay out and the table is still there.
TEST_P(RunnerOnDemo, HostileBoundsSelectByTheirLiteralText) {
  const QStringList hostile{QStringLiteral("';DROP TABLE TA_RUBROS;--"), QStringLiteral("R' OR '1'='1"),
                            QStringLiteral("R{V_MA_ARTICULOS.Stock}}"), QStringLiteral("R\" OR \"\"=\""),
                            QStringLiteral("R/* x */ ñ €")};
  auto db = suite::odbc::Connection::connect(source().writable, QString(), QString());
  db.execute(QStringLiteral("DELETE FROM MA_ARTICULOS WHERE Descripcion LIKE 'RUNNER-HOSTIL-%'"));
  for (int i = 0; i < hostile.size(); ++i) {
    db.execute(QStringLiteral("INSERT INTO MA_ARTICULOS (IdArticulo, Descripcion) VALUES (?, ?)"),
               {hostile[i], QStringLiteral("RUNNER-HOSTIL-%1").arg(i)});
  }
  const qint64 before =
      query(source().writable, QStringLiteral("SELECT COUNT(*) FROM MA_ARTICULOS"))[0][0].toLongLong();
  const qint64 categories =
      query(source().writable, QStringLiteral("SELECT COUNT(*) FROM TA_RUBROS"))[0][0].toLongLong();

  for (int i = 0; i < hostile.size(); ++i) {
    SCOPED_TRACE(hostile[i].toStdString());
    Request r = request();
    r.connection = dbtest::windowConnectionString(source().writable);
    r.criteria[1].From = hostile[i];
    r.criteria[1].To = hostile[i];
    r.criteria[5].From = QStringLiteral("RUNNER-HOSTIL-");
    const QString text = print(r);
    for (int j = 0; j < hostile.size(); ++j) {
      EXPECT_EQ(text.contains(QStringLiteral("RUNNER-HOSTIL-%1").arg(j)), i == j) << j;
    }
  }
  EXPECT_EQ(query(source().writable, QStringLiteral("SELECT COUNT(*) FROM MA_ARTICULOS"))[0][0].toLongLong(),
            before);
  EXPECT_EQ(query(source().writable, QStringLiteral("SELECT COUNT(*) FROM TA_RUBROS"))[0][0].toLongLong(),
            categories);
  db.execute(QStringLiteral("DELETE FROM MA_ARTICULOS WHERE Descripcion LIKE 'RUNNER-HOSTIL-%'"));
}

TEST_P(RunnerOnDemo, WithoutAPrinterTheReportGoesToThePdfFolderOfTheIniFile) {
  if (!QPrinterInfo::defaultPrinter().isNull()) GTEST_SKIP() << "this machine has a printer";
  runner.setPdfOutput(QString());
  const QString folder = dir.filePath(QStringLiteral("informes/sub"));
  ini->set(QStringLiteral("Reportes"), QStringLiteral("CarpetaPDF"), folder);
  QStringList told;
  runner.setNotifier([&](const QString& text) { told << text; });
  runner.SetDestination(runner.PrinterDestination());
  Request r = request();
  r.criteria[1].From = QStringLiteral("BEB");
  r.criteria[1].To = QStringLiteral("BEB9");
  run(runner, r);

  const QStringList files = QDir(folder).entryList({QStringLiteral("MA_Inv1_*.pdf")});
  ASSERT_EQ(files.size(), 1);
  const QString written = QDir(folder).filePath(files[0]);
  ASSERT_EQ(told.size(), 1);
  EXPECT_TRUE(told[0].contains(QDir::toNativeSeparators(written)));
  EXPECT_TRUE(pdfText(written).contains(QStringLiteral("Planilla de control de inventario")));
}

// Each failure reaches the window as a RuntimeError with the runner's number and a description that names the
// problem; none holds the password.
struct Failure {
  const char* name;
  std::function<void(Request&, const QTemporaryDir&)> change;
  int number;
  const char* mentions;
};
using RunnerFailure = OnDemo<Failure>;

TEST_P(RunnerFailure, IsARuntimeErrorWithItsNumber) {
  Request r = request();
  row().change(r, dir);
  try {
    run(runner, r);
    FAIL() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number(), row().number) << dbtest::redacted(e.description());
    EXPECT_TRUE(e.description().contains(QString::fromUtf8(row().mentions)))
        << dbtest::redacted(e.description());
    EXPECT_FALSE(e.description().contains(QStringLiteral("Hunter2Secret")));
    const QString password = dbtest::login(source().readOnly).password;
    EXPECT_TRUE(password.isEmpty() || !e.description().contains(password));
  }
}

void writeFile(const QString& path, const char* text) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text);
}

INSTANTIATE_TEST_SUITE_P(Demo, RunnerFailure,
                         ::testing::Combine(
                             ::testing::ValuesIn(dbtest::dataSources()),
                             ::testing::Values(Failure{"NoReportFile",
                                                       [](Request& r, const QTemporaryDir&) {
                                                         r.reportFile = QStringLiteral("MA_Nada");
                                                       },
                                                       20501, "MA_Nada"},
                                               Failure{"ReportFileDoesNotRead",
                                                       [](Request& r, const QTemporaryDir& d) {
                                                         writeFile(d.filePath(QStringLiteral("bad.rep")),
                                                                   "[report]\nsource = "
                                                                   "V_MA_ARTICULOS\ncolour = red\n");
                                                         r.reportFile = d.filePath(QStringLiteral("bad.rep"));
                                                       },
                                                       20502, "línea 3"},
                                               Failure{"UnknownColumnInReportFile",
                                                       [](Request& r, const QTemporaryDir& d) {
                                                         writeFile(d.filePath(QStringLiteral("col.rep")),
                                                                   "[report]\nsource = "
                                                                   "V_MA_ARTICULOS\n[column]"
                                                                   "\nfield = NoSuchColumn\n");
                                                         r.reportFile = d.filePath(QStringLiteral("col.rep"));
                                                       },
                                                       20503, "NoSuchColumn"},
                                               Failure{"FormulaDoesNotParse",
                                                       [](Request& r, const QTemporaryDir&) {
                                                         r.extraSelection =
                                                             QStringLiteral("{V_MA_ARTICULOS.Stock} >");
                                                       },
                                                       20504, "carácter 25"},
                                               Failure{"FormulaNamesUnknownColumn",
                                                       [](Request& r, const QTemporaryDir&) {
                                                         r.extraSelection =
                                                             QStringLiteral("{V_MA_ARTICULOS.Nada} = 1");
                                                       },
                                                       20504, "Nada"},
                                               Failure{"SortNamesUnknownColumn",
                                                       [](Request& r, const QTemporaryDir&) {
                                                         r.sort = QStringLiteral("+{V_MA_ARTICULOS.Nada}");
                                                       },
                                                       20504, "Nada"},
                                               Failure{"PriceColumnUnknown",
                                                       [](Request& r, const QTemporaryDir&) {
                                                         r.reportFile = QStringLiteral("reports/MA_Inv2.rep");
                                                         r.price = QStringLiteral("queprecio = 'Precio9'");
                                                       },
                                                       20505, "Precio9"},
                                               Failure{"RepeatedConnectionKey",
                                                       [](Request& r, const QTemporaryDir&) {
                                                         r.connection = QStringLiteral(
                                                             "DSN=STOCK; PWD=Hunter2Secret; "
                                                             "PWD=Hunter2Secret");
                                                       },
                                                       20500, "PWD"},
                                               Failure{"NoSuchDataSource",
                                                       [](Request& r, const QTemporaryDir&) {
                                                         r.connection = QStringLiteral(
                                                             "DSN=NO_SUCH_DSN; UID=ana; "
                                                             "PWD=Hunter2Secret");
                                                       },
                                                       20510, "conectar"})),
                         rowName<Failure>);

INSTANTIATE_TEST_SUITE_P(Demo, RunnerOnDemo,
                         ::testing::Combine(::testing::ValuesIn(dbtest::dataSources()),
                                            ::testing::Values(NoRow{})),
                         rowName<NoRow>);

// A connection lost while the rows are read: the server ends the runner's session after page 1. The runner's
// connection carries an application name of its own, so that no other test's session is touched.
class LostConnection : public ::testing::Test {
 protected:
  void SetUp() override {
    DBTEST_SKIP_UNLESS_REGISTERED(kSource);
    ASSERT_TRUE(dir.isValid());
    runner.SetAppFolder(QStringLiteral(DALVEMO_SOURCE_DIR "/"));
    const dbtest::Login login = dbtest::login(kSource);
    // A name of this process's own: the test cases run at once in other processes, each ending its own
    // session only.
    const QString application = dbtest::uniqueKey(QStringLiteral("runner_lost"));
    request.connection = QStringLiteral("DSN=%1; UID=%2; PWD=%3; ConnSettings=SET application_name = '%4'")
                             .arg(kSource, login.user, login.password, application);
    runner.setPageHook([this, application](int page) {
      if (page == 1) {
        auto admin = suite::odbc::Connection::connect(kSource, QString(), QString());
        admin.execute(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                     "WHERE application_name = '%1'")
                          .arg(application));
      }
    });
  }

  const QString kSource = QStringLiteral("STOCK_PG");
  QTemporaryDir dir;
  suite::report_runner::ReportRunner runner;
  Request request;
};

TEST_F(LostConnection, FailsThePrintedReportWithItsNumber) {
  runner.setPdfOutput(dir.filePath(QStringLiteral("lost.pdf")));
  try {
    run(runner, request);
    FAIL() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number(), suite::report_runner::ReportRunner::kDatabaseFailed)
        << dbtest::redacted(e.description());
    EXPECT_FALSE(e.description().contains(dbtest::login(kSource).password));
  }
}

TEST_F(LostConnection, ThePreviewKeepsItsPagesAndSaysWhatWentWrong) {
  runner.SetDestination(runner.ScreenDestination());
  run(runner, request);
  suite::report_runner::PreviewWindow* preview = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* p = qobject_cast<suite::report_runner::PreviewWindow*>(w); p && p->isVisible()) preview = p;
  }
  ASSERT_NE(preview, nullptr);
  ASSERT_EVENTUALLY_WITHIN(!preview->error().isEmpty(), 30000);
  EXPECT_FALSE(preview->isFinished());
  EXPECT_GE(preview->pageCount(), 1);
  EXPECT_LT(preview->pageCount(), preview->totalPages());
  EXPECT_TRUE(preview->findChild<QLabel*>(QStringLiteral("status"))->text().contains(preview->error()));
  EXPECT_FALSE(preview->error().contains(dbtest::login(kSource).password));
  preview->close();
}

}  // namespace
