#include "PdfProduction.h"

#include <QDir>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <mutex>
#include <optional>

#include "ErrorNumbers.h"
#include "suite/jobs/CancelToken.h"
#include "suite/jobs/Pool.h"
#include "suite/odbc/Error.h"
#include "suite/report_runner/output/OutputFile.h"
#include "suite/report_runner/output/ReportExport.h"
#include "suite/report_runner/rows/ReportProducer.h"

namespace suite::report_runner {

using runtime::RuntimeError;

namespace {

// How often the pages written are told: the progress dialog looks a few times a second, and more posts would
// only cost the pages' thread.
constexpr qint64 kProgressEveryMs = 100;

// The count of a report's pages, run beside its rows in a job of the pool on a connection of its own, for the
// progress to tell the total early. The job holds what it needs; the owner reads the result whenever it
// looks, and cancels the job once it no longer needs it.
struct CountBeside {
  jobs::CancelToken token;
  std::mutex mutex;
  std::optional<int> counted;  // the pages, once counted; never, when the count failed or was cancelled

  static std::shared_ptr<CountBeside> start(const ReportProducer& producer) {
    auto count = std::make_shared<CountBeside>();
    jobs::Pool::shared().start(count->token,
                               [count, plan = producer.plan(), connect = producer.connectionOpener()] {
                                 try {
                                   ReportProducer counter(connect(), plan);
                                   counter.count(count->token);
                                   const std::lock_guard lock(count->mutex);
                                   count->counted = counter.pageCount();
                                 } catch (...) {
                                   // A count that fails or is cancelled only leaves the total to the last
                                   // page.
                                 }
                               });
    return count;
  }

  std::optional<int> pages() {
    const std::lock_guard lock(mutex);
    return counted;
  }
};

}  // namespace

PdfProduction::PdfProduction(const PreparedReport& report, const jobs::CancelToken& token)
    : token_(token), report_(report), producer_(openReport(report, token)) {}

PdfProduction::~PdfProduction() = default;

const ReportFrame& PdfProduction::frame() const {
  return producer_->frame();
}

void PdfProduction::write(const QString& path, const Progress& progress, const PageHook& hook) {
  try {
    readReport(report_, token_, producer_, [&](ReportProducer& producer) {
      const std::shared_ptr<CountBeside> count = CountBeside::start(producer);
      const auto cancelCount = token_.onCancel([count] { count->token.cancel(); });
      const auto endCount = qScopeGuard([count] { jobs::Pool::shared().cancel(count->token); });
      // The writer is told no total: each page goes to it as it is made, and it puts "de N" onto every page
      // at the end, N the pages the file has.
      ReportFrame frame = producer.frame();
      frame.totalPages = 0;
      PdfDocument pdf(path, frame, producer.plan().metrics);
      bool totalTold = false;
      QElapsedTimer sinceTold;
      producer.produce(
          [&](Page&& page) {
            if (!totalTold && progress.total) {
              if (const std::optional<int> total = count->pages()) {
                progress.total(*total);
                totalTold = true;
              }
            }
            pdf.add(std::move(page));
            if (progress.pages && (!sinceTold.isValid() || sinceTold.hasExpired(kProgressEveryMs))) {
              progress.pages(pdf.pages());
              sinceTold.start();
            }
            if (hook) hook(pdf.pages(), token_);
          },
          token_);
      if (!totalTold && progress.total) progress.total(pdf.pages());
      // A cancel until the file goes into place leaves none.
      pdf.commit([this] { token_.throwIfCancelled(); });
      if (progress.pages) progress.pages(pdf.pages());
    });
  } catch (const OutputError& e) {
    throw outputFailure(e);
  }
}

RuntimeError outputFailure(const OutputError& e) {
  if (e.path().isEmpty()) {
    return RuntimeError(ErrorNumbers::kOutputFailed,
                        QStringLiteral("La impresora no aceptó el informe: %1.").arg(e.reason()));
  }
  return RuntimeError(ErrorNumbers::kOutputFailed, QStringLiteral("No se puede escribir el informe en %1: %2")
                                                       .arg(QDir::toNativeSeparators(e.path()), e.reason()));
}

}  // namespace suite::report_runner
