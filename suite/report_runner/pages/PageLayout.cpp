#include "PageLayout.h"

#include <QFontMetricsF>
#include <QStringView>
#include <algorithm>
#include <cmath>
#include <limits>

#include "CellLayout.h"
#include "PageTexts.h"
#include "suite/report_runner/report/PrintableText.h"

namespace suite::report_runner {

namespace {

// A character the tables may draw as one glyph of its own, without shaping: no mark to be placed on another,
// no control or format character (a soft hyphen is invisible), nothing right-to-left or of a script that
// joins.
bool plainCharacter(QChar c) {
  if (c.isSurrogate()) return false;
  switch (c.category()) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
      return false;
    default:
      break;
  }
  switch (c.direction()) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirRLI:
      return false;
    default:
      break;
  }
  switch (c.script()) {
    case QChar::Script_Common:
    case QChar::Script_Latin:
    case QChar::Script_Greek:
    case QChar::Script_Cyrillic:
      return true;
    default:
      return false;
  }
}

}  // namespace

QFont fontOf(const ReportFrame& frame, Style style) {
  static constexpr struct {
    int extra;
    bool bold;
  } kSpec[kStyles] = {{0, false}, {0, true}, {2, true}, {5, true}, {-1, false}};
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(std::max(1, frame.fontPixels + kSpec[style].extra));
  font.setBold(kSpec[style].bold);
  // The text engine's shaping would join "fi" into one ligature glyph, which a PDF's text layer gives back as
  // U+FB01; Latin needs no shaping, and scripts that do are shaped all the same.
  font.setStyleStrategy(QFont::PreferNoShaping);
  return font;
}

Face::Face(const QFont& font) : font_(font), raw_(QRawFont::fromFont(font)) {
  ascent_ = raw_.ascent();
  height_ = raw_.ascent() + raw_.descent();
  std::array<QChar, kTableEnd> chars;
  for (char16_t c = 0; c < kTableEnd; ++c) chars[c] = QChar(c);
  int count = kTableEnd;
  if (!raw_.glyphIndexesForChars(chars.data(), kTableEnd, glyphs_.data(), &count) || count != kTableEnd) {
    glyphs_.fill(0);
  }
  for (char16_t c = 0; c < kTableEnd; ++c) {
    if (!plainCharacter(chars[c])) glyphs_[c] = 0;
  }
  // Every glyph's advance from the font's own metrics, for a PDF to place its glyphs by: the font engine
  // rounds advances to 64ths of a pixel, so its kerned advances are corrected by the difference, found as
  // glyphs are first used.
  const QByteArray maxp = raw_.fontTable("maxp"), hhea = raw_.fontTable("hhea"),
                   hmtx = raw_.fontTable("hmtx"), head = raw_.fontTable("head");
  const auto u16 = [](const QByteArray& t, qsizetype at) {
    return at + 2 <= t.size() ? int((quint8(t[at]) << 8) | quint8(t[at + 1])) : 0;
  };
  const int glyphCount = u16(maxp, 4), metrics = u16(hhea, 34), unitsPerEm = u16(head, 18);
  if (glyphCount > 0 && metrics > 0 && unitsPerEm > 0 && hmtx.size() >= 4 * metrics) {
    exact_.resize(size_t(glyphCount));
    for (int g = 0; g < glyphCount; ++g) {
      exact_[size_t(g)] = qreal(u16(hmtx, 4 * std::min(g, metrics - 1))) * raw_.pixelSize() / unitsPerEm;
    }
    correction_.assign(size_t(glyphCount), std::numeric_limits<qreal>::quiet_NaN());
  }
  Run dots;
  if (shape(QStringView(u"\u2026"), dots)) {
    ellipsis_ = dots.glyphs[0];
    ellipsisWidth_ = dots.width;
  }
}

bool Face::shape(QStringView text, Run& out) const {
  const qsizetype n = text.size();
  out.glyphs.resize(n);
  out.advances.resize(n);
  bool tabled = true;
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = text[i].unicode();
    if (c >= kTableEnd) {
      tabled = false;
      break;
    }
    const quint32 glyph = glyphs_[c];
    if (glyph == 0) return false;
    out.glyphs[i] = glyph;
  }
  if (!tabled && !lookUp(text, out)) return false;
  QVarLengthArray<QPointF, 96> advances(n);
  raw_.advancesForGlyphIndexes(out.glyphs.data(), advances.data(), int(n),
                               QRawFont::KernedAdvances | QRawFont::UseDesignMetrics);
  qreal width = 0;
  for (qsizetype i = 0; i < n; ++i) {
    out.advances[i] = advances[i].x() + correction(out.glyphs[i]);
    width += out.advances[i];
  }
  out.width = width;
  return true;
}

qreal Face::correction(quint32 glyph) const {
  if (glyph >= correction_.size()) return 0;
  qreal& c = correction_[glyph];
  if (std::isnan(c)) {
    QPointF engine;
    raw_.advancesForGlyphIndexes(&glyph, &engine, 1, QRawFont::UseDesignMetrics);
    c = exact_[glyph] - engine.x();
  }
  return c;
}

// The glyphs of a text with characters beyond the table.
bool Face::lookUp(QStringView text, Run& out) const {
  for (QChar c : text) {
    if (!plainCharacter(c)) return false;
  }
  int count = int(text.size());
  if (!raw_.glyphIndexesForChars(text.data(), count, out.glyphs.data(), &count) || count != text.size()) {
    return false;
  }
  for (int i = 0; i < count; ++i) {
    if (out.glyphs[i] == 0) return false;  // the font lacks it: the engine falls back to another font
  }
  return true;
}

PageLayout::PageLayout(const ReportFrame& frame, const PageMetrics& metrics)
    : frame_(frame), metrics_(metrics) {
  faces_.reserve(kStyles);
  for (int s = 0; s < kStyles; ++s) faces_.emplace_back(fontOf(frame_, Style(s)));
  company_ = prepare(Company, frame_.company);
  printedAt_ = prepare(Plain, frame_.printedAt);
  title_ = prepare(Title, frame_.title);
  sortCaption_ = prepare(Plain, frame_.sortCaption);
  for (const QString& line : frame_.criteriaLines) criteriaLines_.push_back(prepare(Small, line));
  footer_ = prepare(Small, frame_.footer);
  for (const FrameColumn& c : frame_.columns) captions_.push_back(prepare(Bold, c.caption));
}

PageLayout::Shared PageLayout::prepare(Style style, const QString& text) const {
  Shared s;
  s.text = printableText(text);
  s.plain = faces_[size_t(style)].shape(text, s.run);
  return s;
}

void PageLayout::text(Style style, const QRectF& box, int align, QStringView text, bool elide) {
  if (!faces_[size_t(style)].shape(text, scratch_)) {
    // A control character is drawn as its mark; what the tables still cannot draw goes to the text engine.
    printables_.push_back(printableText(text));
    const QString& printable = printables_.back();
    if (!faces_[size_t(style)].shape(printable, scratch_)) {
      engineTexts_.push_back({style, box, align, printable, elide});
      return;
    }
    text = printable;
  }
  place(style, scratch_, box, align, elide, text);
}

void PageLayout::text(Style style, const QRectF& box, int align, const Shared& s) {
  if (!s.plain) {
    engineTexts_.push_back({style, box, align, s.text, true});
    return;
  }
  place(style, s.run, box, align, true, s.text);
}

// The glyphs of a run at their place in the box, vertically centred, elided at the right as the text engine
// would: whole when the run fits the box's width in whole points, else the longest start that fits with "…".
void PageLayout::place(Style style, const Run& run, const QRectF& box, int align, bool elide,
                       QStringView text, double squeeze) {
  const Face& face = faces_[size_t(style)];
  qsizetype count = run.glyphs.size();
  qreal width = run.width;
  bool dots = false;
  if (elide && width > qreal(int(box.width()))) {
    if (face.ellipsis() == 0) {
      engineTexts_.push_back({style, box, align, text.toString(), true});
      return;
    }
    const qreal room = qreal(int(box.width())) - face.ellipsisWidth();
    if (room < 0) return;
    count = 0;
    width = 0;
    while (count < run.glyphs.size() && width + run.advances[count] <= room) width += run.advances[count++];
    width += face.ellipsisWidth();
    dots = true;
  }
  width *= squeeze;
  qreal x = box.left();
  if (align & Qt::AlignRight) {
    x = box.right() - width;
  } else if (align & Qt::AlignHCenter) {
    x = box.left() + (box.width() - width) / 2;
  }
  const qreal baseline = box.top() + (box.height() - face.height()) / 2 + face.ascent();
  Glyphs& out = glyphs_[size_t(style)];
  const qsizetype begin = out.indexes.size();
  for (qsizetype i = 0; i < count; ++i) {
    out.indexes.append(run.glyphs[i]);
    out.positions.append(QPointF(x, baseline));
    x += run.advances[i] * squeeze;
  }
  if (dots) {
    out.indexes.append(face.ellipsis());
    out.positions.append(QPointF(x, baseline));
  }
  out.texts.push_back({begin, out.indexes.size(), text.first(count), dots});
}

// The texts of a row or of a footer line where the cell layout puts them: each shaped once, measured for the
// layout and then placed from the same shaping.
void PageLayout::lineTexts(Style style, const Line& line, double top) {
  const Face& face = faces_[size_t(style)];
  const qsizetype count = std::min<qsizetype>(line.cells.size(), qsizetype(frame_.columns.size()));
  cells_.resize(size_t(count) + 1);
  auto shapeInto = [&](LineText& t, QStringView text) {
    if (needsMarks(text)) {
      printables_.push_back(printableText(text));
      text = printables_.back();
    }
    t.text = text;
    t.plain = face.shape(text, t.run);
    t.width = t.plain ? t.run.width : QFontMetricsF(face.font()).horizontalAdvance(text.toString());
  };
  for (qsizetype i = 0; i < count; ++i) shapeInto(cells_[size_t(i)], line.cells[i]);
  shapeInto(cells_.back(), line.label);
  const auto placed = placeLine(frame_, metrics_, line, top, [&](int column) {
    return column < 0 ? cells_.back().width : column < count ? cells_[size_t(column)].width : 0.0;
  });
  for (const PlacedText& p : placed) {
    const LineText& t = p.column < 0 ? cells_.back() : cells_[size_t(p.column)];
    if (t.plain) {
      place(style, t.run, p.box, p.align, !p.whole, t.text, p.squeeze);
    } else {
      engineTexts_.push_back({style, p.box, p.align, t.text.toString(), !p.whole});
    }
  }
}

void PageLayout::clear() {
  for (Glyphs& g : glyphs_) {
    g.indexes.clear();
    g.positions.clear();
    g.texts.clear();
  }
  rules_.clear();
  engineTexts_.clear();
  printables_.clear();
}

QRectF PageLayout::headerNumberBox() const {
  const double width = frame_.pageWidth - 2 * metrics_.margin;
  double y = metrics_.margin;
  y += 16;
  y += 20;
  return QRectF(metrics_.margin + width * 0.7, y, width * 0.3, 12);
}

QRectF PageLayout::footerNumberBox() const {
  const double width = frame_.pageWidth - 2 * metrics_.margin;
  const double footerTop = frame_.pageHeight - metrics_.margin - metrics_.footerHeight;
  return QRectF(metrics_.margin + width * 0.8, footerTop + 3, width * 0.2, metrics_.footerHeight - 3);
}

void PageLayout::layOutNumber(int number, int totalPages) {
  clear();
  pageText_ = pageNumberText(totalPages, number);
  text(Plain, headerNumberBox(), Qt::AlignRight, pageText_);
  text(Small, footerNumberBox(), Qt::AlignRight, pageText_);
}

void PageLayout::layOut(const Page& page, Part part) {
  clear();
  const bool number = part == Part::Whole;
  const ReportFrame& frame = frame_;
  const PageMetrics& m = metrics_;
  const double left = m.margin;
  const double width = frame.pageWidth - 2 * m.margin;
  double y = m.margin;

  // Page header: company and date, title, sort and page number, criteria, column captions.
  text(Company, QRectF(left, y, width * 0.7, 14), Qt::AlignLeft, company_);
  text(Plain, QRectF(left + width * 0.7, y, width * 0.3, 14), Qt::AlignRight, printedAt_);
  y += 16;
  text(Title, QRectF(left, y, width, 18), Qt::AlignHCenter, title_);
  if (frame.incomplete)
    text(Company, QRectF(left + width * 0.75, y, width * 0.25, 18), Qt::AlignRight, kIncompleteMark);
  y += 20;
  text(Plain, QRectF(left, y, width * 0.7, 12), Qt::AlignLeft, sortCaption_);
  if (number) {
    pageText_ = pageNumberText(frame, page.number);
    text(Plain, headerNumberBox(), Qt::AlignRight, pageText_);
  }
  y += 13;
  for (qsizetype i = 0; i < frame.criteriaLines.size(); ++i) {
    text(Small, QRectF(left, y + double(i) * m.criteriaLineHeight, width, 11), Qt::AlignLeft,
         criteriaLines_[size_t(i)]);
  }
  y += 13 + m.criteriaLineHeight * double(std::max<qsizetype>(0, frame.criteriaLines.size() - 1));
  rule(left, y, left + width, y);
  y += 2;
  double x = left;
  for (size_t i = 0; i < frame.columns.size(); ++i) {
    const FrameColumn& c = frame.columns[i];
    text(Bold, QRectF(x + 2, y, c.widthPoints - 4, 14), c.align, captions_[i]);
    x += c.widthPoints;
  }
  y = m.margin + m.headerHeight - 2;
  rule(left, y, left + width, y);
  y += 2;

  // Body.
  bool summed = false;  // rows or figures stand above on this page, for a footer's rule to close
  for (const Line& line : page.lines) {
    const double h = m.height(line.kind);
    switch (line.kind) {
      case LineKind::Row: {
        x = left;
        for (const FrameColumn& c : frame.columns) {
          if (c.blank) rule(x + 4, y + h - 2, x + c.widthPoints - 4, y + h - 2);
          x += c.widthPoints;
        }
        lineTexts(Plain, line, y);
        break;
      }
      case LineKind::GroupHeader:
        text(Bold, QRectF(left + 2 + 10 * line.level, y + 2, width - 4, h - 2), Qt::AlignLeft, line.label);
        break;
      case LineKind::GroupFooter:
      case LineKind::Total:
      case LineKind::UnitTotal: {
        x = left;
        for (const FrameColumn& c : frame.columns) {
          if (c.total && line.kind != LineKind::UnitTotal && summed)
            rule(x + 2, y + 1, x + c.widthPoints - 2, y + 1);
          x += c.widthPoints;
        }
        lineTexts(Bold, line, y);
        break;
      }
      case LineKind::Message:
        text(Bold, QRectF(left, y, width, h), Qt::AlignHCenter, line.label);
        break;
    }
    summed = line.kind != LineKind::GroupHeader && line.kind != LineKind::Message;
    y += h;
  }

  // Page footer.
  const double footerTop = frame.pageHeight - m.margin - m.footerHeight;
  rule(left, footerTop + 2, left + width, footerTop + 2);
  text(Small, QRectF(left, footerTop + 3, width * 0.8, m.footerHeight - 3), Qt::AlignLeft, footer_);
  if (number) text(Small, footerNumberBox(), Qt::AlignRight, pageText_);
}

const QString kIncompleteMark = QStringLiteral("INCOMPLETO");

QString pageNumberText(const ReportFrame& frame, int number) {
  // Read from the frame when the page is laid out: a total that was unknown when the page was made is filled
  // in when it is known, on the pages already shown too.
  return pageNumberText(frame.totalPages, number);
}

QString pageNumberText(int totalPages, int number) {
  if (totalPages >= number) return QStringLiteral("Página %1 de %2").arg(number).arg(totalPages);
  if (totalPages == 0) return QStringLiteral("Página %1 de …").arg(number);
  return QStringLiteral("Página %1").arg(number);
}

TextWidth criteriaWidth(const ReportFrame& frame) {
  return [metrics = QFontMetricsF(fontOf(frame, Small))](const QString& text) {
    return metrics.horizontalAdvance(text);
  };
}

}  // namespace suite::report_runner
