#pragma once

#include <QVariant>
#include <atomic>
#include <functional>
#include <vector>

#include "Page.h"
#include "ReportPlan.h"
#include "suite/odbc/Connection.h"

namespace suite::report_runner {

// Runs a plan over its own connection: first the count pass, which gives the number of pages before a row is
// read, then the rows, streamed in blocks and laid out into pages that are handed over one by one. Memory
// stays that of one block and one page, however many rows match. Not thread-affine: the preview runs
// produce() in a worker thread, the printer and PDF paths in the caller's.
class ReportProducer {
 public:
  ReportProducer(odbc::Connection connection, ReportPlan plan);

  // The count pass. Throws odbc::Error.
  void count();
  qint64 rowCount() const { return rowCount_; }
  int pageCount() const { return pageCount_; }
  const ReportFrame& frame() const { return plan_.frame; }
  const ReportPlan& plan() const { return plan_; }

  // Reads the rows and hands over every page; stops early, without a last page, when `cancelled` turns true.
  // `progress` is told the rows read so far after each page. Throws odbc::Error.
  void produce(const std::function<void(Page&&)>& sink, const std::atomic_bool& cancelled,
               const std::function<void(qint64)>& progress = {});

 private:
  odbc::Connection connection_;
  ReportPlan plan_;
  qint64 rowCount_ = 0;
  int pageCount_ = 0;
};

}  // namespace suite::report_runner
