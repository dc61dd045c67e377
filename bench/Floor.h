#pragma once

// The references a report run is measured against.
//
// The driver's limit, which the goals are measured against: the runner's own SQL for the request (the plan it
// makes: its columns, WHERE with its parameters, ORDER BY), executed through the same ODBC driver and fetched
// into 1,024-row arrays of bound columns with nothing done with the rows. No report can be faster than the
// rows it prints.
//
// A peer, not a floor: a plain single-threaded QPdfWriter program that reads the same SQL, counts its rows
// first with the runner's count statement (for "de N") and draws the report's page with QPainter::drawText
// where the runner's layout puts it: the header's texts, the column captions, the rules, the rows' cells
// (texts elided to their column, figures in their unit's format), the blank column's line, the total with its
// lines per unit, the footer and "Página n de N", breaking pages where the runner does. Simpler than the
// runner: a figure wider than its column takes the room to its left; a grouped report is refused (the
// benchmark's requests have no groups). bench/pdf_peer.py draws the same page with pycairo and reportlab.

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <vector>

namespace bench {

enum class ReportKind { ControlSheet, Valued };

// The report file the runner reads for a kind, and its name for the tables.
QString reportFileOf(ReportKind kind);
const char* nameOf(ReportKind kind);

// What is asked for: a report kind with the window's default selection, or with a text bound besides
// (IdArticulo >= 'A', every article still), which the runner hands the driver as its SQL writer does.
struct Request {
  ReportKind kind = ReportKind::ControlSheet;
  bool textBound = false;
};

// The text the bound compares with.
QString textBoundValue();

// The runner's statement for the request, as its plan has it.
struct ExactSql {
  QString sql;
  QVariantList parameters;
  // The result columns that the runner reads as their bytes (ReportPlan::textAsBytes): bound as bytes here
  // too, whatever type the driver describes them as.
  std::vector<int> textAsBytes;
};
// Connects and asks the catalogue as the runner does. Throws what the runner throws.
ExactSql exactSql(const QString& dataSource, const Request& request);

// The driver's limit: connects, executes the statement and fetches every row into 1,024-row arrays of bound
// columns (text as wide characters, everything else as doubles). Returns the rows. Throws
// std::runtime_error with the driver's message.
qint64 fetchOnly(const QString& dataSource, const ExactSql& sql);

struct FloorRun {
  qint64 rows = 0;
  int pages = 0;
  double firstPageSeconds = 0;  // from the call to the end of page 1
};
// The QPdfWriter peer, from the plan (untimed, built first) to the file closed.
FloorRun floorPdf(const QString& dataSource, const Request& request, const QString& pdfPath);

// The same rows' cells, as the peer formats them, as CSV with a header line, for the spreadsheet peer.
qint64 writeCsv(const QString& dataSource, const Request& request, const QString& csvPath);

// The plan of the request as JSON, for the peers in other languages (bench/pdf_peer.py): the statements with
// their parameters, what each printed column shows and how it writes its figures, the page's texts, columns,
// heights and fonts. Throws std::runtime_error when the file cannot be written.
void writePlanJson(const QString& dataSource, const Request& request, const QString& jsonPath);

}  // namespace bench
