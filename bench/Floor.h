#pragma once

// The floor a report run is measured against: the same rows through the same ODBC driver, read with the ODBC
// API alone (bound columns, row arrays), and the same cell texts painted into a PDF with as little code as
// will do it. No grouping, no count pass, no elision: whatever the runner spends beyond this is its own.

#include <QString>
#include <QStringList>
#include <functional>

namespace bench {

enum class ReportKind { ControlSheet, Valued };

// The report file the runner reads for a kind, and its name for the tables.
QString reportFileOf(ReportKind kind);
const char* nameOf(ReportKind kind);

// The SQL the floor reads: the columns the report prints, the window's default selection (not suspended), in
// code order, as the runner's plan asks for them.
QString floorSql(ReportKind kind);

// Reads every row of floorSql(kind) and hands over its cells as the report prints them. Returns the rows.
// Throws std::runtime_error with the driver's message.
qint64 fetchCells(const QString& dataSource, ReportKind kind,
                  const std::function<void(const QStringList&)>& row);

struct FloorRun {
  qint64 rows = 0;
  int pages = 0;
  double firstPageSeconds = 0;  // from the call to the end of page 1
};
FloorRun floorPdf(const QString& dataSource, ReportKind kind, const QString& pdfPath);

// The same rows as CSV with a header line, for the spreadsheet reference.
qint64 writeCsv(const QString& dataSource, ReportKind kind, const QString& csvPath);

}  // namespace bench
