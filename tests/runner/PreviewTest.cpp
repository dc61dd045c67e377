#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>
#include <set>

#include "RunnerTestSupport.h"
#include "Workbook.h"
#include "odbc/DataSources.h"
#include "suite/jobs/Pool.h"
#include "suite/report_runner/pages/PageTexts.h"
#include "suite/report_runner/preview/PageMatches.h"
#include "suite/report_runner/preview/PageView.h"
#include "suite/report_runner/preview/PreviewWindow.h"
#include "suite/report_runner/preview/Thumbnails.h"
#include "suite/report_runner/production/PageProduction.h"
#include "support/Eventually.h"
#include "support/WhenModal.h"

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

// The toolbar button of a command.
QWidget* buttonOf(QWidget* window, const char* name) {
  auto* action = window->findChild<QAction*>(QString::fromUtf8(name));
  if (!action) return nullptr;
  for (QToolBar* bar : window->findChildren<QToolBar*>()) {
    if (QWidget* button = bar->widgetForAction(action)) return button;
  }
  return nullptr;
}

// Whether a paint of the thumbnails' list has come with every picture in view drawn, none a blank sheet: the
// screen then shows them.
class PaintedThumbnails : public QObject {
 public:
  PaintedThumbnails(QListView* list, const suite::report_runner::ThumbnailModel* model)
      : list_(list), model_(model) {
    list->viewport()->installEventFilter(this);
    list->viewport()->update();  // a paint to come even if the last one had them all
  }
  bool done() const { return done_; }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && !done_) done_ = allInViewDrawn();
    return false;
  }

 private:
  bool allInViewDrawn() const {
    const QRect shown = list_->viewport()->rect();
    bool any = false;  // a list with nothing in view has nothing to show either
    for (int row = 0; row < model_->rowCount(); ++row) {
      if (!list_->visualRect(model_->index(row)).intersects(shown)) continue;
      if (!model_->isDrawn(row + 1)) return false;
      any = true;
    }
    return any;
  }

  QListView* list_;
  const suite::report_runner::ThumbnailModel* model_;
  bool done_ = false;
};

void clickAction(QWidget* window, const char* name) {
  QWidget* button = buttonOf(window, name);
  ASSERT_NE(button, nullptr) << name;
  QTest::mouseClick(button, Qt::LeftButton);
}

// The whole demo database (every article not suspended) on screen. The producer is held after page 2 until
// the test lets it go (or its job is cancelled), so what is seen before is what PrintReport left on screen
// when it returned.
class Preview : public ::testing::TestWithParam<dbtest::DataSource> {
 protected:
  void SetUp() override {
    DBTEST_SKIP_UNLESS_REGISTERED(GetParam().readOnly);
    // The preview keeps its size and zoom per user: each test process has a user of its own.
    ASSERT_TRUE(settingsHome.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsHome.path());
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

  // The whole report made and on screen, the gate open from the start; null (the test has failed) otherwise.
  PreviewWindow* finishedPreview() {
    gate.release(100000);
    run(runner, request);
    const auto open = previews();
    if (open.size() != 1) {
      ADD_FAILURE() << open.size() << " previews open, not one";
      return nullptr;
    }
    PreviewWindow* preview = open[0];
    if (!support::waitForExposed(preview) || !support::waitFor([preview] { return preview->isFinished(); })) {
      ADD_FAILURE() << "the preview never showed its last page";
      return nullptr;
    }
    return preview;
  }

  QString label(PreviewWindow* preview) const {
    return preview->findChild<QLabel*>(QStringLiteral("pageTotal"))->text();
  }

  QTemporaryDir settingsHome;
  suite::report_runner::ReportRunner runner;
  QSemaphore gate;
  Request request;
};

TEST_P(Preview, ShowsPageOneBeforeTheLastPageIsProducedAndThenEveryPage) {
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
  int dark = 0;
  for (int y = 0; y < page.height(); y += 2)
    for (int x = 0; x < page.width(); x += 2) dark += qGray(page.pixel(x, y)) < 100;
  EXPECT_GT(dark, 500);

  gate.release(100000);
  ASSERT_EVENTUALLY(preview->isFinished());
  EXPECT_EQ(preview->pageCount(), total);
}

TEST_P(Preview, PagesByItsToolbar) {
  PreviewWindow* preview = finishedPreview();
  ASSERT_NE(preview, nullptr);
  const int total = preview->totalPages();
  auto* spin = preview->findChild<QSpinBox*>(QStringLiteral("pageNumber"));

  clickAction(preview, "nextPage");
  EXPECT_EQ(preview->currentPage(), 2);
  clickAction(preview, "lastPage");
  EXPECT_EQ(preview->currentPage(), total);
  EXPECT_EQ(spin->value(), total);
  clickAction(preview, "firstPage");
  EXPECT_EQ(preview->currentPage(), 1);
}

TEST_P(Preview, FindsAsItIsTypedAndWrapsRoundToAPageReadBackFromTheStore) {
  PreviewWindow* preview = finishedPreview();
  ASSERT_NE(preview, nullptr);
  const int total = preview->totalPages();
  const QString firstCode = preview->page(1).lines.front().cells.value(0);

  // Ctrl+F and a code that only the last page holds: as it is typed, the preview goes to its first match,
  // once the count in the background has reached it.
  const QString lastCode = preview->page(total).lines.front().cells.value(0);
  ASSERT_FALSE(lastCode.isEmpty());
  ASSERT_TRUE(support::waitForActive(preview));
  QTest::keyClick(preview, Qt::Key_F, Qt::ControlModifier);
  auto* find = preview->findChild<QLineEdit*>(QStringLiteral("findEdit"));
  ASSERT_EVENTUALLY(find->hasFocus());
  QTest::keyClicks(find, lastCode.toLower());
  ASSERT_EVENTUALLY(preview->currentPage() == total);
  EXPECT_EVENTUALLY(preview->findCount() == QStringLiteral("1 de 1"));

  // Page back through more pages than are kept decoded, then find a code of page 1: the search wraps round
  // to a page read back from the store, and the view shows it, the match marked as the current one.
  for (int n = total - 1; n >= total - 12; --n) preview->showPage(n);
  find->setText(firstCode);
  ASSERT_EVENTUALLY(preview->currentPage() == 1);
  const QImage marked = preview->findChild<QWidget*>(QStringLiteral("pageView"))->grab().toImage();
  int current = 0;
  for (int y = 0; y < marked.height(); ++y)
    for (int x = 0; x < marked.width(); ++x) current += marked.pixel(x, y) == qRgb(255, 160, 60);
  EXPECT_GT(current, 20);  // the match found is marked
}

TEST_P(Preview, FitsThePageOrItsWidthAndTheWidthFollowsTheWindow) {
  PreviewWindow* preview = finishedPreview();
  ASSERT_NE(preview, nullptr);

  // Zoom: fit width fills the view's width; 100 % is smaller or larger, but different.
  auto* zoom = preview->findChild<QComboBox*>(QStringLiteral("zoom"));
  auto* view = preview->findChild<QWidget*>(QStringLiteral("pageView"));
  const int fitWidth = view->width();
  preview->setZoom(PreviewWindow::Zoom::FitPage);
  const int fitPage = view->width();
  EXPECT_LT(fitPage, fitWidth);
  EXPECT_EQ(zoom->currentText(), QStringLiteral("Página entera"));
  preview->setZoom(PreviewWindow::Zoom::FitWidth);
  EXPECT_GT(view->width(), fitPage);
  preview->resize(preview->width() / 2, preview->height());  // fit width follows the window
  ASSERT_EVENTUALLY(view->width() < fitWidth * 3 / 4);
}

TEST_P(Preview, ExportsEveryArticleToCsvAndEveryPageToPdf) {
  PreviewWindow* preview = finishedPreview();
  ASSERT_NE(preview, nullptr);
  const int total = preview->totalPages();
  const QString firstCode = preview->page(1).lines.front().cells.value(0);
  const QString lastCode = preview->page(total).lines.front().cells.value(0);
  ASSERT_FALSE(lastCode.isEmpty());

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

// A count that has gone over the pages there are, while more are still being made, says so at the delivery
// that ends it: the bar then reads what was found, not "Buscando…". The pages that come later are counted
// on to the end.
TEST_P(Preview, TheFindCountTellsWhatItFoundOnceItHasEnded) {
  run(runner, request);
  PreviewWindow* preview = previews().at(0);
  ASSERT_EVENTUALLY(preview->pageCount() == 2);  // held after page 2
  auto* count = preview->findChild<suite::report_runner::MatchCount*>();
  ASSERT_NE(count, nullptr);
  const QString text = QStringLiteral("no hay tal texto");
  QStringList atTheEnd;     // what the bar read at the delivery that counted page 2
  const QObject listening;  // for this test's body only
  QObject::connect(count, &suite::report_runner::MatchCount::progressed, &listening, [&] {
    if (count->text() == text && count->counted() == 2 && atTheEnd.isEmpty())
      atTheEnd << preview->findCount();
  });
  QTest::keyClick(preview, Qt::Key_F, Qt::ControlModifier);
  preview->findChild<QLineEdit*>(QStringLiteral("findEdit"))->setText(text);
  ASSERT_EVENTUALLY(!atTheEnd.isEmpty());
  EXPECT_EQ(atTheEnd.front(), QStringLiteral("… coincidencias"));
  EXPECT_FALSE(count->isCounting());
  EXPECT_EQ(preview->findCount(), atTheEnd.front());

  gate.release(100000);
  ASSERT_EVENTUALLY(preview->isFinished());
  EXPECT_EVENTUALLY(preview->findCount() == QStringLiteral("Sin coincidencias"));
  EXPECT_EQ(count->counted(), preview->pageCount());
}

// Find as in a document viewer: every match on the page marked, "n de N" from a count in the background,
// next and previous by the buttons, F3 and Shift+F3, Enter and Shift+Enter, round from the last to the first;
// Esc closes the find bar, then the preview.
TEST_P(Preview, FindsAsADocumentViewerDoesAndEscClosesTheBarThenTheWindow) {
  gate.release(100000);
  run(runner, request);
  PreviewWindow* preview = previews().at(0);
  ASSERT_EVENTUALLY(preview->isFinished());
  preview->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(preview));

  // A text on many rows of many pages: the first letters of the first code.
  const QString text = preview->page(1).lines.front().cells.value(0).left(4);
  int expected = 0;
  int onPageOne = 0;
  for (int n = 1; n <= preview->pageCount(); ++n) {
    const suite::report_runner::Page page = preview->page(n);
    for (const auto& line : page.lines) {
      const QStringList fields = QStringList(line.cells) << line.label;
      for (const QString& field : fields) {
        const int k = int(field.count(text, Qt::CaseInsensitive));
        expected += k;
        if (n == 1) onPageOne += k;
      }
    }
  }
  ASSERT_GT(onPageOne, 2);
  ASSERT_GT(expected, onPageOne);

  QTest::keyClick(preview, Qt::Key_F, Qt::ControlModifier);
  auto* find = preview->findChild<QLineEdit*>(QStringLiteral("findEdit"));
  ASSERT_EVENTUALLY(find->hasFocus());
  QTest::keyClicks(find, text);
  const QString of = QLocale(QStringLiteral("es_AR")).toString(expected);
  ASSERT_EVENTUALLY(preview->findCount() == QStringLiteral("1 de %1").arg(of));
  auto* view = preview->findChild<suite::report_runner::PageView*>(QStringLiteral("pageView"));
  EXPECT_EQ(int(view->matchBoxes().size()), onPageOne) << "every match on the page is marked";
  for (const QRectF& box : view->matchBoxes()) EXPECT_GT(box.width(), 5);

  QTest::keyClick(preview, Qt::Key_F3);
  EXPECT_EQ(preview->findCount(), QStringLiteral("2 de %1").arg(of));
  QTest::keyClick(find, Qt::Key_Return);
  EXPECT_EQ(preview->findCount(), QStringLiteral("3 de %1").arg(of));
  QTest::keyClick(find, Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClick(preview, Qt::Key_F3, Qt::ShiftModifier);
  EXPECT_EQ(preview->findCount(), QStringLiteral("1 de %1").arg(of));
  QTest::mouseClick(preview->findChild<QWidget*>(QStringLiteral("findPreviousButton")), Qt::LeftButton);
  EXPECT_EQ(preview->findCount(), QStringLiteral("%1 de %1").arg(of)) << "round to the last";
  EXPECT_GT(preview->currentPage(), 1);
  QTest::mouseClick(preview->findChild<QWidget*>(QStringLiteral("findNextButton")), Qt::LeftButton);
  EXPECT_EQ(preview->findCount(), QStringLiteral("1 de %1").arg(of)) << "and on to the first";
  EXPECT_EQ(preview->currentPage(), 1);

  find->setText(QStringLiteral("no hay tal texto"));
  EXPECT_EVENTUALLY(preview->findCount() == QStringLiteral("Sin coincidencias"));
  EXPECT_TRUE(view->matchBoxes().empty());

  // Without regard to accents or case, in the page header and footer too: the title's word without its
  // accent, on every page's header; the footer's on every page's footer.
  const auto& frame = preview->production().frame();
  find->setText(QStringLiteral("PLANILLA DE CONTROL"));
  EXPECT_EVENTUALLY(preview->findCount() == QStringLiteral("1 de %1").arg(preview->pageCount()));
  ASSERT_TRUE(frame.footer.contains(QStringLiteral("Contado por")));
  find->setText(QStringLiteral("contado por"));
  EXPECT_EVENTUALLY(preview->findCount() == QStringLiteral("1 de %1").arg(preview->pageCount()));
  const QString accented = QStringLiteral("Ferretería");
  ASSERT_TRUE(frame.company.contains(accented)) << qPrintable(frame.company);
  find->setText(QStringLiteral("ferreteria"));
  EXPECT_EVENTUALLY(preview->findCount() == QStringLiteral("1 de %1").arg(preview->pageCount()));
  EXPECT_EQ(view->matchBoxes().size(), 1u);
  EXPECT_LT(view->matchBoxes().front().top(), 40) << "marked in the header";

  // The highlights go with the bar, and come back with it.
  auto* bar = preview->findChild<QWidget*>(QStringLiteral("findBar"));
  QTest::keyClick(find, Qt::Key_Escape);
  EXPECT_TRUE(bar->isHidden());
  EXPECT_TRUE(view->matchBoxes().empty());
  EXPECT_EQ(preview->foundPage(), 0);
  QTest::keyClick(preview, Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(view->matchBoxes().size(), 1u);
  find->setText(QStringLiteral("no hay tal texto"));
  QTest::keyClick(find, Qt::Key_Escape);
  EXPECT_TRUE(bar->isHidden());
  EXPECT_TRUE(preview->isVisible());
  clickAction(preview, "find");
  EXPECT_TRUE(bar->isVisible());
  QTest::mouseClick(preview->findChild<QWidget*>(QStringLiteral("findCloseButton")), Qt::LeftButton);
  EXPECT_TRUE(bar->isHidden());
  QTest::keyClick(preview, Qt::Key_Escape);
  ASSERT_EVENTUALLY(previews().empty());
}

// Zoom in steps by the keyboard and Ctrl+wheel; thumbnails of the pages, drawn only for those in view, in a
// panel that F9 hides.
TEST_P(Preview, ZoomsInStepsAndShowsThumbnailsInAPanelThatHides) {
  PreviewWindow* preview = finishedPreview();
  ASSERT_NE(preview, nullptr);
  ASSERT_TRUE(support::waitForActive(preview));

  QTest::keyClick(preview, Qt::Key_0, Qt::ControlModifier);
  EXPECT_EQ(preview->zoomPercent(), 100);
  QTest::keyClick(preview, Qt::Key_Plus, Qt::ControlModifier);
  EXPECT_EQ(preview->zoomPercent(), 125);
  QTest::keyClick(preview, Qt::Key_Minus, Qt::ControlModifier);
  QTest::keyClick(preview, Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_EQ(preview->zoomPercent(), 75);
  auto* viewport = preview->findChild<QScrollArea*>(QStringLiteral("pageArea"))->viewport();
  auto wheel = [&](int delta) {
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &event);
  };
  wheel(120);
  EXPECT_EQ(preview->zoomPercent(), 100);
  for (int i = 0; i < 10; ++i) wheel(120);
  EXPECT_EQ(preview->zoomPercent(), 400) << "the last step";
  for (int i = 0; i < 10; ++i) wheel(-120);
  EXPECT_EQ(preview->zoomPercent(), 50) << "the first step";

  auto* panel = preview->findChild<QWidget*>(QStringLiteral("thumbnailPanel"));
  auto* list = preview->findChild<QListView*>(QStringLiteral("thumbnails"));
  ASSERT_TRUE(panel->isVisible());
  EXPECT_EQ(list->model()->rowCount(), preview->pageCount());
  auto* model = static_cast<suite::report_runner::ThumbnailModel*>(list->model());
  ASSERT_EVENTUALLY(model->rendered() > 0);
  QApplication::processEvents();
  EXPECT_LT(model->rendered(), preview->pageCount() / 2) << "only those in view are drawn";
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualRect(list->model()->index(2, 0)).center());
  EXPECT_EQ(preview->currentPage(), 3);
  QTest::keyClick(preview, Qt::Key_F9);
  EXPECT_TRUE(panel->isHidden());
  QTest::keyClick(preview, Qt::Key_F9);
  EXPECT_TRUE(panel->isVisible());
}

// Every command of the toolbars on show, none in an overflow menu; what is hidden, for the message.
QString hiddenCommands(PreviewWindow* preview) {
  QStringList hidden;
  QApplication::processEvents();  // the toolbars lay out once shown
  for (QToolBar* bar : preview->findChildren<QToolBar*>()) {
    if (bar->isHidden() || bar->objectName() == QStringLiteral("findBar")) continue;
    if (auto* more = bar->findChild<QWidget*>(QStringLiteral("qt_toolbar_ext_button"));
        more && more->isVisible())
      hidden << bar->objectName() + QStringLiteral(": » %1 of %2 in %3 at %4,%5")
                                        .arg(bar->width())
                                        .arg(bar->sizeHint().width())
                                        .arg(preview->width())
                                        .arg(more->x())
                                        .arg(more->width());
    preview->grab().save(QStringLiteral("/tmp/h21b_prev.png"));
    for (QAction* a : bar->actions()) {
      QWidget* w = bar->widgetForAction(a);
      if (!a->isSeparator() && w && !w->isVisible()) hidden << a->objectName();
    }
  }
  return hidden.join(u' ');
}

// The preview opens within the free area of the screen, centred on it, with every command on show; the size
// and zoom the user leaves it at are those of the next one, but never narrower than its commands where the
// screen has the room, and a size left at another scale is not taken.
TEST_P(Preview, OpensCentredWithinTheScreenAndRemembersItsSizeAndZoom) {
  gate.release(100000);
  run(runner, request);
  PreviewWindow* preview = previews().at(0);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(preview));
  const QRect free = preview->screen()->availableGeometry();
  EXPECT_TRUE(free.contains(preview->frameGeometry())) << "within " << free.width() << "x" << free.height();
  EXPECT_LE((preview->frameGeometry().center() - free.center()).manhattanLength(), 40);
  ASSERT_EVENTUALLY(preview->isFinished());  // the count has its total, as wide as it gets
  EXPECT_EQ(hiddenCommands(preview).toStdString(), "");

  const QSize size = preview->size() - QSize(0, 30);
  preview->resize(size);
  preview->setZoomPercent(150);
  preview->close();
  ASSERT_EVENTUALLY(previews().empty());

  run(runner, request);
  PreviewWindow* again = previews().at(0);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(again));
  EXPECT_EQ(again->size(), size);
  EXPECT_EQ(again->zoomPercent(), 150);
  EXPECT_LE((again->frameGeometry().center() - free.center()).manhattanLength(), 40);

  // Left narrow, and then left on a screen at another scale.
  again->resize(200, 200);
  again->close();
  ASSERT_EVENTUALLY(previews().empty());
  run(runner, request);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(previews().at(0)));
  ASSERT_EVENTUALLY(previews().at(0)->isFinished());
  EXPECT_EQ(hiddenCommands(previews().at(0)).toStdString(), "");
  previews().at(0)->close();
  ASSERT_EVENTUALLY(previews().empty());
  QSettings(QStringLiteral("Kelvorn"), QStringLiteral("reportPreview"))
      .setValue(QStringLiteral("screen"), QStringLiteral("640x400@2"));
  QSettings(QStringLiteral("Kelvorn"), QStringLiteral("reportPreview"))
      .setValue(QStringLiteral("size"), QSize(250, 160));
  run(runner, request);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(previews().at(0)));
  EXPECT_GT(previews().at(0)->height(), 160) << "the default size, not one of another screen";
}

// The preview on the screen as a user sees it, finding a text, with its thumbnails: within the screen's free
// area and centred on it (the X server's tests run it at scale factors 1 and 2), and a screenshot of it.
TEST_P(Preview, OnTheScreenFindsWithACountBesideItsThumbnails) {
  gate.release(100000);
  run(runner, request);
  PreviewWindow* preview = previews().at(0);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(preview));
  ASSERT_EVENTUALLY(preview->isFinished());
  QScreen* screen = preview->screen();
  const QRect free = screen->availableGeometry();
  EXPECT_TRUE(free.contains(preview->frameGeometry()));
  EXPECT_LE((preview->frameGeometry().center() - free.center()).manhattanLength(), 40);

  preview->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(preview));
  QTest::keyClick(preview, Qt::Key_F, Qt::ControlModifier);
  auto* find = preview->findChild<QLineEdit*>(QStringLiteral("findEdit"));
  ASSERT_EVENTUALLY(find->hasFocus());
  QTest::keyClicks(find, preview->page(1).lines.front().cells.value(1).section(u' ', 0, 0));
  ASSERT_EVENTUALLY(preview->findCount().contains(QStringLiteral(" de ")) &&
                    !preview->findCount().contains(QStringLiteral("…")));
  QTest::keyClick(find, Qt::Key_Return);
  auto* list = preview->findChild<QListView*>(QStringLiteral("thumbnails"));
  auto* model = static_cast<suite::report_runner::ThumbnailModel*>(list->model());
  ASSERT_EVENTUALLY(model->rendered() >= 3);
  const PaintedThumbnails painted(list, model);
  ASSERT_EVENTUALLY(painted.done());

  const QString name = QStringLiteral("runner_preview_%1_scale%2_%3_%4x%5.png")
                           .arg(QGuiApplication::platformName())
                           .arg(screen->devicePixelRatio())
                           .arg(QString::fromStdString(GetParam().label))
                           .arg(screen->geometry().width() * screen->devicePixelRatio())
                           .arg(screen->geometry().height() * screen->devicePixelRatio());
  const QPixmap shot =
      QGuiApplication::platformName() == QStringLiteral("xcb") ? screen->grabWindow(0) : preview->grab();
  ASSERT_TRUE(shot.save(QDir(QStringLiteral(DALVEMO_BINARY_DIR)).filePath(name)));
}

// On a desktop (the X server's tests run it under a window manager at 1280×800 and 1600×1000, scale factors 1
// and 2): the preview within the free area with every command on show, and its menus opened by the keys;
// screenshots of each for a look by eye.
TEST_P(Preview, OnTheDesktopShowsEveryCommandAndOpensItsMenusByKey) {
  PreviewWindow* preview = finishedPreview();
  ASSERT_NE(preview, nullptr);
  ASSERT_TRUE(support::waitForActive(preview));
  QScreen* screen = preview->screen();
  EXPECT_TRUE(screen->availableGeometry().contains(preview->frameGeometry()));
  EXPECT_EQ(hiddenCommands(preview).toStdString(), "");

  const bool onX = QGuiApplication::platformName() == QStringLiteral("xcb");
  auto save = [&](const QString& what, QWidget* window) {
    QApplication::processEvents();
    const QString name = QStringLiteral("runner_preview_desktop_%1x%2_scale%3_%4.png")
                             .arg(screen->geometry().width() * screen->devicePixelRatio())
                             .arg(screen->geometry().height() * screen->devicePixelRatio())
                             .arg(screen->devicePixelRatio())
                             .arg(what);
    const QPixmap shot = onX ? screen->grabWindow(0) : window->grab();
    EXPECT_TRUE(shot.save(QDir(QStringLiteral(DALVEMO_BINARY_DIR)).filePath(name))) << qPrintable(name);
  };
  save(QStringLiteral("window"), preview);

  // F10 opens the first menu, the arrows the next ones; Esc closes them.
  QTest::keyClick(preview, Qt::Key_F10);
  for (const char* name : {"fileMenu", "viewMenu", "findMenu"}) {
    auto* menu = preview->findChild<QMenu*>(QString::fromLatin1(name));
    ASSERT_EVENTUALLY(menu->isVisible()) << name;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    save(QString::fromLatin1(name), menu);
    QTest::keyClick(menu, Qt::Key_Right);
    if (std::string(name) != "findMenu") {
      ASSERT_EVENTUALLY(!menu->isVisible()) << name;
    }
  }
  QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
  QTest::keyClick(preview->menuBar(), Qt::Key_Escape);
  ASSERT_EVENTUALLY(QApplication::activePopupWidget() == nullptr);
}

// The print dialog's choice goes to the printer: a PDF printer, pages 2 to 3, two copies not collated.
TEST_P(Preview, PrintsThePagesCopiesAndOrderThePrintDialogAsksFor) {
  gate.release(100000);
  run(runner, request);
  PreviewWindow* preview = previews().at(0);
  ASSERT_EVENTUALLY(preview->isFinished());
  const int total = preview->pageCount();
  QTemporaryDir dir;
  const QString pdf = dir.filePath(QStringLiteral("impreso.pdf"));
  QSignalSpy ended(preview, &PreviewWindow::outputEnded);
  support::whenModal([&](QWidget& dialog) {
    auto* printers = dialog.findChild<QComboBox*>(QStringLiteral("printers"));
    ASSERT_NE(printers, nullptr);
    // The last entry is the PDF file printer Qt always offers.
    printers->setCurrentIndex(printers->count() - 1);
    dialog.findChild<QLineEdit*>(QStringLiteral("filename"))->setText(pdf);
    dialog.findChild<QRadioButton*>(QStringLiteral("printRange"))->setChecked(true);
    dialog.findChild<QSpinBox*>(QStringLiteral("from"))->setValue(2);
    dialog.findChild<QSpinBox*>(QStringLiteral("to"))->setValue(3);
    dialog.findChild<QSpinBox*>(QStringLiteral("copies"))->setValue(2);
    dialog.findChild<QCheckBox*>(QStringLiteral("collate"))->setChecked(false);
    static_cast<QDialog&>(dialog).accept();
  });
  clickAction(preview, "print");
  ASSERT_EVENTUALLY(ended.count() == 1);
  EXPECT_TRUE(ended[0][0].toBool()) << qPrintable(ended[0][1].toString());
  EXPECT_EQ(pdfPages(pdf), 4);
  const QString text = pdfText(pdf);
  static const QRegularExpression number(QStringLiteral("Página (\\d+) de %1").arg(total));
  QStringList order;
  for (auto it = number.globalMatch(text); it.hasNext();) order << it.next().captured(1);
  order.removeDuplicates();  // header and footer of a page say the same
  EXPECT_EQ(text.count(QStringLiteral("Página 2 de")), 4) << "two copies of page 2, header and footer";
  EXPECT_EQ(text.count(QStringLiteral("Página 3 de")), 4);
  EXPECT_EQ(text.count(QStringLiteral("Página 1 de")), 0);
  const qsizetype second2 =
      text.indexOf(QStringLiteral("Página 2 de"), text.indexOf(QStringLiteral("Página 2 de")) + 1);
  const qsizetype fourth = text.indexOf(QStringLiteral("Página 2 de"), second2 + 1);
  EXPECT_LT(fourth, text.indexOf(QStringLiteral("Página 3 de"))) << "not collated: 2, 2, 3, 3";
  EXPECT_TRUE(
      preview->findChild<QLabel*>(QStringLiteral("status"))->text().contains(QStringLiteral("impreso.pdf")));
}

// Cancel stops an export only until its file goes into place, and the status waits for the job to say which
// it was: held at its last page, right before the file would go into place, the export leaves no file and
// says so; held once the file is in place, the cancel comes too late and the status says where it went.
TEST_P(Preview, ACancelledExportSaysWhetherItLeftAFile) {
  gate.release(100000);
  run(runner, request);
  PreviewWindow* preview = previews().at(0);
  ASSERT_EVENTUALLY(preview->isFinished());
  const int pages = preview->pageCount();
  struct Hold {
    std::atomic<int> at{-1};
    QSemaphore reached, resume;
  };
  auto hold = std::make_shared<Hold>();
  preview->setOutputHook([hold](int page) {
    if (page != hold->at) return;
    hold->reached.release();
    hold->resume.acquire();
  });
  // A failed assertion leaves no export held for the window's close to wait on.
  const std::shared_ptr<void> letGo(nullptr, [hold](void*) {
    hold->at = -1;
    hold->resume.release(1000);
  });
  auto* cancel = preview->findChild<QToolButton*>(QStringLiteral("cancel"));
  auto* status = preview->findChild<QLabel*>(QStringLiteral("status"));
  const struct {
    PreviewWindow::Format format;
    const char* suffix;
  } formats[] = {{PreviewWindow::Format::Pdf, ".pdf"},
                 {PreviewWindow::Format::Csv, ".csv"},
                 {PreviewWindow::Format::Xlsx, ".xlsx"}};
  const struct {
    const char* name;
    int holdAt;  // the page the export is held at; 0: once it is written
    bool written;
  } cases[] = {{"cancelado", pages, false}, {"escrito", 0, true}};
  QTemporaryDir dir;
  for (const auto& f : formats) {
    for (const auto& c : cases) {
      const QString path = dir.filePath(QString::fromLatin1(c.name) + QString::fromLatin1(f.suffix));
      SCOPED_TRACE(path.toStdString());
      hold->at = c.holdAt;
      QSignalSpy ended(preview, &PreviewWindow::outputEnded);
      preview->startExport(f.format, path);
      ASSERT_EVENTUALLY(hold->reached.tryAcquire());
      QTest::mouseClick(cancel, Qt::LeftButton);
      EXPECT_EQ(status->text(), QStringLiteral("Cancelando…"));
      EXPECT_TRUE(preview->isWritingOutput());
      hold->resume.release();
      ASSERT_EVENTUALLY(ended.count() == 1);
      EXPECT_EQ(ended[0][0].toBool(), c.written);
      EXPECT_EQ(QFileInfo::exists(path), c.written);
      EXPECT_EQ(status->text(), c.written
                                    ? QStringLiteral("Guardado en %1").arg(QDir::toNativeSeparators(path))
                                    : QStringLiteral("Cancelado: no se escribió nada."));
      EXPECT_TRUE(cancel->isHidden());
    }
  }
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
            QStringList({QStringLiteral("escrito.csv"), QStringLiteral("escrito.pdf"),
                         QStringLiteral("escrito.xlsx")}))
      << "and no temporary file beside them";
}

// Both reports to XLSX through the save dialog, which opens in the folder of the PDFs with the report's
// title and date as the name, and read back by a spreadsheet reader: a row per article with its figures as
// numbers, and totals that are the figures' sums.
TEST_P(Preview, ExportsBothReportsToXlsxThatASpreadsheetReadsWithTheirTotals) {
  gate.release(100000);
  QTemporaryDir folder;
  suite::report_runner::ReportRunner inFolder(folder.path());
  inFolder.SetAppFolder(QStringLiteral(DALVEMO_SOURCE_DIR "/"));
  inFolder.SetDestination(inFolder.ScreenDestination());
  Request valued = request;
  valued.reportFile = QStringLiteral("reports/MA_Inv2.rep");
  valued.price = QStringLiteral("queprecio = 'Costo'");
  const QString dsn = GetParam().readOnly;
  const auto count =
      query(dsn, QStringLiteral("SELECT COUNT(*) FROM V_MA_ARTICULOS WHERE SUSPENDIDO = 0"))[0][0].toInt();

  for (const Request& r : {request, valued}) {
    run(inFolder, r);
    ASSERT_EQ(previews().size(), 1u);
    PreviewWindow* preview = previews().front();
    ASSERT_EVENTUALLY(preview->isFinished());
    const QString name = preview->windowTitle();
    EXPECT_FALSE(name.contains(QStringLiteral("MA_Inv")));
    QString path;
    support::whenModal([&](QWidget& dialog) {
      auto* files = qobject_cast<QFileDialog*>(&dialog);
      ASSERT_NE(files, nullptr);
      EXPECT_EQ(QDir(files->directory()).canonicalPath(), QDir(folder.path()).canonicalPath());
      auto* edit = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(edit, nullptr);
      EXPECT_EQ(edit->text(), name + QStringLiteral(".xlsx"));
      path = QDir(folder.path()).filePath(edit->text());
      QTest::keyClick(edit, Qt::Key_Return);
    });
    QSignalSpy ended(preview, &PreviewWindow::outputEnded);
    clickAction(preview, "exportXlsx");
    ASSERT_EVENTUALLY(ended.count() == 1);
    ASSERT_TRUE(ended[0][0].toBool()) << qPrintable(ended[0][1].toString());
    EXPECT_TRUE(preview->findChild<QLabel*>(QStringLiteral("status"))
                    ->text()
                    .contains(QDir::toNativeSeparators(path)));

    const runner_test::Workbook book = runner_test::readWorkbook(path);
    ASSERT_TRUE(book.read) << qPrintable(book.error);
    const int header = book.rowStarting(1, QStringLiteral("Código"));
    ASSERT_GT(header, 0);
    EXPECT_EQ(book.cell(1, 2, 0)->value, preview->production().frame().title);
    // Column D holds the quantity in both reports; the valued report's amount is column F.
    const bool isValued = r.reportFile.contains(QStringLiteral("Inv2"));
    static const QRegularExpression code(QStringLiteral("^[A-Z]{3}[0-9]{7}$"));
    int articles = 0;
    double amounts = 0;
    std::map<QString, double> byUnit;
    int totalRow = 0;
    for (const auto& [row, cells] : book.sheets.at(1)) {
      if (row <= header || !cells.count(0)) continue;
      const QString first = cells.at(0).value;
      if (first.startsWith(QStringLiteral("Total"))) totalRow = row;
      if (!code.match(first).hasMatch()) continue;
      ++articles;
      EXPECT_EQ(cells.at(0).type, QStringLiteral("s"));
      ASSERT_TRUE(cells.count(3)) << row;
      ASSERT_EQ(cells.at(3).type, QStringLiteral("n")) << "a quantity is a number, row " << row;
      byUnit[cells.count(2) ? cells.at(2).value : QString()] += cells.at(3).value.toDouble();
      if (isValued && cells.count(5)) {
        ASSERT_EQ(cells.at(5).type, QStringLiteral("n")) << row;
        amounts += cells.at(5).value.toDouble();
      }
    }
    EXPECT_EQ(articles, count);
    ASSERT_GT(totalRow, 0);
    if (isValued) {
      ASSERT_NE(book.cell(1, totalRow, 5), nullptr);
      EXPECT_EQ(book.cell(1, totalRow, 5)->type, QStringLiteral("n"));
      EXPECT_NEAR(book.cell(1, totalRow, 5)->value.toDouble(), amounts, 0.005 * articles + 0.01);
    }
    // The units' lines under the total: each unit's quantity is its rows' sum.
    int unitLines = 0;
    for (int row = totalRow + 1; book.cell(1, row, 2); ++row) {
      const QString unit = book.cell(1, row, 2)->value;
      ASSERT_NE(book.cell(1, row, 3), nullptr);
      EXPECT_NEAR(book.cell(1, row, 3)->value.toDouble(),
                  byUnit[unit == QStringLiteral("sin unidad") ? QString() : unit], 0.001 * articles + 0.001)
          << qPrintable(unit);
      ++unitLines;
    }
    EXPECT_EQ(unitLines, int(byUnit.size()));
    preview->close();
    ASSERT_EVENTUALLY(previews().empty());
  }
}

// To assistive technology the page is a document whose text is the page's lines; the page box, the find
// field and every button have names.
TEST_P(Preview, TellsAssistiveTechnologyThePagesTextAndNamesEveryControl) {
  gate.release(100000);
  run(runner, request);
  PreviewWindow* preview = previews().at(0);
  ASSERT_EVENTUALLY(preview->isFinished());
  QTest::keyClick(preview, Qt::Key_F, Qt::ControlModifier);  // the find bar's controls too

  QAccessibleInterface* page =
      QAccessible::queryAccessibleInterface(preview->findChild<QWidget*>(QStringLiteral("pageView")));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->role(), QAccessible::Document);
  EXPECT_EQ(page->text(QAccessible::Name), QStringLiteral("Página 1 de %1").arg(preview->pageCount()));
  QAccessibleTextInterface* text = page->textInterface();
  ASSERT_NE(text, nullptr);
  const QString all = text->text(0, text->characterCount());
  const suite::report_runner::Page first = preview->page(1);
  EXPECT_TRUE(all.contains(preview->production().frame().title));
  EXPECT_TRUE(all.contains(QStringLiteral("Código\tDescripción")));
  EXPECT_TRUE(all.contains(first.lines.front().cells.join(u'\t').trimmed())) << qPrintable(all.left(400));
  preview->showPage(2);
  EXPECT_EQ(page->text(QAccessible::Name), QStringLiteral("Página 2 de %1").arg(preview->pageCount()));
  EXPECT_TRUE(text->text(0, text->characterCount()).contains(preview->page(2).lines.back().cells.value(0)));

  auto nameOf = [](QWidget* w) {
    QAccessibleInterface* i = QAccessible::queryAccessibleInterface(w);
    return i ? i->text(QAccessible::Name) : QString();
  };
  EXPECT_EQ(nameOf(preview->findChild<QWidget*>(QStringLiteral("pageNumber"))),
            QStringLiteral("Número de página"));
  EXPECT_EQ(nameOf(preview->findChild<QWidget*>(QStringLiteral("findEdit"))),
            QStringLiteral("Buscar en el informe"));
  // A combo box is named by what it shows; its own name is for the screen reader to say with it.
  EXPECT_EQ(preview->findChild<QWidget*>(QStringLiteral("zoom"))->accessibleName(), QStringLiteral("Zoom"));
  int buttons = 0;
  for (QAbstractButton* b : preview->findChildren<QAbstractButton*>()) {
    if (!b->isVisibleTo(preview)) continue;
    ++buttons;
    EXPECT_FALSE(nameOf(b).trimmed().isEmpty())
        << qPrintable(b->objectName()) << " " << b->metaObject()->className();
  }
  EXPECT_GT(buttons, 12);
}

// Every command is one action, offered by the menu bar, the toolbars and the page's context menu alike, on a
// key of its own that the menus and the tooltip show; Tab reaches every toolbar command and stops nowhere
// unnamed.
TEST_P(Preview, EveryCommandIsAKeyAwayInTheMenusTheToolbarsAndThePagesMenu) {
  gate.release(100000);
  run(runner, request);
  PreviewWindow* preview = previews().at(0);
  ASSERT_EVENTUALLY(preview->isFinished());
  preview->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(preview));

  auto menu = [&](const char* name) { return preview->findChild<QMenu*>(QString::fromLatin1(name)); };
  auto names = [](const QList<QAction*>& actions) {
    QStringList out;
    for (QAction* a : actions) out << (a->isSeparator() ? QStringLiteral("|") : a->objectName());
    return out.join(u' ').toStdString();
  };
  ASSERT_NE(menu("fileMenu"), nullptr);
  EXPECT_EQ(names(menu("fileMenu")->actions()), "print | exportPdf exportXlsx exportCsv | closePreview");
  EXPECT_EQ(names(menu("viewMenu")->actions()),
            "zoomIn zoomOut zoomActual | fitPage fitWidth | showThumbnails | firstPage previousPage nextPage "
            "lastPage");
  EXPECT_EQ(names(menu("findMenu")->actions()), "find findNextMatch findPreviousMatch");
  EXPECT_EQ(names(menu("pageMenu")->actions()),
            "print exportPdf exportXlsx exportCsv | zoomIn zoomOut fitPage fitWidth | find");

  struct Key {
    const char* action;
    QKeySequence key;
  };
  const Key keys[] = {{"print", QKeySequence(Qt::CTRL | Qt::Key_P)},
                      {"exportPdf", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
                      {"exportPdf", QKeySequence(Qt::CTRL | Qt::Key_E)},
                      {"find", QKeySequence(Qt::CTRL | Qt::Key_F)},
                      {"findNextMatch", QKeySequence(Qt::Key_F3)},
                      {"showThumbnails", QKeySequence(Qt::Key_F9)},
                      {"closePreview", QKeySequence(Qt::CTRL | Qt::Key_W)}};
  for (const Key& k : keys) {
    auto* a = preview->findChild<QAction*>(QString::fromLatin1(k.action));
    ASSERT_NE(a, nullptr) << k.action;
    EXPECT_TRUE(a->shortcuts().contains(k.key)) << k.action;
    EXPECT_TRUE(a->toolTip().contains(a->shortcut().toString(QKeySequence::NativeText))) << k.action;
  }
  // A key two actions share would do nothing at all.
  std::map<QString, QString> owner;
  for (QAction* a : preview->findChildren<QAction*>()) {
    for (const QKeySequence& key : a->shortcuts()) {
      const auto [it, fresh] = owner.emplace(key.toString(), a->objectName());
      EXPECT_TRUE(fresh || it->second == a->objectName())
          << key.toString().toStdString() << ": " << it->second.toStdString() << " and "
          << a->objectName().toStdString();
    }
  }

  // Keys reach their commands: F9 the panel, Ctrl+F the find bar, Shift+F10 the page's menu.
  auto* panel = preview->findChild<QWidget*>(QStringLiteral("thumbnailPanel"));
  QTest::keyClick(preview, Qt::Key_F9);
  EXPECT_TRUE(panel->isHidden());
  QTest::keyClick(preview, Qt::Key_F9);
  EXPECT_TRUE(panel->isVisible());
  auto* view = preview->findChild<QWidget*>(QStringLiteral("pageView"));
  view->setFocus();
  ASSERT_EVENTUALLY(view->hasFocus());
  QTest::keyClick(view, Qt::Key_F10, Qt::ShiftModifier);
  ASSERT_EVENTUALLY(menu("pageMenu")->isVisible());
  QTest::keyClick(menu("pageMenu"), Qt::Key_Escape);
  ASSERT_EVENTUALLY(!menu("pageMenu")->isVisible());
  // A right click, on the page and on the area around it.
  for (QWidget* target : {view, preview->findChild<QScrollArea*>(QStringLiteral("pageArea"))->viewport()}) {
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), target->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(target, &click);
    ASSERT_EVENTUALLY(menu("pageMenu")->isVisible()) << target->objectName().toStdString();
    QTest::keyClick(menu("pageMenu"), Qt::Key_Escape);
    ASSERT_EVENTUALLY(!menu("pageMenu")->isVisible());
  }

  // Tab goes round the toolbars' commands and every stop has a name.
  view->setFocus();
  ASSERT_EVENTUALLY(view->hasFocus());
  QStringList stops;
  std::set<QWidget*> seen;
  bool round = false;
  for (int i = 0; i < 60 && !round; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* now = QApplication::focusWidget();
    ASSERT_NE(now, nullptr);
    if ((round = now == view)) break;
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(now);
    EXPECT_FALSE(a && a->text(QAccessible::Name).trimmed().isEmpty())
        << "an unnamed stop: " << now->metaObject()->className() << " " << now->objectName().toStdString();
    seen.insert(now);
  }
  for (const char* command :
       {"showThumbnails", "firstPage", "zoomIn", "find", "print", "exportPdf", "exportXlsx", "exportCsv"}) {
    EXPECT_TRUE(seen.count(buttonOf(preview, command))) << command << " is not in the Tab order";
  }
  // The find bar's buttons too, once it is open.
  QTest::keyClick(preview, Qt::Key_F, Qt::ControlModifier);
  std::set<QString> found;
  for (int i = 0; i < 60; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    found.insert(QApplication::focusWidget()->objectName());
  }
  for (const char* button : {"findPreviousButton", "findNextButton", "findCloseButton"}) {
    EXPECT_TRUE(found.count(QString::fromLatin1(button))) << button << " is not in the Tab order";
  }
}

// Opened from a window of other letters on a system of another language: the report window's letters, and
// the status bar's figures written as the report writes them.
TEST_P(Preview, WritesFiguresAsTheReportDoesInTheWindowsLetters) {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  struct Restore {
    ~Restore() { QLocale::setDefault(QLocale::system()); }
  } restore;
  QWidget window;
  window.setFont(QFont(QStringLiteral("Liberation Sans"), 8));
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  gate.release(100000);
  run(runner, request);
  PreviewWindow* preview = previews().at(0);
  ASSERT_EVENTUALLY(preview->isFinished());
  EXPECT_EQ(preview->font().family(), window.font().family());
  const qint64 rows = preview->production().rowCount();
  ASSERT_GT(rows, 999);
  EXPECT_EQ(preview->findChild<QLabel*>(QStringLiteral("status"))->text(),
            QLocale(QStringLiteral("es_AR")).toString(rows) + QStringLiteral(" artículos."));
}

INSTANTIATE_TEST_SUITE_P(, Preview, ::testing::ValuesIn(dbtest::dataSources()), dbtest::rowName);

}  // namespace
