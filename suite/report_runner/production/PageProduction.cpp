#include "PageProduction.h"

#include <atomic>

#include "ErrorNumbers.h"
#include "suite/odbc/Connection.h"
#include "suite/odbc/Error.h"
#include "suite/report_runner/pages/PageStore.h"
#include "suite/report_runner/rows/ReportPlan.h"
#include "suite/report_runner/rows/ReportProducer.h"

namespace suite::report_runner {

using runtime::RuntimeError;

namespace {

// What a job's failure means for the report: the runner's own errors as they are, a database failure as the
// failed read, anything else (a page that cannot be stored in its temporary file) as output that failed.
RuntimeError asReportError(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const RuntimeError& e) {
    return e;
  } catch (const odbc::Error& e) {
    return readFailure(e);
  } catch (const std::exception& e) {
    return RuntimeError(ErrorNumbers::kOutputFailed, QString::fromUtf8(e.what()));
  }
}

}  // namespace

PageProduction::PageProduction(PreparedReport report, PageHook hook, Count count, QObject* parent)
    : QObject(parent),
      report_(std::move(report)),
      hook_(std::move(hook)),
      countMode_(count),
      store_(std::make_shared<PageStore>()) {}

PageProduction::~PageProduction() = default;

void PageProduction::start() {
  pages_.start(
      [this, report = report_, store = store_, hook = hook_](jobs::Job& job) {
        const jobs::CancelToken& token = job.token();
        std::unique_ptr<ReportProducer> producer = openReport(report, token);
        job.post([this, frame = producer->frame(), metrics = producer->plan().metrics,
                  plan = producer->plan(),
                  connect = producer->connectionOpener()] { opening(frame, metrics, plan, connect); });
        // One delivery of the page count waits in the window's queue at a time, and tells the count as it is
        // when it runs: the window hears of new pages as often as it can take them, not once per page.
        const auto latest = std::make_shared<std::atomic<int>>(0);
        const auto waiting = std::make_shared<std::atomic<bool>>(false);
        readReport(report, token, producer, [&](ReportProducer& reading) {
          reading.produce(
              [&](Page&& page) {
                // To the store here, not through the event queue: a busy window would let pages pile up in
                // the queue, in memory.
                store->append(page);
                const int number = store->count();
                latest->store(number);
                if (!waiting->exchange(true)) {
                  job.post([this, latest, waiting] {
                    waiting->store(false);
                    pageStored(latest->load());
                  });
                }
                if (hook) hook(number, token);
              },
              token);
        });
        job.post([this, rows = producer->rowCount(), pages = store->count()] { done(rows, pages); });
      },
      [this](std::exception_ptr failure) { fail(asReportError(failure)); });
}

void PageProduction::opening(const ReportFrame& frame, const PageMetrics& metrics, const ReportPlan& plan,
                             std::function<odbc::Connection()> connect) {
  frame_ = frame;
  frame_.totalPages = 0;
  metrics_ = metrics;
  state_ = State::Producing;
  emit opened();
  if (countMode_ == Count::AtTheEnd) return;
  // The count runs beside the rows, on a connection of its own: page 1 does not wait for it. A count that
  // fails only leaves the total unknown until the last page is in.
  count_.start([this, plan, connect](jobs::Job& job) {
    ReportProducer counter(connect(), plan);
    counter.count(job.token());
    job.post([this, pages = counter.pageCount()] { counted(pages); });
  });
}

void PageProduction::pageStored(int number) {
  if (!isRunning() || number <= pageCount_) return;
  pageCount_ = number;
  if (frame_.totalPages > 0 && frame_.totalPages < pageCount_) setTotal(pageCount_);
  emit pagesAdded(pageCount_);
}

void PageProduction::counted(int pages) {
  if (!isRunning()) return;
  // Rows added since the count began can make more pages than it found: the total is never below the pages
  // there are.
  setTotal(std::max(pages, pageCount_));
}

void PageProduction::done(qint64 rows, int pages) {
  if (!isRunning()) return;
  pageStored(pages);
  rowCount_ = rows;
  setTotal(pageCount_);
  end(State::Finished);
}

void PageProduction::fail(const RuntimeError& error) {
  if (!isRunning()) return;
  failure_ = error;
  end(State::Failed);
}

void PageProduction::cancel() {
  if (!isRunning()) return;
  end(State::Cancelled);
}

void PageProduction::end(State state) {
  pages_.cancel();
  count_.cancel();
  state_ = state;
  if (state != State::Finished) {
    frame_.incomplete = true;
    setTotal(pageCount_);
  }
  emit ended();
}

void PageProduction::setTotal(int total) {
  if (frame_.totalPages == total) return;
  frame_.totalPages = total;
  emit totalChanged(total);
}

}  // namespace suite::report_runner
