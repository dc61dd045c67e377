#pragma once

// Where everything of a page goes, before anything is drawn: the page's texts shaped into glyphs of the
// report's fonts and placed, its rules, and the few texts left to the text engine. The page painter draws it
// with a QPainter; the PDF writer writes it as a page's content.

#include <QFont>
#include <QLineF>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QRectF>
#include <QVarLengthArray>
#include <array>
#include <deque>
#include <vector>

#include "Page.h"
#include "Paginator.h"

namespace suite::report_runner {

// The fonts of a page. Plain and Small share a typeface, and so do the bold ones; each is drawn at its own
// size.
enum Style : int { Plain, Bold, Company, Title, Small, kStyles };

QFont fontOf(const ReportFrame& frame, Style style);

// A text as glyphs of one font, each with its advance.
struct Run {
  QVarLengthArray<quint32, 96> glyphs;
  QVarLengthArray<qreal, 96> advances;
  qreal width = 0;
};

// One style's font: its glyphs for the characters most texts are made of, looked up once.
class Face {
 public:
  explicit Face(const QFont& font);

  const QFont& font() const { return font_; }
  const QRawFont& raw() const { return raw_; }
  qreal ascent() const { return ascent_; }
  qreal height() const { return height_; }
  quint32 ellipsis() const { return ellipsis_; }
  qreal ellipsisWidth() const { return ellipsisWidth_; }

  // False when the text needs the full text engine: a character the font lacks, or one that needs shaping.
  // Advances are the font's design metrics with its pair kerning, as the text engine lays the same text out.
  bool shape(QStringView text, Run& out) const;

 private:
  bool lookUp(QStringView text, Run& out) const;
  qreal correction(quint32 glyph) const;

  // Characters below this are looked up in a table made once per font: Latin-1 and Latin Extended-A and -B,
  // which is nearly every character a report of this suite prints.
  static constexpr char16_t kTableEnd = 0x0250;

  QFont font_;
  QRawFont raw_;
  qreal ascent_ = 0;
  qreal height_ = 0;
  std::array<quint32, kTableEnd> glyphs_{};
  std::vector<qreal> exact_;  // by glyph: the font's own advance at this size
  mutable std::vector<qreal>
      correction_;  // by glyph: that less the engine's rounded one, NaN until first used
  quint32 ellipsis_ = 0;
  qreal ellipsisWidth_ = 0;
};

class PageLayout {
 public:
  // The glyphs of one style on a page, each at its place (the baseline's left end) in points from the page's
  // top left corner; and where each text's glyphs start and end, with the text they stand for.
  struct Glyphs {
    QList<quint32> indexes;
    QList<QPointF> positions;
    struct Text {
      qsizetype begin, end;
      QStringView
          text;  // the cell's or label's characters; its glyphs are one per character, "…" last if elided
      bool elided;
    };
    std::vector<Text> texts;
  };
  // A text the glyph tables cannot draw, left to the text engine.
  struct EngineText {
    Style style;
    QRectF box;
    int align;  // Qt::Alignment, vertical centring added
    QString text;
    bool elide;
  };

  PageLayout(const ReportFrame& frame, const PageMetrics& metrics);

  // What of a page to lay out: all of it, or all but its page number, which a writer that learns the total
  // only after the page puts in apart (layOutNumber).
  enum class Part { Whole, AllButNumber };

  // Lays the page out, replacing the last one. The page must outlive what is read of this layout.
  void layOut(const Page& page, Part part = Part::Whole);
  // Lays out a page's number alone, in the header and the footer, as the whole page with that total has it.
  void layOutNumber(int number, int totalPages);

  const Face& face(Style style) const { return faces_[size_t(style)]; }
  const std::array<Glyphs, kStyles>& glyphs() const { return glyphs_; }
  const QList<QLineF>& rules() const { return rules_; }
  const std::vector<EngineText>& engineTexts() const { return engineTexts_; }
  const ReportFrame& frame() const { return frame_; }

 private:
  // A text every page draws, shaped when the layout is made.
  struct Shared {
    QString text;
    Run run;
    bool plain = false;
  };

  Shared prepare(Style style, const QString& text) const;
  void text(Style style, const QRectF& box, int align, QStringView text, bool elide = true);
  void text(Style style, const QRectF& box, int align, const Shared& s);
  // squeeze: below 1, the glyphs of a whole text set that much closer, for a number the line has no room for.
  void place(Style style, const Run& run, const QRectF& box, int align, bool elide, QStringView text,
             double squeeze = 1);
  void lineTexts(Style style, const Line& line, double top);
  void rule(double x1, double y1, double x2, double y2) { rules_.append(QLineF(x1, y1, x2, y2)); }
  // Where the page number goes: beside the sort in the header, at the right of the footer.
  QRectF headerNumberBox() const;
  QRectF footerNumberBox() const;
  void clear();

  const ReportFrame& frame_;
  const PageMetrics metrics_;
  std::vector<Face> faces_;
  Shared company_, printedAt_, title_, sortCaption_, footer_;
  std::vector<Shared> criteriaLines_;
  std::vector<Shared> captions_;
  QString pageText_;
  std::array<Glyphs, kStyles> glyphs_;
  QList<QLineF> rules_;
  std::vector<EngineText> engineTexts_;
  std::deque<QString> printables_;  // the page's texts with their control characters made marks
  Run scratch_;
  // One body line's cells and label (last), shaped.
  struct LineText {
    QStringView text;
    Run run;
    bool plain = false;
    double width = 0;
  };
  std::vector<LineText> cells_;
};

}  // namespace suite::report_runner
