#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "RunnerTestSupport.h"
#include "odbc/DataSources.h"
#include "suite/jobs/Pool.h"
#include "suite/report_runner/PagePainter.h"
#include "suite/report_runner/PageProduction.h"
#include "suite/report_runner/PreviewWindow.h"
#include "support/Eventually.h"

using namespace runner_test;
using namespace std::chrono_literals;
using suite::jobs::CancelToken;
using suite::report_runner::PreviewWindow;

namespace {

std::vector<PreviewWindow*> previews() {
  std::vector<PreviewWindow*> found;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* p = qobject_cast<PreviewWindow*>(w); p && p->isVisible()) found.push_back(p);
  }
  return found;
}

void clickAction(QWidget* window, const char* name) {
  auto* action = window->findChild<QAction*>(QString::fromUtf8(name));
  ASSERT_NE(action, nullptr) << name;
  auto* bar = window->findChild<QToolBar*>(QStringLiteral("previewToolbar"));
  QTest::mouseClick(bar->widgetForAction(action), Qt::LeftButton);
}

// The whole demo database (every article not suspended) on screen. The producer is held after page 2 until
// the test lets it go (or its job is cancelled), so what is seen before is what PrintReport left on screen
// when it returned.
class Preview : public ::testing::TestWithParam<dbtest::DataSource> {
 protected:
  void SetUp() override {
    DBTEST_SKIP_UNLESS_REGISTERED(GetParam().readOnly);
    runner.SetAppFolder(QStringLiteral(DALVEMO_SOURCE_DIR "/"));
    runner.SetDestination(runner.ScreenDestination());
    runner.setPageHook([this](int page, const CancelToken& token) {
      if (page < 2) return;
      while (!gate.tryAcquire(1, 5)) {
        if (token.isCancelled()) return;
      }
    });
    request.connection = dbtest::windowConnectionString(GetParam().readOnly);
  }
  void TearDown() override {
    gate.release(100000);
    for (PreviewWindow* p : previews()) p->close();
    ASSERT_EVENTUALLY(previews().empty());
    // Every job of the previews has returned: none outlives the test.
    ASSERT_TRUE(suite::jobs::Pool::shared().waitForIdle(support::kHang));
  }

  QString label(PreviewWindow* preview) const {
    return preview->findChild<QLabel*>(QStringLiteral("pageTotal"))->text();
  }

  suite::report_runner::ReportRunner runner;
  QSemaphore gate;
  Request request;
};

TEST_P(Preview, ShowsPageOneBeforeTheLastPageIsProducedAndThenPagesFindsAndExports) {
  run(runner, request);  // returns once page 1 is on screen

  const auto open = previews();
  ASSERT_EQ(open.size(), 1u);
  PreviewWindow* preview = open[0];
  ASSERT_TRUE(support::waitForExposed(preview));
  EXPECT_GE(preview->pageCount(), 1);
  EXPECT_LE(preview->pageCount(), 2);  // the producer is held after page 2
  EXPECT_FALSE(preview->isFinished());
  EXPECT_EQ(preview->currentPage(), 1);
  EXPECT_FALSE(preview->findChild<QAction*>(QStringLiteral("exportCsv"))->isEnabled());
  // The count, beside the held rows, fills in the total while the pages are still being made.
  ASSERT_EVENTUALLY(preview->totalPages() > 0);
  const int total = preview->totalPages();
  ASSERT_GT(total, 20);
  EXPECT_EQ(label(preview), QStringLiteral(" de %1 ").arg(total));
  EXPECT_EQ(preview->production().frame().totalPages, total) << "the page on screen is painted with it";
  EXPECT_LE(preview->pageCount(), 2);

  const QImage shot = preview->grab().toImage();
  const QString shotPath =
      QDir(QStringLiteral(DALVEMO_BINARY_DIR))
          .filePath(QStringLiteral("runner_preview_page1_%1_%2.png")
                        .arg(QGuiApplication::platformName(), QString::fromStdString(GetParam().label)));
  ASSERT_TRUE(shot.save(shotPath));
  // The page is drawn: the view holds dark text on white, not an empty widget.
  const QImage page = preview->findChild<QWidget*>(QStringLiteral("pageView"))->grab().toImage();
  const QString firstCode = preview->page(1).lines.front().cells.value(0);
  int dark = 0;
  for (int y = 0; y < page.height(); y += 2)
    for (int x = 0; x < page.width(); x += 2) dark += qGray(page.pixel(x, y)) < 100;
  EXPECT_GT(dark, 500);

  gate.release(100000);
  ASSERT_EVENTUALLY(preview->isFinished());
  EXPECT_EQ(preview->pageCount(), total);
  auto* spin = preview->findChild<QSpinBox*>(QStringLiteral("pageNumber"));

  clickAction(preview, "nextPage");
  EXPECT_EQ(preview->currentPage(), 2);
  clickAction(preview, "lastPage");
  EXPECT_EQ(preview->currentPage(), total);
  EXPECT_EQ(spin->value(), total);
  clickAction(preview, "firstPage");
  EXPECT_EQ(preview->currentPage(), 1);

  // Ctrl+F, type a code that only the last page holds, Enter: the preview goes there.
  const QString lastCode = preview->page(total).lines.front().cells.value(0);
  ASSERT_FALSE(lastCode.isEmpty());
  // Keyboard focus needs an active window; with no window manager to give it, the test asks for it.
  preview->activateWindow();
  ASSERT_TRUE(support::waitForActive(preview));
  QTest::keyClick(preview, Qt::Key_F, Qt::ControlModifier);
  auto* find = preview->findChild<QLineEdit*>(QStringLiteral("findEdit"));
  ASSERT_EVENTUALLY(find->hasFocus());
  QTest::keyClicks(find, lastCode.toLower());
  QTest::keyClick(find, Qt::Key_Return);
  EXPECT_EQ(preview->currentPage(), total);

  // Page back through more pages than are kept decoded, then find a code of page 1: the search wraps round
  // to a page read back from the store, and the view shows it.
  for (int n = total - 1; n >= total - 12; --n) preview->showPage(n);
  find->setText(firstCode);
  QTest::keyClick(find, Qt::Key_Return);
  EXPECT_EQ(preview->currentPage(), 1);
  const QImage marked = preview->findChild<QWidget*>(QStringLiteral("pageView"))->grab().toImage();
  int yellow = 0;
  for (int y = 0; y < marked.height(); y += 2)
    for (int x = 0; x < marked.width(); x += 2) yellow += marked.pixel(x, y) == qRgb(255, 236, 140);
  EXPECT_GT(yellow, 100);  // the line found is marked

  // Zoom: fit width fills the view's width; 100 % is smaller or larger, but different.
  auto* zoom = preview->findChild<QComboBox*>(QStringLiteral("zoom"));
  auto* view = preview->findChild<QWidget*>(QStringLiteral("pageView"));
  const int fitWidth = view->width();
  zoom->setCurrentIndex(int(PreviewWindow::Zoom::FitPage));
  const int fitPage = view->width();
  EXPECT_LT(fitPage, fitWidth);
  zoom->setCurrentIndex(int(PreviewWindow::Zoom::FitWidth));
  EXPECT_GT(view->width(), fitPage);
  preview->resize(preview->width() / 2, preview->height());  // fit width follows the window
  ASSERT_EVENTUALLY(view->width() < fitWidth * 3 / 4);

  // CSV: a header and one line per article, as many as the database has.
  QTemporaryDir dir;
  const QString csv = dir.filePath(QStringLiteral("r.csv"));
  ASSERT_TRUE(preview->exportCsv(csv));
  QFile file(csv);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QStringList lines =
      QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  const auto count = query(GetParam().readOnly,
                           QStringLiteral("SELECT COUNT(*) FROM V_MA_ARTICULOS WHERE SUSPENDIDO = 0"))[0][0]
                         .toInt();
  EXPECT_EQ(lines.size(), count + 1);
  const QString pdf = dir.filePath(QStringLiteral("r.pdf"));
  ASSERT_TRUE(preview->exportPdf(pdf));
  const QString text = pdfText(pdf);
  EXPECT_TRUE(text.contains(QStringLiteral("Página %1 de %1").arg(total)));
  EXPECT_TRUE(text.contains(firstCode));
  EXPECT_TRUE(text.contains(lastCode));
  EXPECT_FALSE(text.contains(QStringLiteral("INCOMPLETO")));
}

// Without a count beside the rows the total is learnt from the last page: "de …" until then.
TEST_P(Preview, WithoutACountThePageNumberReadsDeUntilTheLastPageIsIn) {
  runner.setPreviewCountsBeside(false);
  run(runner, request);
  ASSERT_EQ(previews().size(), 1u);
  PreviewWindow* preview = previews()[0];
  EXPECT_EQ(preview->totalPages(), 0);
  EXPECT_EQ(label(preview), QStringLiteral(" de … "));
  EXPECT_EQ(suite::report_runner::pageNumberText(preview->production().frame(), 1),
            QStringLiteral("Página 1 de …"));
  gate.release(100000);
  ASSERT_EVENTUALLY(preview->isFinished());
  EXPECT_GT(preview->totalPages(), 20);
  EXPECT_EQ(preview->totalPages(), preview->pageCount());
  EXPECT_EQ(label(preview), QStringLiteral(" de %1 ").arg(preview->pageCount()));
}

// The cancel button stops one preview of two; the cancelled one keeps its pages, says it is incomplete, and
// exports them as such: every page of its PDF marked, and numbered out of the pages there are.
TEST_P(Preview, SeveralPreviewsStayOpenAndCancelStopsOneWhichExportsMarkedIncomplete) {
  run(runner, request);
  Request valued = request;
  valued.reportFile = QStringLiteral("reports/MA_Inv2.rep");
  valued.price = QStringLiteral("queprecio = 'Costo'");
  run(runner, valued);
  ASSERT_EQ(previews().size(), 2u);

  PreviewWindow* first = previews()[0];
  PreviewWindow* second = previews()[1];
  QSignalSpy finished(first, &PreviewWindow::finished);
  auto* cancel = first->findChild<QToolButton*>(QStringLiteral("cancel"));
  ASSERT_EVENTUALLY(first->totalPages() > 2);  // counted, while held at page 2
  QTest::mouseClick(cancel, Qt::LeftButton);
  EXPECT_TRUE(cancel->isHidden());     // the run has ended ...
  EXPECT_EQ(finished.count(), 0);      // ... without finishing ...
  EXPECT_TRUE(first->isIncomplete());  // ... and keeps the pages it had
  const int pages = first->pageCount();
  EXPECT_GE(pages, 1);
  EXPECT_EQ(first->totalPages(), pages);
  EXPECT_EQ(label(first), QStringLiteral(" de %1 ").arg(pages));
  EXPECT_TRUE(
      first->findChild<QLabel*>(QStringLiteral("status"))->text().contains(QStringLiteral("incompleto")));
  EXPECT_TRUE(first->findChild<QAction*>(QStringLiteral("exportPdf"))->isEnabled());

  QTemporaryDir dir;
  const QString pdf = dir.filePath(QStringLiteral("cancelled.pdf"));
  ASSERT_TRUE(first->exportPdf(pdf));
  const QString text = pdfText(pdf);
  EXPECT_EQ(text.count(QStringLiteral("INCOMPLETO")), pages) << "every page marked";
  EXPECT_EQ(text.count(QRegularExpression(QStringLiteral("Página \\d+ de %1\\b").arg(pages))), 2 * pages)
      << "header and footer of every page count the pages there are";
  EXPECT_EQ(pdfPages(pdf), pages);

  gate.release(100000);
  ASSERT_EVENTUALLY(second->isFinished());
  EXPECT_EQ(previews().size(), 2u);
  EXPECT_EQ(first->pageCount(), pages) << "nothing more came after the cancel";
}

// Closing the window while its pages are being made cancels its jobs: they return, and nothing they still
// post reaches the window that has gone.
TEST_P(Preview, ClosingItWhileItProducesPagesEndsItsJobs) {
  run(runner, request);
  ASSERT_EQ(previews().size(), 1u);
  PreviewWindow* preview = previews()[0];
  EXPECT_FALSE(preview->isFinished());
  preview->close();
  ASSERT_EVENTUALLY(previews().empty());
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(suite::jobs::Pool::shared().waitForIdle(support::kHang));
  QApplication::processEvents();
}

INSTANTIATE_TEST_SUITE_P(, Preview, ::testing::ValuesIn(dbtest::dataSources()), dbtest::rowName);

}  // namespace
