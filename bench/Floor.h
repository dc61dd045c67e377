#pragma once

// The floor a report run is measured against: the same rows through the same ODBC driver, read with the ODBC
// API alone (bound columns, row arrays), and the same cell texts painted into a PDF with as little code as
// will do it. No grouping, no count pass, no elision: whatever the runner spends beyond this is its own.
//
// And the two limits beside it: what the driver delivers with bound columns and row arrays when nothing is
// done with the rows (fetch only), and the least painting that draws the runner's page (every text shaped
// once into glyph runs, drawn into QPdfWriter), as pages per second.

#include <QString>
#include <QStringList>
#include <functional>

namespace bench {

enum class ReportKind { ControlSheet, Valued };

// The report file the runner reads for a kind, and its name for the tables.
QString reportFileOf(ReportKind kind);
const char* nameOf(ReportKind kind);

// What is asked for: a report kind with the window's default selection, or with a text bound besides
// (IdArticulo >= 'A', every article still), which the runner hands the driver as a bound parameter.
struct Request {
  ReportKind kind = ReportKind::ControlSheet;
  bool textBound = false;
};

// The SQL the floor reads: the columns the report prints, the selection, in code order, as the runner's plan
// asks for them; with a text bound, one parameter marker for it.
QString floorSql(const Request& request);
// The text the marker is bound to.
QString textBoundValue();

// Reads every row of floorSql(request) and hands over its cells as the report prints them. Returns the rows.
// Throws std::runtime_error with the driver's message.
qint64 fetchCells(const QString& dataSource, const Request& request,
                  const std::function<void(const QStringList&)>& row);

// The driver's limit: every row of floorSql(request) into 1,024-row arrays of bound columns, nothing done
// with them. Returns the rows.
qint64 fetchOnly(const QString& dataSource, const Request& request);

struct FloorRun {
  qint64 rows = 0;
  int pages = 0;
  double firstPageSeconds = 0;  // from the call to the end of page 1
};
FloorRun floorPdf(const QString& dataSource, const Request& request, const QString& pdfPath);

// The painting limit: the first `pages` pages of the report (its rows read beforehand, untimed) drawn as the
// runner's page shows them, each text shaped once into glyph runs, into a QPdfWriter. Returns the seconds
// spent painting and writing, and the pages drawn.
struct PaintRun {
  int pages = 0;
  double seconds = 0;
};
PaintRun paintOnly(const QString& dataSource, const Request& request, const QString& pdfPath, int pages);

// The same rows as CSV with a header line, for the spreadsheet reference.
qint64 writeCsv(const QString& dataSource, const Request& request, const QString& csvPath);

}  // namespace bench
