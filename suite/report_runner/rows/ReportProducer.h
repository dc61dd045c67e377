#pragma once

#include <QVariant>
#include <functional>
#include <vector>

#include "ReportPlan.h"
#include "suite/odbc/Connection.h"
#include "suite/report_runner/pages/Page.h"

namespace suite::jobs {
class CancelToken;
}

namespace suite::report_runner {

// Runs a plan over its own connection: the count pass, which gives the number of pages before a row is read,
// and the rows, streamed in blocks and laid out into pages that are handed over one by one. Memory stays that
// of one block and one page, however many rows match. Not thread-affine: made in one thread, used in another.
//
// Both passes can be stopped through a cancel token, which also cancels the statement at the database, and
// each statement has a time-out of its own where the driver enforces one, so that no read runs for ever.
class ReportProducer {
 public:
  static constexpr int kQueryTimeoutSeconds = 600;

  ReportProducer(odbc::Connection connection, ReportPlan plan);

  // The count pass: one query that the database plans itself, counting the rows of each innermost group (or
  // of the whole report), laid out by height alone. Throws odbc::Error, and jobs::Cancelled.
  void count(const jobs::CancelToken& token);
  qint64 rowCount() const { return rowCount_; }
  int pageCount() const { return pageCount_; }
  const ReportFrame& frame() const { return plan_.frame; }
  const ReportPlan& plan() const { return plan_; }

  // Reads the rows and hands over every page, in order. The rows are read in this thread while their lines
  // and pages are made and handed over in jobs of the pool (or here, when the pool has no thread free), so
  // `sink` and `progress` may be called in another thread than the caller's, one call at a time. `progress`
  // is told the rows laid out so far after each page. Throws odbc::Error, what `sink` throws, and
  // jobs::Cancelled once the token is cancelled (without a last page then).
  void produce(const std::function<void(Page&&)>& sink, const jobs::CancelToken& token,
               const std::function<void(qint64)>& progress = {});

  // Makes another connection like the producer's, in any thread: for a count beside the rows.
  std::function<odbc::Connection()> connectionOpener() const;

  // The producer's connection, for another report once this one has read its rows; the producer is done with.
  odbc::Connection takeConnection() && { return std::move(connection_); }
  // Whether the rows' statement could run at all: false until it has executed.
  bool executed() const { return executed_; }
  // Whether the plan was built on what the catalogue said for an earlier report.
  bool describedBefore = false;

 private:
  odbc::Connection connection_;
  ReportPlan plan_;
  qint64 rowCount_ = 0;
  int pageCount_ = 0;
  bool executed_ = false;
};

}  // namespace suite::report_runner
