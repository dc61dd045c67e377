#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

#include "PreparedReport.h"
#include "runtime/RuntimeError.h"
#include "suite/jobs/Tracker.h"
#include "suite/report_runner/output/ReportExport.h"
#include "suite/report_runner/pages/Page.h"
#include "suite/report_runner/pages/Paginator.h"

namespace suite::report_runner {

class PageStore;
struct ReportPlan;

// The pages of one report on screen, made in the background: a job connects, checks the request against the
// database and reads the rows into pages, which go to a page store of their own as they are made; a second
// job counts the pages meanwhile on a connection of its own, so that page 1 waits for no count. Lives in the
// GUI thread; what the jobs make is told here through signals.
//
// The report ends finished, cancelled or failed. A cancelled or failed report keeps the pages it had and is
// incomplete: its frame says so (every page painted from it is marked) and its total is the pages it has.
// Closing the owner cancels both jobs, down to the database.
class PageProduction : public QObject {
  Q_OBJECT

 public:
  enum class State { Opening, Producing, Finished, Cancelled, Failed };
  // Called in the thread that hands the pages over after each page is stored, with the job's token (tests
  // hold the producer with it).
  using PageHook = std::function<void(int page, const jobs::CancelToken& token)>;
  // How the total of pages becomes known: counted beside the rows, or only when the last page is in (one
  // connection and one pass less; the total comes much later).
  enum class Count { Beside, AtTheEnd };

  explicit PageProduction(PreparedReport report, PageHook hook = {}, Count count = Count::Beside,
                          QObject* parent = nullptr);
  ~PageProduction() override;

  // Starts the jobs. Call once.
  void start();
  // Stops the jobs; the pages stored so far stay.
  void cancel();

  State state() const { return state_; }
  bool isRunning() const { return state_ == State::Opening || state_ == State::Producing; }
  bool isFinished() const { return state_ == State::Finished; }
  // Cancelled or failed: the pages there are, and no more.
  bool isIncomplete() const { return state_ == State::Cancelled || state_ == State::Failed; }
  // Why the report failed, once it has.
  const std::optional<runtime::RuntimeError>& failure() const { return failure_; }

  // The pages there are, 1 to pageCount().
  int pageCount() const { return pageCount_; }
  // The report's pages once known (counted, or all made); 0 until then.
  int totalPages() const { return frame_.totalPages; }
  // The rows read, once the report is finished.
  qint64 rowCount() const { return rowCount_; }
  // Known once opened().
  const ReportFrame& frame() const { return frame_; }
  const PageMetrics& metrics() const { return metrics_; }
  const PageStore& store() const { return *store_; }
  // What exports read: the pages there are, with the frame as it stands.
  StoredReport stored() const {
    return {*store_, pageCount_, frame_, metrics_, QLocale(report_.definition.locale)};
  }
  // The store, for work that reads it off the GUI thread and must keep it while it does.
  std::shared_ptr<const PageStore> sharedStore() const { return store_; }
  const PreparedReport& report() const { return report_; }

 signals:
  // The request has been checked against the database: frame() and metrics() are known.
  void opened();
  void pagesAdded(int count);
  // The total of pages is known, or has changed (it becomes the pages there are when the report ends).
  void totalChanged(int total);
  // Finished, cancelled or failed: state() says which.
  void ended();

 private:
  void opening(const ReportFrame& frame, const PageMetrics& metrics, const ReportPlan& plan,
               std::function<odbc::Connection()> connect);
  void pageStored(int number);
  void counted(int pages);
  void done(qint64 rows, int pages);
  void fail(const runtime::RuntimeError& error);
  void end(State state);
  void setTotal(int total);

  PreparedReport report_;
  PageHook hook_;
  Count countMode_;
  std::shared_ptr<PageStore> store_;
  State state_ = State::Opening;
  std::optional<runtime::RuntimeError> failure_;
  ReportFrame frame_;
  PageMetrics metrics_;
  int pageCount_ = 0;
  qint64 rowCount_ = 0;
  jobs::Tracker pages_{this};
  jobs::Tracker count_{this};
};

}  // namespace suite::report_runner
