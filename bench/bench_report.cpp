// Report to PDF and the preview's first page, inside one process, against the floor and the two limits
// (Floor.h) on the same database: the driver's fetch of the runner's own statement, and the QPdfWriter peer,
// for the default request and one with a text bound. Every benchmark runs one report per iteration; the
// script asks for repetitions, interleaved at random so that the program's and the references' runs
// alternate, and reads medians.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWidget>

#include "Floor.h"
#include "RunnerRequest.h"
#include "suite/report_runner/ReportRunner.h"
#include "suite/report_runner/preview/PreviewWindow.h"

namespace {

using bench::ReportKind;

QTemporaryDir& outputDir() {
  static QTemporaryDir dir;
  return dir;
}

bench::Request requestOf(const benchmark::State& state) {
  return {ReportKind(state.range(0)), state.range(1) != 0};
}

double seconds(const QElapsedTimer& clock) {
  return double(clock.nsecsElapsed()) / 1e9;
}

void RunnerPdf(benchmark::State& state) {
  const QString pdf = outputDir().filePath(QStringLiteral("runner.pdf"));
  for (auto _ : state) {
    suite::report_runner::ReportRunner runner;
    runner.setPdfOutput(pdf);
    QElapsedTimer clock;
    double firstPage = 0;
    int pages = 0;
    runner.setPageHook([&](int page, const auto&) {
      if (page == 1) firstPage = seconds(clock);
      pages = page;
    });
    clock.start();
    bench::printReport(runner, bench::dataSource(), requestOf(state));
    const double elapsed = seconds(clock);
    state.SetIterationTime(elapsed);
    state.counters["first_page_s"] = firstPage;
    state.counters["pages"] = pages;
    state.counters["pages_per_s"] = pages / elapsed;
  }
}

void FloorPdf(benchmark::State& state) {
  const QString pdf = outputDir().filePath(QStringLiteral("floor.pdf"));
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    const bench::FloorRun run = bench::floorPdf(bench::dataSource(), requestOf(state), pdf);
    state.SetIterationTime(seconds(clock));
    state.counters["first_page_s"] = run.firstPageSeconds;
    state.counters["pages"] = run.pages;
    state.counters["rows"] = double(run.rows);
  }
}

// The driver's limit: the runner's statement (asked for once, untimed), its rows into bound row arrays,
// nothing done with them; timed from the connection to the last fetch.
void FetchOnly(benchmark::State& state) {
  const bench::ExactSql sql = bench::exactSql(bench::dataSource(), requestOf(state));
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    const qint64 rows = bench::fetchOnly(bench::dataSource(), sql);
    const double elapsed = seconds(clock);
    state.SetIterationTime(elapsed);
    state.counters["rows"] = double(rows);
    state.counters["rows_per_s"] = rows / elapsed;
  }
}

// From the request to page 1 painted in the preview window; the preview is closed (its worker cancelled)
// outside the timing.
void PreviewFirstPage(benchmark::State& state) {
  for (auto _ : state) {
    suite::report_runner::ReportRunner runner;
    runner.SetDestination(suite::report_runner::ReportRunner::kScreen);
    QElapsedTimer clock;
    clock.start();
    bench::printReport(runner, bench::dataSource(), requestOf(state));
    QApplication::processEvents();  // the paint of page 1 that PrintReport's return has scheduled
    state.SetIterationTime(seconds(clock));
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (qobject_cast<suite::report_runner::PreviewWindow*>(w)) w->close();
    }
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// kind: 0 control sheet, 1 valued report; bound: 0 the default request, 1 with the text bound.
void Requests(benchmark::internal::Benchmark* b) {
  b->ArgNames({"kind", "bound"});
  for (int kind : {int(ReportKind::ControlSheet), int(ReportKind::Valued)}) {
    for (int bound : {0, 1}) b->Args({kind, bound});
  }
  b->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
}

BENCHMARK(RunnerPdf)->Apply(Requests);
BENCHMARK(FloorPdf)->Apply(Requests);
BENCHMARK(FetchOnly)->Apply(Requests);
BENCHMARK(PreviewFirstPage)->Apply(Requests);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
