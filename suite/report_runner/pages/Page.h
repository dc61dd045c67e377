#pragma once

// A report as pages of lines: what the paginator makes, the painter draws, the preview keeps and searches,
// and CSV export reads. Texts are final (formatted); only positions are left to the painter.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

namespace suite::report_runner {

// UnitTotal: the figures of one unit under a group footer or the total, when the rows counted in several.
enum class LineKind { Row, GroupHeader, GroupFooter, Total, Message, UnitTotal };

struct Line {
  LineKind kind = LineKind::Row;
  int level = 0;            // of a group header or footer: 0 for the outermost grouping
  QString label;            // group header and footer, total, message
  QStringList cells;        // a row's cells; for footers and the total, the cells of the totalled columns
  QStringList key;          // a group header's code and name, which the spreadsheet exports give its rows
  double keepWithNext = 0;  // points that must fit after this line on the same page (a header keeps its row)

  friend bool operator==(const Line&, const Line&) = default;
};

struct Page {
  int number = 0;  // from 1
  std::vector<Line> lines;

  friend bool operator==(const Page&, const Page&) = default;
};

struct FrameColumn {
  QString caption;
  int counts =
      -1;  // a blank column to write a count of this other column in: the workbook adds the difference
  double widthPoints = 0;
  int align = 0;  // Qt::Alignment
  bool blank = false;
  bool total = false;
  bool numeric = false;  // its cells are numbers, drawn whole: a number is never cut short
};

// A grouping of the report's rows, as the spreadsheet exports give it to each row: the group's code and name.
struct FrameGroup {
  QString caption;      // "Rubro": the code's column
  QString nameCaption;  // "Nombre del rubro": the name's
};

// What every page of one report shares: the page header's texts and the columns.
struct ReportFrame {
  QString company;
  QString title;
  QString sortCaption;
  QString criteria;           // the request's criteria in words, phrases joined by " · "
  QStringList criteriaLines;  // ... broken into the lines the page header shows
  QString printedAt;
  QDateTime printedWhen;  // the same, for a workbook's date cell
  QString documentName;   // title and date: the preview's window title, an exported file's name
  QString footer;
  std::vector<FrameColumn> columns;
  std::vector<FrameGroup> groups;  // the active groupings, outermost first
  int totalPages = 0;              // 0 while unknown
  bool incomplete = false;  // the report was cut short (cancelled, or its read failed): every page says so
  double pageWidth = 595;   // points, A4 portrait
  double pageHeight = 842;
  int fontPixels = 8;  // in points, on a painter scaled to points
};

}  // namespace suite::report_runner
