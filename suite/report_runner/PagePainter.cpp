#include "PagePainter.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>

#include "PrintableText.h"

namespace suite::report_runner {

namespace {

QFont fontOf(const ReportFrame& frame, int extra, bool bold) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(frame.fontPixels + extra);
  font.setBold(bold);
  return font;
}

void text(QPainter& p, const QRectF& box, int align, const QString& s) {
  const QString elided = p.fontMetrics().elidedText(printableText(s), Qt::ElideRight, int(box.width()));
  p.drawText(box, align | Qt::AlignVCenter, elided);
}

}  // namespace

QFont criteriaFont(const ReportFrame& frame) {
  return fontOf(frame, -1, false);
}

double pointScale(const QPaintDevice& device) {
  return device.logicalDpiX() / 72.0;
}

void preparePagedDevice(QPagedPaintDevice& device, const ReportFrame& frame) {
  const QSizeF size(frame.pageWidth, frame.pageHeight);
  const bool landscape = size.width() > size.height();
  const QPageSize pageSize(landscape ? size.transposed() : size, QPageSize::Point, QString(),
                           QPageSize::FuzzyMatch);
  device.setPageLayout(QPageLayout(pageSize, landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                   QMarginsF(0, 0, 0, 0), QPageLayout::Point));
}

void paintPage(QPainter& p, const ReportFrame& frame, const PageMetrics& m, const Page& page) {
  p.save();
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setPen(Qt::black);
  const double left = m.margin;
  const double width = frame.pageWidth - 2 * m.margin;
  double y = m.margin;

  // Page header: company and date, title, sort and page number, criteria, column captions.
  p.setFont(fontOf(frame, 2, true));
  text(p, QRectF(left, y, width * 0.7, 14), Qt::AlignLeft, frame.company);
  p.setFont(fontOf(frame, 0, false));
  text(p, QRectF(left + width * 0.7, y, width * 0.3, 14), Qt::AlignRight, frame.printedAt);
  y += 16;
  p.setFont(fontOf(frame, 5, true));
  text(p, QRectF(left, y, width, 18), Qt::AlignHCenter, frame.title);
  y += 20;
  p.setFont(fontOf(frame, 0, false));
  text(p, QRectF(left, y, width * 0.7, 12), Qt::AlignLeft, frame.sortCaption);
  const QString pageText = frame.totalPages >= page.number
                               ? QStringLiteral("Página %1 de %2").arg(page.number).arg(frame.totalPages)
                               : QStringLiteral("Página %1").arg(page.number);
  text(p, QRectF(left + width * 0.7, y, width * 0.3, 12), Qt::AlignRight, pageText);
  y += 13;
  p.setFont(fontOf(frame, -1, false));
  for (qsizetype i = 0; i < frame.criteriaLines.size(); ++i) {
    text(p, QRectF(left, y + double(i) * m.criteriaLineHeight, width, 11), Qt::AlignLeft,
         frame.criteriaLines[i]);
  }
  y += 13 + m.criteriaLineHeight * double(std::max<qsizetype>(0, frame.criteriaLines.size() - 1));
  p.drawLine(QPointF(left, y), QPointF(left + width, y));
  y += 2;
  p.setFont(fontOf(frame, 0, true));
  double x = left;
  for (const FrameColumn& c : frame.columns) {
    text(p, QRectF(x + 2, y, c.widthPoints - 4, 14), c.align, c.caption);
    x += c.widthPoints;
  }
  y = m.margin + m.headerHeight - 2;
  p.drawLine(QPointF(left, y), QPointF(left + width, y));
  y += 2;

  // Body.
  const QFont plain = fontOf(frame, 0, false);
  const QFont bold = fontOf(frame, 0, true);
  for (const Line& line : page.lines) {
    const double h = m.height(line.kind);
    switch (line.kind) {
      case LineKind::Row: {
        p.setFont(plain);
        x = left;
        for (size_t i = 0; i < frame.columns.size(); ++i) {
          const FrameColumn& c = frame.columns[i];
          if (c.blank) {
            p.drawLine(QPointF(x + 4, y + h - 2), QPointF(x + c.widthPoints - 4, y + h - 2));
          } else if (i < size_t(line.cells.size())) {
            text(p, QRectF(x + 2, y, c.widthPoints - 4, h), c.align, line.cells[int(i)]);
          }
          x += c.widthPoints;
        }
        break;
      }
      case LineKind::GroupHeader:
        p.setFont(bold);
        text(p, QRectF(left + 2 + 10 * line.level, y + 2, width - 4, h - 2), Qt::AlignLeft, line.label);
        break;
      case LineKind::GroupFooter:
      case LineKind::Total:
      case LineKind::UnitTotal: {
        p.setFont(bold);
        double firstTotal = left;
        x = left;
        for (size_t i = 0; i < frame.columns.size(); ++i) {
          const FrameColumn& c = frame.columns[i];
          const bool filled = i < size_t(line.cells.size()) && !line.cells[int(i)].isEmpty();
          if ((c.total || filled) && firstTotal == left) firstTotal = x;
          if (filled) {
            text(p, QRectF(x + 2, y + 2, c.widthPoints - 4, h - 2), c.align, line.cells[int(i)]);
          }
          if (c.total && line.kind != LineKind::UnitTotal) {
            p.drawLine(QPointF(x + 2, y + 1), QPointF(x + c.widthPoints - 2, y + 1));
          }
          x += c.widthPoints;
        }
        const double labelLeft = left + 2 + 10 * (line.kind == LineKind::Total ? 0 : line.level);
        text(p, QRectF(labelLeft, y + 2, std::max(40.0, firstTotal - labelLeft - 4), h - 2), Qt::AlignLeft,
             line.label);
        break;
      }
      case LineKind::Message:
        p.setFont(bold);
        text(p, QRectF(left, y, width, h), Qt::AlignHCenter, line.label);
        break;
    }
    y += h;
  }

  // Page footer.
  p.setFont(fontOf(frame, -1, false));
  const double footerTop = frame.pageHeight - m.margin - m.footerHeight;
  p.drawLine(QPointF(left, footerTop + 2), QPointF(left + width, footerTop + 2));
  text(p, QRectF(left, footerTop + 3, width * 0.8, m.footerHeight - 3), Qt::AlignLeft, frame.footer);
  text(p, QRectF(left + width * 0.8, footerTop + 3, width * 0.2, m.footerHeight - 3), Qt::AlignRight,
       pageText);
  p.restore();
}

}  // namespace suite::report_runner
