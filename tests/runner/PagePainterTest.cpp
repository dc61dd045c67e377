// The page painter read back from the PDF it draws: what a search, a copy or a screen reader gets from the
// text layer is the characters of the data.

#include <gtest/gtest.h>

#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "suite/report_runner/PagePainter.h"

using namespace suite::report_runner;

namespace {

FrameColumn column(const QString& caption, double width, int align = Qt::AlignLeft, bool numeric = false) {
  FrameColumn c;
  c.caption = caption;
  c.widthPoints = width;
  c.align = align;
  c.numeric = numeric;
  return c;
}

Line row(const QStringList& cells) {
  Line line;
  line.cells = cells;
  return line;
}

Line labelled(LineKind kind, const QString& label, const QStringList& cells = {}) {
  Line line;
  line.kind = kind;
  line.label = label;
  line.cells = cells;
  return line;
}

// The page drawn into a PDF and read back as text.
QString pdfTextOf(const ReportFrame& frame, const Page& page) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("page.pdf"));
  {
    QPdfWriter pdf(path);
    preparePagedDevice(pdf, frame);
    QPainter painter(&pdf);
    painter.scale(pointScale(pdf), pointScale(pdf));
    PagePainter(frame, PageMetrics::forFont(frame.fontPixels)).paint(painter, page);
  }
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
  p.waitForFinished(60000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

bool hasWord(const QString& text, const QString& word) {
  return text.contains(
      QRegularExpression(QStringLiteral("(^|\\W)%1($|\\W)").arg(QRegularExpression::escape(word)),
                         QRegularExpression::UseUnicodePropertiesOption));
}

}  // namespace

// Words with each of the Latin ligatures a font may make by default (ff, fi, fl, ffi, ffl), in every font the
// page uses: the header's, the captions', the rows', the bold labels', the footer's; and one through the text
// engine (a combining accent sends its cell there).
TEST(PagePainter, TheTextLayerHoldsTheCharactersNotLigatures) {
  const QStringList words = {QStringLiteral("fino"),   QStringLiteral("flujo"),   QStringLiteral("affine"),
                             QStringLiteral("office"), QStringLiteral("baffle"),  QStringLiteral("staff"),
                             QStringLiteral("Fifí"),   QStringLiteral("efluvio"), QStringLiteral("suffix")};
  ReportFrame frame;
  frame.company = QStringLiteral("Ferretería fino");
  frame.title = QStringLiteral("Planilla affine");
  frame.sortCaption = QStringLiteral("Ordenado por: flujo");
  frame.criteria = QStringLiteral("Rubro office");
  frame.footer = QStringLiteral("Firmado: baffle");
  frame.printedAt = QStringLiteral("01/02/2026 10:00");
  frame.columns = {column(QStringLiteral("staff"), 90), column(QStringLiteral("Descripción"), 300),
                   column(QStringLiteral("Stock"), 80, Qt::AlignRight, true)};
  frame.columns[2].total = true;
  Page page;
  page.number = 1;
  page.lines.push_back(labelled(LineKind::GroupHeader, QStringLiteral("Rubro Fifí")));
  for (const QString& w : words)
    page.lines.push_back(row({w, w + QStringLiteral(" suffix efluvio"), u"1,000"_qs}));
  page.lines.push_back(
      row({QStringLiteral("cafe\u0301"), QStringLiteral("cafe\u0301 fino office"), u"2,000"_qs}));
  page.lines.push_back(labelled(LineKind::Total, QStringLiteral("Total efluvio"), {{}, {}, u"3,000"_qs}));

  const QString text = pdfTextOf(frame, page);
  ASSERT_FALSE(text.isEmpty()) << "pdftotext read nothing";
  for (const QString& w : words)
    EXPECT_TRUE(hasWord(text, w)) << qPrintable(w) << " not found in:\n" << qPrintable(text);
  for (char16_t c = 0xFB00; c <= 0xFB06; ++c) {
    EXPECT_FALSE(text.contains(QChar(c))) << "ligature U+" << std::hex << int(c) << " in the text layer";
  }
  EXPECT_GE(text.count(QStringLiteral("fino")), 3) << "the header's, the row's and the text engine's";
}

// A text wider than its column ends in "…" within it; a number is drawn whole however narrow its column.
TEST(PagePainter, TextIsElidedToItsColumnAndNumbersNever) {
  ReportFrame frame;
  frame.columns = {column(QStringLiteral("Descripción"), 60), column(QStringLiteral("Unidad"), 60),
                   column(QStringLiteral("Cantidad"), 20, Qt::AlignRight, true)};
  Page page;
  page.number = 1;
  page.lines.push_back(row(
      {QStringLiteral("Tornillo autoperforante galvanizado"), QString(), QStringLiteral("1.869.067,600")}));

  const QString text = pdfTextOf(frame, page);
  EXPECT_TRUE(text.contains(QStringLiteral("1.869.067,600"))) << qPrintable(text);
  EXPECT_FALSE(text.contains(QStringLiteral("galvanizado"))) << qPrintable(text);
  const QRegularExpressionMatch elided = QRegularExpression(QStringLiteral("(Tornillo[^\\n]*)…")).match(text);
  ASSERT_TRUE(elided.hasMatch()) << qPrintable(text);
  EXPECT_TRUE(QStringLiteral("Tornillo autoperforante galvanizado").startsWith(elided.captured(1)));
}
