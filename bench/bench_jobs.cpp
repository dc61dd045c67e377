// Work that can be stopped, measured: a cancel during a long execute() until the call returns, the end of the
// program with a preview and a lookup count at work until the process is gone, and the preview's page 1 and
// its total (counted beside the rows, or learnt from the last page) at the size of the database at hand.
//
//   bench_jobs cancel RUNS                  one line per run: "cancel <ms>"
//   bench_jobs end RUNS                     one line per run: "end <ms>" (the process measured from outside)
//   bench_jobs page1 RUNS                   per run: "page1 <ms>", "total-beside <ms>", "total-at-end <ms>"
//   bench_jobs count RUNS                   per run: "count-pass <ms>" (the PDF path's count before page 1)
//   bench_jobs cancelled-pdf PAGES OUT      a preview cancelled once it has PAGES pages, exported to OUT:
//                                           "pages <n> of <total>"
//
// BENCH_DSN names the data source (STOCK by default); its kind decides the slow query.

#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <cstdio>
#include <cstring>
#include <memory>

#include "RunnerRequest.h"
#include "suite/jobs/Pool.h"
#include "suite/lookup/LookupDialog.h"
#include "suite/lookup/LookupModel.h"
#include "suite/lookup/LookupQuery.h"
#include "suite/odbc/Connection.h"
#include "suite/odbc/Error.h"
#include "suite/odbc/Statement.h"
#include "suite/platform/DesktopPlatform.h"
#include "suite/report_runner/ReportRunner.h"
#include "suite/report_runner/preview/PreviewWindow.h"
#include "suite/report_runner/production/PageProduction.h"
#include "suite/report_runner/production/PreparedReport.h"
#include "suite/report_runner/rows/ReportProducer.h"

using namespace std::chrono_literals;
using suite::report_runner::PreviewWindow;

namespace {

double ms(const QElapsedTimer& clock) {
  return double(clock.nsecsElapsed()) / 1e6;
}

qint64 monotonicNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

PreviewWindow* openPreview() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* p = qobject_cast<PreviewWindow*>(w); p && p->isVisible()) return p;
  }
  return nullptr;
}

void closePreviews() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (qobject_cast<PreviewWindow*>(w)) w->close();
  }
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  suite::jobs::Pool::shared().waitForIdle(120s);
}

// A query that runs for an hour unless cancelled, executing in the database when execute() is called.
void cancelRuns(int runs) {
  auto db = suite::odbc::Connection::connect(bench::dataSource(), {}, {}, 30);
  const bool postgres = db.dbmsName() == QStringLiteral("PostgreSQL");
  const QString sql = postgres ? QStringLiteral("SELECT pg_sleep(?)")
                               : QStringLiteral(
                                     "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                                     "WHERE x < ?) SELECT COUNT(*) FROM c");
  const QVariantList parameters{postgres ? QVariant(3600) : QVariant(qlonglong(1'000'000'000'000))};
  suite::jobs::Pool pool(1);
  for (int r = 0; r < runs; ++r) {
    suite::jobs::CancelToken token;
    QSemaphore registered;
    pool.start(token, [&] {
      suite::odbc::Statement statement(db);
      const auto cancel = token.onCancel([&statement] { statement.cancel(); });
      registered.release();
      try {
        statement.execute(sql, parameters);
        statement.fetch();
      } catch (const suite::odbc::Error&) {
      }
    });
    registered.acquire();
    QThread::msleep(300);  // well inside the database's work
    QElapsedTimer clock;
    clock.start();
    pool.cancel(token);
    pool.waitForIdle(3600s);
    std::printf("cancel %.2f\n", ms(clock));
    std::fflush(stdout);
  }
}

// The child of `end`: a preview making its pages and a lookup counting the article view, then the end.
int endChild() {
  suite::report_runner::ReportRunner runner;
  runner.SetDestination(suite::report_runner::ReportRunner::kScreen);
  bench::printReport(runner, bench::dataSource(), bench::Request());
  PreviewWindow* preview = openPreview();
  if (!preview || preview->isFinished()) {
    std::fprintf(stderr, "the preview is not at work\n");
    return 1;
  }
  auto connection = suite::odbc::Connection::connect(bench::dataSource(), {}, {}, 30);
  suite::lookup::LookupQuery query(connection, QStringLiteral("V_MA_ARTICULOS"), QStringLiteral("IdArticulo"),
                                   QStringLiteral("Descripcion"), {});
  suite::lookup::LookupDialog dialog(query, {});
  dialog.show();
  if (!QTest::qWaitForWindowExposed(&dialog)) return 1;
  if (!dialog.model().isCounting() || !preview->production().isRunning()) {
    std::fprintf(stderr, "nothing at work to end\n");
    return 1;
  }
  std::fprintf(stderr, "ending %lld\n", static_cast<long long>(monotonicNs()));
  suite::platform::DesktopPlatform().EndProgram(0);
}

// Measured from outside, from the moment the child says it ends to the moment its process is gone.
int endRuns(const char* self, int runs) {
  for (int r = 0; r < runs; ++r) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return 1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    char mode[] = "end-child";
    char* argv[] = {const_cast<char*>(self), mode, nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, self, &actions, nullptr, argv, environ) != 0) return 1;
    close(pipeFds[1]);
    QByteArray output;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, n);
    int status = 0;
    waitpid(pid, &status, 0);
    const qint64 gone = monotonicNs();
    close(pipeFds[0]);
    posix_spawn_file_actions_destroy(&actions);
    const qsizetype at = output.indexOf("ending ");
    if (at < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "the child failed: %s\n", output.constData());
      return 1;
    }
    const qint64 ending = output.mid(at + 7).split('\n').value(0).toLongLong();
    // The pipe closes with the process: what is read last arrives as it ends, so `gone` bounds the end.
    std::printf("end %.2f\n", double(gone - ending) / 1e6);
    std::fflush(stdout);
  }
  return 0;
}

void page1Runs(int runs) {
  for (int r = 0; r < runs; ++r) {
    for (const bool beside : {true, false}) {
      suite::report_runner::ReportRunner runner;
      runner.SetDestination(suite::report_runner::ReportRunner::kScreen);
      runner.setPreviewCountsBeside(beside);
      QElapsedTimer clock;
      clock.start();
      bench::printReport(runner, bench::dataSource(), bench::Request());
      QApplication::processEvents();  // the paint of page 1 that PrintReport's return has scheduled
      const double page1 = ms(clock);
      PreviewWindow* preview = openPreview();
      if (!preview) return;
      if (!QTest::qWaitFor([&] { return preview->totalPages() > 0 || !preview->production().isRunning(); },
                           3600000)) {
        return;
      }
      const double total = ms(clock);
      if (beside) std::printf("page1 %.2f\n", page1);
      std::printf("%s %.2f\n", beside ? "total-beside" : "total-at-end", total);
      std::fflush(stdout);
      closePreviews();
    }
  }
}

// What the PDF path pays before its page 1: the count pass, on a connection of its own.
void countRuns(int runs) {
  suite::report_runner::ReportRunner runner;
  runner.SetAppFolder(bench::appFolder());
  for (int r = 0; r < runs; ++r) {
    const auto report = suite::report_runner::PreparedReport::prepare(
        bench::appFolder() + QStringLiteral("reports/MA_Inv1.rep"),
        suite::report_runner::PreparedReport::readFormulas(
            {QStringLiteral("FiltraRubro='0'"), QStringLiteral("FiltraTipo='0'")}),
        QStringLiteral(" {V_MA_ARTICULOS.SUSPENDIDO} =0 "), QStringLiteral("+{V_MA_ARTICULOS.idArticulo}"),
        bench::connectionOf(bench::dataSource()));
    suite::jobs::CancelToken token;
    auto producer = suite::report_runner::openReport(report, token);
    QElapsedTimer clock;
    clock.start();
    producer->count(token);
    std::printf("count-pass %.2f\n", ms(clock));
    std::fflush(stdout);
  }
}

int cancelledPdf(int pages, const QString& out) {
  suite::report_runner::ReportRunner runner;
  runner.SetDestination(suite::report_runner::ReportRunner::kScreen);
  bench::printReport(runner, bench::dataSource(), bench::Request());
  PreviewWindow* preview = openPreview();
  if (!preview) return 1;
  if (!QTest::qWaitFor([&] { return preview->pageCount() >= pages && preview->totalPages() > 0; }, 3600000)) {
    return 1;
  }
  const int total = preview->totalPages();
  preview->cancel();
  QString error;
  if (!preview->exportPdf(out, &error)) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 1;
  }
  std::printf("pages %d of %d\n", preview->pageCount(), total);
  closePreviews();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  try {
    if (mode == "cancel") {
      cancelRuns(runs);
    } else if (mode == "end") {
      return endRuns(argv[0], runs);
    } else if (mode == "end-child") {
      return endChild();
    } else if (mode == "page1") {
      page1Runs(runs);
      closePreviews();
    } else if (mode == "count") {
      countRuns(runs);
    } else if (mode == "cancelled-pdf" && argc > 3) {
      return cancelledPdf(runs, QString::fromLocal8Bit(argv[3]));
    } else {
      std::fprintf(stderr, "usage: bench_jobs cancel|end|page1|count [RUNS]\n");
      return 2;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
