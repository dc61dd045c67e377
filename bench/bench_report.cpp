// Report to PDF and the preview's first page, inside one process, against the floor (Floor.h) on the same
// database. Every benchmark runs one report per iteration; the script asks for repetitions and reads medians.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWidget>

#include "Floor.h"
#include "RunnerRequest.h"
#include "suite/report_runner/PreviewWindow.h"
#include "suite/report_runner/ReportRunner.h"

namespace {

using bench::ReportKind;

QTemporaryDir& outputDir() {
  static QTemporaryDir dir;
  return dir;
}

ReportKind kindOf(const benchmark::State& state) {
  return ReportKind(state.range(0));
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
    runner.setPageHook([&](int page) {
      if (page == 1) firstPage = seconds(clock);
      pages = page;
    });
    clock.start();
    bench::printReport(runner, bench::dataSource(), kindOf(state));
    state.SetIterationTime(seconds(clock));
    state.counters["first_page_s"] = firstPage;
    state.counters["pages"] = pages;
  }
}

void FloorPdf(benchmark::State& state) {
  const QString pdf = outputDir().filePath(QStringLiteral("floor.pdf"));
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    const bench::FloorRun run = bench::floorPdf(bench::dataSource(), kindOf(state), pdf);
    state.SetIterationTime(seconds(clock));
    state.counters["first_page_s"] = run.firstPageSeconds;
    state.counters["pages"] = run.pages;
    state.counters["rows"] = double(run.rows);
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
    bench::printReport(runner, bench::dataSource(), kindOf(state));
    QApplication::processEvents();  // the paint of page 1 that PrintReport's return has scheduled
    state.SetIterationTime(seconds(clock));
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (qobject_cast<suite::report_runner::PreviewWindow*>(w)) w->close();
    }
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

void Kinds(benchmark::internal::Benchmark* b) {
  b->ArgName("kind")->Arg(int(ReportKind::ControlSheet))->Arg(int(ReportKind::Valued));
  b->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
}

BENCHMARK(RunnerPdf)->Apply(Kinds);
BENCHMARK(FloorPdf)->Apply(Kinds);
BENCHMARK(PreviewFirstPage)->Apply(Kinds);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
