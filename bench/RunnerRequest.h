#pragma once

// The request the window sends for each report kind with its default settings (every article that is not
// suspended, in code order, no grouping, price class 1, no VAT), handed to the report runner directly; with a
// text bound, the article-code box's "from" set to "A" besides.

#include <QString>

#include "Floor.h"

namespace suite::report_runner {
class ReportRunner;
struct ReportPlan;
}  // namespace suite::report_runner

namespace bench {

// The folder holding reports/ (the source tree), for the runner's AppFolder.
QString appFolder();

// Prints the report through the runner, to its PDF output when one is set, else to its destination (on
// screen it returns once page 1 is shown).
void printReport(suite::report_runner::ReportRunner& runner, const QString& dataSource,
                 const Request& request);

// The plan the runner makes for the request on that data source (connecting and asking the catalogue as it
// does): its rows' SQL, parameters, columns and page frame, for the references that must read and draw
// exactly what the report does.
suite::report_runner::ReportPlan planOf(const QString& dataSource, const Request& request);

// The connection string as the window builds it for the data source (no password on the demo database).
QString connectionOf(const QString& dataSource);

// The data source that the run measures: BENCH_DSN, by default STOCK.
QString dataSource();

}  // namespace bench
