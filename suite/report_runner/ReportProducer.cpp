/*
 * Runs a report plan's two queries over one connection and feeds their rows through the same line
 * layout and paginator. The count pass replays each counted group as that many identical rows,
 * discards the pages and keeps their number; the row pass hands each finished page to the caller's
 * sink. Both share the plan, so a count that runs first leaves its page total in the frame that
 * later readers see.
 */
#include "ReportProducer.h"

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

  qint64 rows = 0;
  Paginator paginator(plan_.metrics, plan_.frame.pageHeight, [&](Page&& page) {
    // Checked before the hand-over, so pages flushed by the finish calls below are also withheld
    // after a cancel.
    token.throwIfCancelled();
    sink(std::move(page));
    if (progress) progress(rows);
  });
  LineBuilder layout(plan_, paginator, true);
  std::vector<QVariant> values(size_t(reader.columnCount()));
  while (reader.next()) {
    for (int i = 0; i < reader.columnCount(); ++i) values[size_t(i)] = reader.value(i);
    ++rows;
    layout.row(values);
    if (rows % kRowsBetweenLooks == 0) token.throwIfCancelled();
  }
  layout.finish();
  paginator.finish();
  // Reached only by a complete run; a cancelled or failed one leaves the earlier count in place.
  rowCount_ = rows;
}

}  // namespace suite::report_runner
