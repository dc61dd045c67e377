// One report in a process of its own, for what only the whole process shows: the time from the process's
// start to the PDF closed, and the peak memory, of the runner and of each reference.
//
//   bench_report_proc MODE KIND [OUT] [--bound]
//     MODE  runner-pdf | floor-pdf | fetch-only | preview | csv | export-xlsx | plan
//     KIND  control | valued
//     OUT   the PDF, CSV or JSON file written (runner-pdf, floor-pdf, csv, plan)
//     --bound  the request with a text bound (Floor.h)
// The data source is BENCH_DSN (default STOCK). preview shows the report on screen and quits when its last
// page is in. export-xlsx shows it too, then exports it to OUT as XLSX and prints, beside the pages, the
// process's resident memory before the export, its peak during it (the kernel's high-water mark, reset just
// before) and the export's seconds. plan writes the runner's plan for the request as JSON, which the peers in
// other languages read (bench/pdf_peer.py). Prints the number of pages (or rows) to standard output.

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>

#include "Floor.h"
#include "RunnerRequest.h"
#include "runtime/RuntimeError.h"
#include "suite/report_runner/ReportRunner.h"
#include "suite/report_runner/preview/PreviewWindow.h"

namespace {

// A line of /proc/self/status in kilobytes: VmRSS now, VmHWM the peak since the last reset.
long statusKb(const char* key) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith(key)) return line.mid(qsizetype(qstrlen(key))).trimmed().split(' ').value(0).toLong();
  }
  return -1;
}

// The peak resident size starts again from the present one (Linux 4.0 and later).
void resetPeak() {
  QFile refs(QStringLiteral("/proc/self/clear_refs"));
  if (refs.open(QIODevice::WriteOnly)) refs.write("5");
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QStringList args = QApplication::arguments();
  const bool bound = args.removeAll(QStringLiteral("--bound")) > 0;
  if (args.size() < 3) {
    std::fprintf(stderr,
                 "usage: bench_report_proc runner-pdf|floor-pdf|fetch-only|preview|csv|export-xlsx|plan "
                 "control|valued "
                 "[OUT] [--bound]\n");
    return 2;
  }
  const QString& mode = args[1];
  const bench::Request request{
      args[2] == QStringLiteral("valued") ? bench::ReportKind::Valued : bench::ReportKind::ControlSheet,
      bound};
  const QString out = args.value(3);
  const QString dsn = bench::dataSource();

  try {
    if (mode == QStringLiteral("floor-pdf")) {
      std::printf("%d pages\n", bench::floorPdf(dsn, request, out).pages);
      return 0;
    }
    if (mode == QStringLiteral("fetch-only")) {
      const bench::ExactSql sql = bench::exactSql(dsn, request);
      std::printf("%lld rows\n", static_cast<long long>(bench::fetchOnly(dsn, sql)));
      return 0;
    }
    if (mode == QStringLiteral("plan")) {
      bench::writePlanJson(dsn, request, out);
      return 0;
    }
    if (mode == QStringLiteral("csv")) {
      std::printf("%lld rows\n", static_cast<long long>(bench::writeCsv(dsn, request, out)));
      return 0;
    }
    suite::report_runner::ReportRunner runner;
    int pages = 0;
    runner.setPageHook([&](int page, const auto&) { pages = page; });
    if (mode == QStringLiteral("runner-pdf")) {
      runner.setPdfOutput(out);
      bench::printReport(runner, dsn, request);
      std::printf("%d pages\n", pages);
      return 0;
    }
    const bool exportXlsx = mode == QStringLiteral("export-xlsx");
    if (mode != QStringLiteral("preview") && !exportXlsx) {
      std::fprintf(stderr, "unknown mode\n");
      return 2;
    }
    runner.SetDestination(suite::report_runner::ReportRunner::kScreen);
    bench::printReport(runner, dsn, request);
    suite::report_runner::PreviewWindow* preview = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* p = qobject_cast<suite::report_runner::PreviewWindow*>(w)) preview = p;
    }
    if (!preview) {
      std::fprintf(stderr, "no preview window\n");
      return 1;
    }
    int exitCode = 0;
    auto done = [&] {
      if (exportXlsx) {
        // Settled first: what the preview's own work left behind is not the export's.
        QApplication::processEvents();
        const long before = statusKb("VmRSS:");
        resetPeak();
        QElapsedTimer clock;
        clock.start();
        QString error;
        if (!preview->exportXlsx(out, &error)) {
          std::fprintf(stderr, "%s\n", qPrintable(error));
          exitCode = 1;
        }
        std::printf("%d pages rss_before_kb=%ld peak_kb=%ld export_s=%.3f\n", preview->pageCount(), before,
                    statusKb("VmHWM:"), double(clock.nsecsElapsed()) / 1e9);
      } else {
        std::printf("%d pages\n", preview->pageCount());
      }
      QApplication::quit();
    };
    QObject::connect(preview, &suite::report_runner::PreviewWindow::finished, &app, done);
    QObject::connect(preview, &suite::report_runner::PreviewWindow::failed, &app, [&](const QString& error) {
      std::fprintf(stderr, "%s\n", qPrintable(error));
      exitCode = 1;
      QApplication::quit();
    });
    if (preview->isFinished()) {
      done();
      return exitCode;
    }
    QApplication::exec();
    return exitCode;
  } catch (const runtime::RuntimeError& e) {
    std::fprintf(stderr, "%d %s\n", e.number(), qPrintable(e.description()));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
  }
  return 1;
}
