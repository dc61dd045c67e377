#pragma once

#include <QString>

#include "components/ReportRunner.h"

namespace suite::report_runner {

// The ranges as a record-selection formula: "{T.F} >= 'from'" and "{T.F} <= 'to'" for each bound that is
// given (a blank bound is not given; one that is given goes in untrimmed), joined with " AND " in index
// order; empty when no bound is given. A bound of character data (ADO type 129, and any type that is not a
// number) is quoted with quoteText, so that parseFormula reads back exactly the text typed; a bound of a
// numeric type that reads as a number is written as that number.
QString buildSelection(const components::RangeCriteria& criteria);

}  // namespace suite::report_runner
