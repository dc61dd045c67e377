// The whole path: the real report window, its real toolbar pressed with the mouse, the real runner over the
// demo database, a PDF read back. The other components are the recording doubles, answering the
// configuration and report catalogue reads as the demo database holds them.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include "RunnerTestSupport.h"
#include "report_window/Dalvemo.h"
#include "session/ModGlobal.h"
#include "suite/report_runner/preview/PreviewWindow.h"
#include "suite/toolbar/ReportToolbar.h"
#include "suite/utility/FieldTools.h"
#include "support/Eventually.h"

using namespace runner_test;

namespace {

// Installs the real field tools, runner and toolbar beside the recording doubles, then builds the
// window on them. Tests find controls with member, work them with click and press, and read the
// result from the PDF or the preview.
class WindowToPdf : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    doubles::ResetSessionState();
    components::Shared<components::FieldTools>::Install(std::make_unique<suite::utility::FieldTools>());
    auto runner = std::make_unique<suite::report_runner::ReportRunner>();
    pdf = dir.filePath(QStringLiteral("window.pdf"));
    runner->setPdfOutput(pdf);
    // Taken before the move below gives the runner away, so that a test can still change its
    // output. It must not be used once TearDown has reset the shared runner.
    this->runner = runner.get();
    components::Shared<components::ReportRunner>::Install(std::move(runner));
    components::TBarRep::SetFactory(
        [](QWidget* parent) { return new suite::toolbar::ReportToolbar(parent); });
    doubles.platform->commandLine = QStringLiteral("@Server=local;@DbName=STOCK;@Usuario=;@Password=;");
    doubles.platform->executableFolder = QStringLiteral(DALVEMO_SOURCE_DIR);
    // The reads of the configuration and the report catalogue, answered from the demo database itself.
    doubles.session->rowsFor = [](const QString& select) {
      // One answer serves both kinds of read without looking at the SQL: the first column goes out
      // as CLAVE and NOMBRE, the second as Valor and Archivo. It therefore depends on the order of
      // the selected columns, and a select of a single column leaves Valor and Archivo invalid.
      doubles::Rows rows;
      for (const QVariantList& row : query(QStringLiteral("STOCK"), select)) {
        rows.push_back({{QStringLiteral("CLAVE"), row.value(0)},
                        {QStringLiteral("Valor"), row.value(1)},
                        {QStringLiteral("NOMBRE"), row.value(0)},
                        {QStringLiteral("Archivo"), row.value(1)}});
      }
      return rows;
    };
    window = std::make_unique<Dalvemo>();
    window->show();
    // A fatal failure in SetUp keeps the test body from running, so no test clicks on a window
    // that never appeared.
    ASSERT_TRUE(support::waitForExposed(window.get()));
  }
  // The window goes first, while the components it works with are still installed.
  void TearDown() override {
    window.reset();
    components::Shared<components::ReportRunner>::Reset();
    components::Shared<components::FieldTools>::Reset();
  }

  // Controls of one array share an object name and differ in their Index property. A control
  // without that property reads as index 0.
  template <class Control>
  Control& member(const char* name, int index) {
    for (Control* c : window->findChildren<Control*>(QString::fromLatin1(name))) {
      if (c->property("Index").toInt() == index) return *c;
    }
    // Throwing lets the callers work with a reference and no null check; googletest reports the
    // exception as a failure of the test.
    throw std::logic_error(std::string("no member ") + name);
  }
  // Aims six pixels from the left edge, at the indicator. A check box or radio button takes clicks
  // only on its indicator and label, so the centre of a wide one could miss.
  void click(QAbstractButton& b) { QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(6, b.height() / 2)); }
  void press(const char* key) {
    auto* button = window->TBarRep1->findChild<QToolButton*>(QString::fromLatin1(key));
    // The assertion returns from press alone: the calling test records the failure and goes on to
    // its own checks.
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
  }

  // Declared first, so the doubles are built before the other members and destroyed after them.
  doubles::InstalledDoubles doubles;
  suite::report_runner::ReportRunner* runner = nullptr;
  QTemporaryDir dir;
  QString pdf;
  std::unique_ptr<Dalvemo> window;
};

TEST_F(WindowToPdf, ControlSheetGroupedByCategoryFromThePrinterButton) {
  QTest::keyClicks(&member<QLineEdit>("txtFields", 0), QStringLiteral("BEB"));
  // Bounds compare as text, so they need not be whole codes: CON0000001 sorts before CON9 and
  // falls inside the range, and BEB sorts before BEB0000001.
  QTest::keyClicks(&member<QLineEdit>("txtFields", 1), QStringLiteral("CON9"));
  click(*window->findChild<QCheckBox*>(QStringLiteral("ChkFiltroRubro")));
  press("IMPRESORA");

  const QString text = pdfText(pdf);
  // Grouping puts idrubro ahead of the code in the order, and suspended articles are left out
  // although the test ticks nothing for that.
  const auto expected = firstColumn(query(
      QStringLiteral("STOCK"),
      QStringLiteral(
          "SELECT IdArticulo FROM V_MA_ARTICULOS WHERE IdArticulo >= 'BEB' AND IdArticulo <= 'CON9' AND "
          "SUSPENDIDO = 0 ORDER BY idrubro, IdArticulo")));
  // An empty expectation would agree with an empty report and prove nothing.
  ASSERT_FALSE(expected.isEmpty());
  EXPECT_EQ(codesIn(text), expected);
  const auto company = query(QStringLiteral("STOCK"),
                             QStringLiteral("SELECT Valor FROM TA_CONFIGURACION WHERE CLAVE = 'NOMBRE'"));
  ASSERT_FALSE(company.empty());
  EXPECT_TRUE(text.contains(company[0][0].toString()));
  EXPECT_TRUE(text.contains(QStringLiteral("Ordenado por: Código · Agrupado por rubro")));
  // Sorted by category, the first row names the first group, whose subtotal line is looked for
  // below.
  const auto first =
      query(QStringLiteral("STOCK"),
            QStringLiteral("SELECT idrubro, DescRubro FROM V_MA_ARTICULOS WHERE IdArticulo >= 'BEB' "
                           "AND IdArticulo <= 'CON9' AND SUSPENDIDO = 0 ORDER BY idrubro"));
  ASSERT_FALSE(first.empty());
  const QString label = QStringLiteral("Rubro %1 - %2").arg(first[0][0].toString(), first[0][1].toString());
  EXPECT_TRUE(text.contains(QStringLiteral("Subtotal ") + label)) << label.toStdString();
}

TEST_F(WindowToPdf, ValuedReportAtClassTwoWithVatFromThePrinterButton) {
  QTest::keyClicks(&member<QLineEdit>("txtFields", 0), QStringLiteral("BEB0000001"));
  // The same code in both boxes is told in the header as that single code, not as a range from one
  // to the other.
  QTest::keyClicks(&member<QLineEdit>("txtFields", 1), QStringLiteral("BEB0000001"));
  click(member<QRadioButton>("OptTipoReporte", 1));
  click(member<QRadioButton>("OptClPrecio", 2));
  click(*window->findChild<QCheckBox*>(QStringLiteral("ChkIVA")));
  press("IMPRESORA");

  const QString text = pdfText(pdf);
  const auto row =
      query(QStringLiteral("STOCK"),
            QStringLiteral("SELECT Stock, Precio2 FROM V_MA_ARTICULOS WHERE IdArticulo = 'BEB0000001'"));
  ASSERT_EQ(row.size(), 1u);
  const QLocale ar(QStringLiteral("es_AR"));
  // The factor matches the 21 % that the header check expects: a Precio2 of 100 is printed as
  // 121,00.
  const double price = row[0][1].toDouble() * 1.21;
  EXPECT_TRUE(text.contains(QStringLiteral("Inventario valorizado")));
  EXPECT_TRUE(text.contains(
      QStringLiteral("Artículos: BEB0000001 · Sin suspendidos · Precio: Clase 2 · IVA incluido (21 %)")));
  EXPECT_TRUE(text.contains(ar.toString(price, 'f', 2))) << ar.toString(price, 'f', 2).toStdString();
  // The value comes from the unrounded price. With a Precio2 of 10.01 and a stock of 100, 12.1121
  // gives 1.211,21, where the rounded 12,11 would give 1.211,00.
  EXPECT_TRUE(text.contains(ar.toString(price * row[0][0].toDouble(), 'f', 2)));
}

// Every box, filter and option of the window, read back from the valued report's header in words.
TEST_F(WindowToPdf, EveryCriterionOfTheWindowIsSaidInWordsInTheHeader) {
  // Lower and upper bounds alternate, a pair for each criterion: boxes 0 and 1 are the articles, 2
  // and 3 the categories, and so on to the descriptions in 8 and 9.
  const char* bounds[] = {"BEB", "ELE9", "BEBI", "ELEC", "P0001", "P0018", "FAB", "REV", "A", "Vino tinto"};
  for (int i = 0; i < 10; ++i) {
    QTest::keyClicks(&member<QLineEdit>("txtFields", i), QString::fromUtf8(bounds[i]));
  }
  // These two ticks together give the single phrase «Usa lote o exentos».
  click(member<QCheckBox>("ChkFiltro", 1));
  click(member<QCheckBox>("ChkFiltro", 2));
  click(member<QRadioButton>("optOrden", 3));
  click(*window->findChild<QCheckBox*>(QStringLiteral("chkorden")));
  click(member<QRadioButton>("OptTipoReporte", 1));
  click(member<QRadioButton>("OptClPrecio", 1));
  click(*window->findChild<QCheckBox*>(QStringLiteral("ChkIVA")));
  press("IMPRESORA");

  const QString text = pdfText(pdf);
  // The header is cut at the column title Código. That works because this run sorts by
  // description: sorted by code, the order line would hold the word itself and end the header too
  // soon.
  const QString header = text.left(text.indexOf(QStringLiteral("Código")));
  EXPECT_TRUE(header.contains(QStringLiteral("Ordenado por: Descripción, descendente")))
      << header.toStdString();
  const QString vat = query(QStringLiteral("STOCK"),
                            QStringLiteral("SELECT Valor FROM TA_CONFIGURACION WHERE CLAVE = 'PIVA'"))[0][0]
                          .toString();
  // The criteria begin after the order line and may take several lines. Joining the trimmed lines
  // with the separator makes the comparison independent of the wrapping, as long as a line breaks
  // between two criteria and not within one.
  QStringList lines;
  for (const QString& line :
       header.mid(header.indexOf(u'\n', header.indexOf(QStringLiteral("Ordenado por")))).split(u'\n')) {
    if (!line.trimmed().isEmpty()) lines << line.trimmed();
  }
  EXPECT_EQ(lines.join(QStringLiteral(" · ")).toStdString(),
            QStringLiteral(
                "Artículos: desde BEB hasta ELE9 · Rubros: desde BEBI hasta ELEC · Proveedores: desde P0001 "
                "hasta P0018 · Tipos de artículo: desde FAB hasta REV · Descripciones: desde A hasta «Vino "
                "tinto» · Usa lote o exentos · Sin suspendidos · Precio: Clase 1 · IVA incluido (%1 %)")
                .arg(vat)
                .toStdString());
  EXPECT_FALSE(text.contains(QStringLiteral("MA_Inv")));
}

// The screen button: the preview opens beside the window with page 1 on it, and the window answers at once.
TEST_F(WindowToPdf, ScreenButtonOpensThePreviewBesideTheWindow) {
  // SetUp directed the runner to a file; here the path is cleared, since a preview is wanted.
  runner->setPdfOutput(QString());
  press("PANTALLA");
  suite::report_runner::PreviewWindow* preview = nullptr;
  // The preview is a top-level window of its own, so it is sought in the application and not among
  // the window's children.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* p = qobject_cast<suite::report_runner::PreviewWindow*>(w); p && p->isVisible()) preview = p;
  }
  ASSERT_NE(preview, nullptr);
  // Checked without waiting: the first page must be there when the click returns, though the
  // report may still be running.
  EXPECT_GE(preview->pageCount(), 1);
  EXPECT_TRUE(window->isVisible());
  // The report's title and date name the window (and the files it exports), never the report's file.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^Planilla de control de inventario \\d\\d-\\d\\d-\\d{4}$"))
                  .match(preview->windowTitle())
                  .hasMatch())
      << preview->windowTitle().toStdString();
  // Typing before the wait for the end shows that the window takes input while the preview is
  // open.
  QTest::keyClicks(&member<QLineEdit>("txtFields", 0), QStringLiteral("A"));
  EXPECT_EQ(member<QLineEdit>("txtFields", 0).text(), QStringLiteral("A"));
  // The lines of page 1 are examined only after the report has finished.
  ASSERT_EVENTUALLY(preview->isFinished());
  EXPECT_EQ(preview->page(1).lines.front().kind, suite::report_runner::LineKind::Row);
  preview->close();
}

}  // namespace
