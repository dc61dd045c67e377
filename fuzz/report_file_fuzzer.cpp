// Any text either reads as a report definition or is refused with ReportFileError naming a line of the text;
// nothing else may escape, crash or hang.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "suite/report_runner/report/ReportDefinition.h"

using suite::report_runner::ReportDefinition;
using suite::report_runner::ReportFileError;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  try {
    const ReportDefinition report = ReportDefinition::parse(text);
    if (report.source.isEmpty() || report.columns.empty()) std::abort();
    for (const auto& group : report.groups) ReportDefinition::labelFields(group.label);
  } catch (const ReportFileError& e) {
    if (e.line() < 0 || e.line() > text.count(u'\n') + 1) std::abort();
  }
  return 0;
}
