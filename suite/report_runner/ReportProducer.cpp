#include "ReportProducer.h"

#include "LineBuilder.h"
#include "suite/odbc/BlockReader.h"
#include "suite/odbc/Statement.h"

namespace suite::report_runner {

namespace {

void bindAll(odbc::Statement& statement, const QVariantList& parameters) {
  for (int i = 0; i < parameters.size(); ++i) statement.bindParameter(i + 1, parameters[i]);
}

}  // namespace

ReportProducer::ReportProducer(odbc::Connection connection, ReportPlan plan)
    : connection_(std::move(connection)), plan_(std::move(plan)) {}

void ReportProducer::count() {
  odbc::Statement statement(connection_);
  statement.prepare(plan_.countSql());
  bindAll(statement, plan_.where.parameters);
  statement.execute();

  Paginator paginator(plan_.metrics, plan_.frame.pageHeight, [](Page&&) {});
  LineBuilder layout(plan_, paginator, false);
  const int keyCount = int(plan_.countKeys.size());
  std::vector<QVariant> values(size_t(plan_.selectSql.size()));
  rowCount_ = 0;
  while (statement.fetch()) {
    for (int k = 0; k < keyCount; ++k) values[size_t(plan_.countKeys[size_t(k)])] = statement.value(k);
    const qint64 n = statement.value(keyCount).toLongLong();
    rowCount_ += n;
    for (qint64 i = 0; i < n; ++i) layout.row(values);
  }
  layout.finish();
  paginator.finish();
  pageCount_ = paginator.pageCount();
  plan_.frame.totalPages = pageCount_;
}

void ReportProducer::produce(const std::function<void(Page&&)>& sink, const std::atomic_bool& cancelled,
                             const std::function<void(qint64)>& progress) {
  odbc::Statement statement(connection_);
  statement.prepare(plan_.rowsSql());
  bindAll(statement, plan_.where.parameters);
  statement.execute();
  odbc::BlockReader reader(statement);

  qint64 rows = 0;
  bool stop = false;
  Paginator paginator(plan_.metrics, plan_.frame.pageHeight, [&](Page&& page) {
    if (!stop) sink(std::move(page));
    if (progress) progress(rows);
    stop = stop || cancelled.load();
  });
  LineBuilder layout(plan_, paginator, true);
  std::vector<QVariant> values(size_t(reader.columnCount()));
  while (!stop && reader.next()) {
    for (int i = 0; i < reader.columnCount(); ++i) values[size_t(i)] = reader.value(i);
    ++rows;
    layout.row(values);
    if ((rows & 0xff) == 0 && cancelled.load()) stop = true;
  }
  if (stop) return;
  layout.finish();
  paginator.finish();
}

}  // namespace suite::report_runner
