#pragma once

#include <QString>
#include <functional>

#include "Page.h"

namespace suite::report_runner {

// What a page makes of its report's frame, for those that show or plan it without laying a page out: the
// preview's find and its accessible names, the plan that breaks the criteria into the header's lines.

// The page number as the page shows it: "Página 3 de 51", or "Página 3 de …" while the total is unknown.
// Every page of a report that was cut short carries kIncompleteMark beside its title as well.
QString pageNumberText(const ReportFrame& frame, int number);
// The same with the total given (0 while unknown).
QString pageNumberText(int totalPages, int number);
extern const QString kIncompleteMark;

// How wide the page header draws a text on its criteria lines, in points.
using TextWidth = std::function<double(const QString& text)>;
TextWidth criteriaWidth(const ReportFrame& frame);

}  // namespace suite::report_runner
