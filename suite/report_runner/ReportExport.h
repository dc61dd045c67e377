#pragma once

#include <QString>
#include <memory>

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
  // The last pages, the fonts, and the file put in place. Throws OutputError.
  void commit();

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
};

// The stored pages as a PDF file. Throws OutputError.
void exportPdf(const StoredReport& report, const QString& path);
// The rows of the stored pages as CSV for a spreadsheet: UTF-8 with a byte order mark, ";" between fields, a
// header of the column captions. An incomplete report's first line says that it is. Throws OutputError.
void exportCsv(const StoredReport& report, const QString& path);
// The stored pages to a printer that is set up already. Throws OutputError (path empty) when the printer
// refuses them.
void printPages(const StoredReport& report, QPrinter& printer);

}  // namespace suite::report_runner
