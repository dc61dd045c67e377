/*
 * Draws one page with a QPainter and readies a paged device for it. Each paint() lays the page out
 * again in the one PageLayout held by State, then draws the rules, one glyph run per style and the
 * texts left to the text engine, restoring the painter at the end.
 */
#include "PagePainter.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QPagedPaintDevice>
#include <QPainter>

#include "PageLayout.h"

namespace suite::report_runner {

struct PagePainter::State {
  State(const ReportFrame& frame, const PageMetrics& metrics) : layout(frame, metrics) {}
  PageLayout layout;
};

PagePainter::PagePainter(const ReportFrame& frame, const PageMetrics& metrics)
    : d_(std::make_unique<State>(frame, metrics)) {}

PagePainter::~PagePainter() = default;

void PagePainter::paint(QPainter& p, const Page& page) {
  PageLayout& layout = d_->layout;
  layout.layOut(page);
  p.save();
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setPen(Qt::black);
  const QList<QLineF>& rules = layout.rules();
  if (!rules.isEmpty()) p.drawLines(rules.constData(), int(rules.size()));
  for (int s = 0; s < kStyles; ++s) {
    const PageLayout::Glyphs& g = layout.glyphs()[size_t(s)];
    if (g.indexes.isEmpty()) continue;
    QGlyphRun run;
    run.setRawFont(layout.face(Style(s)).raw());
    run.setGlyphIndexes(g.indexes);
    run.setPositions(g.positions);
    // The positions are already measured from the page's corner, so the run itself goes at the
    // origin.
    p.drawGlyphRun(QPointF(0, 0), run);
  }
  for (const PageLayout::EngineText& t : layout.engineTexts()) {
    p.setFont(layout.face(t.style).font());
    // Measures with the font set just above, so setFont() has to come first.
    const QString shown =
        t.elide ? p.fontMetrics().elidedText(t.text, Qt::ElideRight, int(t.box.width())) : t.text;
    p.drawText(t.box, t.align | Qt::AlignVCenter | (t.elide ? 0 : int(Qt::TextDontClip)), shown);
  }
  p.restore();
}

void paintPage(QPainter& painter, const ReportFrame& frame, const PageMetrics& metrics, const Page& page) {
  PagePainter(frame, metrics).paint(painter, page);
}

double pointScale(const QPaintDevice& device) {
  return device.logicalDpiX() / 72.0;
}

void preparePagedDevice(QPagedPaintDevice& device, const ReportFrame& frame) {
  const QSizeF size(frame.pageWidth, frame.pageHeight);
  const bool landscape = size.width() > size.height();
  // QPageSize takes the upright size and the orientation turns it: a frame of 842 x 595 is passed
  // as 595 x 842 with Landscape. Passing it unturned would turn it twice.
  const QPageSize pageSize(landscape ? size.transposed() : size, QPageSize::Point, QString(),
                           QPageSize::FuzzyMatch);
  device.setPageLayout(QPageLayout(pageSize, landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                   QMarginsF(0, 0, 0, 0), QPageLayout::Point));
}

}  // namespace suite::report_runner
