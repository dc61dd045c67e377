// A one-page report written as a PDF by our writer in a process of its own, with whatever fonts the
// process's fontconfig hands it, so that a test can change the fonts (FONTCONFIG_FILE) for this process
// alone. Its page is also drawn as the preview draws it, into a PNG beside the PDF.
//   runner_pdf_sample OUT.pdf TEXT...   (each text a row's description)
// Exits 0 with the PDF and OUT.pdf.png written, or 1 with the export's message.

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>

#include "suite/report_runner/output/ReportExport.h"
#include "suite/report_runner/pages/PagePainter.h"

using namespace suite::report_runner;

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 3) {
    std::fprintf(stderr, "usage: runner_pdf_sample OUT.pdf TEXT...\n");
    return 2;
  }
  ReportFrame frame;
  frame.company = QStringLiteral("Ferretería del Sur");
  frame.title = QStringLiteral("Existencias por rubro");
  frame.printedAt = QStringLiteral("01/02/2026 10:00");
  frame.totalPages = 1;
  FrameColumn code, description;
  code.caption = QStringLiteral("Código");
  code.widthPoints = 70;
  description.caption = QStringLiteral("Descripción");
  description.widthPoints = 420;
  frame.columns = {code, description};
  Page page;
  page.number = 1;
  for (qsizetype i = 2; i < args.size(); ++i) {
    Line line;
    line.cells = {QStringLiteral("A%1").arg(i - 1), args[i]};
    page.lines.push_back(line);
  }
  const PageMetrics metrics = PageMetrics::forFont(frame.fontPixels);

  QImage preview(QSize(int(frame.pageWidth * 2), int(frame.pageHeight * 2)), QImage::Format_RGB32);
  preview.fill(Qt::white);
  {
    QPainter painter(&preview);
    painter.scale(2, 2);
    paintPage(painter, frame, metrics, page);
  }
  try {
    PdfDocument pdf(args[1], frame, metrics);
    pdf.add(page);
    pdf.commit();
  } catch (const OutputError& e) {
    std::fprintf(stderr, "%s\n", qPrintable(e.message()));
    return 1;
  }
  return preview.save(args[1] + QStringLiteral(".png")) ? 0 : 1;
}
