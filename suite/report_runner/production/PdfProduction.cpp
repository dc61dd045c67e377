#include "PdfProduction.h"

#include <QDir>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

#include "ErrorNumbers.h"
#include "suite/jobs/CancelToken.h"
#include "suite/jobs/Pool.h"
#include "suite/odbc/Error.h"
#include "suite/report_runner/output/OutputFile.h"
#include "suite/report_runner/output/ReportExport.h"
#include "suite/report_runner/pages/PageStore.h"
#include "suite/report_runner/rows/ReportProducer.h"

namespace suite::report_runner {

using runtime::RuntimeError;

namespace {

// How often the pages written are told: the progress dialog looks a few times a second, and more posts would
// only cost the pages' thread.
constexpr qint64 kProgressEveryMs = 100;
// The pages that wait for the count in memory (about 2 MB of them); those after them wait in a file.
constexpr size_t kPagesHeld = 64;

// The count of a report's pages, run beside its rows in a job of the pool on a connection of its own. The
// job holds what it needs; the owner reads the result whenever it looks, and cancels the job once it no
// longer needs it.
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

// The PDF file of one production: opened once the total is known, with the pages that waited for it written
// first.
class PdfPages {
 public:
  PdfPages(QString path, ReportFrame frame, const PageMetrics& metrics,
           const PdfProduction::Progress& progress)
      : path_(std::move(path)), frame_(std::move(frame)), metrics_(metrics), progress_(progress) {}

  bool isOpen() const { return pdf_.has_value(); }

  // A page made before the total is known.
  void hold(Page&& page) {
    if (held_.size() < kPagesHeld) {
      held_.push_back(std::move(page));
    } else {
      waiting_.append(page);
    }
  }
  int holding() const { return int(held_.size()) + waiting_.count(); }

  void open(int total) {
    frame_.totalPages = total;
    if (progress_.total) progress_.total(total);
    pdf_.emplace(path_, frame_, metrics_);
    for (Page& page : held_) write(std::move(page));
    held_.clear();
    for (int n = 1; n <= waiting_.count(); ++n) {
      Page page;
      if (!waiting_.read(n, page)) {
        throw std::runtime_error(
            QStringLiteral("No se pudo leer la página %1 del informe de su archivo temporal.")
                .arg(n)
                .toStdString());
      }
      write(std::move(page));
    }
  }

  void write(Page&& page) {
    pdf_->add(std::move(page));
    ++pages_;
    if (progress_.pages && (!sinceTold_.isValid() || sinceTold_.hasExpired(kProgressEveryMs))) {
      progress_.pages(pages_);
      sinceTold_.start();
    }
  }

  void commit(const jobs::CancelToken& token) {
    // A cancel until the file goes into place leaves none.
    pdf_->commit([&token] { token.throwIfCancelled(); });
    if (progress_.pages) progress_.pages(pages_);
  }

 private:
  QString path_;
  ReportFrame frame_;  // the writer reads it until the commit
  PageMetrics metrics_;
  const PdfProduction::Progress& progress_;
  std::optional<PdfDocument> pdf_;
  std::vector<Page> held_;
  PageStore waiting_;
  int pages_ = 0;
  QElapsedTimer sinceTold_;
};

}  // namespace

PdfProduction::PdfProduction(const PreparedReport& report, const jobs::CancelToken& token)
    : token_(token), producer_(openReport(report, token)) {}

PdfProduction::~PdfProduction() = default;

const ReportFrame& PdfProduction::frame() const {
  return producer_->frame();
}

void PdfProduction::write(const QString& path, const Progress& progress, const PageHook& hook) {
  try {
    const std::shared_ptr<CountBeside> count = CountBeside::start(*producer_);
    const auto cancelCount = token_.onCancel([count] { count->token.cancel(); });
    const auto endCount = qScopeGuard([count] { jobs::Pool::shared().cancel(count->token); });
    PdfPages pdf(path, producer_->frame(), producer_->plan().metrics, progress);
    int made = 0;
    producer_->produce(
        [&](Page&& page) {
          if (!pdf.isOpen()) {
            if (const std::optional<int> total = count->pages()) pdf.open(*total);
          }
          if (pdf.isOpen()) {
            pdf.write(std::move(page));
          } else {
            pdf.hold(std::move(page));
          }
          if (hook) hook(++made, token_);
        },
        token_);
    if (!pdf.isOpen()) pdf.open(count->pages().value_or(pdf.holding()));
    pdf.commit(token_);
  } catch (const odbc::Error& e) {
    throw readFailure(e);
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
