#include "ReportExport.h"

#include <QPainter>
#include <QPrinter>
#include <QTextStream>
#include <functional>

#include "PagePainter.h"
#include "PageStore.h"
#include "PdfWriter.h"

namespace suite::report_runner {

namespace {

QString csvField(const QString& text) {
  if (!text.contains(u';') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
    return text;
  QString quoted = text;
  quoted.replace(u'"', QStringLiteral("\"\""));
  return u'"' + quoted + u'"';
}

// Every stored page in order, to `add`.
void readStored(const StoredReport& report, const QString& path, const std::function<void(Page&&)>& add) {
  Page page;
  for (int n = 1; n <= report.pages; ++n) {
    if (!report.store.read(n, page)) {
      throw OutputError(path, QStringLiteral("no se pudo leer la página %1 del archivo temporal").arg(n));
    }
    add(std::move(page));
  }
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
  if (painter_->isActive()) painter_->end();
}

void PageWriter::add(const Page& page) {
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

void PdfDocument::commit() {
  const bool written = writer_->finish();
  writer_.reset();
  if (!written) throw OutputError(file_.path(), file_.errorString());
  file_.commit();
}

void exportPdf(const StoredReport& report, const QString& path) {
  PdfDocument pdf(path, report.frame, report.metrics);
  readStored(report, path, [&](Page&& page) { pdf.add(std::move(page)); });
  pdf.commit();
}

void exportCsv(const StoredReport& report, const QString& path) {
  OutputFile file(path);
  QTextStream out(&file.device());
  out.setEncoding(QStringConverter::Utf8);
  out.setGenerateByteOrderMark(true);  // so that spreadsheets read the accents right
  if (report.frame.incomplete) {
    out << csvField(
               QStringLiteral("INFORME INCOMPLETO: solo las filas de las %1 páginas que se llegaron a leer")
                   .arg(report.pages))
        << "\r\n";
  }
  QStringList header;
  for (const FrameColumn& c : report.frame.columns) header << csvField(c.caption);
  out << header.join(u';') << "\r\n";
  Page page;
  for (int n = 1; n <= report.pages; ++n) {
    if (!report.store.read(n, page)) {
      throw OutputError(path, QStringLiteral("no se pudo leer la página %1 del archivo temporal").arg(n));
    }
    for (const Line& line : page.lines) {
      if (line.kind != LineKind::Row) continue;
      QStringList cells;
      for (const QString& c : line.cells) cells << csvField(c);
      out << cells.join(u';') << "\r\n";
    }
  }
  out.flush();
  file.commit();
}

void printPages(const StoredReport& report, QPrinter& printer) {
  PageWriter writer(printer, report.frame, report.metrics);
  readStored(report, QString(), [&](Page&& page) { writer.add(page); });
  writer.finish();
}

}  // namespace suite::report_runner
