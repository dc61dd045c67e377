#pragma once

// What the spreadsheet exports share: the stored pages read back in order, the lines that only repeat a group
// at a page's top told apart, and the report's figures read back as numbers.

#include <QLocale>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "ReportExport.h"
#include "suite/report_runner/pages/Page.h"

namespace suite::report_runner {

// Every stored page in order, to `add`, then to `progress` but for the last one, which the export tells
// (tellLastPage) once its file is whole. Throws OutputError (with `path`) for a page that cannot be read
// back.
void readStoredPages(const StoredReport& report, const QString& path, const ExportProgress& progress,
                     const std::function<void(Page&&)>& add);
// The last page to `progress`, right before the export's file goes into place: the last moment at which a
// cancel stops it.
void tellLastPage(const StoredReport& report, const ExportProgress& progress);

// Pages repeat the headers of the groups that go on over their break ("Rubro 3 (continuación)"); a table of
// the report's lines wants each group once. Fed every line in order, tells the repeats.
class RepeatedHeaders {
 public:
  // True for a header that only names again a group still open.
  bool isRepeat(const Line& line);

 private:
  QStringList open_;  // the label of each open group level
};

// The spreadsheet exports give every line the code and name of each group it belongs to, so that a sheet can
// filter or pivot by them. Fed every line in order (repeated headers included), tells those of each line: two
// cells a grouping of the frame, empty for a grouping the line is outside of (the total, a message).
class GroupKeys {
 public:
  explicit GroupKeys(size_t groups) : keys_(groups) {}
  QStringList of(const Line& line);

 private:
  std::vector<QStringList> keys_;  // the code and name of each open level
  int depth_ = 0;                  // how many levels the lines that follow belong to
};

// A figure as the report wrote it, read back: its value, its decimals, and its digits as programs of any
// locale read them ("-1234.50": a point before the decimals, no thousands separator), which hold every digit
// of a figure too long for a double. Nothing for a text that is no plain number of that locale (digits, its
// separators, a sign).
struct Figure {
  double value = 0;
  int decimals = 0;
  QString plain;
  // Whether the double holds every digit of the figure.
  bool fitsDouble() const;
};
std::optional<Figure> readFigure(const QString& text, const QLocale& locale);

}  // namespace suite::report_runner
