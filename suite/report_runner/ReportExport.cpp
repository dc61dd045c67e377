/*
 * Turns a report's pages into output: painted one after another onto a paged device, gathered into
 * a PDF, or reduced to their rows as CSV. Both file exports run the same way: readStoredPages()
 * hands over the pages, tellLastPage() reports the last one once the content is whole, and only
 * then does commit() put the file in place, so an exception on the way leaves it uncommitted.
 * Printing reads the store itself, in the order that pagesToPrint() works out, and aborts the job
 * if a page or the progress callback fails.
 */
#include "ReportExport.h"

#include <QPainter>
#include <QPrinter>
#include <QTextStream>
#include <algorithm>
#include <functional>

#include "PagePainter.h"
#include "PageStore.h"
#include "PdfWriter.h"
#include "export/StoredLines.h"

namespace suite::report_runner {

namespace {

// A field as RFC 4180 quotes it.
QString csvField(const QString& text) {
  if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
    return text;
  QString quoted = text;
  quoted.replace(u'"', QStringLiteral("\"\""));
  return u'"' + quoted + u'"';
}

// A figure of a number column goes out as programs and spreadsheets of any locale read it: a point before
// its decimals and no thousands separator ("1.948,41" is written 1948.41). A cell that a spreadsheet would
// read as a formula (and so run: =HYPERLINK, =cmd|...) is given a leading apostrophe, which spreadsheets
// show as text.
QString csvCell(const QString& text, bool numeric, const QLocale& locale) {
  // Figures are tried before the formula check: a negative number also starts with a minus sign
  // and would otherwise get an apostrophe. What doesn't read as a figure goes on as text, even in
  // a number column.
  if (const std::optional<Figure> figure = numeric ? readFigure(text, locale) : std::nullopt) {
    return QString::number(figure->value, 'f', figure->decimals);
  }
  static const QString kFormulaStarts = QStringLiteral("=+-@\t\r");
  if (text.isEmpty() || !kFormulaStarts.contains(text.front())) return csvField(text);
  return csvField(u'\'' + text);
}

// The header and the incomplete mark are passed with an empty frame, so that their cells are
// treated as text.
QString csvRecord(const QStringList& cells, const ReportFrame& frame, const QLocale& locale) {
  QStringList fields;
  fields.reserve(cells.size());
  for (qsizetype i = 0; i < cells.size(); ++i) {
    const bool numeric = i < qsizetype(frame.columns.size()) && frame.columns[size_t(i)].numeric;
    fields << csvCell(cells[i], numeric, locale);
  }
  return fields.join(u',') + QStringLiteral("\r\n");
}

}  // namespace

PageWriter::PageWriter(QPagedPaintDevice& device, const ReportFrame& frame, const PageMetrics& metrics,
                       const QString& path)
    : device_(device),
      path_(path),
      painter_(std::make_unique<QPainter>()),
      pagePainter_(std::make_unique<PagePainter>(frame, metrics)) {
  if (!painter_->begin(&device_)) {
    throw OutputError(path_, QStringLiteral("el dispositivo no acepta el informe"));
  }
  painter_->scale(pointScale(device_), pointScale(device_));
}

PageWriter::~PageWriter() {
  // Still active when finish() was not reached, as after an exception; the painting has to end
  // before the device goes.
  if (painter_->isActive()) painter_->end();
}

void PageWriter::add(const Page& page) {
  // The device starts on its first page, so a new one is asked for only from the second on;
  // otherwise a blank sheet would come first.
  if (pages_ > 0) device_.newPage();
  pagePainter_->paint(*painter_, page);
  ++pages_;
}

void PageWriter::finish() {
  if (!painter_->end()) throw OutputError(path_, QStringLiteral("el dispositivo no aceptó el informe"));
}

PdfDocument::PdfDocument(const QString& path, const ReportFrame& frame, const PageMetrics& metrics)
    : file_(path) {
  PdfWriter::Options options;
  options.title = frame.title;
  options.creator = QStringLiteral("Dalvemo");
  writer_ = std::make_unique<PdfWriter>(file_.device(), frame, metrics, options);
}

// The writer's threads stop before the file goes, which then leaves nothing behind.
PdfDocument::~PdfDocument() = default;

void PdfDocument::add(Page page) {
  writer_->addPage(std::move(page));
  ++pages_;
}

void PdfDocument::commit(const std::function<void()>& beforePlacing) {
  const bool written = writer_->finish();
  // The writer goes before the file is placed, so that nothing of it can still use the device.
  // add() must not be called after this.
  writer_.reset();
  if (!written) throw OutputError(file_.path(), file_.errorString());
  if (beforePlacing) beforePlacing();
  file_.commit();
}

void exportPdf(const StoredReport& report, const QString& path, const ExportProgress& progress) {
  PdfDocument pdf(path, report.frame, report.metrics);
  readStoredPages(report, path, progress, [&](Page&& page) { pdf.add(std::move(page)); });
  pdf.commit([&] { tellLastPage(report, progress); });
}

void exportCsv(const StoredReport& report, const QString& path, const ExportProgress& progress) {
  OutputFile file(path);
  QTextStream out(&file.device());
  out.setEncoding(QStringConverter::Utf8);
  out.setGenerateByteOrderMark(true);  // so that spreadsheets read the accents right
  const auto columns = qsizetype(report.frame.columns.size());
  if (report.frame.incomplete) {
    // Padded to the width of the other records: with 5 columns the mark is followed by 4 empty
    // fields.
    QStringList mark(std::max<qsizetype>(1, columns));
    mark[0] = QStringLiteral("INFORME INCOMPLETO: solo las filas de las %1 páginas que se llegaron a leer")
                  .arg(report.pages);
    out << csvRecord(mark, {}, report.locale);
  }
  QStringList header;
  for (const FrameColumn& c : report.frame.columns) header << c.caption;
  out << csvRecord(header, {}, report.locale);
  readStoredPages(report, path, progress, [&](Page&& page) {
    for (const Line& line : page.lines) {
      if (line.kind != LineKind::Row) continue;
      QStringList cells = line.cells;
      // Short rows are filled up with empty fields; the max keeps resize() from cutting a longer
      // one.
      cells.resize(std::max(columns, cells.size()));
      out << csvRecord(cells, report.frame, report.locale);
    }
  });
  // QTextStream holds text back in its buffer, so it is pushed to the device before the file is
  // committed.
  out.flush();
  tellLastPage(report, progress);
  file.commit();
}

std::vector<int> pagesToPrint(const QPrinter& printer, int pages, const PrintChoice& choice) {
  std::vector<int> chosen;
  switch (printer.printRange()) {
    case QPrinter::PageRange: {
      const QPageRanges ranges = printer.pageRanges();
      for (int n = 1; n <= pages; ++n) {
        if (ranges.isEmpty() || ranges.contains(n)) chosen.push_back(n);
      }
      break;
    }
    case QPrinter::CurrentPage:
      if (choice.currentPage >= 1 && choice.currentPage <= pages) chosen.push_back(choice.currentPage);
      break;
    case QPrinter::AllPages:
    case QPrinter::Selection:
      for (int n = 1; n <= pages; ++n) chosen.push_back(n);
      break;
  }
  // Reversed before the copies are made, so that each collated copy runs from last to first.
  if (printer.pageOrder() == QPrinter::LastPageFirst) std::reverse(chosen.begin(), chosen.end());
  // A printer that makes its copies itself (CUPS) was told their number and collation with the job.
  const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
  if (copies == 1) return chosen;
  std::vector<int> sequence;
  sequence.reserve(chosen.size() * size_t(copies));
  // Pages 1, 2, 3 in two copies go out as 1, 2, 3, 1, 2, 3 when collated, and as 1, 1, 2, 2, 3, 3
  // when not.
  if (printer.collateCopies()) {
    for (int c = 0; c < copies; ++c) sequence.insert(sequence.end(), chosen.begin(), chosen.end());
  } else {
    for (int n : chosen) sequence.insert(sequence.end(), size_t(copies), n);
  }
  return sequence;
}

void printPages(const StoredReport& report, QPrinter& printer, const PrintChoice& choice,
                const ExportProgress& progress) {
  const std::vector<int> sequence = pagesToPrint(printer, report.pages, choice);
  // Checked before the writer begins painting, so that no job is started without pages.
  if (sequence.empty()) {
    throw OutputError(QString(), QStringLiteral("las páginas elegidas no están en el informe"));
  }
  PageWriter writer(printer, report.frame, report.metrics);
  Page page;
  int done = 0;
  try {
    for (int n : sequence) {
      if (!report.store.read(n, page)) {
        throw OutputError(QString(),
                          QStringLiteral("no se pudo leer la página %1 del archivo temporal").arg(n));
      }
      writer.add(page);
      // Counts the pages sent, copies included, rather than giving page numbers: printing pages 7
      // to 9 reports 1, 2, 3.
      if (progress) progress(++done);
    }
  } catch (...) {
    printer.abort();  // a job cut short is dropped, not printed in part
    throw;
  }
  writer.finish();
}

}  // namespace suite::report_runner
