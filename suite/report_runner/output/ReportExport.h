#pragma once

#include <QLocale>
#include <QPageLayout>
#include <QPrinter>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "OutputFile.h"
#include "PrintSubmitter.h"
#include "suite/report_runner/pages/Page.h"
#include "suite/report_runner/pages/Paginator.h"

namespace suite::report_runner {

class PageStore;
class PdfWriter;

// The outputs of a report, shared by the preview and the printer path: the PDF file as every PDF of ours is
// set up, the exports of a finished (or cut short) report from its stored pages, and its prints, which are
// that PDF too: written to the file a print dialog names, or handed to the printer once it is complete.
//
// An incomplete report (cancelled, or its read failed) is written only as what it is: its frame says so,
// every page painted from it carries the mark and counts the pages there are ("de N" of those), and its CSV
// says so in its first line. Every file goes through OutputFile: a failed write leaves no file that looks
// finished, and a print that is cancelled or fails reaches no printer.

// A report as a PDF file: the one place where a PDF of ours is set up (our PDF writer, title, creator).
// Written in full or not at all (OutputFile): without commit() nothing is left at the path.
class PdfDocument {
 public:
  // The frame must stay as it is until commit(). Throws OutputError.
  PdfDocument(const QString& path, const ReportFrame& frame, const PageMetrics& metrics);
  ~PdfDocument();
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  // Pages come in order.
  void add(Page page);
  int pages() const { return pages_; }
  // The last pages, the fonts, and the file put in place. `beforePlacing` runs once the file is whole, just
  // before it goes into place: what it throws (a cancel) still leaves nothing. Throws OutputError.
  void commit(const std::function<void()>& beforePlacing = {});

 private:
  OutputFile file_;
  std::unique_ptr<PdfWriter> writer_;
  int pages_ = 0;
};

// The pages a report has, as its exports read them.
struct StoredReport {
  const PageStore& store;
  int pages;  // pages 1 to pages are there
  const ReportFrame& frame;
  const PageMetrics& metrics;
  QLocale locale;  // the one its figures are written in, for a spreadsheet to read them back as numbers
};

// Told of every page an export has read, in the exporting thread; of an export's last page only once its
// file is whole, just before the file goes into place. It may throw (jobs::Cancelled) to stop the export,
// which then leaves no file behind; that last call is the last moment at which it can.
using ExportProgress = std::function<void(int page)>;

// The stored pages as a PDF file. Throws OutputError.
void exportPdf(const StoredReport& report, const QString& path, const ExportProgress& progress = {});
// The rows of the stored pages as CSV as RFC 4180 has it, for a program or a spreadsheet of any locale: UTF-8
// with a byte order mark, commas between fields, CRLF, quotes doubled, every record with the same fields, a
// header of the column captions. The figures of number columns are written alike in every locale, a point
// before their decimals and no thousands separator (1948.41). A cell that a spreadsheet would run as a
// formula (one that starts with = + - @, a tab or a carriage return, and is no number) starts with an
// apostrophe instead. An incomplete report's first record says that it is. Throws OutputError.
void exportCsv(const StoredReport& report, const QString& path, const ExportProgress& progress = {});
// The report as an XLSX workbook that any spreadsheet reads alike: the report's company, title, date, sort
// and criteria on top, a header of the column captions, then one row for each line of the report (group
// headers, rows, subtotals, unit lines, the total), figures as numbers in a format of their decimals, texts
// as texts, columns as wide as the page gives them. Written row by row in constant memory; a report longer
// than a sheet goes on in further sheets. An incomplete report says so above its header. Throws
// OutputError.
void exportXlsx(const StoredReport& report, const QString& path, const ExportProgress& progress = {});

// What a print dialog asked for beyond what QPrinter holds.
struct PrintChoice {
  int currentPage = 1;  // for the dialog's "current page"
};
// A print as it is carried out, read from the printer's settings in the thread that owns the printer, so
// that the printing thread never touches it.
struct PrintOrder {
  std::vector<int> pages;  // in the order they are printed
  QString file;            // print to file: the PDF's path; empty for a printer
  PrintJob job;            // for a printer: its queue, the title, copies, collation, sides, paper
};
// The print a printer is set up for (by a print dialog or not): the range, order, copies and collation it
// holds. To a file the copies are pages of the PDF; a printer is told them with the job and makes them.
PrintOrder printOrder(const QPrinter& printer, int pages, const PrintChoice& choice);
// The page numbers, in the order they go to that printer, once per copy that the PDF itself holds.
std::vector<int> pagesToPrint(const QPrinter& printer, int pages, const PrintChoice& choice);
// The printer's duplex as the job's "sides".
QByteArray cupsSides(QPrinter::DuplexMode duplex, QPageLayout::Orientation orientation);
// The job for the printer a report goes to without a dialog: its own settings, on the report's paper.
PrintJob defaultPrintJob(const QString& printer, const ReportFrame& frame);

// The order's pages as one PDF, put at the order's file in full or not at all, or handed to the submitter
// once written in full to a temporary file that goes afterwards. `progress` is told of every page printed, of
// the last only once the PDF is whole, right before it goes into place or to the printer: a cancel up to then
// leaves the file as it was and prints nothing.
// Returns the printing system's job number (0 for a file). Throws OutputError (no path when the printer
// refused it), or what `progress` throws.
int printPages(const StoredReport& report, const PrintOrder& order, PrintSubmitter& submitter,
               const ExportProgress& progress = {});

}  // namespace suite::report_runner
