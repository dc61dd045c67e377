#pragma once

#include <QLocale>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "OutputFile.h"
#include "Page.h"
#include "Paginator.h"

class QPagedPaintDevice;
class QPainter;
class QPrinter;

namespace suite::report_runner {

class PagePainter;
class PageStore;
class PdfWriter;

// The outputs of a report, shared by the preview and the printer path: pages painted onto a paged device one
// after another, the PDF file as every PDF of ours is set up, and the exports of a finished (or cut short)
// report from its stored pages.
//
// An incomplete report (cancelled, or its read failed) is written only as what it is: its frame says so,
// every page painted from it carries the mark and counts the pages there are ("de N" of those), and its CSV
// says so in its first line. Every file goes through OutputFile: a failed write leaves no file that looks
// finished.

// Paints pages onto a paged device (a printer, a PDF), one after another as they come.
class PageWriter {
 public:
  // Throws OutputError (with `path`) when the device takes no painter.
  PageWriter(QPagedPaintDevice& device, const ReportFrame& frame, const PageMetrics& metrics,
             const QString& path = {});
  ~PageWriter();
  PageWriter(const PageWriter&) = delete;
  PageWriter& operator=(const PageWriter&) = delete;

  // The page is painted with the frame as it is at this moment (its total of pages, its mark).
  void add(const Page& page);
  int pages() const { return pages_; }
  // Ends the painting. Throws OutputError when the device refuses the end (a printer that failed).
  void finish();

 private:
  QPagedPaintDevice& device_;
  QString path_;
  std::unique_ptr<QPainter> painter_;
  std::unique_ptr<PagePainter> pagePainter_;
  int pages_ = 0;
};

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

// What a print dialog asked for, as QPrinter holds it: the pages (all, a range, or the one on screen), their
// order, and the copies, collated or not, which this prints itself when the printer does not.
struct PrintChoice {
  int currentPage = 1;  // for the dialog's "current page"
};
// The stored pages to a printer that is set up already (by a print dialog or not): the range, order, copies
// and collation it holds. Throws OutputError (path empty) when the printer refuses them, or when the range
// holds none of the report's pages.
void printPages(const StoredReport& report, QPrinter& printer, const PrintChoice& choice = {},
                const ExportProgress& progress = {});
// The page numbers, in the order they go to that printer, once per copy that this prints itself.
std::vector<int> pagesToPrint(const QPrinter& printer, int pages, const PrintChoice& choice);

}  // namespace suite::report_runner
