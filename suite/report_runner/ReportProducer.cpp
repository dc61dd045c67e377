#include "ReportProducer.h"

#include "Handoff.h"
#include "LineBuilder.h"
#include "suite/jobs/CancelToken.h"
#include "suite/odbc/BlockReader.h"
#include "suite/odbc/Statement.h"

namespace suite::report_runner {

namespace {

// ODBC numbers parameters from 1, so list element 0 fills the first question mark.
void bindAll(odbc::Statement& statement, const QVariantList& parameters) {
  for (int i = 0; i < parameters.size(); ++i) statement.bindParameter(i + 1, parameters[i]);
}

// Every this-many rows the passes look at their token between the driver's calls; a call in progress is
// stopped by the statement's cancel.
constexpr qint64 kRowsBetweenLooks = 256;

// The rows handed from the reading thread to the lines' step at a time, and how many such blocks, and pages,
// may wait between the steps: enough to ride out a step's hiccup, few enough for the memory of a few pages.
// The reading runs at most about a thousand rows ahead of the page being handed over, so a connection lost
// while a page is handed over is still met by the reads of a larger report.
constexpr qint64 kRowsPerBlock = 128;
constexpr size_t kBlocksInFlight = 4;
constexpr size_t kPagesInFlight = 4;

}  // namespace

ReportProducer::ReportProducer(odbc::Connection connection, ReportPlan plan)
    : connection_(std::move(connection)), plan_(std::move(plan)) {}

std::function<odbc::Connection()> ReportProducer::connectionOpener() const {
  return connection_.opener();
}

void ReportProducer::count(const jobs::CancelToken& token) {
  odbc::Statement statement(connection_);
  statement.setQueryTimeout(kQueryTimeoutSeconds);
  const auto cancel = token.onCancel([&statement] { statement.cancel(); });
  // A token cancelled before this point ends the pass before the query is prepared.
  token.throwIfCancelled();
  statement.prepare(plan_.countSql());
  bindAll(statement, plan_.where.parameters);
  statement.execute();

  Paginator paginator(plan_.metrics, plan_.frame.pageHeight, [](Page&&) {});
  LineBuilder layout(plan_, paginator, false);
  const int keyCount = int(plan_.countKeys.size());
  std::vector<QVariant> values(size_t(plan_.selectSql.size()));
  rowCount_ = 0;
  while (statement.fetch()) {
    // The result holds the keys first, then the row count: with countKeys {4, 2}, result columns 0
    // and 1 go to slots 4 and 2, and column 2 is the count. Slots that are no key stay null.
    for (int k = 0; k < keyCount; ++k) values[size_t(plan_.countKeys[size_t(k)])] = statement.value(k);
    const qint64 n = statement.value(keyCount).toLongLong();
    rowCount_ += n;
    for (qint64 i = 0; i < n; ++i) {
      if (i % kRowsBetweenLooks == 0) token.throwIfCancelled();
      layout.row(values);
    }
  }
  layout.finish();
  paginator.finish();
  pageCount_ = paginator.pageCount();
  plan_.frame.totalPages = pageCount_;
}

void ReportProducer::produce(const std::function<void(Page&&)>& sink, const jobs::CancelToken& token,
                             const std::function<void(qint64)>& progress) {
  odbc::Statement statement(connection_);
  statement.setQueryTimeout(kQueryTimeoutSeconds);
  const auto cancel = token.onCancel([&statement] { statement.cancel(); });
  token.throwIfCancelled();
  statement.prepare(plan_.rowsSql());
  bindAll(statement, plan_.where.parameters);
  statement.execute();
  odbc::BlockReader reader(statement);
  const size_t columns = size_t(reader.columnCount());

  // Three steps, each in a thread of its own where the pool has one free: this one reads the rows, the next
  // builds their lines (cells formatted, groups and totals) and breaks them into pages, the last hands the
  // pages over (to the PDF writer, to the preview's store). The order of rows and pages is kept throughout.
  // Declared in this order so that the lines' step, which hands pages to the pages' step, stops first.
  Handoff<Page> pages(
      kPagesInFlight, [&](Page&& page) { sink(std::move(page)); }, token);
  qint64 laidOut = 0;
  Paginator paginator(plan_.metrics, plan_.frame.pageHeight, [&](Page&& page) {
    token.throwIfCancelled();
    pages.push(std::move(page));
    if (progress) progress(laidOut);
  });
  LineBuilder layout(plan_, paginator, true);
  std::vector<QVariant> values(columns);
  Handoff<std::vector<QVariant>> lines(
      kBlocksInFlight,
      [&](std::vector<QVariant>&& block) {
        for (size_t at = 0; at < block.size(); at += columns) {
          std::move(block.begin() + qsizetype(at), block.begin() + qsizetype(at + columns), values.begin());
          ++laidOut;
          layout.row(values);
        }
      },
      token);

  qint64 rows = 0;
  std::vector<QVariant> block;
  block.reserve(kRowsPerBlock * columns);
  while (reader.next()) {
    for (int i = 0; i < int(columns); ++i) block.push_back(reader.value(i));
    ++rows;
    if (rows % kRowsPerBlock == 0) {
      token.throwIfCancelled();
      lines.push(std::move(block));
      block = {};
      block.reserve(kRowsPerBlock * columns);
    }
  }
  if (!block.empty()) lines.push(std::move(block));
  lines.finish();
  layout.finish();
  paginator.finish();
  pages.finish();
  rowCount_ = rows;
}

}  // namespace suite::report_runner
