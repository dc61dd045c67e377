#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLocale>
#include <QProgressDialog>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>

#include "RecordingSubmitter.h"
#include "RunnerTestSupport.h"
#include "odbc/DataSources.h"
#include "suite/jobs/CancelToken.h"
#include "suite/report_runner/preview/PreviewWindow.h"
#include "suite/report_runner/production/PreparedReport.h"
#include "support/Eventually.h"
#include "support/TempLeftovers.h"

using namespace runner_test;
using runtime::RuntimeError;

namespace {

const QLocale kAr(QStringLiteral("es_AR"));

// A quantity as the reports write it for its unit: counted units whole, measured ones with three decimals,
// and any figure that has more decimals than its unit shows with the column's three.
QString quantity(double value, const QString& unit) {
  const bool whole =
      QStringList{QStringLiteral("un"), QStringLiteral("caja"), QStringLiteral("par")}.contains(unit);
  if (whole && value == std::round(value)) return kAr.toString(qint64(value));
  return kAr.toString(value, 'f', 3);
}

// The text's line that holds `what`, from its start to its end.
QString lineWith(const QString& text, const QString& what, qsizetype from = 0) {
  const qsizetype at = text.indexOf(what, from);
  if (at < 0) return {};
  const qsizetype start = text.lastIndexOf(u'\n', at) + 1;
  const qsizetype end = text.indexOf(u'\n', at);
  return text.mid(start, end < 0 ? -1 : end - start);
}

// The figures of a total by unit: the lines after the footer at `footer` that name a unit and nothing else,
// as unit -> figure.
std::map<QString, QString> unitLines(const QString& text, qsizetype footer) {
  std::map<QString, QString> figures;
  qsizetype at = text.indexOf(u'\n', footer) + 1;
  while (at > 0 && at < text.size()) {
    const qsizetype end = text.indexOf(u'\n', at);
    const QStringList words = text.mid(at, end < 0 ? -1 : end - at).split(u' ', Qt::SkipEmptyParts);
    if (words.size() != 2) break;
    figures[words[0]] = words[1];
    at = end + 1;
  }
  return figures;
}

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
       {"Ferretería Los Andes S.A.", "Planilla de control de inventario", "Ordenado por: Código, descendente",
        "Artículos: desde BEB hasta ELE9 · Usa lote o exentos · Sin suspendidos", "Código", "Descripción",
        "Contado"}) {
    EXPECT_TRUE(text.contains(QString::fromUtf8(header))) << header;
  }
  EXPECT_FALSE(text.contains(QStringLiteral("&Código")));
  EXPECT_TRUE(text.contains(QStringLiteral("Página 1 de %1").arg(pages)));
  EXPECT_TRUE(text.contains(QStringLiteral("Página %1 de %1").arg(pages)));
  const qsizetype total =
      text.indexOf(QStringLiteral("Total de la planilla: %1 artículos").arg(kAr.toString(expected.size())));
  ASSERT_GE(total, 0);

  // Each row's stock as its unit writes it, and the total per unit, since the rows count in several.
  const auto stocks =
      expect(QStringLiteral("SELECT IdArticulo, Unidad, Stock FROM V_MA_ARTICULOS WHERE IdArticulo >= 'BEB' "
                            "AND IdArticulo <= 'ELE9' "
                            "AND (USALOTE = 1 OR EXENTO = 1) AND SUSPENDIDO = 0"));
  std::map<QString, double> byUnit;
  for (const auto& row : stocks) {
    const QString line = lineWith(text, row[0].toString());
    EXPECT_TRUE(line.contains(u' ' + row[1].toString() + u' ')) << line.toStdString();
    EXPECT_TRUE(line.trimmed().endsWith(u' ' + quantity(row[2].toDouble(), row[1].toString())))
        << line.toStdString();
    byUnit[row[1].toString()] += row[2].toDouble();
  }
  ASSERT_GT(byUnit.size(), 1u);
  std::map<QString, QString> want;
  for (const auto& [unit, sum] : byUnit) want[unit] = quantity(sum, unit);
  EXPECT_EQ(unitLines(text, total), want);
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
      expect(QStringLiteral("SELECT %1, %2, COUNT(*) FROM V_MA_ARTICULOS WHERE IdArticulo "
                            ">= 'A' AND IdArticulo <= 'F' AND SUSPENDIDO = 0 GROUP BY %1, %2 ORDER BY %1")
                 .arg(key, desc));
  ASSERT_GE(groups.size(), 2u);
  qsizetype at = 0;
  int largest = 0;
  QString largestLabel;
  bool oneUnit = false, severalUnits = false;
  for (const auto& row : groups) {
    const QString label =
        QStringLiteral("%1 %2 - %3").arg(QString::fromUtf8(g.caption), row[0].toString(), row[1].toString());
    const qsizetype header = text.indexOf(label, at);
    ASSERT_GE(header, 0) << label.toStdString();
    const QString subtotal = QStringLiteral("Subtotal %1: %2 artículos").arg(label).arg(row[2].toInt());
    const qsizetype footer = text.indexOf(subtotal, header);
    ASSERT_GT(footer, header) << subtotal.toStdString();
    // The group's stock on its footer when its articles count in one unit, else a line per unit below it.
    const auto units = expect(QStringLiteral("SELECT Unidad, SUM(Stock) FROM V_MA_ARTICULOS WHERE IdArticulo "
                                             ">= 'A' AND IdArticulo <= 'F' AND SUSPENDIDO = 0 AND %1 = '%2' "
                                             "GROUP BY Unidad")
                                  .arg(key, row[0].toString()));
    const QString footerLine = lineWith(text, subtotal, footer);
    if (units.size() == 1) {
      oneUnit = true;
      const QString stock =
          units[0][0].toString() + u' ' + quantity(units[0][1].toDouble(), units[0][0].toString());
      EXPECT_TRUE(footerLine.simplified().endsWith(stock))
          << footerLine.toStdString() << " lacks " << stock.toStdString();
    } else {
      severalUnits = true;
      std::map<QString, QString> want;
      for (const auto& u : units) want[u[0].toString()] = quantity(u[1].toDouble(), u[0].toString());
      EXPECT_EQ(unitLines(text, footer), want) << footerLine.toStdString();
    }
    at = footer;
    if (row[2].toInt() > largest) {
      largest = row[2].toInt();
      largestLabel = label;
    }
  }
  // A group longer than a page is named again on the next one; the count pass saw those lines too, so the
  // number of pages it announced is the number printed.
  ASSERT_GT(largest, 70);
  EXPECT_TRUE(severalUnits);
  (void)oneUnit;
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

  const auto rows = expect(QStringLiteral(
      "SELECT IdArticulo, Stock, Precio2, Unidad FROM V_MA_ARTICULOS WHERE IdArticulo >= 'BEB' "
      "AND IdArticulo <= 'BEB9' AND SUSPENDIDO = 0 ORDER BY IdArticulo"));
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(codesIn(text), firstColumn(rows));
  std::map<QString, double> quantities;
  double amount = 0;
  for (const auto& article : rows) {
    const double price = article[2].toDouble() * row().factor;
    quantities[article[3].toString()] += article[1].toDouble();
    amount += article[1].toDouble() * price;
    const QString line = lineWith(text, article[0].toString());
    EXPECT_TRUE(line.contains(quantity(article[1].toDouble(), article[3].toString()) + u' '))
        << line.toStdString();
    EXPECT_TRUE(line.contains(kAr.toString(price, 'f', 2))) << line.toStdString();
    EXPECT_TRUE(line.contains(kAr.toString(article[1].toDouble() * price, 'f', 2))) << line.toStdString();
  }
  const qsizetype total = text.indexOf(QStringLiteral("Total general: %1 artículos").arg(rows.size()));
  ASSERT_GE(total, 0);
  const QString totalLine = lineWith(text, QStringLiteral("Total general"), total);
  EXPECT_TRUE(totalLine.contains(kAr.toString(amount, 'f', 2))) << totalLine.toStdString();
  if (quantities.size() == 1) {
    const auto& [unit, sum] = *quantities.begin();
    EXPECT_TRUE(totalLine.contains(unit + u' ')) << totalLine.toStdString();
    EXPECT_TRUE(totalLine.contains(quantity(sum, unit) + u' ')) << totalLine.toStdString();
  } else {
    std::map<QString, QString> want;
    for (const auto& [unit, sum] : quantities) want[unit] = quantity(sum, unit);
    EXPECT_EQ(unitLines(text, total), want);
  }
  const QString criteria =
      QStringLiteral("Artículos: desde BEB hasta BEB9 · Sin suspendidos · Precio: Clase 2 · ") +
      (row().factor != 1 ? QStringLiteral("IVA incluido (21 %)") : QStringLiteral("Sin IVA"));
  EXPECT_TRUE(text.contains(criteria)) << text.left(800).toStdString();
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
  EXPECT_TRUE(text.contains(QStringLiteral("Total de la planilla: 1 artículo")));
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

// The page header says the request in words: every kind of criterion the window writes, by the captions of
// the report file, the order with its direction, and for the valued report its price class and VAT. Neither
// the text nor the PDF's title carries the report's internal name.
struct Words {
  const char* name;
  const char* reportFile;
  const char* price;
  const char* vat;
  const char* title;
  const char* tail;  // what the criteria line says after the selection
};
using CriteriaInWords = OnDemo<Words>;

TEST_P(CriteriaInWords, EveryKindOfCriterion) {
  Request r = request();
  r.reportFile = QString::fromUtf8(row().reportFile);
  r.criteria[1].From = QStringLiteral("BEB");
  r.criteria[1].To = QStringLiteral("ELE9");
  r.criteria[2].From = QStringLiteral("BEBI");
  r.criteria[2].To = QStringLiteral("ELEC");
  r.criteria[3].From = QStringLiteral("P0001");
  r.criteria[3].To = QStringLiteral("P0018");
  r.criteria[4].From = QStringLiteral("FAB");
  r.criteria[4].To = QStringLiteral("REV");
  r.criteria[5].From = QStringLiteral("A");
  r.criteria[5].To = QStringLiteral("Vino tinto");
  r.extraSelection = QStringLiteral(
      "( ({V_MA_ARTICULOS.USALOTE}= 1) OR ({V_MA_ARTICULOS.EXENTO}= 1) ) AND  {V_MA_ARTICULOS.SUSPENDIDO} "
      "=0 ");
  r.sort = QStringLiteral("-{V_MA_ARTICULOS.descripcion}");
  r.caption = QStringLiteral("ORDENADO = 'Ordenado por: &Descripción'");
  r.price = QString::fromUtf8(row().price);
  r.vat = QString::fromUtf8(row().vat);
  if (!r.price.isEmpty()) r.byCategory = r.byType = QString();
  const QString text = print(r);

  // The criteria lines of page 1: after the sort line, down to the column captions.
  const QStringList lines = text.left(text.indexOf(u'\f')).split(u'\n');
  qsizetype at = 0;
  while (at < lines.size() && !lines[at].contains(QStringLiteral("Ordenado por"))) ++at;
  ASSERT_LT(at, lines.size()) << text.left(600).toStdString();
  EXPECT_TRUE(lines[at].contains(QStringLiteral("Ordenado por: Descripción, descendente")))
      << lines[at].toStdString();
  QStringList criteria;
  for (++at; at < lines.size() && !lines[at].trimmed().startsWith(QStringLiteral("Código")); ++at) {
    if (!lines[at].trimmed().isEmpty()) criteria << lines[at].trimmed();
  }
  EXPECT_EQ(criteria.join(QStringLiteral(" · ")),
            QStringLiteral(
                "Artículos: desde BEB hasta ELE9 · Rubros: desde BEBI hasta ELEC · Proveedores: desde P0001 "
                "hasta P0018 · Tipos de artículo: desde FAB hasta REV · Descripciones: desde A hasta «Vino "
                "tinto» · Usa lote o exentos · Sin suspendidos") +
                QString::fromUtf8(row().tail));
  EXPECT_GE(codesIn(text).size(), 1);

  QProcess info;
  info.start(QStringLiteral("pdfinfo"), {pdf});
  ASSERT_TRUE(info.waitForFinished(60000));
  const QString metadata = QString::fromUtf8(info.readAllStandardOutput());
  EXPECT_TRUE(metadata.contains(
      QRegularExpression(QStringLiteral("Title: +") + QString::fromUtf8(row().title) + u'\n')))
      << metadata.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("MA_Inv")));
  EXPECT_FALSE(metadata.contains(QStringLiteral("MA_Inv")));

  // On screen the preview's window, and so the files it exports, take the title and the date.
  runner.setPdfOutput(QString());
  runner.SetDestination(runner.ScreenDestination());
  run(runner, r);
  suite::report_runner::PreviewWindow* preview = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* p = qobject_cast<suite::report_runner::PreviewWindow*>(w); p && p->isVisible()) preview = p;
  }
  ASSERT_NE(preview, nullptr);
  EXPECT_TRUE(
      QRegularExpression(u'^' + QString::fromUtf8(row().title) + QStringLiteral(" \\d\\d-\\d\\d-\\d{4}$"))
          .match(preview->windowTitle())
          .hasMatch())
      << preview->windowTitle().toStdString();
  ASSERT_EVENTUALLY(preview->isFinished());
  preview->close();
}

INSTANTIATE_TEST_SUITE_P(
    Demo, CriteriaInWords,
    ::testing::Combine(
        ::testing::ValuesIn(dbtest::dataSources()),
        ::testing::Values(Words{"ControlSheet", "reports/MA_Inv1.rep", "", "",
                                "Planilla de control de inventario", ""},
                          Words{"ValuedWithVat", "reports/MA_Inv2.rep", "queprecio = 'Precio3'", "IVA = '21'",
                                "Inventario valorizado", " · Precio: Clase 3 · IVA incluido (21 %)"},
                          Words{"ValuedAtCostWithoutVat", "reports/MA_Inv2.rep", "queprecio = 'Costo'",
                                "IVA = ''", "Inventario valorizado", " · Precio: Costo · Sin IVA"})),
    rowName<Words>);

// A line break or a tab in the data, or in a criterion, is a mark on its line and never starts another.
TEST_P(RunnerOnDemo, ControlCharactersAreMarksOnTheirLine) {
  // A code of the demo's shape, so that it stands whole in its column; another test process picks another.
  const QString code =
      QStringLiteral("CTL%1").arg(QRandomGenerator::global()->bounded(10000000), 7, 10, QLatin1Char('0'));
  auto db = suite::odbc::Connection::connect(source().writable, QString(), QString());
  db.execute(QStringLiteral("DELETE FROM MA_ARTICULOS WHERE IdArticulo = ?"), {code});
  db.execute(
      QStringLiteral("INSERT INTO MA_ARTICULOS (IdArticulo, Descripcion, IdUnidad) VALUES (?, ?, 'UN')"),
      {code, QStringLiteral("Tornillo\nacero\tinox\r\nlargo")});
  Request r = request();
  r.connection = dbtest::windowConnectionString(source().writable);
  r.criteria[1].From = code;
  r.criteria[1].To = code;
  r.criteria[5].From = QStringLiteral("Tornillo\nacero");
  const QString text = print(r);
  db.execute(QStringLiteral("DELETE FROM MA_ARTICULOS WHERE IdArticulo = ?"), {code});

  const QString row = lineWith(text, u'\n' + code + u' ');
  EXPECT_TRUE(row.contains(QStringLiteral("Tornillo↵acero inox↵largo"))) << text.toStdString();
  EXPECT_TRUE(row.contains(QStringLiteral(" un "))) << row.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Descripciones: desde Tornillo↵acero · Sin suspendidos")))
      << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Total de la planilla: 1 artículo"))) << text.toStdString();
}

// The words of a PDF with their boxes, as pdftotext -bbox gives them.
struct Word {
  QString text;
  double xMin, yMin, xMax, yMax;
};
std::vector<Word> wordsOf(const QString& path) {
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
  p.waitForFinished(60000);
  static const QRegularExpression word(QStringLiteral(
      "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
  std::vector<Word> words;
  for (auto it = word.globalMatch(QString::fromUtf8(p.readAllStandardOutput())); it.hasNext();) {
    const auto m = it.next();
    words.push_back({m.captured(5), m.captured(1).toDouble(), m.captured(2).toDouble(),
                     m.captured(3).toDouble(), m.captured(4).toDouble()});
  }
  return words;
}

// The widest totals of a report of 1,000,000 demo articles are 3.622.028.799.675,56 (the valued report at
// class 1 with VAT), 141.075.783 units and 4.165.843,202 kg. A few articles of the largest figures the
// columns take make totals wider still; every figure of both reports is then printed whole, and no text of a
// line stands over another.
TEST_P(RunnerOnDemo, TheWidestTotalsArePrintedWholeAndClearOfTheirNeighbours) {
  const int base = QRandomGenerator::global()->bounded(100000);
  struct Article {
    const char* unit;  // IdUnidad
    const char* abbreviation;
    double stock, price;
  };
  std::vector<Article> articles(9, Article{"UN", "un", 99999999, 99999.99});
  articles.push_back({"KG", "kg", 4999999.999, 99999.99});
  articles.push_back({"KG", "kg", 4999999.999, 1});
  articles.push_back({"M2", "m²", 3999999.999, 10});
  auto code = [&](size_t i) {
    return QStringLiteral("WID%1%2").arg(base, 5, 10, QLatin1Char('0')).arg(i, 2, 10, QLatin1Char('0'));
  };
  auto db = suite::odbc::Connection::connect(source().writable, QString(), QString());
  const QString remove = QStringLiteral("DELETE FROM MA_ARTICULOS WHERE IdArticulo >= ? AND IdArticulo <= ?");
  db.execute(remove, {code(0), code(articles.size() - 1)});
  for (size_t i = 0; i < articles.size(); ++i) {
    db.execute(
        QStringLiteral("INSERT INTO MA_ARTICULOS (IdArticulo, Descripcion, IdRubro, IdTipo, IdUnidad, Stock, "
                       "Precio1) VALUES (?, ?, NULL, 'NAC', ?, ?, ?)"),
        {code(i), QStringLiteral("Ancho %1").arg(i), QString::fromUtf8(articles[i].unit), articles[i].stock,
         articles[i].price});
  }

  // The figures as the report computes them, in its order.
  const double factor = 1 + 21.0 / 100;
  double amount = 0;
  std::map<QString, double> byUnit;
  for (const Article& a : articles) {
    amount += a.stock * (a.price * factor);
    byUnit[QString::fromUtf8(a.abbreviation)] += a.stock;
  }
  QStringList figures{kAr.toString(amount, 'f', 2)};
  for (const auto& [unit, sum] : byUnit) figures << quantity(sum, unit);
  ASSERT_GT(figures[0].size(), QStringLiteral("3.622.028.799.675,56").size());

  for (const bool valued : {true, false}) {
    SCOPED_TRACE(valued ? "valued report" : "control sheet by type");
    Request r = request();
    r.connection = dbtest::windowConnectionString(source().writable);
    r.criteria[1].From = code(0);
    r.criteria[1].To = code(articles.size() - 1);
    if (valued) {
      r.reportFile = QStringLiteral("reports/MA_Inv2.rep");
      r.price = QStringLiteral("queprecio = 'Precio1'");
      r.vat = QStringLiteral("IVA = '21'");
      r.byCategory = r.byType = QString();
    } else {
      r.byType = QStringLiteral("FiltraTipo='-1'");
    }
    const QString text = print(r);
    EXPECT_FALSE(text.contains(u'…')) << text.toStdString();

    const std::vector<Word> words = wordsOf(pdf);
    ASSERT_FALSE(words.empty());
    for (qsizetype i = valued ? 0 : 1; i < figures.size(); ++i) {
      EXPECT_TRUE(
          std::any_of(words.begin(), words.end(), [&](const Word& w) { return w.text == figures[i]; }))
          << figures[i].toStdString() << " is not a word of its own";
    }
    // No two words of a line overlap, and none leaves the page's margins (10 mm of 595 points).
    for (size_t i = 0; i < words.size(); ++i) {
      const Word& a = words[i];
      EXPECT_GE(a.xMin, 28) << a.text.toStdString();
      EXPECT_LE(a.xMax, 595 - 28) << a.text.toStdString();
      for (size_t j = i + 1; j < words.size(); ++j) {
        const Word& b = words[j];
        if (std::abs(a.yMin - b.yMin) > 1) continue;
        EXPECT_TRUE(a.xMax <= b.xMin + 0.5 || b.xMax <= a.xMin + 0.5)
            << a.text.toStdString() << " over " << b.text.toStdString();
      }
    }
  }
  db.execute(remove, {code(0), code(articles.size() - 1)});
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
  // Other tests write rows of their own into this database at the same time, so the count is of the rows no
  // test writes (the demo's, which all have a category) and of this test's own.
  const QString demoRows = QStringLiteral("SELECT COUNT(*) FROM MA_ARTICULOS WHERE IdRubro IS NOT NULL");
  const QString ownRows =
      QStringLiteral("SELECT COUNT(*) FROM MA_ARTICULOS WHERE Descripcion LIKE 'RUNNER-HOSTIL-%'");
  const qint64 before = query(source().writable, demoRows)[0][0].toLongLong();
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
  EXPECT_EQ(query(source().writable, demoRows)[0][0].toLongLong(), before);
  EXPECT_EQ(query(source().writable, ownRows)[0][0].toLongLong(), hostile.size());
  EXPECT_EQ(query(source().writable, QStringLiteral("SELECT COUNT(*) FROM TA_RUBROS"))[0][0].toLongLong(),
            categories);
  db.execute(QStringLiteral("DELETE FROM MA_ARTICULOS WHERE Descripcion LIKE 'RUNNER-HOSTIL-%'"));
}

TEST_P(RunnerOnDemo, WithoutAPrinterTheReportGoesToItsPdfFolderMadeIfMissing) {
  if (!suite::report_runner::printSubmitter()->defaultPrinter().isEmpty()) {
    GTEST_SKIP() << "this machine has a printer";
  }
  const QString folder = dir.filePath(QStringLiteral("informes/sub"));
  suite::report_runner::ReportRunner printerless(folder);
  printerless.SetAppFolder(QStringLiteral(DALVEMO_SOURCE_DIR "/"));
  QStringList told;
  printerless.setNotifier([&](const QString& text) { told << text; });
  printerless.SetDestination(printerless.PrinterDestination());
  Request r = request();
  r.criteria[1].From = QStringLiteral("BEB");
  r.criteria[1].To = QStringLiteral("BEB9");
  run(printerless, r);

  // Named by the report's title and date, never by its internal name.
  const QStringList files = QDir(folder).entryList({QStringLiteral("*.pdf")});
  ASSERT_EQ(files.size(), 1);
  EXPECT_TRUE(
      QRegularExpression(QStringLiteral("^Planilla de control de inventario \\d\\d-\\d\\d-\\d{4}\\.pdf$"))
          .match(files[0])
          .hasMatch())
      << files[0].toStdString();
  const QString written = QDir(folder).filePath(files[0]);
  ASSERT_EQ(told.size(), 1);
  EXPECT_TRUE(told[0].contains(QDir::toNativeSeparators(written)));
  EXPECT_TRUE(pdfText(written).contains(QStringLiteral("Planilla de control de inventario")));
}

// With a printer, the report reaches its queue as one job once its PDF is complete: every page, under the
// report's title, on the report's paper. Cancelled on the way, even once its last page is in, nothing reaches
// it. Either way the PDF it was written to is gone.
TEST_P(RunnerOnDemo, APrinterIsHandedTheWholeReportOnceItsPdfIsComplete) {
  QTemporaryDir tmp;
  const QByteArray savedTmp = qgetenv("TMPDIR");
  auto printers = std::make_shared<RecordingSubmitter>(QStringLiteral("Deposito"));
  const InstalledSubmitter installed(printers);
  qputenv("TMPDIR", QFile::encodeName(tmp.path()));
  suite::report_runner::ReportRunner printing(dir.filePath(QStringLiteral("informes")));
  printing.SetAppFolder(QStringLiteral(DALVEMO_SOURCE_DIR "/"));
  printing.SetDestination(printing.PrinterDestination());
  printing.setNotifier([](const QString& text) { ADD_FAILURE() << text.toStdString(); });
  Request r = request();
  r.criteria[1].From = QStringLiteral("BEB");
  r.criteria[1].To = QStringLiteral("ELE9");
  run(printing, r);
  const QStringList spooled = leftIn(tmp.path());

  // A single page, cancelled once it is in: the PDF is complete by then, and is still not handed over.
  r.criteria[1].To = QStringLiteral("BEB9");
  printing.setPageHook([](int, const suite::jobs::CancelToken& token) { token.markCancelled(); });
  run(printing, r);
  printing.setPageHook({});
  const QStringList cancelled = leftIn(tmp.path());
  qputenv("TMPDIR", savedTmp);

  const auto jobs = printers->submissions();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].job.printer, QStringLiteral("Deposito"));
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^Planilla de control de inventario \\d\\d-\\d\\d-\\d{4}$"))
                  .match(jobs[0].job.title)
                  .hasMatch())
      << jobs[0].job.title.toStdString();
  EXPECT_EQ(jobs[0].job.option("media"), "A4");
  EXPECT_FALSE(QFileInfo::exists(jobs[0].handed));
  EXPECT_EQ(spooled, QStringList());
  EXPECT_EQ(cancelled, QStringList());
  r.criteria[1].To = QStringLiteral("ELE9");
  const QStringList expected = codesIn(print(r));
  ASSERT_FALSE(expected.isEmpty());
  EXPECT_EQ(codesIn(pdfText(jobs[0].copy)), expected);
  EXPECT_EQ(pdfPages(jobs[0].copy), pdfPages(pdf));
}

// Cancelled from its progress dialog, a report on its way to a PDF leaves no file: neither the one asked for
// (by the printer button without a printer, or the scripted output) nor a temporary one beside it, and no one
// is told of a file saved. So too when it is cancelled at its last page, with only the file's going into
// place left to do.
TEST_P(RunnerOnDemo, APdfCancelledFromItsProgressDialogLeavesNoFile) {
  const QString folder = dir.filePath(QStringLiteral("informes"));
  suite::report_runner::ReportRunner printerless(folder);
  QStringList told;
  printerless.setNotifier([&](const QString& text) { told << text; });
  Request onePage = request();
  onePage.criteria[1].From = QStringLiteral("ZZZ");  // no article: one page that says so
  const struct {
    suite::report_runner::ReportRunner* runner;
    Request request;
    int holdAt;  // the page it is held after
  } cases[] = {{&runner, request(), 2},
               {&printerless, request(), 2},
               {&runner, onePage, 1},
               {&printerless, onePage, 1}};
  for (const auto& c : cases) {
    suite::report_runner::ReportRunner* r = c.runner;
    r->SetAppFolder(QStringLiteral(DALVEMO_SOURCE_DIR "/"));
    r->SetDestination(r->PrinterDestination());
    // Held with its progress dialog up until it is cancelled.
    r->setPageHook([holdAt = c.holdAt](int page, const suite::jobs::CancelToken& token) {
      while (page >= holdAt && !token.isCancelled()) QThread::msleep(2);
    });
    bool pressed = false;
    QTimer::singleShot(0, [&] {
      QProgressDialog* progress = nullptr;
      if (!QTest::qWaitFor(
              [&] { return (progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget())); },
              60000)) {
        ADD_FAILURE() << "no progress dialog came up";
        return;
      }
      for (QPushButton* b : progress->findChildren<QPushButton*>()) {
        if (b->text() == QStringLiteral("Cancelar")) QTest::mouseClick(b, Qt::LeftButton);
      }
      pressed = true;
    });
    run(*r, c.request);
    EXPECT_TRUE(pressed);
  }
  EXPECT_FALSE(QFileInfo::exists(pdf));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
  EXPECT_TRUE(told.isEmpty());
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
    // Before the login: after "PWD=" the window's connection string has only the password. The driver
    // fetches 100 rows at a time, so that the reads after page 1 need the server however far the runner's
    // reading runs ahead of the pages it hands over.
    request.connection =
        QStringLiteral("DSN=%1; ConnSettings=SET application_name = '%4'; Fetch=100; UID=%2; PWD=%3")
            .arg(kSource, login.user, login.password, application);
    runner.setPageHook([this, application](int page, const auto&) {
      if (page == 1) {
        auto admin = suite::odbc::Connection::connect(kSource, QString(), QString());
        // With a time-out the call waits until the session has ended (or the time-out, which only a hung
        // server reaches), so that the runner's next read meets a closed connection however busy the machine.
        admin.execute(QStringLiteral("SELECT pg_terminate_backend(pid, 600000) FROM pg_stat_activity "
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
  ASSERT_EVENTUALLY(!preview->error().isEmpty());
  EXPECT_FALSE(preview->isFinished());
  EXPECT_TRUE(preview->isIncomplete());
  const int pages = preview->pageCount();
  EXPECT_GE(pages, 1);
  EXPECT_EQ(preview->totalPages(), pages) << "an incomplete report counts the pages it has";
  const QString status = preview->findChild<QLabel*>(QStringLiteral("status"))->text();
  EXPECT_TRUE(status.contains(preview->error()));
  EXPECT_TRUE(status.contains(QStringLiteral("incompleto"))) << status.toStdString();
  EXPECT_FALSE(preview->error().contains(dbtest::login(kSource).password));

  // What it has is exported as what it is: every PDF page marked and numbered "de <pages>", and a CSV whose
  // first line says so.
  const QString pdf = dir.filePath(QStringLiteral("failed.pdf"));
  ASSERT_TRUE(preview->exportPdf(pdf));
  const QString text = pdfText(pdf);
  EXPECT_EQ(text.count(QStringLiteral("INCOMPLETO")), pages);
  EXPECT_TRUE(text.contains(QStringLiteral("Página %1 de %1").arg(pages)));
  const QString csv = dir.filePath(QStringLiteral("failed.csv"));
  ASSERT_TRUE(preview->exportCsv(csv));
  QFile file(csv);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(QString::fromUtf8(file.readLine()).contains(QStringLiteral("INCOMPLETO")));
  preview->close();
}

}  // namespace

namespace {

// ---- what the runner keeps between reports ----

// Reports over a table of the test's own, in a report file of its own, on the writable copy: a source that
// changes between two reports.
class ChangingSource : public ::testing::TestWithParam<dbtest::DataSource> {
 protected:
  void SetUp() override {
    DBTEST_SKIP_UNLESS_REGISTERED(GetParam().writable);
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("reports")));
    table = dbtest::uniqueKey(QStringLiteral("t_source")).replace(u'-', u'_');
    db.emplace(suite::odbc::Connection::connect(GetParam().writable, {}, {}, dbtest::kLoginSeconds));
    db->execute(QStringLiteral("CREATE TABLE %1 (Codigo VARCHAR(10))").arg(table));
    db->execute(QStringLiteral("INSERT INTO %1 (Codigo) VALUES ('A-1')").arg(table));
    runner.SetAppFolder(dir.path() + u'/');
    runner.setPdfOutput(dir.filePath(QStringLiteral("report.pdf")));
    request.connection = dbtest::windowConnectionString(GetParam().writable);
    request.extraSelection.clear();
    request.sort.clear();
  }
  void TearDown() override {
    if (db) db->execute(QStringLiteral("DROP TABLE %1").arg(table));
  }
  // A report file over the table with a column for each field.
  void writeReport(const QString& name, const QStringList& fields) {
    QString text = QStringLiteral("[report]\ntitle = Fuente\nsource = %1\norder = Codigo\n").arg(table);
    for (const QString& field : fields) {
      text += QStringLiteral("\n[column]\ncaption = %1\nfield = %1\nwidth = 30\n").arg(field);
    }
    QFile file(dir.filePath(QStringLiteral("reports/") + name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
  }
  QString print(const QString& name) {
    request.reportFile = QStringLiteral("reports/") + name;
    run(runner, request);
    return pdfText(dir.filePath(QStringLiteral("report.pdf")));
  }

  QTemporaryDir dir;
  QString table;
  std::optional<suite::odbc::Connection> db;
  suite::report_runner::ReportRunner runner;
  Request request;
};

// What the catalogue said of the source is kept from one report to the next, and never fails a report that
// the source as it is now lets through: a column added since is found, and one dropped since fails as it
// would have without anything kept.
TEST_P(ChangingSource, AReportSeesTheSourceAsItIsNow) {
  writeReport(QStringLiteral("codigo.rep"), {QStringLiteral("Codigo")});
  writeReport(QStringLiteral("nombre.rep"), {QStringLiteral("Codigo"), QStringLiteral("Nombre")});
  // On PostgreSQL the catalogue is asked about the report files' source before the first report.
  if (GetParam().label == "PostgreSQL") {
    runner.warmConnection(request.connection);
    const auto login = suite::report_runner::ReportConnection::parse(request.connection);
    ASSERT_EVENTUALLY(suite::report_runner::sourceKept(login, table));
  }
  EXPECT_TRUE(print(QStringLiteral("codigo.rep")).contains(QStringLiteral("A-1")));

  db->execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN Nombre VARCHAR(10)").arg(table));
  db->execute(QStringLiteral("UPDATE %1 SET Nombre = 'Tuerca'").arg(table));
  EXPECT_TRUE(print(QStringLiteral("nombre.rep")).contains(QStringLiteral("Tuerca")));

  db->execute(QStringLiteral("DROP TABLE %1").arg(table));
  db->execute(QStringLiteral("CREATE TABLE %1 (Codigo VARCHAR(10))").arg(table));
  try {
    print(QStringLiteral("nombre.rep"));
    FAIL() << "a report over a column the source no longer has ran";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number(), suite::report_runner::ReportRunner::kUnknownColumn)
        << dbtest::redacted(e.description());
  }
}

INSTANTIATE_TEST_SUITE_P(DataSources, ChangingSource, ::testing::ValuesIn(dbtest::dataSources()),
                         dbtest::rowName);

// The report's connection is made before the first report, kept for the next report over the same login,
// found lost when the server has ended it since (and replaced without a word), and closed when the runner
// goes. The runner's connections carry an application name of this process's own, so that the sessions of
// tests running at once are not counted.
TEST(KeptConnection, IsMadeBeforeTheFirstReportTakenByTheNextReplacedWhenLostAndClosedWithTheRunner) {
  const QString source = QStringLiteral("STOCK_PG");
  DBTEST_SKIP_UNLESS_REGISTERED(source);
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const dbtest::Login login = dbtest::login(source);
  const QString application = dbtest::uniqueKey(QStringLiteral("runner_kept"));
  Request request;
  request.connection = QStringLiteral("DSN=%1; ConnSettings=SET application_name = '%4'; UID=%2; PWD=%3")
                           .arg(source, login.user, login.password, application);
  auto admin = suite::odbc::Connection::connect(source, QString(), QString(), dbtest::kLoginSeconds);
  // The sessions of the runner: their server processes.
  const auto sessions = [&] {
    suite::odbc::Statement statement(admin);
    statement.execute(
        QStringLiteral("SELECT pid FROM pg_stat_activity WHERE application_name = '%1' ORDER BY pid")
            .arg(application));
    QStringList pids;
    while (statement.fetch()) pids << statement.value(0).toString();
    return pids;
  };
  auto runner = std::make_unique<suite::report_runner::ReportRunner>();
  runner->SetAppFolder(QStringLiteral(DALVEMO_SOURCE_DIR "/"));
  runner->setPdfOutput(dir.filePath(QStringLiteral("report.pdf")));

  // Logged in before the first report, which reads on that connection and keeps it.
  runner->warmConnection(request.connection);
  ASSERT_EVENTUALLY(sessions().size() == 1);
  const QStringList first = sessions();
  run(*runner, request);
  // The count's own connection ends with its job, after the report.
  ASSERT_EVENTUALLY(sessions().size() == 1);
  EXPECT_EQ(sessions(), first) << "the first report logged in again";
  run(*runner, request);
  ASSERT_EVENTUALLY(sessions().size() == 1);
  EXPECT_EQ(sessions(), first) << "the second report logged in again";

  admin.execute(QStringLiteral("SELECT pg_terminate_backend(%1, 600000)").arg(first.front()));
  ASSERT_EVENTUALLY(sessions().isEmpty());
  run(*runner, request);
  EXPECT_GT(pdfPages(dir.filePath(QStringLiteral("report.pdf"))), 0);
  ASSERT_EVENTUALLY(sessions().size() == 1);
  EXPECT_NE(sessions(), first);

  runner.reset();
  ASSERT_EVENTUALLY(sessions().isEmpty());
}

}  // namespace
