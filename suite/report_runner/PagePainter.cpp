#include "PagePainter.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QRawFont>
#include <QVarLengthArray>
#include <array>
#include <deque>
#include <vector>

#include "PrintableText.h"

namespace suite::report_runner {

namespace {

// Characters below this are looked up in a table made once per font: Latin-1 and Latin Extended-A and -B,
// which is nearly every character a report of this suite prints.
constexpr char16_t kTableEnd = 0x0250;

enum Style : int { Plain, Bold, Company, Title, Small, kStyles };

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

// A text as glyphs of one font, each with its advance.
struct Run {
  QVarLengthArray<quint32, 96> glyphs;
  QVarLengthArray<qreal, 96> advances;
  qreal width = 0;
};

class Face {
 public:
  explicit Face(const QFont& font) : font_(font), raw_(QRawFont::fromFont(font)) {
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

    Run dots;
    if (shape(QStringView(u"\u2026"), dots)) {
      ellipsis_ = dots.glyphs[0];
      ellipsisWidth_ = dots.width;
    }
  }

  const QFont& font() const { return font_; }
  const QRawFont& raw() const { return raw_; }
  qreal ascent() const { return ascent_; }
  qreal height() const { return height_; }
  quint32 ellipsis() const { return ellipsis_; }
  qreal ellipsisWidth() const { return ellipsisWidth_; }

  // False when the text needs the full text engine. Advances are the font's design metrics with its pair
  // kerning, as the text engine lays the same text out.
  bool shape(QStringView text, Run& out) const {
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
      out.advances[i] = advances[i].x();
      width += advances[i].x();
    }
    out.width = width;
    return true;
  }

 private:
  // The glyphs of a text with characters beyond the table.
  bool lookUp(QStringView text, Run& out) const {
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

  QFont font_;
  QRawFont raw_;
  qreal ascent_ = 0;
  qreal height_ = 0;
  std::array<quint32, kTableEnd> glyphs_{};
  quint32 ellipsis_ = 0;
  qreal ellipsisWidth_ = 0;
};

// A text every page draws, shaped when the painter is made.
struct Shared {
  QString text;
  Run run;
  bool plain = false;
};

// A text the tables cannot draw, left to the text engine.
struct EngineText {
  Style style;
  QRectF box;
  int align;
  QString text;
  bool elide;
};

}  // namespace

struct PagePainter::State {
  State(const ReportFrame& f, const PageMetrics& m) : frame(f), metrics(m) {
    faces.reserve(kStyles);
    for (int s = 0; s < kStyles; ++s) faces.emplace_back(fontOf(frame, Style(s)));
    company = prepare(Company, frame.company);
    printedAt = prepare(Plain, frame.printedAt);
    title = prepare(Title, frame.title);
    sortCaption = prepare(Plain, frame.sortCaption);
    for (const QString& line : frame.criteriaLines) criteriaLines.push_back(prepare(Small, line));
    footer = prepare(Small, frame.footer);
    for (const FrameColumn& c : frame.columns) captions.push_back(prepare(Bold, c.caption));
  }

  Shared prepare(Style style, const QString& text) const {
    Shared s;
    s.text = printableText(text);
    s.plain = faces[size_t(style)].shape(text, s.run);
    return s;
  }

  void text(Style style, const QRectF& box, int align, QStringView text, bool elide = true) {
    if (!faces[size_t(style)].shape(text, scratch)) {
      // A control character is drawn as its mark; what the tables still cannot draw goes to the text engine.
      printables.push_back(printableText(text));
      const QString& printable = printables.back();
      if (!faces[size_t(style)].shape(printable, scratch)) {
        engineTexts.push_back({style, box, align, printable, elide});
        return;
      }
      text = printable;
    }
    place(style, scratch, box, align, elide, text);
  }

  void text(Style style, const QRectF& box, int align, const Shared& s) {
    if (!s.plain) {
      engineTexts.push_back({style, box, align, s.text, true});
      return;
    }
    place(style, s.run, box, align, true, s.text);
  }

  // The glyphs of a run at their place in the box, vertically centred, elided at the right as the text engine
  // would: whole when the run fits the box's width in whole points, else the longest start that fits with
  // "…".
  void place(Style style, const Run& run, const QRectF& box, int align, bool elide, QStringView text) {
    const Face& face = faces[size_t(style)];
    qsizetype count = run.glyphs.size();
    qreal width = run.width;
    bool dots = false;
    if (elide && width > qreal(int(box.width()))) {
      if (face.ellipsis() == 0) {
        engineTexts.push_back({style, box, align, text.toString(), true});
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
    qreal x = box.left();
    if (align & Qt::AlignRight) {
      x = box.right() - width;
    } else if (align & Qt::AlignHCenter) {
      x = box.left() + (box.width() - width) / 2;
    }
    const qreal baseline = box.top() + (box.height() - face.height()) / 2 + face.ascent();
    Glyphs& out = glyphs[size_t(style)];
    for (qsizetype i = 0; i < count; ++i) {
      out.indexes.append(run.glyphs[i]);
      out.positions.append(QPointF(x, baseline));
      x += run.advances[i];
    }
    if (dots) {
      out.indexes.append(face.ellipsis());
      out.positions.append(QPointF(x, baseline));
    }
  }

  void line(double x1, double y1, double x2, double y2) { rules.append(QLineF(x1, y1, x2, y2)); }

  void flush(QPainter& p) {
    if (!rules.isEmpty()) p.drawLines(rules.constData(), int(rules.size()));
    rules.clear();
    for (int s = 0; s < kStyles; ++s) {
      Glyphs& g = glyphs[size_t(s)];
      if (g.indexes.isEmpty()) continue;
      QGlyphRun run;
      run.setRawFont(faces[size_t(s)].raw());
      run.setGlyphIndexes(g.indexes);
      run.setPositions(g.positions);
      p.drawGlyphRun(QPointF(0, 0), run);
      g.indexes.clear();
      g.positions.clear();
    }
    for (const EngineText& t : engineTexts) {
      p.setFont(faces[size_t(t.style)].font());
      const QString shown =
          t.elide ? p.fontMetrics().elidedText(t.text, Qt::ElideRight, int(t.box.width())) : t.text;
      p.drawText(t.box, t.align | Qt::AlignVCenter | (t.elide ? 0 : int(Qt::TextDontClip)), shown);
    }
    engineTexts.clear();
    printables.clear();
  }

  struct Glyphs {
    QList<quint32> indexes;
    QList<QPointF> positions;
  };

  const ReportFrame& frame;
  const PageMetrics metrics;
  std::vector<Face> faces;
  Shared company, printedAt, title, sortCaption, footer;
  std::vector<Shared> criteriaLines;
  std::vector<Shared> captions;
  std::array<Glyphs, kStyles> glyphs;
  QList<QLineF> rules;
  std::vector<EngineText> engineTexts;
  std::deque<QString> printables;  // a page's texts with their control characters made marks
  Run scratch;
};

PagePainter::PagePainter(const ReportFrame& frame, const PageMetrics& metrics)
    : d_(std::make_unique<State>(frame, metrics)) {}

PagePainter::~PagePainter() = default;

void PagePainter::paint(QPainter& p, const Page& page) {
  State& d = *d_;
  const ReportFrame& frame = d.frame;
  const PageMetrics& m = d.metrics;
  p.save();
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setPen(Qt::black);
  const double left = m.margin;
  const double width = frame.pageWidth - 2 * m.margin;
  double y = m.margin;

  // Page header: company and date, title, sort and page number, criteria, column captions.
  d.text(Company, QRectF(left, y, width * 0.7, 14), Qt::AlignLeft, d.company);
  d.text(Plain, QRectF(left + width * 0.7, y, width * 0.3, 14), Qt::AlignRight, d.printedAt);
  y += 16;
  d.text(Title, QRectF(left, y, width, 18), Qt::AlignHCenter, d.title);
  y += 20;
  d.text(Plain, QRectF(left, y, width * 0.7, 12), Qt::AlignLeft, d.sortCaption);
  const QString pageText = frame.totalPages >= page.number
                               ? QStringLiteral("Página %1 de %2").arg(page.number).arg(frame.totalPages)
                               : QStringLiteral("Página %1").arg(page.number);
  d.text(Plain, QRectF(left + width * 0.7, y, width * 0.3, 12), Qt::AlignRight, pageText);
  y += 13;
  for (qsizetype i = 0; i < frame.criteriaLines.size(); ++i) {
    d.text(Small, QRectF(left, y + double(i) * m.criteriaLineHeight, width, 11), Qt::AlignLeft,
           d.criteriaLines[size_t(i)]);
  }
  y += 13 + m.criteriaLineHeight * double(std::max<qsizetype>(0, frame.criteriaLines.size() - 1));
  d.line(left, y, left + width, y);
  y += 2;
  double x = left;
  for (size_t i = 0; i < frame.columns.size(); ++i) {
    const FrameColumn& c = frame.columns[i];
    d.text(Bold, QRectF(x + 2, y, c.widthPoints - 4, 14), c.align, d.captions[i]);
    x += c.widthPoints;
  }
  y = m.margin + m.headerHeight - 2;
  d.line(left, y, left + width, y);
  y += 2;

  // Body.
  for (const Line& line : page.lines) {
    const double h = m.height(line.kind);
    switch (line.kind) {
      case LineKind::Row: {
        x = left;
        for (size_t i = 0; i < frame.columns.size(); ++i) {
          const FrameColumn& c = frame.columns[i];
          if (c.blank) {
            d.line(x + 4, y + h - 2, x + c.widthPoints - 4, y + h - 2);
          } else if (i < size_t(line.cells.size())) {
            d.text(Plain, QRectF(x + 2, y, c.widthPoints - 4, h), c.align, line.cells[qsizetype(i)],
                   !c.numeric);
          }
          x += c.widthPoints;
        }
        break;
      }
      case LineKind::GroupHeader:
        d.text(Bold, QRectF(left + 2 + 10 * line.level, y + 2, width - 4, h - 2), Qt::AlignLeft, line.label);
        break;
      case LineKind::GroupFooter:
      case LineKind::Total:
      case LineKind::UnitTotal: {
        double firstTotal = left;
        x = left;
        for (size_t i = 0; i < frame.columns.size(); ++i) {
          const FrameColumn& c = frame.columns[i];
          const bool filled = i < size_t(line.cells.size()) && !line.cells[qsizetype(i)].isEmpty();
          if ((c.total || filled) && firstTotal == left) firstTotal = x;
          if (filled) {
            // A total is a number, and a number is never cut short.
            d.text(Bold, QRectF(x + 2, y + 2, c.widthPoints - 4, h - 2), c.align, line.cells[qsizetype(i)],
                   false);
          }
          if (c.total && line.kind != LineKind::UnitTotal) {
            d.line(x + 2, y + 1, x + c.widthPoints - 2, y + 1);
          }
          x += c.widthPoints;
        }
        const double labelLeft = left + 2 + 10 * (line.kind == LineKind::Total ? 0 : line.level);
        d.text(Bold, QRectF(labelLeft, y + 2, std::max(40.0, firstTotal - labelLeft - 4), h - 2),
               Qt::AlignLeft, line.label);
        break;
      }
      case LineKind::Message:
        d.text(Bold, QRectF(left, y, width, h), Qt::AlignHCenter, line.label);
        break;
    }
    y += h;
  }

  // Page footer.
  const double footerTop = frame.pageHeight - m.margin - m.footerHeight;
  d.line(left, footerTop + 2, left + width, footerTop + 2);
  d.text(Small, QRectF(left, footerTop + 3, width * 0.8, m.footerHeight - 3), Qt::AlignLeft, d.footer);
  d.text(Small, QRectF(left + width * 0.8, footerTop + 3, width * 0.2, m.footerHeight - 3), Qt::AlignRight,
         pageText);
  d.flush(p);
  p.restore();
}

QFont criteriaFont(const ReportFrame& frame) {
  return fontOf(frame, Small);
}

void paintPage(QPainter& painter, const ReportFrame& frame, const PageMetrics& metrics, const Page& page) {
  PagePainter(frame, metrics).paint(painter, page);
}

double pointScale(const QPaintDevice& device) {
  // A point is 1/72 inch: 1200 dpi gives about 16.67 device units a point.
  return device.logicalDpiX() / 72.0;
}

void preparePagedDevice(QPagedPaintDevice& device, const ReportFrame& frame) {
  const QSizeF size(frame.pageWidth, frame.pageHeight);
  const bool landscape = size.width() > size.height();
  // QPageSize takes the upright size and the orientation turns it: an 842 x 595 frame is passed as
  // 595 x 842 with Landscape.
  const QPageSize pageSize(landscape ? size.transposed() : size, QPageSize::Point, QString(),
                           QPageSize::FuzzyMatch);
  device.setPageLayout(QPageLayout(pageSize, landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                   QMarginsF(0, 0, 0, 0), QPageLayout::Point));
}

}  // namespace suite::report_runner
