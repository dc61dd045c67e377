#include "ReportExport.h"

#include <QPageLayout>
#include <QPrintEngine>
#include <QPrinter>
#include <QTextStream>
#include <algorithm>
#include <functional>
#include <optional>

#include "StoredLines.h"
#include "suite/report_runner/pages/PageStore.h"
#include "suite/report_runner/pdf/PdfWriter.h"
#include "suite/report_runner/report/PrintableText.h"

namespace suite::report_runner {

namespace {

// A field as RFC 4180 quotes it.
QString csvField(const QString& value) {
  const QString text = withNulMarked(value);
  if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
    return text;
  QString quoted = text;
  quoted.replace(u'"', QStringLiteral("\"\""));
  return u'"' + quoted + u'"';
}

// A figure of a number column goes out as programs and spreadsheets of any locale read it: a point before
// its decimals and no thousands separator ("1.948,41" is written 1948.41), every digit of it. A cell that a
// spreadsheet would read as a formula (and so run: =HYPERLINK, =cmd|...) is given a leading apostrophe, which
// spreadsheets show as text.
QString csvCell(const QString& text, bool numeric, const QLocale& locale) {
  if (const std::optional<Figure> figure = numeric ? readFigure(text, locale) : std::nullopt) {
    return figure->plain;
  }
  static const QString kFormulaStarts = QStringLiteral("=+-@\t\r");
  if (text.isEmpty() || !kFormulaStarts.contains(text.front())) return csvField(text);
  return csvField(u'\'' + text);
}

// `first`: where the frame's columns begin among the cells (after the groups' codes and names).
QString csvRecord(const QStringList& cells, const ReportFrame& frame, const QLocale& locale,
                  qsizetype first = 0) {
  QStringList fields;
  fields.reserve(cells.size());
  for (qsizetype i = 0; i < cells.size(); ++i) {
    const qsizetype column = i - first;
    const bool numeric =
        column >= 0 && column < qsizetype(frame.columns.size()) && frame.columns[size_t(column)].numeric;
    fields << csvCell(cells[i], numeric, locale);
  }
  return fields.join(u',') + QStringLiteral("\r\n");
}

}  // namespace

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
  const QString error = writer_->error();
  writer_.reset();
  if (!written) throw OutputError(file_.path(), error.isEmpty() ? file_.errorString() : error);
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
  // Each row with the code and name of its groups first, so that every record has the same fields; the
  // groups' own lines (headers, subtotals) and the total are the workbook's and the PDF's.
  const auto groups = 2 * qsizetype(report.frame.groups.size());
  const auto columns = qsizetype(report.frame.columns.size());
  if (report.frame.incomplete) {
    QStringList mark(std::max<qsizetype>(1, groups + columns));
    mark[0] = QStringLiteral("INFORME INCOMPLETO: solo las filas de las %1 páginas que se llegaron a leer")
                  .arg(report.pages);
    out << csvRecord(mark, {}, report.locale);
  }
  QStringList header;
  for (const FrameGroup& g : report.frame.groups) header << g.caption << g.nameCaption;
  for (const FrameColumn& c : report.frame.columns) header << c.caption;
  out << csvRecord(header, {}, report.locale);
  GroupKeys keys(report.frame.groups.size());
  readStoredPages(report, path, progress, [&](Page&& page) {
    for (const Line& line : page.lines) {
      QStringList cells = keys.of(line);
      if (line.kind != LineKind::Row) continue;
      QStringList own = line.cells;
      own.resize(columns);
      cells += own;
      out << csvRecord(cells, report.frame, report.locale, groups);
    }
  });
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
  if (printer.pageOrder() == QPrinter::LastPageFirst) std::reverse(chosen.begin(), chosen.end());
  // A printer makes its copies itself, told their number and collation with the job; a file holds them.
  const int copies = printer.outputFileName().isEmpty() ? 1 : std::max(1, printer.copyCount());
  if (copies == 1) return chosen;
  std::vector<int> sequence;
  sequence.reserve(chosen.size() * size_t(copies));
  if (printer.collateCopies()) {
    for (int c = 0; c < copies; ++c) sequence.insert(sequence.end(), chosen.begin(), chosen.end());
  } else {
    for (int n : chosen) sequence.insert(sequence.end(), size_t(copies), n);
  }
  return sequence;
}

QByteArray cupsSides(QPrinter::DuplexMode duplex, QPageLayout::Orientation orientation) {
  switch (duplex) {
    case QPrinter::DuplexNone:
      break;
    case QPrinter::DuplexAuto:  // bound on the side a reader turns the page on
      return orientation == QPageLayout::Portrait ? "two-sided-long-edge" : "two-sided-short-edge";
    case QPrinter::DuplexLongSide:
      return "two-sided-long-edge";
    case QPrinter::DuplexShortSide:
      return "two-sided-short-edge";
  }
  return "one-sided";
}

PrintOrder printOrder(const QPrinter& printer, int pages, const PrintChoice& choice) {
  PrintOrder order;
  order.pages = pagesToPrint(printer, pages, choice);
  order.file = printer.outputFileName();
  if (!order.file.isEmpty()) return order;
  PrintJob& job = order.job;
  job.printer = printer.printerName();
  job.title = printer.docName();
  // What the print dialog's own tabs (pages per sheet, banners, the queue's properties) set comes first, so
  // that the settings of its main tab, which the printer holds, are what the job says when both set one.
  // Qt keeps them under a private key of its CUPS engine; a printer of another engine has none.
  static constexpr auto kDialogOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);
  const QStringList dialog = printer.printEngine()->property(kDialogOptions).toStringList();
  for (qsizetype i = 0; i + 1 < dialog.size(); i += 2) {
    job.options.emplace_back(dialog[i].toUtf8(), dialog[i + 1].toUtf8());
  }
  const QPageLayout layout = printer.pageLayout();
  job.options.emplace_back("media", layout.pageSize().key().toUtf8());
  job.options.emplace_back("copies", QByteArray::number(std::max(1, printer.copyCount())));
  job.options.emplace_back("collate", printer.collateCopies() ? "true" : "false");
  job.options.emplace_back("sides", cupsSides(printer.duplex(), layout.orientation()));
  return order;
}

PrintJob defaultPrintJob(const QString& printer, const ReportFrame& frame) {
  PrintJob job;
  job.printer = printer;
  job.title = frame.documentName;
  const QSizeF size(frame.pageWidth, frame.pageHeight);
  const QPageSize paper(size.width() > size.height() ? size.transposed() : size, QPageSize::Point, QString(),
                        QPageSize::FuzzyMatch);
  job.options.emplace_back("media", paper.key().toUtf8());
  return job;
}

int printPages(const StoredReport& report, const PrintOrder& order, PrintSubmitter& submitter,
               const ExportProgress& progress) {
  if (order.pages.empty()) {
    throw OutputError(order.file, QStringLiteral("las páginas elegidas no están en el informe"));
  }
  if (order.file.isEmpty() && order.job.printer.isEmpty()) {
    throw OutputError(QString(), QStringLiteral("no se eligió ninguna impresora"));
  }
  std::optional<SpoolFile> spool;
  if (order.file.isEmpty()) spool.emplace();
  const QString path = spool ? spool->path() : order.file;
  PdfDocument pdf(path, report.frame, report.metrics);
  const auto last = int(order.pages.size());
  int done = 0;
  for (int n : order.pages) {
    Page page;
    if (!report.store.read(n, page)) {
      throw OutputError(order.file,
                        QStringLiteral("no se pudo leer la página %1 del archivo temporal").arg(n));
    }
    pdf.add(std::move(page));
    if (progress && ++done < last) progress(done);
  }
  // The last page is told once the PDF is whole: right before it goes into place, and so to the printer.
  pdf.commit([&] {
    if (progress) progress(last);
  });
  return spool ? submitter.submit(path, order.job) : 0;
}

}  // namespace suite::report_runner
